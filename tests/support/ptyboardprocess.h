// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// A simulated board as a child process serving a pseudo-terminal: started
// with its arguments, it prints the device path as its first line. Stopped
// with SIGTERM when destroyed, and when the test process dies.
class PtyBoardProcess
{
public:
    ~PtyBoardProcess();
    PtyBoardProcess(const PtyBoardProcess&) = delete;
    PtyBoardProcess& operator=(const PtyBoardProcess&) = delete;

    bool IsRunning() const;
    qint64 ProcessId() const { return m_process.processId(); }
    // The pseudo-terminal the board serves, e.g. /dev/pts/4; empty if it
    // did not start.
    QString DevicePath() const { return m_strDevice; }
    // Why it did not start.
    QString ErrorText() const { return m_strError; }

    // SIGTERM and wait for a clean end (a board saves its image and
    // completes its log then); true when it ended with status 0.
    bool Stop(int timeoutMs = 10000);

protected:
    // Starts it and waits (up to timeoutMs) for the device path line.
    PtyBoardProcess(const QString& executable, const QStringList& arguments, int timeoutMs);

private:
    QProcess m_process;
    QString m_strDevice;
    QString m_strError;
};

} // namespace testsupport
