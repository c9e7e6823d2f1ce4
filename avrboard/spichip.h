// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chipmodels.h"
#include "wiredchip.h"

#include <cstdint>
#include <vector>

namespace avrboard {

// A 25xx EEPROM on CS, SCK, SI (the master's MOSI) and SO (MISO), decoding
// the pin levels as the parts do in SPI mode 0 (or 3):
// - CS low starts an instruction, CS high ends it; SI is sampled as SCK
//   rises, SO changes after SCK falls and is high impedance but while the
//   part shifts out data or its status;
// - READ 03 (the 25xx040's address bit 8 in bit 3; the 25xx010 and 020
//   ignore that bit), then 1, 2 or 3 address bytes, the data running on and
//   rolling over at the end of the part; address bits above its size are
//   ignored;
// - WRITE 02 and the address, the data wrapping inside the page, the last
//   byte loaded at an address winning; CS high right after a whole byte
//   writes the bytes loaded (only those) and starts the write cycle, with
//   the write enable latch (WEL) set, else nothing;
// - WREN 06 sets WEL, WRDI 04 clears it, as does the end of a write cycle;
//   RDSR 05 shifts out the status register (WPEN, BP1, BP0, WEL, WIP) over
//   and over, WRSR 01 writes WPEN, BP1 and BP0 with a write cycle of its own;
// - during a write cycle (WIP) only RDSR is taken;
// - BP1:BP0 protect the upper quarter, half or all of the part: a WRITE
//   there writes nothing, starts no cycle and clears WEL.
// WP and HOLD are tied high.
class SpiEeprom final : public WiredChip
{
public:
    enum Instruction : std::uint8_t {
        kWriteStatus = 0x01,
        kWrite = 0x02,
        kRead = 0x03,
        kWriteDisable = 0x04,
        kReadStatus = 0x05,
        kWriteEnable = 0x06,
    };
    // Status register bits.
    static constexpr std::uint8_t kWip = 0x01;
    static constexpr std::uint8_t kWel = 0x02;
    static constexpr std::uint8_t kBlockProtect = 0x0C;
    static constexpr std::uint8_t kWpen = 0x80;

    explicit SpiEeprom(const SpiModel& model);

    const SpiModel& Model() const { return m_model; }
    // --write-protect: BP1:BP0 set, the whole part protected.
    void SetWriteProtected(bool on) override;
    std::uint8_t Status(std::int64_t timeNs) const;
    Drive Output(std::int64_t timeNs) const override { return m_out.At(timeNs); }

protected:
    bool Selected(const ChipPins& pins) const override { return !pins.cs; }
    PinTiming TimingFor(int ratedKhz) const override;
    void Select(const ChipPins& pins, std::int64_t timeNs) override;
    void Deselect(std::int64_t timeNs) override;
    void ClockRise(const ChipPins& pins, std::int64_t timeNs) override;
    void ClockFall(std::int64_t timeNs) override;
    const char* ClockName() const override { return "SCK"; }
    const char* DataName() const override { return "MOSI"; }

private:
    enum class Phase {
        Instruction, // the first byte
        Address,     // READ, WRITE: the address bytes
        Load,        // WRITE, WRSR: data bytes in
        Send,        // READ, RDSR: data out
        Done,        // nothing more to take: WREN, WRDI, or an instruction ignored
    };

    void TakeByte(std::uint8_t byte, std::int64_t timeNs);
    void TakeInstruction(std::uint8_t byte, std::int64_t timeNs);
    bool Protected(int address) const;
    void Settle(std::int64_t timeNs);

    SpiModel m_model;
    DelayedOutput m_out;
    bool m_bWel = false;
    std::uint8_t m_protect = 0; // WPEN, BP1, BP0 as in the status register
    bool m_bWelClearsAtEnd = false;

    Phase m_phase = Phase::Done;
    std::uint8_t m_instruction = 0;
    int m_nBits = 0; // bits taken since CS fell
    std::uint8_t m_shift = 0;
    int m_nAddressBytes = 0;
    int m_nAddress = 0;
    int m_nCounter = 0;
    std::uint8_t m_sending = 0;
    int m_nSent = 8; // bits of m_sending out; 8: the next byte is due
    int m_nLoaded = 0;
    std::vector<int> m_page; // loaded byte per page offset, -1 where none
    int m_nPageBase = 0;
    int m_nStatusIn = -1; // WRSR's byte
};

} // namespace avrboard
