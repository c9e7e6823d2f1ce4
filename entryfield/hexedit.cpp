// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexedit.h"

#include "hexeditvalue.h"

#include "platform/clipboard.h"
#include "platform/messagebox.h"
#include "platform/styles.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr char kCannotOpenClipboard[] = "Cannot open clipboard!";

// The character a key types, as the edit control would receive it: Ctrl with
// a letter gives its control code (1 to 26), Backspace gives 8 and
// Ctrl+Backspace 127, Delete and keys without text give none.
bool KeyCharacter(const QKeyEvent* e, QChar& ch)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool bCtrl = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    if (key == Qt::Key_Backspace) {
        // The line edit would delete a word with Ctrl+Backspace, Alt held or
        // not, the "0" of the prefix too; as 127 it never gets past the filter.
        ch = QChar(char16_t((mods & Qt::ControlModifier) ? 127 : 8));
        return true;
    }
    if (key == Qt::Key_Delete)
        return false;
    if (bCtrl) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            ch = QChar(char16_t(key - Qt::Key_A + 1));
            return true;
        }
        return false;
    }
    const QString text = e->text();
    if (text.isEmpty() || text[0].unicode() == 127)
        return false;
    // Several characters in one event cannot be judged one by one here;
    // they are taken as one character that does not pass.
    ch = text.size() == 1 ? text[0] : QChar(u'?');
    return true;
}

} // namespace

CHexEdit::CHexEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // Text may only come in through the filter: no dropping onto the field.
    setAcceptDrops(false);
    connect(this, &QLineEdit::textChanged, this, &CHexEdit::OnUpdate);
    ApplyModeColors();
}

CHexEdit::~CHexEdit() = default;

void CHexEdit::PreSubclassWindow()
{
    const std::uint32_t style = platform::GetStyle(this);
    setFrame(style & WS_BORDER);
    setReadOnly(style & ES_READONLY);
    OnUpdate();
}

std::uint32_t CHexEdit::GetValue() const
{
    return ReadFieldValue(text(), m_bHexMode);
}

void CHexEdit::SetValue(std::uint32_t value, bool hex)
{
    setText(FormatFieldValue(value, hex));
}

// The setters do not repaint: the new colours show from the next repaint on.
void CHexEdit::SetHexModeColors(const QColor& back, const QColor& text)
{
    m_crHexModeBack = back;
    m_crHexModeText = text;
    m_brHexModeBack = QBrush(back);
}

void CHexEdit::SetDecModeColors(const QColor& back, const QColor& text)
{
    m_crDecModeBack = back;
    m_crDecModeText = text;
    m_brDecModeBack = QBrush(back);
}

HexEditState CHexEdit::State() const
{
    HexEditState state;
    state.text = text();
    if (hasSelectedText()) {
        state.nStart = selectionStart();
        state.nEnd = selectionEnd();
    } else {
        state.nStart = state.nEnd = cursorPosition();
    }
    return state;
}

bool CHexEdit::IsPasteAcceptable(const QString& text) const
{
    return ::IsPasteAcceptable(State(), text);
}

void CHexEdit::OnUpdate()
{
    m_bHexMode = IsHexModeText(text());
    ApplyModeColors();
}

void CHexEdit::ApplyModeColors()
{
    SetModePalette();
    update();
}

void CHexEdit::SetModePalette()
{
    QPalette pal = palette();
    pal.setBrush(QPalette::Base, m_bHexMode ? m_brHexModeBack : m_brDecModeBack);
    pal.setColor(QPalette::Text, m_bHexMode ? m_crHexModeText : m_crDecModeText);
    if (pal != palette())
        setPalette(pal);
}

void CHexEdit::paintEvent(QPaintEvent* e)
{
    // Every repaint asks for the colours of the current mode, so colours set
    // since the last one show now.
    SetModePalette();
    QLineEdit::paintEvent(e);
}

long CHexEdit::OnConvert()
{
    setText(ConvertFieldText(text(), m_bHexMode));
    return 0;
}

