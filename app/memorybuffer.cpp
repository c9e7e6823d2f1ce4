#include "memorybuffer.h"

std::uint8_t MemoryBuffer[kMemoryBufferSize];
