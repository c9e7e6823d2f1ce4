// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace avrboard {

// What karvelin-avrboard was asked for on its command line.
struct AvrBoardOptions {
    QString chip = QStringLiteral("24C16"); // "None": an empty socket
    std::optional<std::uint8_t> fill;
    bool pattern = false;
    QString imageFile;
    QString firmware; // empty: the build tree's
    bool resetOnOpen = false;
    int bootDelayMs = 0;
    double writeCycleMs = 5;
    // Faults of the board itself, after the nth complete request (0: none):
    // the line closes, the board stops reading, the processor resets.
    int unplugAfter = 0;
    int stallAfter = 0;
    int resetAfter = 0;
    int replugMs = -1; // after an unplug, a new device this much later
    QString linkPath;
    QString logFile; // "-": standard error
    QString saveFile;
};

enum class ParseResult { Ok, Help, Error };

// arguments[0] is the program's name.
ParseResult ParseAvrBoardOptions(const QStringList& arguments, AvrBoardOptions* options, QString* error);
QString AvrBoardOptionsHelp();
// The firmware the build tree makes, loaded when --firmware is not given.
QString DefaultFirmware();

} // namespace avrboard
