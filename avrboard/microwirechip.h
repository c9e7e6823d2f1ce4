// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chipmodels.h"
#include "wiredchip.h"

#include <cstdint>

namespace avrboard {

// A 93Cxx EEPROM on CS (active high), SK, DI, DO and ORG, decoding the pin
// levels as the parts do:
// - with CS high, DI is sampled as SK rises; zeros before the start bit
//   (a 1) are ignored; ORG as it is at the start bit picks the organisation
//   (low x8, high x16; the address one bit wider in x8);
// - the op code, then the address (the 93C56 and 93C76 ignore its top
//   bit): READ 10 drives the dummy zero on DO after the last address bit's
//   rise, then the words high bit first, one bit per rise, running on and
//   rolling over at the end of the part; WRITE 01 with its word and ERASE
//   11; the 00 group by the two top address bits: EWEN 11, EWDS 00, ERAL 10,
//   WRAL 01 with its word;
// - CS low after a complete WRITE, ERASE, ERAL or WRAL starts the write
//   cycle, if EWEN came before (the part starts in EWDS); CS high again
//   shows BUSY (low) or READY (high) on DO until a start bit;
// - during a write cycle the part takes no instruction;
// - DO changes some time after SK rises (its output delay) and is high
//   impedance but while it sends data or the status.
// The memory holds a x16 word high byte first; the x8 address n is byte n.
class MicrowireEeprom final : public WiredChip
{
public:
    explicit MicrowireEeprom(const MicrowireModel& model);

    const MicrowireModel& Model() const { return m_model; }
    // --write-protect: EWEN is ignored, so no write ever happens.
    void SetWriteProtected(bool on) override { m_bProtected = on; }
    bool WritesEnabled() const { return m_bEnabled; }
    Drive Output(std::int64_t timeNs) const override;

protected:
    bool Selected(const ChipPins& pins) const override { return pins.cs; }
    PinTiming TimingFor(int ratedKhz) const override;
    void Select(const ChipPins& pins, std::int64_t timeNs) override;
    void Deselect(std::int64_t timeNs) override;
    void ClockRise(const ChipPins& pins, std::int64_t timeNs) override;
    void ClockFall(std::int64_t) override {}
    const char* ClockName() const override { return "SK"; }
    const char* DataName() const override { return "DI"; }

private:
    enum class Phase {
        Idle,    // waits for the start bit
        Opcode,  // two bits
        Address, // the address bits
        Data,    // WRITE, WRAL: the word
        Send,    // READ: the dummy zero and the words
        Done,    // complete: waits for CS low
    };
    enum class Op { None, Read, Write, Erase, EraseAll, WriteAll, Enable, Disable };

    int AddressBits() const { return m_model.x8Bits - (m_bX16 ? 1 : 0); }
    int WordBits() const { return m_bX16 ? 16 : 8; }
    int Words() const { return m_model.size / (m_bX16 ? 2 : 1); }
    int WordAt(int word) const;
    void Store(int word, int value);
    void Decode();
    void Send(bool high, std::int64_t timeNs);

    MicrowireModel m_model;
    DelayedOutput m_out;
    // DO shows BUSY/READY from this time on, while CS is high.
    bool m_bStatus = false;
    std::int64_t m_nStatusFromNs = 0;
    bool m_bSelected = false;

    bool m_bProtected = false;
    bool m_bEnabled = false; // EWEN
    bool m_bX16 = true;
    Phase m_phase = Phase::Idle;
    Op m_op = Op::None;
    int m_nBits = 0;
    int m_nOpcode = 0;
    int m_nAddress = 0;
    int m_nData = 0;
    int m_nCounter = 0;
    int m_nWord = 0;
    int m_nSent = 0;
};

} // namespace avrboard
