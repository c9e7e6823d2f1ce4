// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commandline.h"

namespace cli {

class Console;

// Carries out a parsed command line against the board on theLink; returns
// the exit code. Everything the user sees goes to console, except what a
// command prints as its result (detect, version, types, read to "-"), which
// goes to standard output.
int RunCommandLine(const CommandLine& commandLine, Console& console);

} // namespace cli
