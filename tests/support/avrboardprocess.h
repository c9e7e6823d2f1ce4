// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ptyboardprocess.h"

#include <QByteArray>
#include <QVector>

namespace testsupport {

// karvelin-avrboard as a child process: the board's firmware on a simulated
// processor, serving a pseudo-terminal in real time. The same calls as
// BoardSimProcess:
//
//     AvrBoardProcess board({"--type", "24C16", "--pattern"});
//     QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
//     platform::WriteProfileString("Ports", "COM1", board.DevicePath());
class AvrBoardProcess : public PtyBoardProcess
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

    explicit AvrBoardProcess(const QStringList& arguments = {}, int timeoutMs = 10000)
        : PtyBoardProcess(Executable(), arguments, timeoutMs)
    {
    }

    static QString Executable();

    // What a --log file holds: the exchanges, the request lines alone, the
    // notes (lines starting with "# ", without it).
    static QVector<Exchange> Exchanges(const QString& logPath);
    static QStringList Requests(const QString& logPath);
    static QStringList Notes(const QString& logPath);
};

} // namespace testsupport
