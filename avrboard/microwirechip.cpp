// SPDX-License-Identifier: GPL-3.0-or-later
#include "microwirechip.h"

#include <algorithm>

namespace avrboard {

// Simulates a 93Cxx EEPROM that is clocked bit by bit. While the chip is selected, ClockRise
// collects a start bit, a two-bit opcode and the address, and Decode then picks the operation and
// whether data comes in or goes out. Reads put their bits out from ClockRise, while writes, erases
// and the enable and disable instructions take effect in Deselect, once they are complete. The
// word organisation is taken from the ORG pin at the start bit.
MicrowireEeprom::MicrowireEeprom(const MicrowireModel& model)
    : WiredChip(model.size, model.ratedKhz)
    , m_model(model)
{
    UpdateTiming();
}

PinTiming MicrowireEeprom::TimingFor(int ratedKhz) const
{
    // The 93Cxx datasheets at 5 V for a 2 MHz part: SK high and low 250 ns,
    // DI set-up 100 ns, CS set-up 50 ns, CS low between instructions 250 ns,
    // data out and status valid 250 ns after SK or CS rises; scaled to the
    // rating.
    const std::int64_t half = 500'000 / std::max(ratedKhz, 1);
    // At 2000 kHz half is 250, so the two set-up times are 100 and 50; at 1000 kHz all six values
    // double. The lower limit of 1 keeps a rating of 0 from dividing by zero.
    return {half, half, half * 2 / 5, half / 5, half, half};
}

Drive MicrowireEeprom::Output(std::int64_t timeNs) const
{
    // The status replaces the normal output: low while the write cycle runs, high once it is over.
    // It appears one output delay after selection and lasts, over further selections too, until a
    // start bit.
    if (m_bSelected && m_bStatus && timeNs >= m_nStatusFromNs)
        return Busy(timeNs) ? Drive::Low : Drive::High;
    return m_out.At(timeNs);
}

int MicrowireEeprom::WordAt(int word) const
{
    if (!m_bX16)
        return Memory()[std::size_t(word)];
    // High byte first: x16 word 3 is bytes 6 and 7, with byte 6 as the upper half.
    return Memory()[std::size_t(2 * word)] << 8 | Memory()[std::size_t(2 * word + 1)];
}

void MicrowireEeprom::Store(int word, int value)
{
    if (!m_bX16) {
        Memory()[std::size_t(word)] = std::uint8_t(value);
        return;
    }
    Memory()[std::size_t(2 * word)] = std::uint8_t(value >> 8);
    Memory()[std::size_t(2 * word + 1)] = std::uint8_t(value);
}

void MicrowireEeprom::Select(const ChipPins&, std::int64_t timeNs)
{
    m_bSelected = true;
    m_phase = Phase::Idle;
    m_op = Op::None;
    m_nStatusFromNs = timeNs + OutputDelayNs();
}

void MicrowireEeprom::Deselect(std::int64_t timeNs)
{
    m_bSelected = false;
    m_out.Set(Drive::Off, timeNs, timeNs + OutputDelayNs());
    // An instruction cut off inside its address or data is dropped, and a read stays in the Send
    // phase, so neither does anything here. The operation is copied because the state is cleared
    // next.
    const Op op = m_phase == Phase::Done ? m_op : Op::None;
    m_phase = Phase::Idle;
    m_op = Op::None;
    switch (op) {
    case Op::Enable:
        // With protection on, the enable instruction leaves writing disabled.
        m_bEnabled = !m_bProtected;
        return;
    case Op::Disable:
        m_bEnabled = false;
        return;
    case Op::Write:
    case Op::Erase:
    case Op::EraseAll:
    case Op::WriteAll:
        break;
    default:
        return;
    }
    // Without an earlier enable, nothing is stored, and neither a write cycle nor a status display
    // starts.
    if (!m_bEnabled)
        return;
    const int words = Words();
    const int all = m_bX16 ? 0xFFFF : 0xFF;
    switch (op) {
    case Op::Write:
        Store(m_nAddress, m_nData);
        break;
    case Op::Erase:
        Store(m_nAddress, all);
        break;
    case Op::EraseAll:
    case Op::WriteAll:
        for (int word = 0; word < words; ++word)
            Store(word, op == Op::EraseAll ? all : m_nData);
        break;
    default:
        break;
    }
    StartWriteCycle(timeNs);
    m_bStatus = true;
}

void MicrowireEeprom::Send(bool high, std::int64_t timeNs)
{
    m_out.Set(high ? Drive::High : Drive::Low, timeNs, timeNs + OutputDelayNs());
}

void MicrowireEeprom::ClockRise(const ChipPins& pins, std::int64_t timeNs)
{
    // Clocks during a write cycle are ignored, so a start bit cannot end the status display early.
    if (Busy(timeNs))
        return;
    const int bit = pins.data ? 1 : 0;
    switch (m_phase) {
    case Phase::Idle:
        // Zeros clocked in before the start bit are skipped.
        if (!bit)
            return;
        // The start bit: the status display ends, the organisation is taken.
        m_bStatus = false;
        m_out.Set(Drive::Off, timeNs, timeNs + OutputDelayNs());
        m_bX16 = pins.org;
        m_phase = Phase::Opcode;
        m_nBits = 0;
        m_nOpcode = 0;
        return;
    case Phase::Opcode:
        m_nOpcode = m_nOpcode << 1 | bit;
        if (++m_nBits == 2) {
            m_phase = Phase::Address;
            m_nBits = 0;
            m_nAddress = 0;
        }
        return;
    case Phase::Address:
        m_nAddress = m_nAddress << 1 | bit;
        if (++m_nBits < AddressBits())
            return;
        Decode();
        // A leading 0 goes out on the clock that takes the last address bit; the first data bit
        // follows on the next rise.
        if (m_op == Op::Read) {
            m_nCounter = m_nAddress;
            m_nWord = WordAt(m_nCounter);
            m_nSent = 0;
            Send(false, timeNs);
        }
        return;
    case Phase::Data:
        m_nData = m_nData << 1 | bit;
        // Further clocks change nothing; the data is stored when the chip is deselected.
        if (++m_nBits == WordBits())
            m_phase = Phase::Done;
        return;
    case Phase::Send:
        // A continued read goes straight on to the next word without another leading 0, and from
        // the last word back to word 0.
        if (m_nSent == WordBits()) {
            m_nCounter = (m_nCounter + 1) % Words();
            m_nWord = WordAt(m_nCounter);
            m_nSent = 0;
        }
        Send(((m_nWord >> (WordBits() - 1 - m_nSent)) & 1) != 0, timeNs);
        ++m_nSent;
        return;
    case Phase::Done:
        return;
    }
}

void MicrowireEeprom::Decode()
{
    const int bits = AddressBits();
    // Taken before the address is cut to size: with 9 address bits and 256 words, 0x180 gives 3
    // here but becomes 0x80 below.
    const int top = (m_nAddress >> (bits - 2)) & 3;
    // Above the part's size the address bits are not decoded.
    m_nAddress &= Words() - 1;
    m_phase = Phase::Done;
    m_nBits = 0;
    m_nData = 0;
    switch (m_nOpcode) {
    case 2:
        m_op = Op::Read;
        m_phase = Phase::Send;
        break;
    case 1:
        m_op = Op::Write;
        m_phase = Phase::Data;
        break;
    case 3:
        m_op = Op::Erase;
        break;
    default:
        // Opcode 0 gets its meaning from the top two address bits, and the lower ones do not
        // matter: with 6 address bits, 110000 gives 3 and enables writing. Of these four,
        // write-all alone goes on to collect data.
        m_op = top == 3 ? Op::Enable : top == 0 ? Op::Disable : top == 2 ? Op::EraseAll : Op::WriteAll;
        if (m_op == Op::WriteAll)
            m_phase = Phase::Data;
        break;
    }
}

} // namespace avrboard
