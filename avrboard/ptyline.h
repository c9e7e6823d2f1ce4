// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boardsim/ptyends.h"

#include <QString>

namespace avrboard {

// The board's end of a pseudo-terminal; the program opens the other end,
// the device, as its serial port. A descriptor of the device stays open
// here in raw mode, so a program closing the port does not hang the line
// up and the next one can open it again.
class PtyLine
{
public:
    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool Open(QString* error);
    QString DevicePath() const { return m_pty.path; }
    int MasterFd() const { return m_pty.master; }
    // A symbolic link to the device, removed again when the line closes.
    bool Link(const QString& path, QString* error);

    // Watches for programs opening the device (our own descriptor is open
    // already and does not count).
    bool WatchOpens(QString* error);
    int WatchFd() const { return m_nWatch; }
    // Whether the device was opened since the last call.
    bool TakeOpened();
    // Drops the bytes the board sent that no program has read.
    void DropUnread();

    // An unplugged cable: the device goes away (and the link with it).
    void Unplug() { Close(); }
    bool IsOpen() const { return m_pty.master >= 0; }
    // Plugged in again: a new device, the link and the watch as before.
    bool Replug(QString* error);
    // Fills the program's side of the line with bytes of our own, so its
    // writes wait as on a board that has stopped reading.
    void Fill();

private:
    void Close();

    boardsim::PtyEnds m_pty;
    int m_nWatch = -1;
    QString m_strLink;
    QString m_strLinkPath; // kept over an unplug
    bool m_bWatching = false;
};

} // namespace avrboard
