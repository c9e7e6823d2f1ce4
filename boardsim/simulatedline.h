// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simulatedboard.h"

#include <QString>

namespace boardsim {

// One simulated serial line with its board, shared by the registry that made
// it and the device that has it open.
struct SimulatedLine {
    QString name;
    SimulatedBoard board;
    bool refuseLineSettings = false;
    bool refuseReadTimeouts = false;
    int rate = kBaseLineRate; // the program's end of the line
    int fastestRate = 1000000; // the highest rate the device takes
    bool held = false;    // open by a device: the line is exclusive
    bool removed = false; // the registry is gone: the line is dead
    int opens = 0;
    int purges = 0;
    int closes = 0;
};

} // namespace boardsim
