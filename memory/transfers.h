// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workingstate.h"

#include <cstdint>

class CSerialLink;
class TransferUi;

namespace memory {

// How a transfer ended: only a run that reached its end hands the buffer to
// the hex view again.
enum class TransferEnd {
    Finished,
    Stopped,     // an error ended it; its message has been shown
    Interrupted, // the user asked it to stop (TransferUi::StopRequested)
};

// Read Memory, or Verify while m_bVerify is 1: the first m_nMemSize bytes of
// the chip into buffer (kMemoryBufferSize bytes), or compared with it.
// m_bVerify is 0 afterwards, however the run ends.
TransferEnd OnReadMemory(WorkingState& state, std::uint8_t* buffer, CSerialLink& link, TransferUi& ui);
// m_bVerify = 1, then OnReadMemory.
TransferEnd OnVerify(WorkingState& state, std::uint8_t* buffer, CSerialLink& link, TransferUi& ui);
// Write Memory: the first m_nMemSize bytes of buffer into the chip, page by
// page. Changes nothing in the state.
TransferEnd OnWriteMemory(WorkingState& state, const std::uint8_t* buffer, CSerialLink& link,
                          TransferUi& ui);

// The first steps of Detect: the type, address bits and mask the board
// reports, or zeros (also when the link is not ready, which sends nothing).
// The caller applies the type afterwards.
void DetectMemoryType(WorkingState& state, CSerialLink& link);

} // namespace memory
