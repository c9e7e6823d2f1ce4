// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardsim/boardoptions.h"
#include "boardsim/ptyserver.h"

#include "boardshell/boardmain.h"

// Hands the board's parser, help text and run function to the shared shell, whose result becomes
// the exit status.
int main(int argc, char** argv)
{
    static constexpr boardshell::BoardProgram<boardsim::BoardOptions> kProgram = {
        "karvelin-boardsim", boardsim::ParseBoardOptions, boardsim::BoardOptionsHelp, boardsim::RunBoardSim};
    return boardshell::Main(argc, argv, kProgram);
}
