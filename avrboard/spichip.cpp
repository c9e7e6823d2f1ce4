// SPDX-License-Identifier: GPL-3.0-or-later
#include "spichip.h"

#include <algorithm>

namespace avrboard {

// Decodes the pin levels of a 25xx EEPROM into instructions. Clock rises shift bits into m_shift,
// and every eighth one hands a byte to TakeByte, where the phase tells whether it is an
// instruction, an address or data; clock falls put out the bits of a read. Bytes to write wait in
// m_page and reach the memory only in Deselect, which also starts the write cycle. The end of that
// cycle is worked out from the time passed in, not signalled.
SpiEeprom::SpiEeprom(const SpiModel& model)
    : WiredChip(model.size, model.ratedKhz)
    , m_model(model)
    , m_page(std::size_t(model.pageSize), -1)
{
    UpdateTiming();
}

PinTiming SpiEeprom::TimingFor(int ratedKhz) const
{
    // The 25xx datasheets at 5 V: SCK high and low half the rated period,
    // data set-up a fifth of it, CS set-up and disable time and the output
    // valid time a half (50 ns at 10 MHz).
    const std::int64_t half = 500'000 / std::max(ratedKhz, 1);
    // At 10000 kHz half is 50 ns and the data set-up 10 ns. The max above keeps a rate of 0 from
    // dividing by zero.
    return {half, half, half / 5, half, half, half};
}

void SpiEeprom::SetWriteProtected(bool on)
{
    m_protect = std::uint8_t(on ? (m_protect | kBlockProtect) : (m_protect & ~kBlockProtect));
}

void SpiEeprom::Settle(std::int64_t timeNs)
{
    // The latch falls at the first Select or Deselect after the cycle ends. Status is const and
    // works out the same result without storing it.
    if (m_bWelClearsAtEnd && !Busy(timeNs)) {
        m_bWel = false;
        m_bWelClearsAtEnd = false;
    }
}

std::uint8_t SpiEeprom::Status(std::int64_t timeNs) const
{
    const bool busy = Busy(timeNs);
    const bool wel = m_bWel && !(m_bWelClearsAtEnd && !busy);
    return std::uint8_t(m_protect | (wel ? kWel : 0) | (busy ? kWip : 0));
}

bool SpiEeprom::Protected(int address) const
{
    const int size = m_model.size;
    // For a part of 4096 bytes, value 1 protects addresses from 3072 up and value 2 from 2048 up.
    switch ((m_protect & kBlockProtect) >> 2) {
    case 1:
        return address >= size - size / 4;
    case 2:
        return address >= size / 2;
    case 3:
        return true;
    default:
        return false;
    }
}

void SpiEeprom::Select(const ChipPins&, std::int64_t timeNs)
{
    Settle(timeNs);
    m_phase = Phase::Instruction;
    m_nBits = 0;
    m_shift = 0;
    m_nLoaded = 0;
    m_nStatusIn = -1;
    m_nSent = 8;
    // Bytes loaded by a WRITE that was given up must not reach the memory with the next one.
    std::fill(m_page.begin(), m_page.end(), -1);
}

void SpiEeprom::Deselect(std::int64_t timeNs)
{
    Settle(timeNs);
    m_out.Set(Drive::Off, timeNs, timeNs + OutputDelayNs());
    // Kept before m_phase becomes Done, as the write cases below must know whether the instruction
    // had got as far as its data.
    const Phase phase = m_phase;
    m_phase = Phase::Done;
    // An instruction counts only when CS rises right after a whole byte.
    if (m_nBits == 0 || m_nBits % 8 != 0 || Busy(timeNs))
        return;
    switch (m_instruction) {
    case kWriteEnable:
        m_bWel = true;
        break;
    case kWriteDisable:
        m_bWel = false;
        m_bWelClearsAtEnd = false;
        break;
    case kWriteStatus:
        if (phase == Phase::Load && m_nStatusIn >= 0 && m_bWel) {
            m_protect = std::uint8_t(m_nStatusIn & (kWpen | kBlockProtect));
            StartWriteCycle(timeNs);
            m_bWelClearsAtEnd = true;
        }
        break;
    case kWrite:
        if (phase != Phase::Load || m_nLoaded == 0 || !m_bWel)
            break;
        // Only the page's first address is tested, which relies on the protected area starting on
        // a page boundary.
        if (Protected(m_nPageBase)) {
            m_bWel = false;
            break;
        }
        for (int offset = 0; offset < m_model.pageSize; ++offset) {
            // Offsets still at -1 were not loaded, and their memory keeps its old value.
            if (m_page[std::size_t(offset)] >= 0)
                Memory()[std::size_t(m_nPageBase + offset)] = std::uint8_t(m_page[std::size_t(offset)]);
        }
        // The memory has already changed when the cycle starts. A READ over the pins can't show
        // that early, because TakeInstruction accepts only RDSR while the part is busy.
        StartWriteCycle(timeNs);
        m_bWelClearsAtEnd = true;
        break;
    default:
        break;
    }
}

void SpiEeprom::ClockRise(const ChipPins& pins, std::int64_t timeNs)
{
    m_shift = std::uint8_t(m_shift << 1 | (pins.data ? 1 : 0));
    if (++m_nBits % 8 == 0)
        TakeByte(m_shift, timeNs);
}

void SpiEeprom::ClockFall(std::int64_t timeNs)
{
    if (m_phase != Phase::Send)
        return;
    if (m_nSent == 8) {
        if (m_instruction == kReadStatus) {
            // Taken anew for each byte, so one long RDSR shows WIP fall when the cycle ends.
            m_sending = Status(timeNs);
        } else {
            m_sending = Memory()[std::size_t(m_nCounter)];
            m_nCounter = (m_nCounter + 1) % m_model.size;
        }
        m_nSent = 0;
    }
    // High bit first: m_nSent 0 picks bit 7.
    const bool high = ((m_sending >> (7 - m_nSent)) & 1) != 0;
    ++m_nSent;
    m_out.Set(high ? Drive::High : Drive::Low, timeNs, timeNs + OutputDelayNs());
}

void SpiEeprom::TakeByte(std::uint8_t byte, std::int64_t timeNs)
{
    switch (m_phase) {
    case Phase::Instruction:
        TakeInstruction(byte, timeNs);
        break;
    case Phase::Address:
        m_nAddress = m_nAddress << 8 | byte;
        if (++m_nAddressBytes < m_model.addressBytes)
            break;
        // The mask drops address bits above the part's size and needs that size to be a power of
        // two.
        m_nCounter = m_nAddress & (m_model.size - 1);
        if (m_instruction == kRead) {
            m_phase = Phase::Send;
        } else {
            m_phase = Phase::Load;
            m_nPageBase = m_nCounter & ~(m_model.pageSize - 1);
        }
        break;
    case Phase::Load:
        if (m_instruction == kWriteStatus) {
            // The first data byte is the one that counts; later ones are ignored.
            if (m_nStatusIn < 0)
                m_nStatusIn = byte;
            break;
        }
        m_page[std::size_t(m_nCounter - m_nPageBase)] = byte;
        // Wraps inside the page: with 16-byte pages and base 0x40, the byte after 0x4F goes to
        // 0x40 and replaces what was loaded there.
        m_nCounter = m_nPageBase + (m_nCounter - m_nPageBase + 1) % m_model.pageSize;
        ++m_nLoaded;
        break;
    case Phase::Send:
    case Phase::Done:
        break;
    }
}

void SpiEeprom::TakeInstruction(std::uint8_t byte, std::int64_t timeNs)
{
    // Parts with one address byte take bit 3 as address bit 8 (the 25xx040)
    // or ignore it.
    const bool oneByte = m_model.addressBytes == 1;
    const std::uint8_t code = oneByte ? std::uint8_t(byte & ~0x08) : byte;
    m_instruction = code;
    m_phase = Phase::Done;
    if (Busy(timeNs) && code != kReadStatus) {
        // The cycle may end before CS rises. Code 0 matches no case in Deselect, so the refused
        // instruction does nothing then either.
        m_instruction = 0;
        return;
    }
    switch (code) {
    case kRead:
    case kWrite:
        m_phase = Phase::Address;
        m_nAddressBytes = 0;
        // With ninthBit, the bytes 0x0B and 0x10 start m_nAddress at 1 and make it 0x110.
        m_nAddress = m_model.ninthBit && (byte & 0x08) ? 1 : 0;
        break;
    case kReadStatus:
        m_phase = Phase::Send;
        break;
    case kWriteStatus:
        m_phase = Phase::Load;
        break;
    case kWriteEnable:
    case kWriteDisable:
        break;
    default:
        m_instruction = 0;
        break;
    }
}

} // namespace avrboard
