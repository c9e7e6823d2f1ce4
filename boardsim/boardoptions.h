// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boardfault.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace boardsim {

class SimulatedBoard;

// What karvelin-boardsim was asked for on its command line.
struct BoardOptions {
    QString chip = QStringLiteral("24C16");
    std::optional<std::uint8_t> fill;
    bool pattern = false;
    QString imageFile;
    QByteArray versionAnswer = QByteArrayLiteral("1");
    QByteArray tag; // after the version answer, with a line feed
    std::optional<QByteArray> detectAnswer;
    std::vector<BoardFault> faults;
    int latencyMs = 0;
    bool pageWrap = true;
    int replugMs = -1; // after an unplug; -1: only on SIGUSR1
    QString linkPath;
    QString logFile; // "-": standard error
    QString saveFile;
};

enum class ParseResult { Ok, Help, Error };

// arguments[0] is the program's name.
ParseResult ParseBoardOptions(const QStringList& arguments, BoardOptions* options, QString* error);
QString BoardOptionsHelp();

// Sets the board up as the options say: part, contents, answers, faults.
bool ApplyBoardOptions(const BoardOptions& options, SimulatedBoard& board, QString* error);

} // namespace boardsim
