// SPDX-License-Identifier: GPL-3.0-or-later
#include "spiunit.h"

namespace avrboard {

// Plays an SPI master as a queue of timed edges. WriteData passes a byte to Start, which queues
// its clock, data, sample and finish steps in time order; RunUntil carries out those that are due,
// and SetLines reports each change of level to the pin sink. A queue that isn't empty means a
// transfer is under way. The register methods don't run the queue themselves, so edges due before
// an access have to be run first.
void SpiUnit::Reset(std::uint64_t cycle)
{
    m_control = 0;
    m_status = 0;
    m_received = 0;
    m_bSeenDone = false;
    m_edges.clear();
    SetLines(false, false, cycle);
}

std::uint64_t SpiUnit::HalfCycles() const
{
    static constexpr std::uint64_t kDividers[] = {4, 16, 64, 128};
    // The fastest setting, 4 with double speed, gives a divider of 2 and a half of one cycle; the
    // slowest, 128, gives 64.
    const std::uint64_t divider = kDividers[m_control & kRate] / ((m_status & kDoubleSpeed) ? 2 : 1);
    return divider / 2;
}

void SpiUnit::WriteControl(std::uint8_t value, std::uint64_t cycle)
{
    const bool wasMaster = Master();
    m_control = value;
    if (!Enabled()) {
        Abort(cycle);
        return;
    }
    if (wasMaster && !Master())
        Abort(cycle);
    // A new CPOL moves SCK at once only between transfers; during one, the queued edges set it.
    if (m_edges.empty())
        Idle(cycle);
}

void SpiUnit::WriteStatus(std::uint8_t value)
{
    m_status = std::uint8_t((m_status & ~kDoubleSpeed) | (value & kDoubleSpeed));
}

std::uint8_t SpiUnit::ReadStatus()
{
    if (m_status & kDone)
        m_bSeenDone = true;
    return m_status;
}

std::uint8_t SpiUnit::ReadData()
{
    if (m_bSeenDone) {
        m_status &= std::uint8_t(~(kDone | kCollision));
        m_bSeenDone = false;
    }
    return m_received;
}

void SpiUnit::WriteData(std::uint8_t value, std::uint64_t cycle)
{
    // Cleared before the collision test, so that a write during a transfer leaves kCollision set.
    if (m_bSeenDone) {
        m_status &= std::uint8_t(~(kDone | kCollision));
        m_bSeenDone = false;
    }
    if (!m_edges.empty()) {
        m_status |= kCollision;
        return;
    }
    if (Master())
        Start(value, cycle);
}

void SpiUnit::SelectInputLow(std::uint64_t cycle)
{
    if (!Master())
        return;
    // With the bit cleared, further calls return at the test above while the pin stays low.
    m_control &= std::uint8_t(~kMaster);
    m_status |= kDone;
    Abort(cycle);
}

bool SpiUnit::BitOf(std::uint8_t byte, int index) const
{
    // The index counts in sending order: 0 is bit 7, or bit 0 with kLsbFirst.
    const int shift = (m_control & kLsbFirst) ? index : 7 - index;
    return ((byte >> shift) & 1) != 0;
}

void SpiUnit::Start(std::uint8_t byte, std::uint64_t cycle)
{
    const std::uint64_t half = HalfCycles();
    const bool idle = (m_control & kPolarity) != 0;
    const bool late = (m_control & kPhase) != 0; // CPHA 1: set on the leading edge
    m_shift = 0;
    // With CPHA 0 the first bit has to be on MOSI before the leading edge half a period later, so
    // it is set now and not queued.
    if (!late)
        SetLines(m_bSck, BitOf(byte, 0), cycle);
    for (int bit = 0; bit < 8; ++bit) {
        // With half 2 and cycle 100, bit 0 has its edges at 102 and 104, bit 7 at 130 and 132.
        const std::uint64_t leading = cycle + (2 * std::uint64_t(bit) + 1) * half;
        const std::uint64_t trailing = leading + half;
        if (late)
            m_edges.push_back({Edge::Kind::Mosi, leading, BitOf(byte, bit)});
        m_edges.push_back({Edge::Kind::Sck, leading, !idle});
        if (!late)
            m_edges.push_back({Edge::Kind::Sample, leading});
        // Edges of the same cycle run in the order queued, so SCK moves before the sample or the
        // next MOSI bit.
        m_edges.push_back({Edge::Kind::Sck, trailing, idle});
        if (late)
            m_edges.push_back({Edge::Kind::Sample, trailing});
        else if (bit < 7)
            m_edges.push_back({Edge::Kind::Mosi, trailing, BitOf(byte, bit + 1)});
    }
    // Shares its cycle with the last trailing edge and is queued behind it, so with CPHA 1 the
    // eighth sample is in m_shift before Finish copies it.
    m_edges.push_back({Edge::Kind::Finish, cycle + 16 * half});
}

void SpiUnit::RunUntil(std::uint64_t cycle)
{
    while (!m_edges.empty() && m_edges.front().cycle <= cycle) {
        const Edge edge = m_edges.front();
        m_edges.pop_front();
        switch (edge.kind) {
        case Edge::Kind::Sck:
            SetLines(edge.high, m_bMosi, edge.cycle);
            break;
        case Edge::Kind::Mosi:
            SetLines(m_bSck, edge.high, edge.cycle);
            break;
        case Edge::Kind::Sample: {
            // Asks for the level at the edge's own cycle, not the later one RunUntil was given, so
            // a late call still samples correctly timed data. Without a source MISO reads high.
            const bool high = m_miso ? m_miso(edge.cycle) : true;
            // Low bit first, each sample enters at bit 7 and the first one has moved down to bit 0
            // after eight.
            if (m_control & kLsbFirst)
                m_shift = std::uint8_t(m_shift >> 1 | (high ? 0x80 : 0));
            else
                m_shift = std::uint8_t(m_shift << 1 | (high ? 1 : 0));
            break;
        }
        case Edge::Kind::Finish:
            m_received = m_shift;
            m_status |= kDone;
            break;
        }
    }
}

void SpiUnit::Abort(std::uint64_t cycle)
{
    // Finish goes with the rest, so m_received keeps the last whole byte and the dropped transfer
    // does not set kDone.
    m_edges.clear();
    Idle(cycle);
}

void SpiUnit::Idle(std::uint64_t cycle)
{
    SetLines((m_control & kPolarity) != 0, m_bMosi, cycle);
}

void SpiUnit::SetLines(bool sck, bool mosi, std::uint64_t cycle)
{
    if (sck == m_bSck && mosi == m_bMosi)
        return;
    m_bSck = sck;
    m_bMosi = mosi;
    if (m_pins)
        m_pins(cycle);
}

} // namespace avrboard
