// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrboard/avrboardoptions.h"
#include "avrboard/avrboardserver.h"

#include "boardshell/boardmain.h"

// Passes the program's name, option parser, help and run function to the shared boardshell::Main,
// whose result becomes the exit status.
int main(int argc, char** argv)
{
    static constexpr boardshell::BoardProgram<avrboard::AvrBoardOptions> kProgram = {
        "karvelin-avrboard", avrboard::ParseAvrBoardOptions, avrboard::AvrBoardOptionsHelp, avrboard::RunAvrBoard};
    return boardshell::Main(argc, argv, kProgram);
}
