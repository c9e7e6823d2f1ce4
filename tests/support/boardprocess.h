// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ptyboardprocess.h"

#include <QStringList>

#include <memory>

namespace testsupport {

// Which simulated board a run talks to: karvelin-boardsim, the same naming
// the firmware's extensions (--tag KEFLS), or the firmware itself on
// karvelin-avrboard. All serve a pseudo-terminal and take the same options
// for the memory, its contents, the log and the saved image.
enum class BoardKind { Sim, FastSim, Avr };

const char* BoardKindName(BoardKind kind);

class BoardProcess
{
public:
    BoardProcess(BoardKind kind, const QStringList& arguments);

    BoardKind Kind() const { return m_kind; }
    bool IsRunning() const { return m_process->IsRunning(); }
    qint64 ProcessId() const { return m_process->ProcessId(); }
    QString DevicePath() const { return m_process->DevicePath(); }
    QString ErrorText() const { return m_process->ErrorText(); }
    bool Stop() { return m_process->Stop(); }

    // The requests of its --log file, one line of hex bytes each: "52 50 20".
    QStringList Requests(const QString& logPath) const;

private:
    BoardKind m_kind;
    std::unique_ptr<PtyBoardProcess> m_process;
};

// Waits, without running the event loop (the window's timers stay still),
// until path names a serial device (present) or no longer does; false when
// timeoutMs passed first.
bool WaitForDevicePath(const QString& path, bool present, int timeoutMs);

} // namespace testsupport
