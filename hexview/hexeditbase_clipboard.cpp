// SPDX-License-Identifier: GPL-3.0-or-later
// Clipboard: copy, cut, paste, delete, select all, their shortcuts and the
// context menu.

#include "hexeditbase.h"

#include "hextext.h"

#include "platform/clipboard.h"
#include "platform/styles.h"
#include "platform/trace.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <cstring>

bool CHexEditBase::PreTranslateMessage(QKeyEvent* pMsg)
{
    // Taken before they become characters; Shift and Alt do not matter.
    if (pMsg->type() != QEvent::KeyPress || !(pMsg->modifiers() & Qt::ControlModifier))
        return false;
    switch (pMsg->key()) {
    case Qt::Key_A:
        OnEditSelectAll();
        return true;
    case Qt::Key_C:
        OnEditCopy();
        return true;
    case Qt::Key_V:
        OnEditPaste();
        return true;
    case Qt::Key_X:
        OnEditCut();
        return true;
    default:
        return false;
    }
}

bool CHexEditBase::OnCommand(unsigned id, unsigned /*code*/, QWidget* /*control*/)
{
    switch (id) {
    case ID_EDIT_COPY:
        OnEditCopy();
        return true;
    case ID_EDIT_PASTE:
        OnEditPaste();
        return true;
    case ID_EDIT_SELECT_ALL:
        OnEditSelectAll();
        return true;
    case ID_EDIT_CUT:
        OnEditCut();
        return true;
    case ID_EDIT_CLEAR:
        OnEditClear();
        return true;
    default:
        return false;
    }
}

void CHexEditBase::OnEditSelectAll()
{
    if (m_nLength > 0)
        SetSelection(0, m_nLength - 1, false, true);
}

void CHexEditBase::OnEditCopy()
{
    CopySelection();
}

bool CHexEditBase::CopySelection()
{
    if (!IsSelection() || !m_pData)
        return false;
    const HexRange selection = m_cursor.Selection().Ordered();
    const std::uint32_t s = selection.nBegin;
    const std::uint32_t e = selection.nEnd;
    if (e >= m_nLength)
        return false;
    if (m_bRecalcLayout)
        CalculateLayout();
    const QByteArray block = BuildBinaryDataBlock(m_pData, s, e);
    const QByteArray text = BuildHexCopyText(m_pData, s, e, m_layout.nBytesPerRow);

    platform::Clipboard& clipboard = platform::CurrentClipboard();
    if (!clipboard.Open())
        return false;
    // The block first, then the text: a paste takes the richest format it knows.
    clipboard.SetData({{m_nClipboardFormat, block}}, QString::fromLatin1(text));
    clipboard.Close();
    return true;
}

void CHexEditBase::OnEditCut()
{
    // Erased only once it is safe on the clipboard.
    if (m_bReadOnly || !CopySelection())
        return;
    EraseSelection(HexChangeKind::Cut);
}

void CHexEditBase::OnEditClear()
{
    if (m_bReadOnly || !IsSelection() || !m_pData)
        return;
    EraseSelection(HexChangeKind::Delete);
}

void CHexEditBase::EraseSelection(HexChangeKind kind)
{
    // The data keeps its length: erased bytes read as an erased chip does.
    const HexRange selection = m_cursor.Selection().Ordered();
    if (selection.nEnd >= m_nLength)
        return;
    const std::uint32_t count = selection.nEnd - selection.nBegin + 1;
    BeforeChange(selection.nBegin, count, kind);
    std::memset(m_pData + selection.nBegin, m_nEraseValue, count);
    InvalidateView();
    NotifyParent(EN_CHANGE);
}

void CHexEditBase::OnEditPaste()
{
    if (m_bReadOnly || !m_pData || m_nLength == 0)
        return;
    platform::Clipboard& clipboard = platform::CurrentClipboard();
    if (!clipboard.Open()) {
        TRACE("CHexEditBase::OnEditPaste: ERROR: AttachClipboard failed\n");
        return;
    }
    // Only the block: text on the clipboard is never pasted.
    if (!clipboard.HasFormat(m_nClipboardFormat)) {
        clipboard.Close();
        return;
    }
    const QByteArray block = clipboard.Data(m_nClipboardFormat);
    clipboard.Close();
    if (block.isEmpty()) {
        TRACE("CHexEditBase::OnEditPaste: ERROR: GetGlobalData failed\n");
        return;
    }

    const std::uint32_t d = m_cursor.PasteOffset();
    const std::uint32_t n = BinaryDataPasteCount(block, d, m_nLength);
    if (n == 0)
        return;

    BeforeChange(d, n, HexChangeKind::Paste);
    std::memcpy(m_pData + d, block.constData() + 4, n);
    SetSelection(d, d + n - 1, true, false);
    PlaceCaret(d + n - 1, false);
    InvalidateView();
    NotifyParent(EN_CHANGE);
}

void CHexEditBase::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard)
        OnContextMenu(this, QPoint(-1, -1));
    else
        OnContextMenu(this, event->globalPos());
    event->accept();
}

void CHexEditBase::OnContextMenu(QWidget* /*pWnd*/, QPoint point)
{
    QPoint at = point;
    if (point == QPoint(-1, -1)) {
        // From the keyboard: at the content's top left corner, nothing moves.
        at = viewport()->mapToGlobal(QPoint(HEX_CONTENT_MARGIN, HEX_CONTENT_MARGIN));
    } else {
        // The menu acts on a selection under the pointer; elsewhere the
        // caret goes to the byte's high digit, whichever digit was hit.
        const std::uint32_t offset = PositionAt(viewport()->mapFromGlobal(point)).nOffset;
        if (!m_cursor.Selection().Contains(offset)) {
            if (IsSelection())
                SetSelection(NONE, NONE, false, true);
            PlaceCaret(offset, true);
        }
    }

    QMenu menu(this);
    QAction* copy = menu.addAction(m_strCopy);
    copy->setData(ID_EDIT_COPY);
    copy->setEnabled(IsSelection());
    QAction* paste = menu.addAction(m_strPaste);
    paste->setData(ID_EDIT_PASTE);
    platform::Clipboard& clipboard = platform::CurrentClipboard();
    bool canPaste = false;
    if (clipboard.Open()) {
        canPaste = clipboard.HasFormat(m_nClipboardFormat) && !m_bReadOnly;
        clipboard.Close();
    }
    paste->setEnabled(canPaste);
    OnPrepareContextMenu(&menu);

    if (QAction* chosen = TrackPopupMenu(menu, at)) {
        bool ok = false;
        const unsigned id = chosen->data().toUInt(&ok);
        if (ok)
            OnCommand(id, 0, this);
    }
}

void CHexEditBase::OnPrepareContextMenu(QMenu* /*pMenu*/)
{
}

QAction* CHexEditBase::TrackPopupMenu(QMenu& menu, QPoint point)
{
    return menu.exec(point);
}
