// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrboard/avrboardoptions.h"
#include "avrboard/avrboardserver.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    avrboard::AvrBoardOptions options;
    QString error;
    switch (avrboard::ParseAvrBoardOptions(app.arguments(), &options, &error)) {
    case avrboard::ParseResult::Help:
        std::printf("%s", qPrintable(avrboard::AvrBoardOptionsHelp()));
        return 0;
    case avrboard::ParseResult::Error:
        std::fprintf(stderr, "karvelin-avrboard: %s\nTry --help.\n", qPrintable(error));
        return 2;
    case avrboard::ParseResult::Ok:
        break;
    }
    return avrboard::RunAvrBoard(options);
}