bool CHexEdit::OnCommand(unsigned id, unsigned /*code*/, QWidget* /*control*/)
{
    switch (id & 0xFFFF) {
    case ID_HEXEDIT_SELECTALL:
        selectAll();
        return true;
    case edit::EM_UNDO:
    case edit::WM_CUT:
    case edit::WM_COPY:
    case edit::WM_PASTE:
    case edit::WM_CLEAR:
        NormalizeClipboardText();
        switch (id & 0xFFFF) {
        case edit::EM_UNDO:
            if (!isReadOnly())
                undo();
            break;
        case edit::WM_CUT:
            EditCut();
            break;
        case edit::WM_COPY:
            EditCopy();
            break;
        case edit::WM_PASTE:
            EditPaste();
            break;
        default:
            EditClear();
            break;
        }
        return true;
    case WM_HEXEDIT_CONVERT:
        OnConvert();
        return true;
    default:
        return false;
    }
}

void CHexEdit::NormalizeClipboardText()
{
    platform::Clipboard& clipboard = platform::CurrentClipboard();
    if (!clipboard.Open())
        return;
    if (clipboard.HasText()) {
        const QString text = clipboard.Text();
        const QString normal = ::NormalizeClipboardText(text);
        // Only the text changes: a block the hex view copied stays for its
        // paste, and a clipboard already normal is not touched at all.
        if (normal != text)
            clipboard.ReplaceText(normal);
    }
    clipboard.Close();
}

PasteOffer CHexEdit::ReadPasteOffer()
{
    PasteOffer offer;
    platform::Clipboard& clipboard = platform::CurrentClipboard();
    offer.bHasText = clipboard.HasText();
    if (clipboard.Open()) {
        offer.bReadable = true;
        if (offer.bHasText)
            offer.text = clipboard.Text();
        clipboard.Close();
    } else {
        platform::MessageBox(QString::fromLatin1(kCannotOpenClipboard), QString(), window());
    }
    return offer;
}

std::unique_ptr<QMenu> CHexEdit::CreateContextMenu()
{
    const HexEditState state = State();
    const PasteOffer paste = ReadPasteOffer();
    auto menu = std::make_unique<QMenu>(this);
    for (const HexEditMenuItem& item : kHexEditMenu) {
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromLatin1(item.text));
        action->setData(item.id);
        action->setEnabled(
            IsMenuItemEnabled(item.id, state, isUndoAvailable(), isReadOnly(), paste));
        const unsigned id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id, 0, nullptr); });
    }
    return menu;
}

void CHexEdit::contextMenuEvent(QContextMenuEvent* e)
{
    setFocus(Qt::PopupFocusReason);
    const std::unique_ptr<QMenu> menu = CreateContextMenu();
    menu->exec(e->globalPos());
    e->accept();
}

bool CHexEdit::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && PreTranslateKey(static_cast<QKeyEvent*>(e)))
        return true;
    return QLineEdit::event(e);
}

bool CHexEdit::PreTranslateKey(QKeyEvent* e)
{
    const HexEditState state = State();
    int key = e->key();
    Qt::KeyboardModifiers mods = e->modifiers();
    // The platform's other paste and cut keys get the checks of Ctrl+V and Ctrl+X.
    if (e->matches(QKeySequence::Paste) && !IsPasteKey(key, mods)) {
        key = Qt::Key_V;
        mods = Qt::ControlModifier;
    } else if (e->matches(QKeySequence::Cut) && key != Qt::Key_Delete) {
        key = Qt::Key_X;
        mods = Qt::ControlModifier;
    }
    const PasteOffer paste = IsPasteKey(key, mods) ? ReadPasteOffer() : PasteOffer();
    if (FilterKeyDown(state, key, mods, paste).action == FilterAction::Swallow) {
        e->accept();
        return true;
    }

    QChar ch;
    if (KeyCharacter(e, ch)) {
        const FilterResult result = FilterChar(state, ch);
        if (result.action == FilterAction::Swallow) {
            e->accept();
            return true;
        }
        if (result.action == FilterAction::PassAs) {
            QKeyEvent replaced(e->type(), e->key(), e->modifiers(), e->nativeScanCode(),
                               e->nativeVirtualKey(), e->nativeModifiers(), QString(result.ch),
                               e->isAutoRepeat(), e->count());
            QLineEdit::event(&replaced);
            e->setAccepted(replaced.isAccepted());
            return true;
        }
    }

    // The clipboard keys go through the same clipboard as the menu.
    if (e->matches(QKeySequence::Paste)) {
        EditPaste();
    } else if (e->matches(QKeySequence::Cut)) {
        EditCut();
    } else if (e->matches(QKeySequence::Copy)) {
        EditCopy();
    } else if (e->matches(QKeySequence::Redo)) {
        EditRedo();
    } else {
        return false;
    }
    e->accept();
    return true;
}

