// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <Qt>

#include <cstdint>
#include <optional>

// What the byte value entry field lets in, as plain functions over the text
// and the selection. The field calls them from its key handling and its
// context menu.

// The text and the selection of the field (start <= end; both give the caret
// when nothing is selected).
struct HexEditState {
    QString text;
    int nStart = 0;
    int nEnd = 0;

    QChar c0() const { return text.size() > 0 ? text[0] : QChar(); }
    QChar c1() const { return text.size() > 1 ? text[1] : QChar(); }
    // The field has a prefix when its second character is "x" or "X".
    bool HasPrefix() const { return c1() == QLatin1Char('x') || c1() == QLatin1Char('X'); }
};

// What the clipboard offers to a paste. readable is false when the clipboard
// could not be opened: its text then is not checked.
struct PasteOffer {
    bool bHasText = false;
    bool bReadable = false;
    QString text;
};

enum class FilterAction { Pass, Swallow, PassAs };

struct FilterResult {
    FilterAction action = FilterAction::Pass;
    QChar ch; // the character to pass on, for PassAs

    static FilterResult Pass() { return {}; }
    static FilterResult Swallow() { return {FilterAction::Swallow, QChar()}; }
    static FilterResult PassAs(QChar c) { return {FilterAction::PassAs, c}; }
    bool operator==(const FilterResult&) const = default;
};

// Ctrl+V (and Shift+Insert, the other paste key): the keys whose paste is
// checked before it happens.
bool IsPasteKey(int key, Qt::KeyboardModifiers modifiers);

// A key going down. paste is looked at only for a paste key.
FilterResult FilterKeyDown(const HexEditState& state, int key, Qt::KeyboardModifiers modifiers,
                           const PasteOffer& paste = PasteOffer());
// A character the key would type: control characters below 32 (Backspace is
// 8) and printable ones.
FilterResult FilterChar(const HexEditState& state, QChar ch);

// Whether text may replace the selection.
bool IsPasteAcceptable(const HexEditState& state, const QString& text);

// Text an input method commits over the selection: one printable character
// is judged as typed, anything else as pasted (a control character too: the
// line edit inserts it as it is, where a typed one is an edit key). The text
// to put in, or nothing.
std::optional<QString> FilterCommit(const HexEditState& state, const QString& commit);

// The text a menu edit command leaves on the clipboard: every character
// upper case except "x", and every "X" made a lower-case "x".
QString NormalizeClipboardText(const QString& text);

// Command ids of the field's context menu: the edit control's own messages
// (kept in a namespace of their own, other controls know these names too),
// Select All and Convert.
namespace edit {
constexpr unsigned EM_UNDO = 199;
constexpr unsigned WM_CUT = 768;
constexpr unsigned WM_COPY = 769;
constexpr unsigned WM_PASTE = 770;
constexpr unsigned WM_CLEAR = 771;
} // namespace edit
constexpr unsigned ID_HEXEDIT_SELECTALL = 0x0B00;
// Converts the number to the other base; also the menu item's command id.
constexpr unsigned WM_HEXEDIT_CONVERT = 0x0B01;

struct HexEditMenuItem {
    const char* text; // nullptr for a separator
    unsigned id;
};

constexpr HexEditMenuItem kHexEditMenu[] = {
    {"&Undo", edit::EM_UNDO},
    {nullptr, 0},
    {"Cu&t", edit::WM_CUT},
    {"&Copy", edit::WM_COPY},
    {"&Paste", edit::WM_PASTE},
    {"&Delete", edit::WM_CLEAR},
    {nullptr, 0},
    {"Select &All", ID_HEXEDIT_SELECTALL},
    {nullptr, 0},
    {"Con&vert", WM_HEXEDIT_CONVERT},
};

// Whether the context menu item id is enabled.
bool IsMenuItemEnabled(unsigned id, const HexEditState& state, bool bCanUndo, bool bReadOnly,
                       const PasteOffer& paste);
