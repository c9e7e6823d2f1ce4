// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hexchange.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

// Undo and redo for a byte buffer: each step keeps the bytes a change
// overwrote and the bytes it wrote, from its first to its last changed byte
// (a fill that changes nothing keeps nothing).
//
// Grouping: a paste, a cut, a delete and every change of the owner is one
// step. Typed digits merge into one step per typing run: a digit typed on
// the byte of the step before, or on the byte just behind it, joins that
// step, so typing "DEADBEEF" over four bytes is undone at once. A run ends
// with any other step, an undo or redo, the clean mark, or CloseRun().
//
// Memory: the steps' bytes are held to a bound; beyond it the oldest steps
// are dropped (the newest stays, whatever its size).
//
// The clean mark names the state the owner saved or wrote; undoing or
// redoing back to it makes the buffer clean again. Once the steps that lead
// back to it are gone (dropped, or replaced by a new change after an undo),
// the buffer stays unclean until the next mark.
class HexHistory
{
public:
    // Room for 16 changes of the whole 512 KiB buffer, well under the
    // program's own size.
    static constexpr std::size_t DEFAULT_BOUND = 16 * 1024 * 1024;

    explicit HexHistory(std::size_t nBound = DEFAULT_BOUND) : m_nBound(nBound) {}

    // The two halves of a change as the hex view reports it: before it,
    // the bytes it will overwrite are taken from the buffer; after it, the
    // bytes it wrote, and the step is recorded. A second BeginChange
    // replaces one that was not ended.
    void BeginChange(std::span<const std::uint8_t> buffer, const HexChange& change);
    // False when no change was begun, or it changed no byte.
    bool EndChange(std::span<const std::uint8_t> buffer);

    // Records one change at nOffset whose bytes were before and are now after
    // (of the same size). False when it changed no byte.
    bool Record(std::uint32_t nOffset, std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                HexChangeKind kind);
    // The next typed digit starts a step of its own.
    void CloseRun() { m_bRunOpen = false; }

    bool CanUndo() const { return m_nApplied > 0; }
    bool CanRedo() const { return m_nApplied < m_steps.size(); }
    std::size_t UndoCount() const { return m_nApplied; }
    std::size_t RedoCount() const { return m_steps.size() - m_nApplied; }
    // Writes the step's old (Undo) or new (Redo) bytes back into the buffer
    // and tells which bytes changed. None when there is no step, or the step
    // does not fit the buffer (then nothing changes).
    std::optional<HexChange> Undo(std::span<std::uint8_t> buffer);
    std::optional<HexChange> Redo(std::span<std::uint8_t> buffer);

    // The buffer as it is now is the one saved or written.
    void SetClean();
    bool IsClean() const;
    // Forgets every step; the buffer stays as clean as it was.
    void Clear();

    // Bytes held by the steps, the overhead of each counted.
    std::size_t MemoryUsed() const { return m_nUsed; }
    std::size_t Bound() const { return m_nBound; }

private:
    struct Step {
        std::uint32_t nOffset = 0;
        HexChangeKind kind = HexChangeKind::Other;
        std::vector<std::uint8_t> before;
        std::vector<std::uint8_t> after;
    };
    static std::size_t Cost(const Step& step);
    // A typed digit at nOffset that joins the last step of an open run.
    bool MergeTyping(std::uint32_t nOffset, std::span<const std::uint8_t> before, std::span<const std::uint8_t> after);
    void DropRedo();
    void DropOldest();

    std::deque<Step> m_steps;
    // Steps 0..m_nApplied - 1 are in the buffer; the rest can be redone.
    std::size_t m_nApplied = 0;
    // How many applied steps the clean state has; -1 when it can't come back.
    std::int64_t m_nClean = 0;
    std::size_t m_nUsed = 0;
    std::size_t m_nBound;
    bool m_bRunOpen = false;

    struct Pending {
        HexChange change;
        std::vector<std::uint8_t> before;
    };
    std::optional<Pending> m_pending;
};