void CHexEdit::EditRedo()
{
    if (isReadOnly())
        return;
    redo();
    // Qt's line edit can come out of a redo over a selection made backwards
    // with a selection that starts at -1; its next edit would then land in
    // the wrong place and an undo of it write a NUL into the text.
    if (hasSelectedText() && selectionStart() < 0)
        deselect();
}

void CHexEdit::inputMethodEvent(QInputMethodEvent* e)
{
    // What an input method commits goes in only as typed or pasted text
    // would, over what it replaces: the selection, or the range the method
    // names around the caret. The field makes that edit itself; the line
    // edit gets the text being composed only.
    const QString commit = e->commitString();
    if (!commit.isEmpty() || e->replacementLength() > 0) {
        HexEditState state = State();
        bool judged = true;
        if (e->replacementStart() != 0 || e->replacementLength() > 0) {
            // A range beside a selection would be two edits: neither is made.
            judged = !hasSelectedText();
            const qint64 length = state.text.size();
            state.nStart = int(std::clamp<qint64>(qint64(cursorPosition()) + e->replacementStart(), 0, length));
            state.nEnd = int(std::min<qint64>(qint64(state.nStart) + std::max(e->replacementLength(), 0), length));
        }
        const std::optional<QString> accepted = judged ? FilterCommit(state, commit) : std::nullopt;
        if (accepted) {
            if (state.nStart == state.nEnd)
                setCursorPosition(state.nStart);
            else
                setSelection(state.nStart, state.nEnd - state.nStart);
            insert(*accepted);
        }
    }
    // The line edit drops the selection as composing starts; a selection the
    // field may not lose stays, and composing goes on at the caret.
    const HexEditState now = State();
    if (!e->preeditString().isEmpty() && now.nStart != now.nEnd && !::IsPasteAcceptable(now, QString()))
        deselect();
    QInputMethodEvent composing(e->preeditString(), e->attributes());
    QLineEdit::inputMethodEvent(&composing);
    e->accept();
}

void CHexEdit::mouseReleaseEvent(QMouseEvent* e)
{
    // The middle button would paste the X11 selection unchecked.
    if (e->button() == Qt::MiddleButton) {
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

bool CHexEdit::EditCopy()
{
    if (!hasSelectedText())
        return false;
    platform::Clipboard& clipboard = platform::CurrentClipboard();
    if (!clipboard.Open())
        return false;
    clipboard.SetText(selectedText());
    clipboard.Close();
    return true;
}

void CHexEdit::EditCut()
{
    if (!isReadOnly() && EditCopy())
        del();
}

void CHexEdit::EditPaste()
{
    if (isReadOnly())
        return;
    platform::Clipboard& clipboard = platform::CurrentClipboard();
    if (!clipboard.Open())
        return;
    const bool hasText = clipboard.HasText();
    const QString text = hasText ? clipboard.Text() : QString();
    clipboard.Close();
    // The paste was offered for the clipboard as it was then; another program
    // may have changed it since (while the menu was open), so it is judged
    // again as it is now. Line ends never pass.
    if (!hasText || !::IsPasteAcceptable(State(), text))
        return;
    if (!text.isEmpty() || hasSelectedText())
        insert(text);
}

void CHexEdit::EditClear()
{
    if (!isReadOnly() && hasSelectedText())
        del();
}
