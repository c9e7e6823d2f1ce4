// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "avrboard/wiredchip.h"

#include <cstdint>

// A bit-banging master on a serial part's pins in simulated time: every
// change of a pin is followed by a quarter of the clock period (1 MHz
// unless told), and data out is read just before the edge that follows it.
// It starts with the part deselected: CS high for an SPI part (csIdle true),
// low for a Microwire one.
class PinMaster
{
public:
    PinMaster(avrboard::WiredChip& chip, bool csIdle, std::int64_t quarterNs = 250)
        : m_chip(chip)
        , m_nQuarterNs(quarterNs)
    {
        m_pins.cs = csIdle;
        m_chip.OnPins(m_pins, m_nNow);
    }

    std::int64_t Now() const { return m_nNow; }
    void Wait(std::int64_t ns) { m_nNow += ns; }
    const avrboard::ChipPins& Pins() const { return m_pins; }

    void SetCs(bool high) { Change([high](avrboard::ChipPins& p) { p.cs = high; }); }
    void SetOrg(bool high) { Change([high](avrboard::ChipPins& p) { p.org = high; }); }
    // The data out pin as the master's pull-up leaves it: high when off.
    bool Out() const { return m_chip.Output(m_nNow) != avrboard::Drive::Low; }
    avrboard::Drive Drive() const { return m_chip.Output(m_nNow); }

    // SPI mode 0: MOSI set with SCK low, MISO sampled as SCK rises.
    std::uint8_t Transfer(std::uint8_t byte)
    {
        std::uint8_t in = 0;
        for (int bit = 7; bit >= 0; --bit) {
            Change([&](avrboard::ChipPins& p) { p.data = ((byte >> bit) & 1) != 0; });
            in = std::uint8_t(in << 1 | (Out() ? 1 : 0));
            Change([](avrboard::ChipPins& p) { p.clock = true; });
            Change([](avrboard::ChipPins& p) { p.clock = false; });
        }
        return in;
    }

    // Microwire: DI set with SK low, SK raised, DO read once the part had
    // its output delay, SK lowered. Returns DO.
    bool Clock(bool di)
    {
        Change([di](avrboard::ChipPins& p) { p.data = di; });
        Change([](avrboard::ChipPins& p) { p.clock = true; });
        const bool out = Out();
        Change([](avrboard::ChipPins& p) { p.clock = false; });
        return out;
    }
    // bits of value, high bit first; returns what DO gave, high bit first.
    int Bits(int value, int bits)
    {
        int out = 0;
        for (int bit = bits - 1; bit >= 0; --bit)
            out = out << 1 | (Clock(((value >> bit) & 1) != 0) ? 1 : 0);
        return out;
    }

    template <typename F>
    void Change(F change)
    {
        change(m_pins);
        m_chip.OnPins(m_pins, m_nNow);
        m_nNow += m_nQuarterNs;
    }

private:
    avrboard::WiredChip& m_chip;
    std::int64_t m_nQuarterNs;
    std::int64_t m_nNow = 0;
    avrboard::ChipPins m_pins;
};
