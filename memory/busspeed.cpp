// SPDX-License-Identifier: GPL-3.0-or-later
#include "busspeed.h"

#include "memorytype.h"

#include <algorithm>

namespace memory {

namespace {

constexpr int kBaseKHz = 100;
constexpr int kFastKHz = 400;
constexpr int kFastPlusKHz = 1000;

// What a part may run at when the user asks: the part table's rating, or
// for numbers made by hand what every part of the family takes.
int ratingOf(const WorkingState& state)
{
    if (const hardware::Part* part = PartWithNumbers(state.m_nMemType, state.m_nAddrBits, state.m_nMask))
        return part->bus_khz;
    return state.m_nMemType == TYPE_AT24C01 ? kBaseKHz : kFastKHz;
}

} // namespace

BusChoice ChooseBusSpeed(const WorkingState& state, const board::Extensions& offered, int asked, int limit)
{
    BusChoice choice;
    if (!offered.busSpeed)
        return choice;
    choice.defaultKHz = state.m_nMemType == TYPE_WORD_ADDR ? kFastKHz : kBaseKHz;
    int kHz = asked > 0 ? asked : choice.defaultKHz;
    kHz = std::min(kHz, ratingOf(state));
    if (!offered.bus1MHz)
        kHz = std::min(kHz, kFastKHz);
    // A faster bus that read wrongly earlier on this port; the default
    // stays whatever the part was then.
    if (limit > 0)
        kHz = std::min(kHz, std::max(limit, choice.defaultKHz));
    // Only a read tells whether the part keeps up above its default.
    if (kHz > choice.defaultKHz && !offered.longRead)
        kHz = choice.defaultKHz;
    // The board knows three speeds.
    choice.kHz = kHz >= kFastPlusKHz ? kFastPlusKHz : kHz >= kFastKHz ? kFastKHz : kBaseKHz;
    return choice;
}

} // namespace memory
