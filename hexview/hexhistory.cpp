// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexhistory.h"

#include <algorithm>
#include <cstring>

namespace {

// What a step costs beside its bytes: its record in the deque and the two
// blocks' bookkeeping.
constexpr std::size_t kStepOverhead = 96;

// The bytes nOffset.. of the buffer that a change of nCount bytes can reach.
std::span<const std::uint8_t> Reach(std::span<const std::uint8_t> buffer, std::uint32_t nOffset, std::uint32_t nCount)
{
    // Tested first because the subtraction below would wrap. With 16 bytes, offset 14 and count 4
    // reach 2 bytes.
    if (nOffset >= buffer.size())
        return {};
    return buffer.subspan(nOffset, std::min<std::size_t>(nCount, buffer.size() - nOffset));
}

} // namespace

void HexHistory::BeginChange(std::span<const std::uint8_t> buffer, const HexChange& change)
{
    const std::span<const std::uint8_t> before = Reach(buffer, change.nOffset, change.nCount);
    // A copy, since the caller overwrites these bytes before EndChange.
    m_pending = Pending{change, std::vector<std::uint8_t>(before.begin(), before.end())};
}

bool HexHistory::EndChange(std::span<const std::uint8_t> buffer)
{
    if (!m_pending)
        return false;
    // Moved to a local first: Record resets m_pending too, while the span it is given still points
    // at these bytes.
    const Pending pending = std::move(*m_pending);
    m_pending.reset();
    // Asks for as many bytes as were saved, not for nCount, which may have run past the end. Fewer
    // come back only if the buffer shrank in between, and then no step is recorded.
    const std::span<const std::uint8_t> after = Reach(buffer, pending.change.nOffset, std::uint32_t(pending.before.size()));
    if (after.size() != pending.before.size())
        return false;
    return Record(pending.change.nOffset, pending.before, after, pending.change.kind);
}

bool HexHistory::Record(std::uint32_t nOffset, std::span<const std::uint8_t> before,
                        std::span<const std::uint8_t> after, HexChangeKind kind)
{
    m_pending.reset();
    const std::size_t n = std::min(before.size(), after.size());
    // Only the bytes from the first to the last one that changed.
    std::size_t first = 0;
    while (first < n && before[first] == after[first])
        ++first;
    // Leaves before DropRedo, so a change without effect keeps the redo steps and the open typing
    // run.
    if (first == n)
        return false;
    std::size_t last = n;
    // Needs no lower bound: the byte at first differs and stops it. From 1 2 3 4 to 1 9 3 8, first
    // is 1 and last is 4, so the equal 3 in the middle is kept as well.
    while (before[last - 1] == after[last - 1])
        --last;
    const std::uint32_t offset = nOffset + std::uint32_t(first);
    before = before.subspan(first, last - first);
    after = after.subspan(first, last - first);

    // Has to precede the merge, which takes the last step in the deque for the last one applied.
    DropRedo();
    if (kind != HexChangeKind::Typing || !MergeTyping(offset, before, after)) {
        Step step{offset, kind, std::vector<std::uint8_t>(before.begin(), before.end()),
                  std::vector<std::uint8_t>(after.begin(), after.end())};
        m_nUsed += Cost(step);
        m_steps.push_back(std::move(step));
        m_nApplied = m_steps.size();
        m_bRunOpen = kind == HexChangeKind::Typing;
    }
    // The redo steps are gone by now, so every step left is an applied one and DropOldest may
    // lower m_nApplied with each.
    while (m_nUsed > m_nBound && m_steps.size() > 1)
        DropOldest();
    return true;
}

bool HexHistory::MergeTyping(std::uint32_t nOffset, std::span<const std::uint8_t> before,
                             std::span<const std::uint8_t> after)
{
    // Never into the clean state itself: undoing the run must reach it again.
    if (!m_bRunOpen || m_steps.empty() || m_nClean == std::int64_t(m_nApplied))
        return false;
    Step& step = m_steps.back();
    const std::uint64_t end = std::uint64_t(step.nOffset) + step.after.size();
    // An offset equal to end is the byte just behind the step and still joins it.
    if (step.kind != HexChangeKind::Typing || nOffset < step.nOffset || nOffset > end)
        return false;
    // Taken out before the vectors grow and added again afterwards, because Cost counts capacity,
    // which push_back can change.
    m_nUsed -= Cost(step);
    const std::size_t at = nOffset - step.nOffset;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (at + i < step.after.size()) {
            // Overwritten again: the step keeps its own old byte.
            step.after[at + i] = after[i];
        } else {
            // Both vectors grow together, so they stay the same length. After a step of one byte
            // at 0x10, a digit at 0x11 gives at = 1 and lands here.
            step.before.push_back(before[i]);
            step.after.push_back(after[i]);
        }
    }
    m_nUsed += Cost(step);
    return true;
}

std::optional<HexChange> HexHistory::Undo(std::span<std::uint8_t> buffer)
{
    m_pending.reset();
    if (!CanUndo())
        return std::nullopt;
    const Step& step = m_steps[m_nApplied - 1];
    // Added in 64 bits, so an offset near 4 GiB can't wrap and pass the check.
    if (std::uint64_t(step.nOffset) + step.before.size() > buffer.size())
        return std::nullopt;
    std::memcpy(buffer.data() + step.nOffset, step.before.data(), step.before.size());
    // The step stays in the deque, where Redo finds it at index m_nApplied.
    --m_nApplied;
    m_bRunOpen = false;
    return HexChange{step.nOffset, std::uint32_t(step.before.size()), step.kind};
}

std::optional<HexChange> HexHistory::Redo(std::span<std::uint8_t> buffer)
{
    m_pending.reset();
    if (!CanRedo())
        return std::nullopt;
    const Step& step = m_steps[m_nApplied];
    if (std::uint64_t(step.nOffset) + step.after.size() > buffer.size())
        return std::nullopt;
    std::memcpy(buffer.data() + step.nOffset, step.after.data(), step.after.size());
    ++m_nApplied;
    m_bRunOpen = false;
    return HexChange{step.nOffset, std::uint32_t(step.after.size()), step.kind};
}

void HexHistory::SetClean()
{
    m_nClean = std::int64_t(m_nApplied);
    m_bRunOpen = false;
}

bool HexHistory::IsClean() const
{
    return m_nClean == std::int64_t(m_nApplied);
}

void HexHistory::Clear()
{
    const bool clean = IsClean();
    m_steps.clear();
    m_nApplied = 0;
    m_nUsed = 0;
    // With no steps left, a clean buffer is the state with 0 applied; -1 equals no applied count.
    m_nClean = clean ? 0 : -1;
    m_bRunOpen = false;
    m_pending.reset();
}

std::size_t HexHistory::Cost(const Step& step)
{
    return kStepOverhead + step.before.capacity() + step.after.capacity();
}

void HexHistory::DropRedo()
{
    // The clean state lies among the steps about to go. Marked at 5 steps, undone to 3 and then
    // changed, it can't be reached again.
    if (m_nClean > std::int64_t(m_nApplied))
        m_nClean = -1;
    while (m_steps.size() > m_nApplied) {
        m_nUsed -= Cost(m_steps.back());
        m_steps.pop_back();
    }
}

void HexHistory::DropOldest()
{
    // Both counts are taken from the front of the deque, so each falls by one with the step. A
    // clean count of 0 becomes -1, the mark for unreachable.
    m_nUsed -= Cost(m_steps.front());
    m_steps.pop_front();
    --m_nApplied;
    // The state before the dropped step is out of reach now.
    if (m_nClean >= 0)
        --m_nClean;
}
