// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace avrboard {

// A part on the bus. It sees the levels both lines have and says what it
// wants on SDA; it never holds SCL.
class I2cDevice
{
public:
    // Clock low to data out valid of the common parts at 5 V, at 400 kHz.
    static constexpr std::int64_t kOutputDelayNs = 900;

    virtual ~I2cDevice() = default;
    // The lines changed (true: high), at timeNs of simulated time. Only one
    // line changes per call.
    virtual void OnLevels(bool scl, bool sda, std::int64_t timeNs) = 0;
    // Whether the part pulls SDA low after the last OnLevels.
    virtual bool WantsSdaLow() const = 0;
    // How long after it decides the part's SDA follows.
    virtual std::int64_t OutputDelayNs() const { return kOutputDelayNs; }
    // The fastest clock the part is rated for, in kHz; 0: no part, only
    // something that watches.
    virtual int RatedKhz() const { return 0; }
};

// The bus's own minimum phases for a clock rate (Standard-mode to 100 kHz,
// Fast-mode to 400, Fast-mode Plus to 1000), and what a part rated for it
// takes from SCL falling to its data out being valid.
struct BusMode {
    int khz;
    std::int64_t sclLowNs;
    std::int64_t sclHighNs;
    std::int64_t dataSetupNs;
    std::int64_t startSetupNs;
    std::int64_t startHoldNs;
    std::int64_t stopSetupNs;
    std::int64_t busFreeNs;
    std::int64_t dataValidNs;
};
// The fastest mode whose rate is no more than khz (Standard-mode below 400).
const BusMode& BusModeFor(int khz);

// SDA and SCL as two open-drain lines with pull-ups: a line is high unless
// the master or a part pulls it low. A part's SDA follows its wish only
// after its output delay, as a real part's data becomes valid some time
// after SCL falls; a change that comes due while SCL is high waits for SCL
// to fall, so a master that raises SCL too soon reads the level before (a
// bit late by a clock, an acknowledge missed) and no part makes a START or
// STOP of it. The bus also checks the master's timing against the minimums
// of the slowest rating among its parts (Fast-mode without a rated part),
// and reports what falls short.
class I2cBus
{
public:
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t kOutputDelayNs = I2cDevice::kOutputDelayNs;

    using WarningSink = std::function<void(const std::string& text, std::int64_t timeNs)>;

    void Attach(I2cDevice* device);
    void SetWarningSink(WarningSink sink) { m_warn = std::move(sink); }
    // The minimums the master is checked against.
    const BusMode& Mode() const;

    // The master's pulls (true: pulled low) from timeNs on.
    void SetMaster(bool sclLow, bool sdaLow, std::int64_t timeNs);
    // Lets the parts' outputs that are due by timeNs take effect.
    void Advance(std::int64_t timeNs);
    // When the next part's output takes effect; kNever when none waits.
    std::int64_t NextChangeNs() const { return m_nNextChangeNs; }

    bool Scl() const { return m_bScl; }
    bool Sda() const { return m_bSda; }
    int WarningCount() const { return m_nWarnings; }

private:
    struct Attached {
        I2cDevice* device = nullptr;
        bool low = false;        // what the part holds on SDA now
        bool pendingLow = false; // what it will hold from pendingAtNs on
        std::int64_t pendingAtNs = kNever;
        bool held = false; // a change came due with SCL high: heldLow at SCL's fall
        bool heldLow = false;
    };

    bool PartsHoldSda() const;
    void Update(std::int64_t timeNs);
    void SetLevels(bool scl, bool sda, std::int64_t timeNs);
    void ApplyDue(std::int64_t timeNs);
    void ApplyHeld(std::int64_t timeNs);
    void Collect(std::int64_t timeNs);
    void CheckTiming(bool scl, bool sda, std::int64_t timeNs);
    void Warn(const std::string& text, std::int64_t timeNs);

    std::vector<Attached> m_parts;
    WarningSink m_warn;
    std::int64_t m_nNextChangeNs = kNever;

    bool m_bMasterScl = false; // pulled low
    bool m_bMasterSda = false;
    bool m_bScl = true;
    bool m_bSda = true;

    // For the timing checks; far in the past until they happen.
    static constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min() / 2;
    std::int64_t m_nSclRiseNs = kLongAgo;
    std::int64_t m_nSclFallNs = kLongAgo;
    std::int64_t m_nSdaChangeNs = kLongAgo;
    std::int64_t m_nStartNs = kLongAgo;
    std::int64_t m_nStopNs = kLongAgo;
    int m_nWarnings = 0;
};

} // namespace avrboard
