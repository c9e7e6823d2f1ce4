// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace avrboard {

// The USART's wire, timed as a real line: a byte takes one frame (start,
// data, parity, stop bits) at the rate UBRR0 and U2X0 set. Times are
// processor cycles.
class SerialLine
{
public:
    struct Byte {
        std::uint8_t value = 0;
        std::uint64_t startCycle = 0; // the start bit begins
        std::uint64_t endCycle = 0;   // the last stop bit ends
    };

    // Cycles of one bit from the baud rate registers.
    static std::uint64_t BitCycles(int ubrr, bool doubleSpeed) { return std::uint64_t(ubrr + 1) * (doubleSpeed ? 8 : 16); }

    void SetTiming(std::uint64_t bitCycles, int frameBits);
    std::uint64_t FrameCycles() const { return m_nBitCycles * std::uint64_t(m_nFrameBits); }
    std::uint64_t BitCycles() const { return m_nBitCycles; }

    // A byte from the far end enters the wire at atCycle, behind the ones
    // still on it. Returns its timing.
    Byte Receive(std::uint8_t value, std::uint64_t atCycle);
    // The next byte whose frame has ended by cycle.
    std::optional<Byte> TakeReceived(std::uint64_t cycle);
    std::optional<std::uint64_t> NextReceivedEnd() const;

    // The processor wrote a byte to UDR0 at atCycle: it goes out when the
    // bytes before it are out.
    Byte Transmit(std::uint8_t value, std::uint64_t atCycle);
    // The next byte whose frame has ended by cycle.
    std::optional<Byte> TakeTransmitted(std::uint64_t cycle);

    // The processor was reset: what is on the wire towards it is lost;
    // bytes already sent still arrive.
    void DropReceived();

private:
    std::uint64_t m_nBitCycles = 16 * 26; // 38400 baud at 16 MHz
    int m_nFrameBits = 10;
    std::uint64_t m_nReceiveFree = 0;
    std::uint64_t m_nTransmitFree = 0;
    std::deque<Byte> m_received;
    std::deque<Byte> m_transmitted;
};

} // namespace avrboard
