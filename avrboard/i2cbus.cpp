// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2cbus.h"

#include <algorithm>
#include <cstdio>

namespace avrboard {

namespace {

// The I2C bus's own minimums (ns), and the data valid time of the
// parts rated for each mode at 5 V.
constexpr BusMode kModes[] = {
    // kHz, SCL low, high, data set-up, START set-up, hold, STOP set-up, bus free, data valid
    {100, 4700, 4000, 250, 4700, 4000, 4000, 4700, 3450},
    {400, 1300, 600, 100, 600, 600, 600, 1300, 900},
    {1000, 500, 260, 50, 260, 260, 260, 500, 450},
};

// Builds a warning's text, for example "SCL low for 1000 ns (at least 1300)"; snprintf cuts it off
// at 119 characters.
std::string shortBy(const char* what, std::int64_t ns, std::int64_t minimum)
{
    char text[120];
    std::snprintf(text, sizeof text, "%s %lld ns (at least %lld)", what, static_cast<long long>(ns),
                  static_cast<long long>(minimum));
    return text;
}

} // namespace

// Takes the last row whose rate khz reaches, so the table has to stay sorted by rising rate: 700
// gives the 400 kHz row, and anything below 100 falls back to the first.
const BusMode& BusModeFor(int khz)
{
    const BusMode* mode = &kModes[0];
    for (const BusMode& faster : kModes) {
        if (faster.khz <= khz)
            mode = &faster;
    }
    return *mode;
}

// The bus keeps the bare pointer without owning it, so the device has to live as long as the bus
// uses it. The device is first asked for its SDA wish after the next level change.
void I2cBus::Attach(I2cDevice* device)
{
    m_parts.push_back({device});
}

const BusMode& I2cBus::Mode() const
{
    // The slowest rated part sets the limits: parts of 400 and 100 kHz together give 100. A rating
    // of 0 marks a watcher and is skipped.
    int slowest = 0;
    for (const Attached& part : m_parts) {
        const int khz = part.device->RatedKhz();
        if (khz > 0 && (slowest == 0 || khz < slowest))
            slowest = khz;
    }
    return BusModeFor(slowest > 0 ? slowest : 400);
}

bool I2cBus::PartsHoldSda() const
{
    return std::any_of(m_parts.begin(), m_parts.end(), [](const Attached& part) { return part.low; });
}

void I2cBus::SetMaster(bool sclLow, bool sdaLow, std::int64_t timeNs)
{
    // Outputs due up to now are applied first, at their own times, so the line is up to date
    // before the master's edge.
    Advance(timeNs);
    const bool sclChanges = sclLow != m_bMasterScl;
    const bool sdaChanges = sdaLow != m_bMasterSda;
    if (sclChanges && sdaChanges)
        Warn("SCL and SDA changed at the same instant", timeNs);
    auto applySda = [&] {
        m_bMasterSda = sdaLow;
        Update(timeNs);
    };
    auto applyScl = [&] {
        m_bMasterScl = sclLow;
        Update(timeNs);
    };
    // Changed together, the data moves while SCL is low: never a START or
    // STOP by accident.
    if (sclChanges && !sclLow) {
        if (sdaChanges)
            applySda();
        applyScl();
    } else {
        if (sclChanges)
            applyScl();
        if (sdaChanges)
            applySda();
    }
}

void I2cBus::Advance(std::int64_t timeNs)
{
    // Applying one change can alter the levels and make a part schedule another, so the next due
    // time is read afresh on each pass.
    while (m_nNextChangeNs <= timeNs)
        ApplyDue(m_nNextChangeNs);
}

void I2cBus::ApplyDue(std::int64_t timeNs)
{
    bool changed = false;
    for (Attached& part : m_parts) {
        if (part.pendingAtNs > timeNs)
            continue;
        part.pendingAtNs = kNever;
        if (m_bScl) {
            // Late: the master has raised SCL already.
            part.held = true;
            part.heldLow = part.pendingLow;
            continue;
        }
        part.low = part.pendingLow;
        changed = true;
    }
    m_nNextChangeNs = kNever;
    for (const Attached& part : m_parts)
        m_nNextChangeNs = std::min(m_nNextChangeNs, part.pendingAtNs);
    // A single Update after the loop turns outputs that come due together into one line change.
    if (changed)
        Update(timeNs);
}

// Releases the outputs that came due too late. If SCL falls at 0, a part's delay is 900 and the
// master raises SCL at 500, the output due at 900 is held until the next fall, and the master has
// read the old level.
void I2cBus::ApplyHeld(std::int64_t timeNs)
{
    bool changed = false;
    for (Attached& part : m_parts) {
        if (!part.held)
            continue;
        part.held = false;
        changed = changed || part.low != part.heldLow;
        part.low = part.heldLow;
    }
    if (changed)
        Update(timeNs);
}

void I2cBus::Update(std::int64_t timeNs)
{
    const bool scl = !m_bMasterScl;
    const bool sda = !(m_bMasterSda || PartsHoldSda());
    // A part may let go while the master or another part still pulls; the line then stays as it is
    // and the parts are not told.
    if (scl == m_bScl && sda == m_bSda)
        return;
    if (scl != m_bScl && sda != m_bSda) {
        // Only a part's late output can get here; keep it away from SCL high.
        if (scl) {
            SetLevels(m_bScl, sda, timeNs);
            SetLevels(scl, sda, timeNs);
        } else {
            SetLevels(scl, m_bSda, timeNs);
            SetLevels(scl, sda, timeNs);
        }
        return;
    }
    SetLevels(scl, sda, timeNs);
}

void I2cBus::SetLevels(bool scl, bool sda, std::int64_t timeNs)
{
    if (scl == m_bScl && sda == m_bSda)
        return;
    // Has to run before the new levels are stored, because it compares them with the old ones.
    CheckTiming(scl, sda, timeNs);
    const bool fell = m_bScl && !scl;
    m_bScl = scl;
    m_bSda = sda;
    for (Attached& part : m_parts)
        part.device->OnLevels(scl, sda, timeNs);
    Collect(timeNs);
    // The held outputs change SDA with SCL already low, so the parts see data and not a START or
    // STOP. The nested SetLevels finds no new fall and does not come back here.
    if (fell)
        ApplyHeld(timeNs);
}

// A wish that returns to the present level cancels the waiting change. An unchanged wish keeps its
// first deadline, so later edges do not push it back: with a delay of 900, a wish made at 1000
// takes effect at 1900.
void I2cBus::Collect(std::int64_t timeNs)
{
    m_nNextChangeNs = kNever;
    for (Attached& part : m_parts) {
        const bool wanted = part.device->WantsSdaLow();
        if (wanted == part.low) {
            part.pendingAtNs = kNever;
        } else if (part.pendingAtNs == kNever || part.pendingLow != wanted) {
            part.pendingLow = wanted;
            part.pendingAtNs = timeNs + part.device->OutputDelayNs();
        }
        m_nNextChangeNs = std::min(m_nNextChangeNs, part.pendingAtNs);
    }
}

// Measures an edge against the recorded times of earlier ones, then records its own. An interval
// with no earlier event counts as long enough, because the records start far in the past.
void I2cBus::CheckTiming(bool scl, bool sda, std::int64_t timeNs)
{
    const BusMode& mode = Mode();
    if (scl != m_bScl) {
        if (scl) {
            if (timeNs - m_nSclFallNs < mode.sclLowNs)
                Warn(shortBy("SCL low for", timeNs - m_nSclFallNs, mode.sclLowNs), timeNs);
            // Set-up is checked when SDA moved during this low phase; otherwise the data has been
            // steady at least since the fall.
            if (m_nSdaChangeNs > m_nSclFallNs && timeNs - m_nSdaChangeNs < mode.dataSetupNs)
                Warn(shortBy("data set up before SCL rose by", timeNs - m_nSdaChangeNs, mode.dataSetupNs), timeNs);
            m_nSclRiseNs = timeNs;
        } else {
            if (timeNs - m_nSclRiseNs < mode.sclHighNs)
                Warn(shortBy("SCL high for", timeNs - m_nSclRiseNs, mode.sclHighNs), timeNs);
            // A START later than the last rise makes this the first fall after it, which is where
            // the hold time ends.
            if (m_nStartNs > m_nSclRiseNs && timeNs - m_nStartNs < mode.startHoldNs)
                Warn(shortBy("START held for", timeNs - m_nStartNs, mode.startHoldNs), timeNs);
            m_nSclFallNs = timeNs;
        }
        return;
    }
    if (m_bScl) {
        if (!sda) {
            // A STOP since the last rise means the bus was released, so the bus free time applies.
            // Otherwise this is a repeated START, measured from the rise.
            if (m_nStopNs > m_nSclRiseNs) {
                if (timeNs - m_nStopNs < mode.busFreeNs)
                    Warn(shortBy("bus free between STOP and START for", timeNs - m_nStopNs, mode.busFreeNs), timeNs);
            } else if (timeNs - m_nSclRiseNs < mode.startSetupNs) {
                Warn(shortBy("repeated START set up for", timeNs - m_nSclRiseNs, mode.startSetupNs), timeNs);
            }
            m_nStartNs = timeNs;
        } else {
            if (timeNs - m_nSclRiseNs < mode.stopSetupNs)
                Warn(shortBy("STOP set up for", timeNs - m_nSclRiseNs, mode.stopSetupNs), timeNs);
            m_nStopNs = timeNs;
        }
    }
    m_nSdaChangeNs = timeNs;
}

void I2cBus::Warn(const std::string& text, std::int64_t timeNs)
{
    // Counted even when no sink is set.
    ++m_nWarnings;
    if (m_warn)
        m_warn(text, timeNs);
}

} // namespace avrboard
