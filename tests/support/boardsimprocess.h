#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// karvelin-boardsim as a child process serving a simulated board on a
// pseudo-terminal. Stopped with SIGTERM when destroyed.
//
//     BoardSimProcess board({"--type", "24C16", "--pattern"});
//     QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
//     platform::WriteProfileString("Ports", "COM1", board.DevicePath());
class BoardSimProcess
{
public:
    // Starts it and waits (up to timeoutMs) for the device path line.
    explicit BoardSimProcess(const QStringList& arguments = {}, int timeoutMs = 10000);
    ~BoardSimProcess();
    BoardSimProcess(const BoardSimProcess&) = delete;
    BoardSimProcess& operator=(const BoardSimProcess&) = delete;

    bool IsRunning() const;
    qint64 ProcessId() const { return m_process.processId(); }
    // The pseudo-terminal the board serves, e.g. /dev/pts/4; empty if it
    // did not start.
    QString DevicePath() const { return m_strDevice; }
    // Why it did not start.
    QString ErrorText() const { return m_strError; }

    // SIGTERM and wait for a clean end (it saves its image then, with
    // --save); true when it ended with status 0.
    bool Stop(int timeoutMs = 10000);

    static QString Executable();

private:
    QProcess m_process;
    QString m_strDevice;
    QString m_strError;
};

} // namespace testsupport
