// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boardfault.h"

#include "boardshell/shelloptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace boardsim {

class SimulatedBoard;

// What karvelin-boardsim was asked for on its command line, beside what
// both boards take.
struct BoardOptions : boardshell::ShellOptions {
    QByteArray versionAnswer = QByteArrayLiteral("1");
    QByteArray tag; // after the version answer, with a line feed
    std::optional<QByteArray> detectAnswer;
    std::vector<BoardFault> faults;
    int latencyMs = 0;
    bool pageWrap = true;
    int blockProtect = 0;  // an SPI part's BP bits
    bool wpLow = false;    // an SPI part's WP pin low
    int writeCycleMs = 0;  // per SPI page or Microwire word
    bool linePaced = false; // answers at the line's pace
    int busRatingKHz = 0; // 0: the part's own
    int replugMs = -1; // after an unplug; -1: only on SIGUSR1
};

using boardshell::ParseResult;

// arguments[0] is the program's name.
ParseResult ParseBoardOptions(const QStringList& arguments, BoardOptions* options, QString* error);
QString BoardOptionsHelp();

// Sets the board up as the options say: part, contents, answers, faults.
bool ApplyBoardOptions(const BoardOptions& options, SimulatedBoard& board, QString* error);

} // namespace boardsim
