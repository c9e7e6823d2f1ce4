// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memory/workingstate.h"

#include <cstdint>

// The image of the memory: the largest chip the program handles. It lives for
// the whole run; the hex view shows it without a copy.
extern std::uint8_t MemoryBuffer[kMemoryBufferSize];
