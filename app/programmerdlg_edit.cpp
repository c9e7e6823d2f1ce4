// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmerdlg.h"

#include "crc32.h"

#include "dialogs/finddlg.h"
#include "dialogs/gotodlg.h"
#include "platform/messagebox.h"
#include "resources/resource.h"

#include <algorithm>
#include <cstring>

// Undo and redo, Find, Go to, the differences a verify marks, the status
// lines and the start's empty notice.

namespace {

// These 16 characters sit at the start of MemoryBuffer as ordinary bytes, so code that takes the
// buffer's contents has to ask EmptyNoticeShown first.
constexpr char kEmptyNotice[] = "Buffer is empty!";
// Without the terminating zero: 16 bytes, offsets 0x00 to 0x0F.
constexpr std::size_t kNoticeLength = sizeof kEmptyNotice - 1;

// The undo history works on the full buffer whatever memory size is chosen, so its offsets stay
// valid when the type changes.
std::span<std::uint8_t> wholeBuffer()
{
    return {MemoryBuffer, std::size_t(kMemoryBufferSize)};
}

} // namespace

bool CProgrammerDlg::EmptyNoticeShown() const
{
    // Only the start's state has it: one undo step on, it is gone (and
    // undoing back to the start brings it back).
    return m_history.UndoCount() == 0 && std::memcmp(MemoryBuffer, kEmptyNotice, kNoticeLength) == 0;
}

// The pointer is either the live buffer or m_output's storage. The next call empties or refills
// m_output, so a pointer from an earlier call must not be used after it.
const std::uint8_t* CProgrammerDlg::OutputBytes()
{
    if (!EmptyNoticeShown()) {
        m_output = {};
        return MemoryBuffer;
    }
    m_output.assign(MemoryBuffer, MemoryBuffer + kMemoryBufferSize);
    std::memset(m_output.data(), 0, kNoticeLength);
    return m_output.data();
}

// BufferChanged combines this flag with the history's clean state. Passing false resets both,
// making the present undo position the clean one; passing true only sets the flag, which no undo
// can take back.
void CProgrammerDlg::SetBufferChanged(bool changed)
{
    m_bChangedAside = changed;
    if (!changed)
        m_history.SetClean();
}

void CProgrammerDlg::ChangeBuffer(const std::function<void()>& change, bool keepNotice)
{
    // Copied before the notice is wiped, so the undo step holds its text and can bring it back.
    const std::vector<std::uint8_t> before(MemoryBuffer, MemoryBuffer + kMemoryBufferSize);
    const bool notice = EmptyNoticeShown();
    // The change starts from zeros, so a file or read that covers only part of these 16 bytes
    // leaves no letters of the notice between its own.
    if (notice)
        std::memset(MemoryBuffer, 0, kNoticeLength);
    change();
    // A load that failed or a read that stored nothing leaves the notice.
    if (notice && keepNotice && std::all_of(MemoryBuffer, MemoryBuffer + kNoticeLength, [](auto b) { return b == 0; })
        && std::equal(MemoryBuffer + kNoticeLength, MemoryBuffer + kMemoryBufferSize, before.begin() + kNoticeLength))
        std::memcpy(MemoryBuffer, before.data(), kNoticeLength);
    // The step spans the whole buffer because the callback does not tell what it touched; for the
    // same reason all marks go.
    if (m_history.Record(0, before, wholeBuffer(), HexChangeKind::Other))
        BytesChanged(0, kMemoryBufferSize, true);
}

void CProgrammerDlg::BeforeViewChange(const HexChange& change)
{
    // The notice's bytes go in the same step as the edit, so undoing it
    // brings the notice back.
    HexChange recorded = change;
    const bool notice = EmptyNoticeShown();
    // The recorded range is stretched to cover both the notice and the edit. One byte edited at
    // 0x05 gives offset 0, count 16; one at 0x20 gives offset 0, count 33.
    if (notice) {
        recorded.nCount = std::max<std::uint32_t>(change.nOffset + change.nCount, kNoticeLength);
        recorded.nOffset = 0;
    }
    // This has to come before the notice is zeroed, or the history would see zeros as the old
    // bytes.
    m_history.BeginChange(wholeBuffer(), recorded);
    if (notice)
        std::memset(MemoryBuffer, 0, kNoticeLength);
    m_viewChange = recorded;
}

