// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialline.h"

#include <algorithm>

namespace avrboard {

// Models the two directions of a serial wire as separate queues of timed bytes. Receive and
// Transmit start a byte no earlier than the end of the one before it in the same direction, and
// the Take methods release it once its end cycle is reached. A byte's times are fixed as it is
// queued, so SetTiming affects later bytes only.
void SerialLine::SetTiming(std::uint64_t bitCycles, int frameBits)
{
    m_nBitCycles = std::max<std::uint64_t>(bitCycles, 1);
    m_nFrameBits = frameBits;
}

SerialLine::Byte SerialLine::Receive(std::uint8_t value, std::uint64_t atCycle)
{
    // With frames of 4160 cycles, bytes given at 0 and 1000 run from 0 to 4160 and from 4160 to
    // 8320.
    Byte byte{value, std::max(atCycle, m_nReceiveFree), 0};
    byte.endCycle = byte.startCycle + FrameCycles();
    m_nReceiveFree = byte.endCycle;
    m_received.push_back(byte);
    return byte;
}

std::optional<SerialLine::Byte> SerialLine::TakeReceived(std::uint64_t cycle)
{
    if (m_received.empty() || m_received.front().endCycle > cycle)
        return std::nullopt;
    const Byte byte = m_received.front();
    m_received.pop_front();
    return byte;
}

std::optional<std::uint64_t> SerialLine::NextReceivedEnd() const
{
    if (m_received.empty())
        return std::nullopt;
    return m_received.front().endCycle;
}

SerialLine::Byte SerialLine::Transmit(std::uint8_t value, std::uint64_t atCycle)
{
    Byte byte{value, std::max(atCycle, m_nTransmitFree), 0};
    byte.endCycle = byte.startCycle + FrameCycles();
    m_nTransmitFree = byte.endCycle;
    m_transmitted.push_back(byte);
    return byte;
}

std::optional<SerialLine::Byte> SerialLine::TakeTransmitted(std::uint64_t cycle)
{
    if (m_transmitted.empty() || m_transmitted.front().endCycle > cycle)
        return std::nullopt;
    const Byte byte = m_transmitted.front();
    m_transmitted.pop_front();
    return byte;
}

void SerialLine::DropReceived()
{
    // m_nReceiveFree stays, so the next byte still waits until the dropped frames would have
    // ended.
    m_received.clear();
}

} // namespace avrboard
