// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardsim/boardoptions.h"
#include "boardsim/ptyserver.h"
#include "boardsim/simulatedboard.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    boardsim::BoardOptions options;
    QString error;
    switch (boardsim::ParseBoardOptions(app.arguments(), &options, &error)) {
    case boardsim::ParseResult::Help:
        std::printf("%s", qPrintable(boardsim::BoardOptionsHelp()));
        return 0;
    case boardsim::ParseResult::Error:
        std::fprintf(stderr, "karvelin-boardsim: %s\nTry --help.\n", qPrintable(error));
        return 2;
    case boardsim::ParseResult::Ok:
        break;
    }
    boardsim::SimulatedBoard board;
    if (!boardsim::ApplyBoardOptions(options, board, &error)) {
        std::fprintf(stderr, "karvelin-boardsim: %s\n", qPrintable(error));
        return 2;
    }
    return boardsim::RunBoardServer(options, board);
}
