// SPDX-License-Identifier: GPL-3.0-or-later
#include "familyparts.h"

#include "hardware/parttable.h"

#include <QtGlobal>

#include <algorithm>

namespace fwhost {

namespace {

// Instruction bytes of the 25xx protocol. On parts with one address byte, bit 3 is cleared before
// a byte is compared with these, so 0x0B counts as kRead there.
enum : std::uint8_t {
    kWrite = 0x02,
    kRead = 0x03,
    kWrdi = 0x04,
    kRdsr = 0x05,
    kWren = 0x06,
};

// A family mismatch ends the run like an unknown name, so the callers can read the table fields as
// those of their own family. qFatal does not return, so the reference is to a real entry.
const hardware::Part& namedPart(const QString& name, int family)
{
    const hardware::Part* part = hardware::FindPart(name.toStdString());
    if (!part || part->family != family)
        qFatal("no part named %s", qPrintable(name));
    return *part;
}

// The shifted terms make aliased addresses differ: 5 holds 5, 261 holds 6, and 0x10005 holds 6
// where the first two terms alone would give 5 again.
void fillPattern(std::vector<std::uint8_t>& memory)
{
    for (std::size_t a = 0; a < memory.size(); ++a)
        memory[a] = std::uint8_t(a + (a >> 8) + (a >> 16));
}

} // namespace

SpiPart SpiPart::Named(const QString& name)
{
    const hardware::Part& part = namedPart(name, TYPE_SPI);
    SpiPart chip;
    // Nine address bits still travel as one address byte, as the ninth comes inside the
    // instruction (ninthBit).
    chip.addressBytes = part.addr_bits <= 9 ? 1 : part.addr_bits <= 16 ? 2 : 3;
    chip.ninthBit = part.addr_bits == 9;
    chip.size = int(part.size);
    chip.pageSize = part.chip_page;
    chip.memory.assign(part.size, 0xFF);
    return chip;
}

void SpiPart::FillPattern()
{
    fillPattern(memory);
}

void SpiPart::Fill(std::uint8_t value)
{
    std::fill(memory.begin(), memory.end(), value);
}

bool SpiPart::protects(int address) const
{
    // BP1 BP0: none, the upper quarter, the upper half, everything.
    static constexpr int kEighths[] = {0, 2, 4, 8};
    // With size 32768 and bp 0x04 the index is 1, so protection starts at 32768 - 4096 * 2 =
    // 24576. Index 0 gives size itself, which no address reaches.
    return address >= size - size / 8 * kEighths[(bp >> 2) & 3];
}

void SpiPart::Select()
{
    m_byte = 0;
    m_pending.clear();
}

// Instructions that change the part take effect here, as CS rises, and not in Transfer. A part
// that is still busy, or saw no byte, ignores the edge.
void SpiPart::Deselect(double nowMs)
{
    const bool busy = nowMs < m_busyUntilMs;
    const int bytes = m_byte;
    m_byte = -1;
    if (busy || bytes < 1)
        return;
    const std::uint8_t instruction = addressBytes == 1 ? m_instruction & ~0x08 : m_instruction;
    // WREN and WRDI count only when they were the sole byte of the selection. With wpLow set, WREN
    // leaves the latch clear.
    if (instruction == kWren && bytes == 1)
        m_wel = !wpLow;
    else if (instruction == kWrdi && bytes == 1)
        m_wel = false;
    else if (instruction == kWrite && m_wel && !m_pending.empty()) {
        // Applied in order of arrival, so when more than a page was sent the later bytes replace
        // the earlier ones at the same address. Protected bytes are skipped, yet the write cycle
        // still runs and WEL still drops.
        for (const auto& [address, byte] : m_pending) {
            if (!protects(address))
                memory[std::size_t(address)] = byte;
        }
        ++writeCycles;
        m_busyUntilMs = nowMs + writeCycleMs;
        m_wel = false;
    }
}

// Full duplex: the return value is what the part drives during this same byte, 0xFF when it has
// nothing to say. m_byte tells the instruction (0) from address and data bytes.
std::uint8_t SpiPart::Transfer(std::uint8_t mosi, double nowMs)
{
    if (m_byte < 0)
        return 0xFF;
    const int index = m_byte++;
    const bool busy = nowMs < m_busyUntilMs;
    if (index == 0) {
        m_instruction = mosi;
        m_address = 0;
        return 0xFF;
    }
    std::uint8_t instruction = m_instruction;
    int bit8 = 0;
    if (addressBytes == 1) {
        // The 25xx010 and 020 take bit 3 of the instruction as "don't care".
        bit8 = (instruction >> 3) & 1;
        instruction &= ~0x08;
    }
    // Comes before the busy test because status must be readable during a write cycle. Each
    // further byte gives a fresh status, so WIP can be polled within one selection.
    if (instruction == kRdsr)
        return std::uint8_t(wpen | bp | (m_wel ? 0x02 : 0) | (busy ? 0x01 : 0));
    if (busy || (instruction != kRead && instruction != kWrite))
        return 0xFF;
    if (index <= addressBytes) {
        m_address = (m_address << 8) | mosi;
        if (index == addressBytes) {
            if (ninthBit)
                m_address |= bit8 << 8;
            // Drops address bits above the array; the mask works only for sizes that are powers of
            // two.
            m_address &= size - 1;
        }
        return 0xFF;
    }
    if (instruction == kRead) {
        const std::uint8_t byte = memory[std::size_t(m_address)];
        m_address = (m_address + 1) % size;
        return byte;
    }
    // Queued whether or not WEL is set; Deselect decides if the bytes are stored.
    m_pending.emplace_back(m_address, mosi);
    const int base = m_address - m_address % pageSize;
    // Wraps inside the page: with pageSize 64, address 127 has base 64 and is followed by 64, not
    // 128.
    m_address = base + (m_address + 1 - base) % pageSize;
    return 0xFF;
}

MicrowirePart MicrowirePart::Named(const QString& name)
{
    const hardware::Part& part = namedPart(name, TYPE_MICROWIRE);
    MicrowirePart chip;
    // addressBits is kept as the x8 width and width() takes one off for x16, so an entry with
    // MICROWIRE_MASK_X16 needs one added.
    chip.addressBits = part.addr_bits + ((part.mask & MICROWIRE_MASK_X16) ? 1 : 0);
    chip.half = (part.mask & MICROWIRE_MASK_HALF) != 0;
    chip.memory.assign(part.size, 0xFF);
    return chip;
}

void MicrowirePart::FillPattern()
{
    fillPattern(memory);
}

void MicrowirePart::Fill(std::uint8_t value)
{
    std::fill(memory.begin(), memory.end(), value);
}

int MicrowirePart::units() const
{
    return int(memory.size()) / (x16() ? 2 : 1);
}

void MicrowirePart::Select(bool high, double nowMs)
{
    // Only edges count; repeating the current level leaves a half-clocked instruction as it was.
    if (high == m_selected)
        return;
    m_selected = high;
    if (!high) {
        // A WRITE or ERAL starts its cycle as CS falls.
        const bool enabled = m_ewen && !refusesWrites && nowMs >= m_busyUntilMs;
        // Done is reached by a WRITE only after all its data bits, so dropping CS early stores
        // nothing.
        if (m_state == State::Done && m_op == 1 && enabled) {
            // The modulo ignores address bits beyond the array, as for a part that has one more
            // address bit than it uses.
            const int unit = m_address % units();
            if (x16()) {
                memory[std::size_t(2 * unit)] = std::uint8_t(m_data >> 8);
                memory[std::size_t(2 * unit + 1)] = std::uint8_t(m_data);
            } else {
                memory[std::size_t(unit)] = std::uint8_t(m_data);
            }
            ++writeCycles;
            m_busyUntilMs = nowMs + writeCycleMs;
        } else if (m_state == State::Done && m_op == 0 && (m_address >> (width() - 2)) == 2 && enabled) {
            Fill(0xFF);
            ++erases;
            m_busyUntilMs = nowMs + eraseCycleMs;
        }
    }
    m_state = State::Idle;
}

// Works out the bit from the start address and the count of bits already sent. In x8, m_readBit 9
// means the next unit, bit 6. Words go out high bit first, and after the last unit the read wraps
// to unit 0.
bool MicrowirePart::dataBit() const
{
    const int wordBits = x16() ? 16 : 8;
    const int unit = (m_address + m_readBit / wordBits) % units();
    const int bit = wordBits - 1 - m_readBit % wordBits;
    const int word = x16() ? memory[std::size_t(2 * unit)] << 8 | memory[std::size_t(2 * unit + 1)]
                           : memory[std::size_t(unit)];
    return (word >> bit) & 1;
}

bool MicrowirePart::Clock(bool di, double nowMs)
{
    if (!m_selected)
        return true;
    switch (m_state) {
    case State::Idle:
        // Zeros before the start bit are ignored, and so is a start bit while a cycle runs. Until
        // one is accepted, DO shows BUSY or READY.
        if (di && nowMs >= m_busyUntilMs) {
            m_state = State::Op;
            m_bits = 0;
            m_op = 0;
        }
        return Do(nowMs);
    case State::Op:
        m_op = (m_op << 1) | di;
        if (++m_bits == 2) {
            m_state = State::Address;
            m_bits = 0;
            m_address = 0;
        }
        return true;
    case State::Address:
        m_address = (m_address << 1) | di;
        if (++m_bits < width())
            return true;
        m_bits = 0;
        m_data = 0;
        if (m_op == 2) {
            m_state = State::Reading;
            m_readBit = 0;
            // Comes with the last address bit, so the next clock already returns the first data
            // bit.
            return false; // the dummy zero
        }
        if (m_op == 1) {
            m_state = State::Writing;
            return true;
        }
        if (m_op == 0) {
            const int code = m_address >> (width() - 2);
            // EWEN and EWDS act on their last address bit without waiting for CS to fall, and
            // m_ewen then holds across selections.
            if (code == 3)
                m_ewen = true;
            else if (code == 0)
                m_ewen = false;
        }
        m_state = State::Done;
        return true;
    case State::Reading: {
        const bool bit = dataBit();
        ++m_readBit;
        return bit;
    }
    case State::Writing:
        m_data = (m_data << 1) | (di ? 1u : 0u);
        if (++m_bits == (x16() ? 16 : 8))
            m_state = State::Done;
        return true;
    case State::Done:
        return true;
    }
    return true;
}

bool MicrowirePart::Do(double nowMs) const
{
    // CS high before any start bit: BUSY low while a cycle runs, READY
    // (high) otherwise; everything else that is not data leaves DO to its
    // pull-up.
    if (m_selected && m_state == State::Idle)
        return nowMs >= m_busyUntilMs;
    return true;
}

} // namespace fwhost
