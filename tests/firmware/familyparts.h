// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The 25xx and 93Cxx parts for the firmware's logic on the PC, at the level
// the SPI unit's bytes and the Microwire pins' clocks reach them.
namespace fwhost {

// A 25xx part as the datasheets describe it: instructions, the status
// register with WIP, WEL and BP, page writes that wrap inside the page.
struct SpiPart {
    int addressBytes = 2;
    bool ninthBit = false; // the 25xx040: address bit 8 in the instruction
    int size = 32768;
    int pageSize = 64;
    std::vector<std::uint8_t> memory;
    std::uint8_t bp = 0;    // the BP bits, as the status register shows them
    std::uint8_t wpen = 0;  // WPEN (0x80), as it shows it
    bool wpLow = false;     // a part whose WP pin low keeps WEL from latching
    double writeCycleMs = 5.0;
    int writeCycles = 0;

    static SpiPart Named(const QString& name); // "25LC010" .. "25LC1024"
    void FillPattern();                        // byte a = a + a/256 + a/65536
    void Fill(std::uint8_t value);

    void Select();
    void Deselect(double nowMs);
    std::uint8_t Transfer(std::uint8_t mosi, double nowMs);

private:
    bool protects(int address) const;

    int m_byte = -1; // bytes since CS fell; -1 deselected
    std::uint8_t m_instruction = 0;
    int m_address = 0;
    bool m_wel = false;
    double m_busyUntilMs = -1;
    std::vector<std::pair<int, std::uint8_t>> m_pending;
};

// A 93Cxx part: start bit, op, address, the dummy zero of a READ and its
// sequential read, EWEN/EWDS, WRITE and ERAL with BUSY and READY on DO.
struct MicrowirePart {
    int addressBits = 9;    // x8, as in the instruction
    bool half = false;      // ignores its top address bit (93C56, 93C76)
    bool fixedX16 = false;  // no ORG pin: always x16
    bool refusesWrites = false; // a part held write-protected
    std::vector<std::uint8_t> memory; // a x16 word high byte first
    double writeCycleMs = 3.0;
    double eraseCycleMs = 6.0;
    int writeCycles = 0;
    int erases = 0;

    static MicrowirePart Named(const QString& name); // "93C46" .. "93C86"
    void FillPattern();
    void Fill(std::uint8_t value);

    void SetOrg(bool high) { m_org = high; }
    void Select(bool high, double nowMs);
    // A clock with DI: DO after its rising edge.
    bool Clock(bool di, double nowMs);
    bool Do(double nowMs) const;

private:
    bool x16() const { return fixedX16 || m_org; }
    int width() const { return x16() ? addressBits - 1 : addressBits; }
    int units() const;
    bool dataBit() const;

    enum class State { Idle, Op, Address, Reading, Writing, Done } m_state = State::Idle;
    bool m_org = false;
    bool m_selected = false;
    bool m_ewen = false;
    int m_bits = 0;
    int m_op = 0;
    int m_address = 0;
    std::uint32_t m_data = 0;
    int m_readBit = 0; // bits of the sequential read sent
    double m_busyUntilMs = -1;
};

} // namespace fwhost
