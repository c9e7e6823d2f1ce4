// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workingstate.h"

#include "link/requests.h"

namespace memory {

// The bus speeds of one run, in kHz.
struct BusChoice {
    int kHz = 100;        // the speed it runs at
    int defaultKHz = 100; // the part's default: 400 for the two-address-byte parts on a board
                          // with the bus speed request, else 100
};

// The speed for a run of the state's memory: what the user asked for (0:
// the default), no faster than the part is rated for (numbers no part has:
// 400 kHz, the AT24C01 100 kHz), nor than the board offers, nor than limit
// where that is above the default (0: none). A speed above the default needs
// long reads, which check it.
BusChoice ChooseBusSpeed(const WorkingState& state, const board::Extensions& offered, int asked, int limit);

} // namespace memory
