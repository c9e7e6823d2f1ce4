// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boardprocess.h"
#include "messagerecorder.h"

#include "app/programmerdlg.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// The real program against a simulated board on a pseudo-terminal, in real
// time: the main window opens COM1, which names the board's device. The
// board logs its requests and saves its image when it stops.
class WindowOnBoard
{
public:
    // fixedPauses: the window's FastTransfers setting is 0.
    WindowOnBoard(BoardKind board, QStringList boardArguments, bool fixedPauses = false);
    // After a failed test it shows what the board saw: its notes (lag among
    // them) and its last exchanges.
    ~WindowOnBoard();
    WindowOnBoard(const WindowOnBoard&) = delete;
    WindowOnBoard& operator=(const WindowOnBoard&) = delete;

    bool Started() const { return m_board.IsRunning() && m_dlg && m_dlg->m_bLinkReady == 1; }
    QString Why() const { return m_board.ErrorText(); }
    CProgrammerDlg& dlg() { return *m_dlg; }
    MessageRecorder& messages() { return m_messages; }

    // Stops the board: its log and saved image are complete then.
    bool StopBoard() { return m_board.Stop(); }
    // The requests of its log so far, one line of hex bytes each.
    QStringList Requests() const { return m_board.Requests(LogPath()); }
    QByteArray SavedImage() const;

    // Detect, Read Memory and Verify through the window's commands, then
    // image put into the buffer, Write Memory and Verify again. What the
    // test checks: the title after the detect, the buffer after the read,
    // and the messages of all five.
    struct Cycle {
        QString titleAfterDetect;
        QByteArray read;
    };
    Cycle DetectReadVerifyWrite(const QByteArray& image);
    // The messages of that cycle done right for a memory of size bytes.
    static QStringList CycleMessages(int size);

private:
    QString LogPath() const { return m_dir.filePath(QStringLiteral("requests.log")); }
    QString ImagePath() const { return m_dir.filePath(QStringLiteral("memory.bin")); }

    QTemporaryDir m_dir;
    MessageRecorder m_messages;
    BoardProcess m_board;
    std::unique_ptr<CProgrammerDlg> m_dlg;
};

} // namespace testsupport
