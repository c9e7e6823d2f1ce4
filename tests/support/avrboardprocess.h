#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

namespace testsupport {

// karvelin-avrboard as a child process: the board's firmware on a simulated
// processor, serving a pseudo-terminal in real time. Stopped with SIGTERM
// when destroyed. The same calls as BoardSimProcess:
//
//     AvrBoardProcess board({"--type", "24C16", "--pattern"});
//     QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
//     platform::WriteProfileString("Ports", "COM1", board.DevicePath());
class AvrBoardProcess
{
public:
    // One request from its --log and what the board answered to it; times
    // are simulated seconds at which the last byte ended on the wire.
    struct Exchange {
        QString request; // "52 50 20", as karvelin-boardsim logs it
        double requestEnd = 0;
        QByteArray answer;
        double answerEnd = 0; // 0 without an answer
        bool complete = true; // false: cut short
    };

    // Starts it and waits (up to timeoutMs) for the device path line.
    explicit AvrBoardProcess(const QStringList& arguments = {}, int timeoutMs = 10000);
    ~AvrBoardProcess();
    AvrBoardProcess(const AvrBoardProcess&) = delete;
    AvrBoardProcess& operator=(const AvrBoardProcess&) = delete;

    bool IsRunning() const;
    qint64 ProcessId() const { return m_process.processId(); }
    QString DevicePath() const { return m_strDevice; }
    QString ErrorText() const { return m_strError; }
    // SIGTERM and wait for a clean end (it saves its image and completes its
    // log then); true when it ended with status 0.
    bool Stop(int timeoutMs = 10000);

    static QString Executable();

    // What a --log file holds: the exchanges, the request lines alone, the
    // notes (lines starting with "# ", without it).
    static QVector<Exchange> Exchanges(const QString& logPath);
    static QStringList Requests(const QString& logPath);
    static QStringList Notes(const QString& logPath);

private:
    QProcess m_process;
    QString m_strDevice;
    QString m_strError;
};

} // namespace testsupport
