// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard: caret movement, Shift selection, hex digit typing, Tab.

#include "hexeditbase.h"

#include "platform/styles.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <optional>

namespace {

constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_SHIFT = 0x10;
constexpr unsigned VK_PRIOR = 0x21;
constexpr unsigned VK_NEXT = 0x22;
constexpr unsigned VK_END = 0x23;
constexpr unsigned VK_HOME = 0x24;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DOWN = 0x28;
constexpr unsigned VK_DELETE = 0x2E;
constexpr unsigned BACKSPACE = 0x08;

struct KeyCode {
    int qtKey;
    unsigned vk;
};

// The keys the handlers tell apart, as key codes. Letters and digits carry
// their own character code.
constexpr KeyCode kKeyCodes[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, VK_TAB},      {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},      {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, 0x11},   {Qt::Key_Alt, 0x12},        {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},     {Qt::Key_Home, VK_HOME},    {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},       {Qt::Key_Right, VK_RIGHT},  {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, VK_DELETE}, {Qt::Key_F10, 0x79},
};

struct CaretKey {
    unsigned vk;
    HexKey key;
};

// The keys that move the caret.
constexpr CaretKey kCaretKeys[] = {
    {VK_PRIOR, HexKey::PageUp}, {VK_NEXT, HexKey::PageDown}, {VK_END, HexKey::End},     {VK_HOME, HexKey::Home},
    {VK_LEFT, HexKey::Left},    {VK_UP, HexKey::Up},         {VK_RIGHT, HexKey::Right}, {VK_DOWN, HexKey::Down},
};

std::optional<HexKey> CaretKeyOf(unsigned vk)
{
    for (const CaretKey& entry : kCaretKeys) {
        if (entry.vk == vk)
            return entry.key;
    }
    return std::nullopt;
}

unsigned VirtualKey(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return unsigned(key);
    for (const KeyCode& code : kKeyCodes) {
        if (code.qtKey == key)
            return code.vk;
    }
    return 0;
}

} // namespace

bool CHexEditBase::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The control wants all keys: no shortcut of the window takes one,
        // except those the owner leaves to it.
        if (IsWindowShortcut(static_cast<QKeyEvent*>(event)))
            return QAbstractScrollArea::event(event);
        event->accept();
        return true;
    case QEvent::KeyPress:
        // Also Tab: the control moves the focus on itself.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    default:
        return QAbstractScrollArea::event(event);
    }
}

bool CHexEditBase::IsWindowShortcut(const QKeyEvent* event) const
{
    if (m_windowShortcuts.isEmpty())
        return false;
    const QKeySequence pressed(event->keyCombination());
    return std::any_of(m_windowShortcuts.begin(), m_windowShortcuts.end(),
                       [&pressed](const QKeySequence& key) { return key.matches(pressed) == QKeySequence::ExactMatch; });
}

void CHexEditBase::keyPressEvent(QKeyEvent* event)
{
    // Every key is taken, so Enter and Escape never reach the dialog.
    event->accept();
    m_nEventShift = ((event->modifiers() & Qt::ShiftModifier) || event->key() == Qt::Key_Shift
                     || event->key() == Qt::Key_Backtab)
                        ? 1
                        : 0;
    if (!PreTranslateMessage(event)) {
        if (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier)) {
            OnContextMenu(this, QPoint(-1, -1));
        } else {
            OnKeyDown(VirtualKey(event->key()), 1, 0);
            // The characters the key types, as the system translates them.
            // With Ctrl or Alt held a key is a shortcut and types nothing
            // (Qt still reports "1" for Ctrl+1); both together are AltGr.
            const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
            if (held != Qt::ControlModifier && held != Qt::AltModifier) {
                const QString text = event->text();
                for (const QChar c : text)
                    OnChar(c.unicode(), 0);
            }
        }
    }
    m_nEventShift = -1;
}

bool CHexEditBase::IsShiftDown() const
{
    if (m_nEventShift >= 0)
        return m_nEventShift != 0;
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

void CHexEditBase::OnKeyDown(unsigned nChar, unsigned /*nRepCnt*/, unsigned /*nFlags*/)
{
    const bool shift = IsShiftDown();
    // Pressing Shift (or any key with it) fixes where a keyboard selection starts.
    if (shift)
        m_cursor.HoldShift();
    if (m_bRecalcLayout && m_pData && m_nLength)
        CalculateLayout();
    if (nChar == VK_TAB)
        focusNextPrevChild(!shift);
    else if (nChar == VK_DELETE)
        OnEditClear();
    else if (const std::optional<HexKey> key = CaretKeyOf(nChar))
        MoveCaretBy(m_cursor.KeyStep(*key, m_layout.nBytesPerRow, m_layout.nVisibleRows));
}

unsigned CHexEditBase::OnChar(unsigned wParam, unsigned /*lParam*/)
{
    if (wParam == BACKSPACE)
        return 1;
    return EnterHexDigit(wParam & 0xFFFF) ? 0 : 1;
}

void CHexEditBase::MoveCaret(int nDelta, bool bHighNibble)
{
    MoveCaretBy(HexStep{nDelta, bHighNibble});
}

void CHexEditBase::MoveCaretBy(HexStep step)
{
    if (!m_pData || !m_cursor.Move(step, IsShiftDown(), m_nLength))
        return;
    const std::uint32_t to = m_cursor.Caret().nOffset;
    MakeVisible(to, to, true);
    RefreshCaret();
}

bool CHexEditBase::EnterHexDigit(unsigned nChar)
{
    const HexPosition caret = m_cursor.Caret();
    if (nChar > 0xFF || !m_pData || caret.nOffset >= m_nLength || m_bReadOnly)
        return false;
    const unsigned c = (nChar >= 'A' && nChar <= 'Z') ? nChar - 'A' + 'a' : nChar;
    std::uint8_t value;
    if (c >= '0' && c <= '9')
        value = std::uint8_t(c - '0');
    else if (c >= 'a' && c <= 'f')
        value = std::uint8_t(c - 'a' + 10);
    else
        return false;

    BeforeChange(caret.nOffset, 1, HexChangeKind::Typing);
    std::uint8_t& byte = m_pData[caret.nOffset];
    if (caret.bHighNibble)
        byte = std::uint8_t((byte & 0x0F) | (value << 4));
    else
        byte = std::uint8_t((byte & 0xF0) | value);
    // On to the next digit as Right goes, with its Shift rule.
    MoveCaretBy(m_cursor.NextDigit());
    InvalidateView();
    NotifyParent(EN_CHANGE);
    return true;
}
