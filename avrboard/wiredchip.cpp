// SPDX-License-Identifier: GPL-3.0-or-later
#include "wiredchip.h"

#include <cstdio>

namespace avrboard {

// Starts erased, every byte 0xFF. The timing minimums stay 0 until UpdateTiming runs: TimingFor is
// the derived class's and cannot be reached from this constructor.
WiredChip::WiredChip(int size, int ratedKhz)
    : m_memory(std::size_t(size), 0xFF)
    , m_nTypeKhz(ratedKhz)
    , m_nRatedKhz(ratedKhz)
{
}

void WiredChip::SetRatedKhz(int khz)
{
    // Capped by the type's clock, not by the current rating, so a part rated down can be rated up
    // again to its type's.
    m_nRatedKhz = std::min(khz, m_nTypeKhz);
    UpdateTiming();
}

void WiredChip::OnPins(const ChipPins& pins, std::int64_t timeNs)
{
    // CheckTiming is skipped here, so its times keep kLongAgo and the first intervals measured
    // against them cannot fall short.
    if (!m_bStarted) {
        // The levels at power-up: no edge.
        m_bStarted = true;
        m_pins = pins;
        if (Selected(pins))
            Select(pins, timeNs);
        return;
    }
    if (pins == m_pins)
        return;
    const ChipPins was = m_pins;
    const bool selectedBefore = Selected(was);
    // Must run before m_pins takes the new levels, since it finds the edges by comparing the two.
    CheckTiming(pins, timeNs);
    m_pins = pins;
    const bool selected = Selected(pins);
    // Changed together, the select comes first and goes last, so a clock
    // edge at the same instant still belongs to the instruction.
    if (selected && !selectedBefore)
        Select(pins, timeNs);
    // A change of data alone calls no handler; the level is handed over with the next clock rise.
    if (selected && pins.clock != was.clock) {
        if (pins.clock)
            ClockRise(pins, timeNs);
        else
            ClockFall(timeNs);
    }
    if (!selected && selectedBefore)
        Deselect(timeNs);
}

void WiredChip::CheckTiming(const ChipPins& pins, std::int64_t timeNs)
{
    const bool selectedBefore = Selected(m_pins);
    const bool selected = Selected(pins);
    if (pins.data != m_pins.data)
        m_nDataNs = timeNs;
    if (selected && !selectedBefore) {
        if (timeNs - m_nDeselectNs < m_timing.deselectedNs)
            Warn(Short::Deselected, timeNs - m_nDeselectNs, m_timing.deselectedNs, timeNs);
        m_nSelectNs = timeNs;
        m_bClockedSinceSelect = false;
    }
    if (!selected && selectedBefore)
        m_nDeselectNs = timeNs;
    if (pins.clock == m_pins.clock)
        return;
    if (pins.clock) {
        if (selected) {
            if (timeNs - m_nClockFallNs < m_timing.clockLowNs)
                Warn(Short::ClockLow, timeNs - m_nClockFallNs, m_timing.clockLowNs, timeNs);
            // Data that last changed before the clock fell has been stable for the whole low half,
            // which the clock-low check covers. With a minimum of 20 ns, a change at 1000 and a
            // rise at 1015 warns with 15.
            if (m_nDataNs > m_nClockFallNs && timeNs - m_nDataNs < m_timing.dataSetupNs)
                Warn(Short::DataSetup, timeNs - m_nDataNs, m_timing.dataSetupNs, timeNs);
            if (!m_bClockedSinceSelect && timeNs - m_nSelectNs < m_timing.selectSetupNs)
                Warn(Short::SelectSetup, timeNs - m_nSelectNs, m_timing.selectSetupNs, timeNs);
            m_bClockedSinceSelect = true;
        }
        // Edge times are kept while deselected too, so the first checks after a select measure
        // from the clock's true last edge.
        m_nClockRiseNs = timeNs;
    } else {
        if (selected && timeNs - m_nClockRiseNs < m_timing.clockHighNs)
            Warn(Short::ClockHigh, timeNs - m_nClockRiseNs, m_timing.clockHighNs, timeNs);
        m_nClockFallNs = timeNs;
    }
}

void WiredChip::Warn(Short what, std::int64_t ns, std::int64_t minimum, std::int64_t timeNs)
{
    // Counted even when no sink is set, so WarningCount does not depend on one.
    ++m_nWarnings;
    if (!m_warn)
        return;
    char phase[60];
    switch (what) {
    case Short::Deselected:
        std::snprintf(phase, sizeof phase, "CS between instructions for");
        break;
    case Short::ClockLow:
        std::snprintf(phase, sizeof phase, "%s low for", ClockName());
        break;
    case Short::ClockHigh:
        std::snprintf(phase, sizeof phase, "%s high for", ClockName());
        break;
    case Short::DataSetup:
        std::snprintf(phase, sizeof phase, "%s set up before %s rose by", DataName(), ClockName());
        break;
    case Short::SelectSetup:
        std::snprintf(phase, sizeof phase, "CS set up before %s rose by", ClockName());
        break;
    }
    char text[120];
    // The casts make the arguments match %lld whatever type std::int64_t is on the platform.
    std::snprintf(text, sizeof text, "%s %lld ns (at least %lld)", phase, static_cast<long long>(ns),
                  static_cast<long long>(minimum));
    m_warn(text, timeNs);
}

} // namespace avrboard
