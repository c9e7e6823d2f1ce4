// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the data folder the programs look in, as a program at this place
// sees it: the install test puts a copy beside the installed programs.

#include "platform/appinfo.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    std::printf("%s\n", qPrintable(platform::ProgramDataDir()));
    return 0;
}