void CProgrammerDlg::AfterViewChange()
{
    // Taking the range out leaves m_viewChange empty, so each range is used for one change only.
    const std::optional<HexChange> change = std::exchange(m_viewChange, std::nullopt);
    // EndChange stands first so that the step begun in BeforeViewChange is closed even when no
    // range is held.
    if (m_history.EndChange(wholeBuffer()) && change)
        BytesChanged(change->nOffset, change->nCount, false);
}

void CProgrammerDlg::BytesChanged(std::uint32_t offset, std::uint32_t count, bool allMarks)
{
    const HexMarks& marks = m_ctrlHexView.Marks();
    // With a count of 0, offset + count - 1 below would name a byte before the range, and wrap
    // around at offset 0.
    if (!marks.IsEmpty() && count > 0) {
        if (allMarks) {
            m_ctrlHexView.ClearMarks(false);
        } else if (!marks.Within(offset, offset + count - 1).empty()) {
            // A difference the user has dealt with is no longer one; the
            // others still are.
            std::vector<std::uint32_t> kept;
            kept.reserve(marks.Count());
            for (const std::uint32_t at : marks.Offsets()) {
                // The first test keeps the unsigned subtraction from wrapping. For offset 0x10 and
                // count 4, marks at 0x10 to 0x13 go and one at 0x14 stays.
                if (at < offset || at - offset >= count)
                    kept.push_back(at);
            }
            m_ctrlHexView.SetMarks(std::move(kept), false);
        }
    }
    // The bytes found may have changed, so the next forward search looks at the caret's own
    // position again.
    m_nLastMatch.reset();
    UpdateCrc();
    m_ctrlHexView.viewport()->update();
}

void CProgrammerDlg::UpdateCrc()
{
    // Only the chosen memory's bytes count, not the whole buffer; the clamp keeps the size within
    // the buffer.
    const std::size_t size = std::size_t(std::clamp(m_nMemSize, 0, kMemoryBufferSize));
    if (EmptyNoticeShown()) {
        // As a save writes it; a copy of its own, since a transfer may hold
        // the output bytes.
        std::vector<std::uint8_t> bytes(MemoryBuffer, MemoryBuffer + size);
        // A memory smaller than the notice has fewer than 16 bytes in the copy, hence the smaller
        // of the two.
        std::fill_n(bytes.begin(), std::min(size, kNoticeLength), 0);
        m_nCrc = Crc32(bytes);
    } else {
        m_nCrc = Crc32({MemoryBuffer, size});
    }
    SetDlgItemText(IDC_STATUS_CRC, QString::asprintf("CRC %08X", m_nCrc));
    if (QWidget* label = GetDlgItem(IDC_STATUS_CRC))
        label->setToolTip(QStringLiteral("CRC-32 of the memory's %1 bytes, as Save File writes them").arg(m_nMemSize));
    UpdateStatus();
}

void CProgrammerDlg::UpdateStatus()
{
    const QString caret = QString::asprintf("Addr %05X", m_ctrlHexView.GetCaretPos());
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    QString selection = QStringLiteral("Sel none");
    if (m_ctrlHexView.GetSelection(begin, end)) {
        // The two ends may come in either order and both are included: begin 0x1F and end 0x10
        // show as "Sel 00010 +16".
        const std::uint32_t first = std::min(begin, end);
        selection = QString::asprintf("Sel %05X +%u", first, std::max(begin, end) - first + 1);
    }
    // Set only when they change: the view repaints often (the caret blinks).
    if (GetDlgItemText(IDC_STATUS_CARET) != caret)
        SetDlgItemText(IDC_STATUS_CARET, caret);
    if (GetDlgItemText(IDC_STATUS_SELECTION) != selection)
        SetDlgItemText(IDC_STATUS_SELECTION, selection);
}

void CProgrammerDlg::AfterHistoryStep(const HexChange& change)
{
    // A step over the whole buffer clears all marks and leaves the caret alone; an edit drops only
    // the marks in its range.
    BytesChanged(change.nOffset, change.nCount, change.kind == HexChangeKind::Other);
    // The view shows the bytes as they are now; an edit's place is shown.
    if (change.kind != HexChangeKind::Other && change.nOffset < m_ctrlHexView.GetDataLength())
        m_ctrlHexView.GoToOffset(change.nOffset);
    m_ctrlHexView.setFocus();
    UpdateStatus();
}

