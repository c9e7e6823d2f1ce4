// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chipmodels.h"
#include "i2cbus.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace avrboard {

// A 24Cxx EEPROM on the bus, decoding START, STOP, bits and acknowledges
// from the SDA and SCL levels as the parts do:
// - the first byte after a START is the device address; the part answers
//   only its own (address pins grounded, block bits as upper address bits);
//   the AT24C01 without device address takes its 7-bit word address there
//   and acknowledges any first byte;
// - a write's word address bytes set the address counter; a STOP or a
//   repeated START right after them only leaves the counter set;
// - data bytes go to the page buffer, the address wrapping inside the page;
//   a STOP right after a byte's acknowledge writes them and starts the write
//   cycle, during which the part acknowledges nothing; a repeated START or a
//   STOP inside a byte drops them;
// - a read sends from the address counter on (a current address read when
//   no word address came before it), the counter rolling over at the end
//   of the part or of its bank, until the master does not acknowledge;
// - its data and acknowledges come after the data valid time of its
//   rating's bus mode (0.9 us for 400 kHz, 0.45 us for 1 MHz): a master that
//   clocks it faster than its rating reads each bit a clock late, and its
//   acknowledges as refusals.
class EepromChip final : public I2cDevice
{
public:
    static constexpr std::int64_t kWriteCycleNs = 5'000'000;

    explicit EepromChip(const ChipModel& model);

    const ChipModel& Model() const { return m_model; }
    std::vector<std::uint8_t>& Memory() { return m_memory; }
    const std::vector<std::uint8_t>& Memory() const { return m_memory; }
    void SetWriteCycleNs(std::int64_t ns) { m_nWriteCycleNs = ns; }
    // WP high: data bytes are acknowledged, nothing is written and no write
    // cycle starts.
    void SetWriteProtected(bool on) { m_bWriteProtected = on; }
    // Rates the part for a slower clock than its type's (never faster).
    void SetRatedKhz(int khz) { m_nRatedKhz = std::min(khz, m_model.ratedKhz); }
    // Busy with a write cycle at timeNs: the part does not acknowledge.
    bool Busy(std::int64_t timeNs) const { return timeNs < m_nBusyUntilNs; }
    // The address counter inside the current bank.
    int Counter() const { return m_nCounter; }
    int WriteCycles() const { return m_nWriteCycles; }

    void OnLevels(bool scl, bool sda, std::int64_t timeNs) override;
    bool WantsSdaLow() const override { return m_bPullSda; }
    std::int64_t OutputDelayNs() const override { return BusModeFor(m_nRatedKhz).dataValidNs; }
    int RatedKhz() const override { return m_nRatedKhz; }

private:
    enum class Phase {
        Idle,    // waits for a START: not addressed, not acknowledged, or done
        Receive, // takes a byte from the master
        AckOut,  // holds SDA low for the acknowledge of the byte taken
        Send,    // puts a byte on SDA
        AckIn,   // released SDA: the master acknowledges or not
    };

    void Start(std::int64_t timeNs);
    void Stop(std::int64_t timeNs);
    void Rise(bool sda);
    void Fall();
    bool TakeByte(std::uint8_t byte);
    bool TakeDeviceByte(std::uint8_t byte);
    void LoadByteToSend();
    void DriveBit();
    int Physical(int counter) const { return m_nBank * m_model.CounterSpan() + counter; }

    ChipModel m_model;
    std::vector<std::uint8_t> m_memory;
    std::int64_t m_nWriteCycleNs = kWriteCycleNs;
    bool m_bWriteProtected = false;
    int m_nRatedKhz;
    std::int64_t m_nBusyUntilNs = 0;
    int m_nWriteCycles = 0;

    bool m_bScl = true;
    bool m_bSda = true;
    bool m_bPullSda = false;
    Phase m_phase = Phase::Idle;
    int m_nBit = 0;
    std::uint8_t m_shift = 0;
    std::uint8_t m_sending = 0;
    bool m_bMasterAck = false;

    // The transaction since the last START.
    int m_nBytes = 0; // bytes taken
    bool m_bRead = false;
    int m_nBlock = 0;
    int m_nWord = 0;
    int m_nWordBytes = 0;
    std::vector<int> m_page; // loaded byte per page offset, -1 where none
    int m_nPageBase = -1;    // -1: no data byte loaded

    int m_nBank = 0;
    int m_nCounter = 0;
};

} // namespace avrboard
