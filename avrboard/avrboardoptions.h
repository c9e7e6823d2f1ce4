// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boardshell/shelloptions.h"

#include <QString>
#include <QStringList>

namespace avrboard {

// What karvelin-avrboard was asked for on its command line, beside what
// both boards take.
struct AvrBoardOptions : boardshell::ShellOptions {
    QString firmware; // empty: the build tree's
    bool resetOnOpen = false;
    int bootDelayMs = 0;
    double writeCycleMs = 5;
    int busKhzMax = 0; // a memory rated for a slower bus or clock than its type; 0: its type's
    bool writeProtect = false;
    // Faults of the board itself, after the nth complete request (0: none):
    // the line closes, the board stops reading, the processor resets.
    int unplugAfter = 0;
    int stallAfter = 0;
    int resetAfter = 0;
    int replugMs = -1; // after an unplug, a new device this much later
};

using boardshell::ParseResult;

// arguments[0] is the program's name.
ParseResult ParseAvrBoardOptions(const QStringList& arguments, AvrBoardOptions* options, QString* error);
QString AvrBoardOptionsHelp();
// The firmware the build tree makes, loaded when --firmware is not given.
QString DefaultFirmware();

} // namespace avrboard
