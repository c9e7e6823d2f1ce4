// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2cbus.h"

#include <algorithm>
#include <cstdio>

namespace avrboard {

namespace {

// Fast-mode minimums (ns).
constexpr std::int64_t kSclLowNs = 1300;
constexpr std::int64_t kSclHighNs = 600;
constexpr std::int64_t kDataSetupNs = 100;
constexpr std::int64_t kStartSetupNs = 600;
constexpr std::int64_t kStartHoldNs = 600;
constexpr std::int64_t kStopSetupNs = 600;
constexpr std::int64_t kBusFreeNs = 1300;

std::string shortBy(const char* what, std::int64_t ns, std::int64_t minimum)
{
    char text[120];
    std::snprintf(text, sizeof text, "%s %lld ns (at least %lld)", what, static_cast<long long>(ns),
                  static_cast<long long>(minimum));
    return text;
}

} // namespace

void I2cBus::Attach(I2cDevice* device)
{
    m_parts.push_back({device});
}

bool I2cBus::PartsHoldSda() const
{
    return std::any_of(m_parts.begin(), m_parts.end(), [](const Attached& part) { return part.low; });
}

void I2cBus::SetMaster(bool sclLow, bool sdaLow, std::int64_t timeNs)
{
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
        // A part's data is on the line by the time SCL rises, early or not
        // (a master that early has been warned about SCL's low time).
        if (!sclLow)
            ApplyDue(timeNs, true);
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
    while (m_nNextChangeNs <= timeNs)
        ApplyDue(m_nNextChangeNs, false);
}

void I2cBus::ApplyDue(std::int64_t timeNs, bool force)
{
    bool changed = false;
    for (Attached& part : m_parts) {
        if (part.pendingAtNs == kNever || (!force && part.pendingAtNs > timeNs))
            continue;
        part.low = part.pendingLow;
        part.pendingAtNs = kNever;
        changed = true;
    }
    m_nNextChangeNs = kNever;
    for (const Attached& part : m_parts)
        m_nNextChangeNs = std::min(m_nNextChangeNs, part.pendingAtNs);
    if (changed)
        Update(timeNs);
}

void I2cBus::Update(std::int64_t timeNs)
{
    const bool scl = !m_bMasterScl;
    const bool sda = !(m_bMasterSda || PartsHoldSda());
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
    CheckTiming(scl, sda, timeNs);
    m_bScl = scl;
    m_bSda = sda;
    for (Attached& part : m_parts)
        part.device->OnLevels(scl, sda, timeNs);
    Collect(timeNs);
}

void I2cBus::Collect(std::int64_t timeNs)
{
    m_nNextChangeNs = kNever;
    for (Attached& part : m_parts) {
        const bool wanted = part.device->WantsSdaLow();
        if (wanted == part.low) {
            part.pendingAtNs = kNever;
        } else if (part.pendingAtNs == kNever || part.pendingLow != wanted) {
            part.pendingLow = wanted;
            part.pendingAtNs = timeNs + m_nOutputDelayNs;
        }
        m_nNextChangeNs = std::min(m_nNextChangeNs, part.pendingAtNs);
    }
}

void I2cBus::CheckTiming(bool scl, bool sda, std::int64_t timeNs)
{
    if (scl != m_bScl) {
        if (scl) {
            if (timeNs - m_nSclFallNs < kSclLowNs)
                Warn(shortBy("SCL low for", timeNs - m_nSclFallNs, kSclLowNs), timeNs);
            if (m_nSdaChangeNs > m_nSclFallNs && timeNs - m_nSdaChangeNs < kDataSetupNs)
                Warn(shortBy("data set up before SCL rose by", timeNs - m_nSdaChangeNs, kDataSetupNs), timeNs);
            m_nSclRiseNs = timeNs;
        } else {
            if (timeNs - m_nSclRiseNs < kSclHighNs)
                Warn(shortBy("SCL high for", timeNs - m_nSclRiseNs, kSclHighNs), timeNs);
            if (m_nStartNs > m_nSclRiseNs && timeNs - m_nStartNs < kStartHoldNs)
                Warn(shortBy("START held for", timeNs - m_nStartNs, kStartHoldNs), timeNs);
            m_nSclFallNs = timeNs;
        }
        return;
    }
    if (m_bScl) {
        if (!sda) {
            if (m_nStopNs > m_nSclRiseNs) {
                if (timeNs - m_nStopNs < kBusFreeNs)
                    Warn(shortBy("bus free between STOP and START for", timeNs - m_nStopNs, kBusFreeNs), timeNs);
            } else if (timeNs - m_nSclRiseNs < kStartSetupNs) {
                Warn(shortBy("repeated START set up for", timeNs - m_nSclRiseNs, kStartSetupNs), timeNs);
            }
            m_nStartNs = timeNs;
        } else {
            if (timeNs - m_nSclRiseNs < kStopSetupNs)
                Warn(shortBy("STOP set up for", timeNs - m_nSclRiseNs, kStopSetupNs), timeNs);
            m_nStopNs = timeNs;
        }
    }
    m_nSdaChangeNs = timeNs;
}

void I2cBus::Warn(const std::string& text, std::int64_t timeNs)
{
    ++m_nWarnings;
    if (m_warn)
        m_warn(text, timeNs);
}

} // namespace avrboard
