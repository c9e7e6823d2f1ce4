// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "avrboard/i2cbus.h"

#include <cstdint>

// A bit-banging master on an I2cBus in simulated time: every change of a
// line is followed by a quarter of the bit time (100 kHz unless told).
class BusMaster
{
public:
    explicit BusMaster(avrboard::I2cBus& bus, std::int64_t quarterNs = 2500) : m_bus(bus), m_nQuarterNs(quarterNs) {}

    std::int64_t Now() const { return m_nNow; }
    void Wait(std::int64_t ns) { Step(ns); }

    // Also a repeated START: SDA is let go while SCL is low.
    void Start()
    {
        Set(true, false);
        Set(false, false);
        Set(false, true);
        Set(true, true);
    }
    void Stop()
    {
        Set(true, true);
        Set(false, true);
        Set(false, false);
    }
    // Returns whether the part acknowledged.
    bool Write(std::uint8_t byte)
    {
        WriteBits(byte, 8);
        return !Clock(true);
    }
    void WriteBits(std::uint8_t byte, int bits)
    {
        for (int i = 0; i < bits; ++i)
            Clock(((byte << i) & 0x80) != 0);
    }
    std::uint8_t Read(bool ack)
    {
        std::uint8_t byte = 0;
        for (int i = 0; i < 8; ++i)
            byte = std::uint8_t(byte << 1 | (Clock(true) ? 1 : 0));
        Clock(!ack);
        return byte;
    }
    // One clock pulse with SDA released or pulled; returns SDA while SCL was high.
    bool Clock(bool release)
    {
        Set(true, !release);
        Set(false, !release);
        const bool level = m_bus.Sda();
        Set(true, !release);
        return level;
    }
    // Address byte of a 7-bit device address.
    bool Address(int device, bool read) { return Write(std::uint8_t(device << 1 | (read ? 1 : 0))); }

    // The master's own pulls, then a quarter bit time.
    void Set(bool sclLow, bool sdaLow)
    {
        m_bus.SetMaster(sclLow, sdaLow, m_nNow);
        Step(m_nQuarterNs);
    }

private:
    void Step(std::int64_t ns)
    {
        m_nNow += ns;
        m_bus.Advance(m_nNow);
    }

    avrboard::I2cBus& m_bus;
    std::int64_t m_nQuarterNs;
    std::int64_t m_nNow = 0;
};
