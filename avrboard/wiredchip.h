// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace avrboard {

// What a part does with its output pin: nothing (high impedance: the pin
// reads as its pull-up leaves it), or drives it low or high.
enum class Drive : std::uint8_t { Off, Low, High };

// The levels of a serial part's inputs: select, clock, data in, and the
// Microwire parts' ORG (true: high). Select is CS as a level: an SPI part is
// selected with it low, a Microwire part with it high.
struct ChipPins {
    bool cs = false;
    bool clock = false;
    bool data = false;
    bool org = true;
    bool operator==(const ChipPins&) const = default;
};

// An output that follows its part's decisions after a delay, as a real
// part's data becomes valid some time after the clock edge: a master that
// samples sooner reads what was there before. A few decisions may be under
// way at once, as for a master clocking faster than the delay.
class DelayedOutput
{
public:
    // Decided at timeNs, valid from atNs on.
    void Set(Drive drive, std::int64_t timeNs, std::int64_t atNs)
    {
        std::size_t due = 0;
        while (due < m_nPending && m_pending[due].atNs <= timeNs)
            m_now = m_pending[due++].drive;
        if (m_nPending - due == m_pending.size())
            m_now = m_pending[due++].drive;
        std::copy(m_pending.begin() + std::ptrdiff_t(due), m_pending.begin() + std::ptrdiff_t(m_nPending),
                  m_pending.begin());
        m_nPending -= due;
        m_pending[m_nPending++] = {drive, atNs};
    }
    Drive At(std::int64_t timeNs) const
    {
        for (std::size_t i = m_nPending; i > 0; --i) {
            if (m_pending[i - 1].atNs <= timeNs)
                return m_pending[i - 1].drive;
        }
        return m_now;
    }

private:
    struct Change {
        Drive drive;
        std::int64_t atNs;
    };
    Drive m_now = Drive::Off;
    std::array<Change, 4> m_pending{};
    std::size_t m_nPending = 0;
};

// The minimums a serial part's datasheet sets for its inputs, all in ns,
// and how long its data out takes to be valid.
struct PinTiming {
    std::int64_t clockHighNs;
    std::int64_t clockLowNs;
    std::int64_t dataSetupNs;   // data in stable before the clock rises
    std::int64_t selectSetupNs; // selected before the first clock rise
    std::int64_t deselectedNs;  // deselected between two instructions
    std::int64_t outputDelayNs; // clock edge to data out valid
};

// A serial EEPROM on the board's pins (the 25xx SPI and 93Cxx Microwire
// parts): it sees its inputs change, one call per change of levels, and
// says what it drives on its data out. It checks the master's timing
// against the minimums of its clock rating and reports what falls short.
class WiredChip
{
public:
    static constexpr std::int64_t kWriteCycleNs = 5'000'000;
    using WarningSink = std::function<void(const std::string& text, std::int64_t timeNs)>;

    WiredChip(int size, int ratedKhz);
    virtual ~WiredChip() = default;

    std::vector<std::uint8_t>& Memory() { return m_memory; }
    const std::vector<std::uint8_t>& Memory() const { return m_memory; }
    void SetWriteCycleNs(std::int64_t ns) { m_nWriteCycleNs = ns; }
    // Rates the part for a slower clock than its type's (never faster):
    // its timing minimums and its output delay grow with it.
    void SetRatedKhz(int khz);
    int RatedKhz() const { return m_nRatedKhz; }
    void SetWarningSink(WarningSink sink) { m_warn = std::move(sink); }
    // The part refuses every write (what that means is the family's).
    virtual void SetWriteProtected(bool on) = 0;

    // The inputs changed to pins at timeNs (not before the last change).
    void OnPins(const ChipPins& pins, std::int64_t timeNs);
    // What the part drives on its data out at timeNs (not before the last
    // change of its inputs).
    virtual Drive Output(std::int64_t timeNs) const = 0;

    bool Busy(std::int64_t timeNs) const { return timeNs < m_nBusyUntilNs; }
    int WriteCycles() const { return m_nWriteCycles; }
    int WarningCount() const { return m_nWarnings; }
    const PinTiming& Timing() const { return m_timing; }

protected:
    // A select line: whether the pins select the part.
    virtual bool Selected(const ChipPins& pins) const = 0;
    virtual PinTiming TimingFor(int ratedKhz) const = 0;
    virtual void Select(const ChipPins& pins, std::int64_t timeNs) = 0;
    virtual void Deselect(std::int64_t timeNs) = 0;
    virtual void ClockRise(const ChipPins& pins, std::int64_t timeNs) = 0;
    virtual void ClockFall(std::int64_t timeNs) = 0;
    virtual const char* ClockName() const = 0;
    virtual const char* DataName() const = 0;

    void StartWriteCycle(std::int64_t timeNs)
    {
        m_nBusyUntilNs = timeNs + m_nWriteCycleNs;
        ++m_nWriteCycles;
    }
    std::int64_t BusyUntilNs() const { return m_nBusyUntilNs; }
    std::int64_t OutputDelayNs() const { return m_timing.outputDelayNs; }
    // The ratings' own output delay scaled to the part's rating.
    void UpdateTiming() { m_timing = TimingFor(m_nRatedKhz); }

private:
    // What fell short of the part's minimums.
    enum class Short { Deselected, ClockLow, ClockHigh, DataSetup, SelectSetup };

    void CheckTiming(const ChipPins& pins, std::int64_t timeNs);
    void Warn(Short what, std::int64_t ns, std::int64_t minimum, std::int64_t timeNs);

    std::vector<std::uint8_t> m_memory;
    std::int64_t m_nWriteCycleNs = kWriteCycleNs;
    int m_nTypeKhz;
    int m_nRatedKhz;
    PinTiming m_timing{};
    std::int64_t m_nBusyUntilNs = 0;
    int m_nWriteCycles = 0;
    WarningSink m_warn;
    int m_nWarnings = 0;

    ChipPins m_pins;
    bool m_bStarted = false; // the pins have been seen once
    static constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min() / 2;
    std::int64_t m_nClockRiseNs = kLongAgo;
    std::int64_t m_nClockFallNs = kLongAgo;
    std::int64_t m_nDataNs = kLongAgo;
    std::int64_t m_nSelectNs = kLongAgo;
    std::int64_t m_nDeselectNs = kLongAgo;
    bool m_bClockedSinceSelect = false;
};

} // namespace avrboard
