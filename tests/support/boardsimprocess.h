// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ptyboardprocess.h"

namespace testsupport {

// karvelin-boardsim serving a simulated board on a pseudo-terminal.
//
//     BoardSimProcess board({"--type", "24C16", "--pattern"});
//     QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
//     platform::WriteProfileString("Ports", "COM1", board.DevicePath());
class BoardSimProcess : public PtyBoardProcess
{
public:
    explicit BoardSimProcess(const QStringList& arguments = {}, int timeoutMs = 10000)
        : PtyBoardProcess(Executable(), arguments, timeoutMs)
    {
    }

    static QString Executable();
};

} // namespace testsupport