void CProgrammerDlg::OnUndo()
{
    if (const std::optional<HexChange> change = m_history.Undo(wholeBuffer()))
        AfterHistoryStep(*change);
}

void CProgrammerDlg::OnRedo()
{
    if (const std::optional<HexChange> change = m_history.Redo(wholeBuffer()))
        AfterHistoryStep(*change);
}

void CProgrammerDlg::OnFind()
{
    CFindDlg dlg(this);
    dlg.m_strFind = m_strFind;
    dlg.m_bText = m_bFindText;
    dlg.m_bMatchCase = m_bFindCase;
    dlg.m_bDifferences = !m_ctrlHexView.Marks().IsEmpty();
    const int result = dlg.DoModal();
    if (result == platform::IDCANCEL)
        return;
    // Returning here leaves the stored search as it was, so going through differences does not
    // replace the last pattern.
    if (result == IDC_NEXT_DIFFERENCE) {
        ShowMarkHit(m_ctrlHexView.GoToNextMark());
        return;
    }
    m_strFind = dlg.m_strFind;
    m_bFindText = dlg.m_bText;
    m_bFindCase = dlg.m_bMatchCase;
    // FindAgain reads the stored pattern, so it is set before the call.
    m_findPattern = dlg.m_pattern;
    FindAgain(result == IDC_FIND_PREVIOUS ? HexFindDirection::Backward : HexFindDirection::Forward);
}

bool CProgrammerDlg::FindAgain(HexFindDirection direction)
{
    if (!m_findPattern)
        return false;
    // After a match at 0x40 with the caret still there, a forward search starts at 0x41, so
    // overlapping matches are found too. An empty m_nLastMatch equals no caret position.
    const std::uint32_t caret = m_ctrlHexView.GetCaretPos();
    // From a match the caret sits on, the next one starts after it.
    const std::uint32_t from =
        direction == HexFindDirection::Forward && m_nLastMatch == caret ? caret + 1 : caret;
    // The search ends with the bytes on view; a match beyond the chosen memory size could not be
    // shown.
    const std::span<const std::uint8_t> shown(MemoryBuffer, m_ctrlHexView.GetDataLength());
    const std::optional<HexMatch> match = HexFind(shown, *m_findPattern, from, direction);
    if (!match) {
        platform::MessageBox(QStringLiteral("'%1' not found!").arg(m_strFind), QString(), this);
        return false;
    }
    // The selection's end is included: a 4-byte pattern found at 0x10 selects 0x10 to 0x13.
    m_ctrlHexView.SelectAndShow(match->nOffset, match->nOffset + std::uint32_t(m_findPattern->bytes.size()) - 1);
    m_nLastMatch = match->nOffset;
    m_ctrlHexView.setFocus();
    UpdateStatus();
    return true;
}

void CProgrammerDlg::ShowMarkHit(const std::optional<HexMarkHit>& hit)
{
    if (!hit)
        return;
    m_ctrlHexView.setFocus();
    UpdateStatus();
}

void CProgrammerDlg::OnFindNext()
{
    if (!m_ctrlHexView.Marks().IsEmpty()) {
        ShowMarkHit(m_ctrlHexView.GoToNextMark());
        return;
    }
    if (!m_findPattern) {
        OnFind();
        return;
    }
    FindAgain(HexFindDirection::Forward);
}

void CProgrammerDlg::OnFindPrevious()
{
    if (!m_ctrlHexView.Marks().IsEmpty()) {
        ShowMarkHit(m_ctrlHexView.GoToPreviousMark());
        return;
    }
    // The dialog's own buttons choose the direction here, so no backward search follows it.
    if (!m_findPattern) {
        OnFind();
        return;
    }
    FindAgain(HexFindDirection::Backward);
}

void CProgrammerDlg::OnGoTo()
{
    CGoToDlg dlg(this);
    dlg.m_strAddress = m_strGoTo;
    dlg.m_nLength = m_ctrlHexView.GetDataLength();
    if (dlg.DoModal() != platform::IDOK)
        return;
    // Kept only after OK, so a cancelled dialog leaves the earlier address for next time.
    m_strGoTo = dlg.m_strAddress;
    m_ctrlHexView.GoToOffset(dlg.m_nOffset);
    m_ctrlHexView.setFocus();
    UpdateStatus();
}
