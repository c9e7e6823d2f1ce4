// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorybuffer.h"

// Static storage, so zero until OnInitDialog() puts its stamp in.
std::uint8_t MemoryBuffer[kMemoryBufferSize];
