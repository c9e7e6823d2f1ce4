// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace avrboard {

struct AvrBoardOptions;

// All of karvelin-avrboard after parsing: the memory, the processor with its
// firmware, the pseudo-terminal, the log, real-time pacing until SIGINT or
// SIGTERM, and the image saved on exit. Returns the exit status.
int RunAvrBoard(const AvrBoardOptions& options);

} // namespace avrboard
