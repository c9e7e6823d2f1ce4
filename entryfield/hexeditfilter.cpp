// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexeditfilter.h"

namespace {

// Judges from the field's text, selection and clipboard offer whether an edit may go ahead,
// keeping nothing between calls. FilterKeyDown looks at the paste, cut and Delete keys, FilterChar
// at single characters. IsPasteAcceptable is the shared rule for inserted text: paste keys, the
// menu's Paste item and longer input method commits go through it. Several refusals protect the
// "0x" prefix from edits at its front.
bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

// Only the "0" of the prefix is selected: cutting or deleting it would leave "x".
bool OnlyPrefixZeroSelected(const HexEditState& state)
{
    return state.HasPrefix() && state.nStart == 0 && state.nEnd == 1;
}

} // namespace

bool IsPasteKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_V && (modifiers & Qt::ControlModifier))
        return true;
    // Shift+Insert pastes as well; unchecked it would let any text in.
    return key == Qt::Key_Insert && (modifiers & Qt::ShiftModifier)
        && !(modifiers & Qt::ControlModifier);
}

FilterResult FilterKeyDown(const HexEditState& state, int key, Qt::KeyboardModifiers modifiers,
                           const PasteOffer& paste)
{
    if (key == Qt::Key_X && (modifiers & Qt::ControlModifier))
        return OnlyPrefixZeroSelected(state) ? FilterResult::Swallow() : FilterResult::Pass();
    if (IsPasteKey(key, modifiers)) {
        bool bAllowed = paste.bHasText;
        // An unreadable clipboard is judged by bHasText alone; readable text must also fit at the
        // selection.
        if (paste.bReadable && !IsPasteAcceptable(state, paste.text))
            bAllowed = false;
        return bAllowed ? FilterResult::Pass() : FilterResult::Swallow();
    }
    if (key == Qt::Key_Delete) {
        // On "0x1F", Delete with the caret at 0 or with just the "0" selected would leave "x1F".
        if (state.HasPrefix() && state.nStart == 0 && state.nEnd <= 1)
            return FilterResult::Swallow();
    }
    return FilterResult::Pass();
}

FilterResult FilterChar(const HexEditState& state, QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 32) {
        // nEnd is 1 both for a caret behind the "0" and for a selected "0"; Backspace removes the
        // "0" in either case.
        if (u == 8 && state.HasPrefix() && state.c0() == QLatin1Char('0') && state.nEnd == 1)
            return FilterResult::Swallow();
        return FilterResult::Pass();
    }
    // A "5" typed at 0 or 1 in "0x1F" would give "50x1F" or "05x1F".
    if (state.HasPrefix() && state.nStart <= 1 && state.nEnd <= 1)
        return FilterResult::Swallow();
    if ((u == u'x' || u == u'X') && state.nStart == 1 && state.c0() == QLatin1Char('0'))
        return FilterResult::PassAs(QLatin1Char('x'));
    if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F'))
        return FilterResult::Pass();
    // Typed letters become capitals ('a' 97 to 'A' 65) because IsHexModeText ignores lower-case
    // ones.
    if (u >= u'a' && u <= u'f')
        return FilterResult::PassAs(QChar(char16_t(u - 32)));
    return FilterResult::Swallow();
}

bool IsPasteAcceptable(const HexEditState& state, const QString& text)
{
    const bool bPrefix = state.HasPrefix();
    if (bPrefix && state.nEnd <= 1)
        return false;

    qsizetype nScan = 0;
    if (text.size() >= 2 && text[0] == QLatin1Char('0')
        && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))) {
        // Text with its own prefix must replace the field's whole prefix, or "0x1F" could end up
        // as "0x0x2A1F".
        if (bPrefix && !(state.nStart == 0 && state.nEnd >= 2))
            return false;
        if (state.nStart != 0)
            return false;
        nScan = 2;
    } else if (!text.isEmpty() && (text[0] == QLatin1Char('x') || text[0] == QLatin1Char('X'))) {
        // "x1F" fits only directly behind a leading "0", where the two join to "0x1F".
        if (!(state.nStart == 1 && state.c0() == QLatin1Char('0')))
            return false;
        nScan = 1;
    }
    // Blanks and signs are refused here too; empty text passes the loop.
    for (qsizetype i = nScan; i < text.size(); ++i) {
        if (!IsHexDigit(text[i]))
            return false;
    }
    return true;
}

std::optional<QString> FilterCommit(const HexEditState& state, const QString& commit)
{
    // Going through FilterChar, a committed "a" comes back as "A"; longer text keeps its case.
    if (commit.size() == 1 && commit[0].unicode() >= 32) {
        const FilterResult result = FilterChar(state, commit[0]);
        if (result.action == FilterAction::Swallow)
            return std::nullopt;
        return result.action == FilterAction::PassAs ? QString(result.ch) : commit;
    }
    if (!IsPasteAcceptable(state, commit))
        return std::nullopt;
    return commit;
}

QString NormalizeClipboardText(const QString& text)
{
    QString result = text;
    // Iterating by reference detaches result from text, so the caller's string stays unchanged.
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u == u'X')
            c = QLatin1Char('x');
        else if (u >= u'a' && u <= u'z' && u != u'x')
            c = QChar(char16_t(u - 32));
    }
    return result;
}

bool IsMenuItemEnabled(unsigned id, const HexEditState& state, bool bCanUndo, bool bReadOnly,
                       const PasteOffer& paste)
{
    const bool bSelection = state.nStart != state.nEnd;
    switch (id) {
    case edit::EM_UNDO:
        return bCanUndo && !bReadOnly;
    case edit::WM_CUT:
    case edit::WM_CLEAR:
        return bSelection && !bReadOnly && !OnlyPrefixZeroSelected(state);
    case edit::WM_COPY:
        return bSelection;
    case edit::WM_PASTE:
        if (!paste.bHasText || bReadOnly)
            return false;
        return !paste.bReadable || IsPasteAcceptable(state, paste.text);
    case ID_HEXEDIT_SELECTALL:
        return !state.text.isEmpty() && !(state.nStart == 0 && state.nEnd == state.text.size());
    case WM_HEXEDIT_CONVERT:
        // A bare "0x" has no digits to convert.
        return !state.text.isEmpty() && state.text != QLatin1String("0x");
    default:
        return false;
    }
}
