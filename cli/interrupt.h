// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace cli {

// Ctrl+C: the first one asks the running transfer to stop after its current
// request; a second one ends the program at once.
void InstallInterruptHandler();
bool InterruptRequested();

} // namespace cli
