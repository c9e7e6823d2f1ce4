// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace boardshell {

// A simulated board's line: the board's end (master) of a pseudo-terminal,
// whose other end, the device, the program opens as its serial port. The
// board keeps a descriptor of the device open itself, raw at 38400, so that
// a program closing the port does not hang the line up, the next one can
// open it again, and the line keeps its settings between them.
class PtyLine
{
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // A new pseudo-terminal; false with *error set when there is none.
    bool Open(QString* error);
    bool IsOpen() const { return m_nMaster >= 0; }
    QString DevicePath() const { return m_strPath; }
    int MasterFd() const { return m_nMaster; } // non-blocking
    // The board's own descriptor of the device: it sees the settings the
    // program made.
    int DeviceFd() const { return m_nDevice; }
    // A symbolic link to the device, removed again when the line closes. A
    // link left behind by an earlier run is replaced; anything else is not.
    bool Link(const QString& path, QString* error);

    // Watches for programs opening the device (our own descriptor is open
    // already and does not count).
    bool WatchOpens(QString* error);
    int WatchFd() const { return m_nWatch; }
    // Whether the device was opened since the last call.
    bool TakeOpened();
    // Drops the bytes the board sent that no program has read.
    void DropUnread();

    // An unplugged cable: the device goes away, and the link with it.
    void Unplug() { Close(); }
    // Plugged in again: a new device, with the link and the watch as before.
    bool Replug(QString* error);
    // Fills the line towards the board with bytes of its own: once the
    // buffer is full, the program's writes wait as on a board that has
    // stopped reading.
    void Fill();

private:
    void Close();

    int m_nMaster = -1;
    int m_nDevice = -1;
    QString m_strPath; // of the device, e.g. /dev/pts/4
    int m_nWatch = -1;
    QString m_strLink;
    QString m_strLinkPath; // kept over an unplug
    bool m_bWatching = false;
};

// "what: the system's reason" for the last failed call.
QString SystemError(const char* what);

} // namespace boardshell
