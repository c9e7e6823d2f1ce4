// SPDX-License-Identifier: GPL-3.0-or-later
// The byte value entry field as a widget: real key events on a headless
// field, the clipboard through the platform's seam, the context menu and its
// commands, the colours, and Enter in the main window's template.

#include "entryfield/hexedit.h"

#include "messagerecorder.h"
#include "scopedseam.h"
#include "testmain.h"

#include "platform/appinfo.h"
#include "platform/clipboard.h"
#include "platform/control.h"
#include "platform/dataexchange.h"
#include "platform/dialog.h"
#include "platform/messagebox.h"
#include "resources/resource.h"
#include "resources/templates.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// The main window's layout with only the fill value field taken over.
class FillFieldDlg : public platform::CDialog
{
public:
    FillFieldDlg() : CDialog(resources::DialogTemplate(IDD_PROGRAMMER_DIALOG)) {}
    CHexEdit m_ctrlFillValue;

protected:
    void DoDataExchange(platform::CDataExchange* pDX) override
    {
        platform::DDX_Control(pDX, IDC_FILL_VALUE, m_ctrlFillValue);
    }
    bool OnInitDialog() override
    {
        // The base class initialises first and the value follows. The Enter test then expects the
        // text "0", decimal mode and the decimal background before it sends a key.
        CDialog::OnInitDialog();
        m_ctrlFillValue.SetValue(0, false);
        return true;
    }
};

// Flattens the menu to one list so that order and grouping are compared together. A separator
// becomes "-", and the texts keep their ampersands, so a changed mnemonic fails the comparison
// too.
QStringList MenuLayout(QMenu& menu)
{
    QStringList items;
    for (QAction* action : menu.actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

// Gives one sign per command in menu order. Separators are left out, so the position tells the
// command: "+--+-+-" means Undo, Paste and Select All are enabled and the rest are not.
QString EnabledItems(QMenu& menu)
{
    QString enabled;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            enabled += action->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
    }
    return enabled;
}

// Looks an item up by the command number stored in its action data. Separators are skipped, as
// empty data converts to 0 and could be taken for a command. The result is null when no item
// carries the number.
QAction* MenuItem(QMenu& menu, unsigned id)
{
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->data().toUInt() == id)
            return action;
    }
    return nullptr;
}

// The colour the field paints at the far right inside its frame.
QColor PaintedBackground(CHexEdit& field)
{
    // grab() renders the widget, so calling this helper also repaints the field. The colour tests
    // rely on that side effect: colours given to a setter reach the palette only at a repaint.
    const QImage image = field.grab().toImage();
    // At the 80 by 24 size set in init() and a pixel ratio of 1 this samples x = 76, y = 12. That
    // is inside the right edge and clear of the short left-aligned texts used here.
    return image.pixelColor(image.width() - 4, image.height() / 2);
}

} // namespace

class TestEntryFieldWidget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so a row
    // never sees the text, undo history or messages of the row before.
    void init();
    void cleanup();

    void typingAsANewUserWould_data();
    void typingAsANewUserWould();
    void coloursFollowTheModeAtOnce();
    void colourSettersShowAtTheNextRepaint();
    void editingKeysKeepThePrefix_data();
    void editingKeysKeepThePrefix();
    void redoOverABackwardSelectionKeepsTheText();
    void keyboardPasteIsCheckedFirst_data();
    void keyboardPasteIsCheckedFirst();
    void lockedClipboardIsReported();
    void contextMenuItemsAndEnabling();
    void menuCommands_data();
    void menuCommands();
    void menuCommandsKeepTheHexViewsBlock_data();
    void menuCommandsKeepTheHexViewsBlock();
    void menuPasteJudgesTheClipboardAgain_data();
    void menuPasteJudgesTheClipboardAgain();
    void convertAsTheFieldsMessage();
    void contextMenuOpensOnRightClick();
    void inputMethodTextIsFiltered_data();
    void inputMethodTextIsFiltered();
    void inputMethodEditsAreJudgedWhereTheyLand_data();
    void inputMethodEditsAreJudgedWhereTheyLand();
    void enterInTheMainWindowPressesQuit();
    void windowShortcutsDoNotBypassTheFilter();

private:
    void SetField(const QString& text, int start, int end);

    platform::MemoryClipboard m_clipboard;
    // Held in an optional because the seam has to start in init() and end in cleanup(), while the
    // test object itself lives through the whole run.
    std::optional<testsupport::ScopedSeam<platform::Clipboard*>> m_clipboardSeam;
    std::unique_ptr<testsupport::MessageRecorder> m_messages;
    std::unique_ptr<CHexEdit> m_field;
};

void TestEntryFieldWidget::init()
{
    // The clipboard object outlives the single tests, so both its content and its failure switch
    // are reset here. The locked clipboard test leaves the switch on, and later pastes would fail
    // without this.
    m_clipboard.Clear();
    m_clipboard.SetOpenFails(false);
    // The memory clipboard and the recorder are in place before the field exists, so whatever the
    // field does from its construction on meets them and not the desktop's clipboard or a real
    // message box.
    m_clipboardSeam.emplace(platform::SetClipboard, &m_clipboard);
    m_messages = std::make_unique<testsupport::MessageRecorder>();
    m_field = std::make_unique<CHexEdit>();
    m_field->resize(80, 24);
    m_field->show();
    // If the window is not exposed in time the check fails, and Qt Test then skips the test body
    // instead of sending keys to a field that is not shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_field.get()));
}

void TestEntryFieldWidget::cleanup()
{
    // Taken down in the reverse order of init(), so the field is gone before the recorder and the
    // clipboard it may use.
    m_field.reset();
    m_messages.reset();
    m_clipboardSeam.reset();
}

// Puts the field into a known state without going through the key filter. The end is exclusive: 1
// and 3 on "0x12" select "x1". Equal numbers place a bare caret, and start must not exceed end, as
// a negative length selects backwards.
void TestEntryFieldWidget::SetField(const QString& text, int start, int end)
{
    // The text has to come first, because setText() drops the selection and moves the caret to the
    // end. It also clears the undo history, so a test that needs an undo step must type something
    // afterwards.
    m_field->setText(text);
    if (start == end)
        m_field->setCursorPosition(start);
    else
        m_field->setSelection(start, end - start);
}

void TestEntryFieldWidget::typingAsANewUserWould_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<uint>("value");

    // The small letter arrives as a capital, and that capital alone switches the field to
    // hexadecimal without a prefix: 1F is 16 + 15 = 31.
    QTest::newRow("1 f") << "1f" << "1F" << true << 31u;
    QTest::newRow("0 X f f") << "0Xff" << "0xFF" << true << 255u;
    QTest::newRow("decimal") << "255" << "255" << false << 255u;
    // The x is refused like the others because no 0 was typed before it. The field stays empty,
    // which reads as 0 in decimal mode.
    QTest::newRow("nothing but rejects") << "g- .x" << "" << false << 0u;
    QTest::newRow("x behind a digit other than 0") << "12x" << "12" << false << 12u;
    // Only the second x is dropped. The 0 in front of it is an ordinary digit behind the prefix,
    // so "0x05" remains.
    QTest::newRow("a second prefix") << "0x0x5" << "0x05" << true << 5u;
    QTest::newRow("letters only") << "abc" << "ABC" << true << 0xABCu;
    // Typing is not limited to the range of a byte. GetValue() hands back 256 unchanged, so a
    // caller that needs a byte has to check the range itself.
    QTest::newRow("too large for a byte") << "256" << "256" << false << 256u;
}

void TestEntryFieldWidget::typingAsANewUserWould()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, hex);
    QFETCH(uint, value);

    // The keys go in one by one, so each character is judged against the text the earlier ones
    // left. In "0Xff" the X passes only because the 0 already stands there.
    QTest::keyClicks(m_field.get(), typed);
    QCOMPARE(m_field->text(), shown);
    QCOMPARE(m_field->IsHexMode(), hex);
    QCOMPARE(m_field->GetValue(), value);
    const QPalette pal = m_field->palette();
    // Compared with the field's own colour members, so this holds whatever the defaults are. The
    // literal default colours are pinned in coloursFollowTheModeAtOnce().
    QCOMPARE(pal.color(QPalette::Base), hex ? m_field->m_crHexModeBack : m_field->m_crDecModeBack);
    QCOMPARE(pal.color(QPalette::Text), hex ? m_field->m_crHexModeText : m_field->m_crDecModeText);
}

void TestEntryFieldWidget::coloursFollowTheModeAtOnce()
{
    m_field->SetValue(0, false);
    QCOMPARE(m_field->text(), QStringLiteral("0"));
    QCOMPARE(PaintedBackground(*m_field), QColor(251, 244, 170));
    QCOMPARE(m_field->palette().color(QPalette::Text), QColor(192, 97, 10));

    // The F has to land behind the 0 to give "0F". With the caret at the start it would give "F0"
    // instead.
    m_field->end(false);
    QTest::keyClick(m_field.get(), Qt::Key_F);
    // There is no prefix here, so it is the capital letter that makes the text hexadecimal and
    // brings the other pair of colours.
    QCOMPARE(m_field->text(), QStringLiteral("0F"));
    QCOMPARE(PaintedBackground(*m_field), QColor(219, 247, 220));
    QCOMPARE(m_field->palette().color(QPalette::Text), QColor(74, 115, 132));

    // Removing the F leaves "0", with neither prefix nor letter, so the field has to fall back to
    // the decimal colours.
    QTest::keyClick(m_field.get(), Qt::Key_Backspace);
    QCOMPARE(PaintedBackground(*m_field), QColor(251, 244, 170));

    // Colours set by the owner apply to their mode.
    m_field->SetDecModeColors(QColor(10, 20, 30), QColor(200, 210, 220));
    QCOMPARE(PaintedBackground(*m_field), QColor(10, 20, 30));
    m_field->SetHexModeColors(QColor(40, 50, 60), QColor(1, 2, 3));
    m_field->SetValue(255, true);
    // SetValue() writes small digits, whereas typing the same number gives "0xFF". Reading accepts
    // both spellings, so the value is 255 either way.
    QCOMPARE(m_field->text(), QStringLiteral("0xff"));
    QCOMPARE(m_field->GetValue(), 255u);
    QCOMPARE(PaintedBackground(*m_field), QColor(40, 50, 60));
    QCOMPARE(m_field->palette().color(QPalette::Text), QColor(1, 2, 3));
}

void TestEntryFieldWidget::colourSettersShowAtTheNextRepaint()
{
    m_field->SetValue(0, false);
    m_field->SetDecModeColors(QColor(10, 20, 30), QColor(200, 210, 220));
    // Nothing changes until the field is painted again.
    QCOMPARE(m_field->palette().color(QPalette::Base), QColor(251, 244, 170));
    QCOMPARE(m_field->palette().color(QPalette::Text), QColor(192, 97, 10));
    // The order of the checks matters: the palette is read above before anything repaints, then
    // this grab paints the field, and only after that does the palette hold the new text colour.
    QCOMPARE(PaintedBackground(*m_field), QColor(10, 20, 30));
    QCOMPARE(m_field->palette().color(QPalette::Text), QColor(200, 210, 220));

    // The other mode's colours wait for that mode.
    m_field->SetHexModeColors(QColor(40, 50, 60), QColor(1, 2, 3));
    // The text is still "0", so a repaint must keep the decimal background even though new
    // hexadecimal colours have been stored.
    QCOMPARE(PaintedBackground(*m_field), QColor(10, 20, 30));
}

// Every row starts from "0x12". An edit is refused when it would leave an x without its 0 or put
// something before or inside the prefix. Removing the x alone, or the whole prefix, is allowed and
// turns the field decimal.
void TestEntryFieldWidget::editingKeysKeepThePrefix_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("clipboard");

    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ShiftModifier);
    const int alt = int(Qt::AltModifier);
    // A null string compares equal to an empty one, so these rows state that the key put no text
    // on the clipboard.
    const QString none;
    // Let through, this would give "50x12", and at position 1 "05x12". Position 2 is the first
    // place where a digit leaves the prefix whole.
    QTest::newRow("digit at 0") << 0 << 0 << int(Qt::Key_5) << 0 << "0x12" << none;
    QTest::newRow("digit at 1") << 1 << 1 << int(Qt::Key_5) << 0 << "0x12" << none;
    QTest::newRow("digit at 2") << 2 << 2 << int(Qt::Key_5) << 0 << "0x512" << none;
    QTest::newRow("backspace at 1") << 1 << 1 << int(Qt::Key_Backspace) << 0 << "0x12" << none;
    // Here Backspace takes the x and leaves the plain number "012". One position further left it
    // would take the 0 and leave "x12", which is why that row is refused.
    QTest::newRow("backspace at 2") << 2 << 2 << int(Qt::Key_Backspace) << 0 << "012" << none;
    QTest::newRow("ctrl+backspace at 1") << 1 << 1 << int(Qt::Key_Backspace) << ctrl << "0x12" << none;
    // Ctrl+Backspace types 127, which never passes (the line edit would take
    // the word before the caret, or only the "0" in front of a selection).
    QTest::newRow("ctrl+backspace over x and a digit") << 1 << 3 << int(Qt::Key_Backspace) << ctrl << "0x12" << none;
    QTest::newRow("ctrl+backspace behind the prefix") << 4 << 4 << int(Qt::Key_Backspace) << ctrl << "0x12" << none;
    // With Alt held too the line edit still takes the word, the lone "0" here.
    QTest::newRow("ctrl+alt+backspace over the prefix") << 0 << 2 << int(Qt::Key_Backspace) << (ctrl | alt) << "0x12"
                                                        << none;
    QTest::newRow("delete at 0") << 0 << 0 << int(Qt::Key_Delete) << 0 << "0x12" << none;
    QTest::newRow("delete at 1") << 1 << 1 << int(Qt::Key_Delete) << 0 << "012" << none;
    // A refused cut must do nothing at all: the text stays and the 0 does not reach the clipboard
    // either.
    QTest::newRow("ctrl+x on the 0") << 0 << 1 << int(Qt::Key_X) << ctrl << "0x12" << none;
    QTest::newRow("shift+delete on the 0") << 0 << 1 << int(Qt::Key_Delete) << shift << "0x12" << none;
    QTest::newRow("ctrl+x on the prefix") << 0 << 2 << int(Qt::Key_X) << ctrl << "12" << "0x";
    QTest::newRow("ctrl+c") << 2 << 4 << int(Qt::Key_C) << ctrl << "0x12" << "12";
    QTest::newRow("ctrl+a selects, typing replaces") << 4 << 4 << int(Qt::Key_A) << ctrl << "0x12" << none;
}

void TestEntryFieldWidget::editingKeysKeepThePrefix()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, result);
    QFETCH(QString, clipboard);

    SetField(QStringLiteral("0x12"), start, end);
    QTest::keyClick(m_field.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_field->text(), result);
    QCOMPARE(m_clipboard.Text(), clipboard);
    // The mode can be derived from the prefix because no expected result contains a letter. A
    // result such as "1F" would be hexadecimal without one and break this shortcut.
    QCOMPARE(m_field->IsHexMode(), result.startsWith(QLatin1String("0x")));
    // With everything selected the digit replaces the prefix together with the number, so it is
    // accepted at what is otherwise the forbidden position 0.
    if (key == Qt::Key_A) {
        QCOMPARE(m_field->selectedText(), QStringLiteral("0x12"));
        QTest::keyClick(m_field.get(), Qt::Key_7);
        QCOMPARE(m_field->text(), QStringLiteral("7"));
    }
}

// Runs the undo history through a selection made from right to left, where the caret stands at the
// start of the selected text and not at its end.
void TestEntryFieldWidget::redoOverABackwardSelectionKeepsTheText()
{
    SetField(QStringLiteral("1560239180"), 6, 6);
    // Selects the 3 at index 5 backwards, from position 6 to 5. Deleting it gives "156029180", the
    // undo brings it back, and the redo has to remove the same digit again.
    QTest::keyClick(m_field.get(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(m_field.get(), Qt::Key_Delete);
    QTest::keyClick(m_field.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(m_field.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_field->text(), QStringLiteral("156029180"));
    // After the redo the caret stands at 5, in front of the 9, so this Delete takes the 9 and
    // leaves "15602180".
    QTest::keyClick(m_field.get(), Qt::Key_Delete);
    QCOMPARE(m_field->text(), QStringLiteral("15602180"));
    // One undo takes back both deletions: the expected text has all ten digits again, not the nine
    // that followed the redo.
    QTest::keyClick(m_field.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_field->text(), QStringLiteral("1560239180"));
}

void TestEntryFieldWidget::keyboardPasteIsCheckedFirst_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("shiftInsert");
    QTest::addColumn<QString>("result");

    // A keyboard paste inserts the text as it is, so "12ab" keeps its small letters. The Paste
    // command of the menu turns them into capitals first.
    QTest::newRow("digits behind the prefix stay lower-case") << "0x12" << 4 << 4 << "12ab" << false << "0x1212ab";
    QTest::newRow("digits before the prefix") << "0x12" << 0 << 0 << "12ab" << false << "0x12";
    QTest::newRow("a blank") << "" << 0 << 0 << "12 ab" << false << "";
    QTest::newRow("a sign by shift+insert") << "" << 0 << 0 << "-5" << true << "";
    QTest::newRow("a prefixed number") << "" << 0 << 0 << "0x1A" << false << "0x1A";
    QTest::newRow("a prefix over the prefix") << "0x12" << 0 << 2 << "0x1A" << true << "0x1A12";
    // The pasted x is judged together with what stands before the caret: behind the single 0 it
    // completes a prefix and gives "0x5".
    QTest::newRow("x completing the prefix") << "0" << 1 << 1 << "x5" << false << "0x5";
}

void TestEntryFieldWidget::keyboardPasteIsCheckedFirst()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, clipboard);
    QFETCH(bool, shiftInsert);
    QFETCH(QString, result);

    SetField(text, start, end);
    m_clipboard.SetText(clipboard);
    if (shiftInsert)
        QTest::keyClick(m_field.get(), Qt::Key_Insert, Qt::ShiftModifier);
    else
        QTest::keyClick(m_field.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_field->text(), result);
    // Accepted or refused, a keyboard paste leaves the clipboard's text alone. A refusal is also
    // silent, so no message may be recorded, and the clipboard must be closed again afterwards.
    QCOMPARE(m_clipboard.Text(), clipboard);
    QCOMPARE(m_messages->count(), 0);
    QVERIFY(!m_clipboard.IsOpen());
}

void TestEntryFieldWidget::lockedClipboardIsReported()
{
    m_clipboard.SetText(QStringLiteral("12 ab"));
    // From here on opening the clipboard fails although it still holds text. The field can then
    // see that there is something to paste but cannot judge it.
    m_clipboard.SetOpenFails(true);

    QTest::keyClick(m_field.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("Cannot open clipboard!")});
    QCOMPARE(m_messages->messages().first().caption, platform::ApplicationName());
    // The paste itself cannot read the locked clipboard either.
    QCOMPARE(m_field->text(), QString());

    // The menu still opens; Paste is judged without the text.
    m_messages->clear();
    const std::unique_ptr<QMenu> menu = m_field->CreateContextMenu();
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("Cannot open clipboard!")});
    QVERIFY(MenuItem(*menu, edit::WM_PASTE)->isEnabled());
    MenuItem(*menu, edit::WM_PASTE)->trigger();
    QCOMPARE(m_field->text(), QString());
    // The text is also unchanged in spelling. Normalising it would have given "12 AB".
    QCOMPARE(m_clipboard.Text(), QStringLiteral("12 ab"));
}

void TestEntryFieldWidget::contextMenuItemsAndEnabling()
{
    const std::unique_ptr<QMenu> empty = m_field->CreateContextMenu();
    QCOMPARE(MenuLayout(*empty),
             (QStringList{"&Undo", "-", "Cu&t", "&Copy", "&Paste", "&Delete", "-", "Select &All",
                          "-", "Con&vert"}));
    const unsigned ids[] = {edit::EM_UNDO, edit::WM_CUT, edit::WM_COPY, edit::WM_PASTE,
                            edit::WM_CLEAR, ID_HEXEDIT_SELECTALL, WM_HEXEDIT_CONVERT};
    for (unsigned id : ids)
        QVERIFY2(MenuItem(*empty, id), qPrintable(QString::number(id)));
    // Undo Cut Copy Paste Delete SelectAll Convert; the clipboard is empty.
    QCOMPARE(EnabledItems(*empty), QStringLiteral("-------"));

    // The prefix is typed and not set, since setText() would leave no undo step and Undo would be
    // disabled.
    QTest::keyClicks(m_field.get(), QStringLiteral("0x"));
    m_clipboard.SetText(QStringLiteral("1F"));
    const std::unique_ptr<QMenu> prefix = m_field->CreateContextMenu();
    // Undo, Paste and Select All are on. "1F" fits behind the prefix, nothing is selected for Cut,
    // Copy or Delete, and a lone prefix has no number to convert.
    QCOMPARE(EnabledItems(*prefix), QStringLiteral("+--+-+-"));

    m_field->setSelection(0, 1);
    const std::unique_ptr<QMenu> zero = m_field->CreateContextMenu();
    // With only the 0 selected, Copy is harmless to the text, but Cut and Delete would leave a
    // lone x and a paste would give "1Fx". Those three are therefore off.
    QCOMPARE(EnabledItems(*zero), QStringLiteral("+-+--+-"));

    m_field->setReadOnly(true);
    m_field->setSelection(0, 2);
    const std::unique_ptr<QMenu> readOnly = m_field->CreateContextMenu();
    // Read-only leaves Copy alone. Undo is off even though there is typing to take back, Select
    // All because everything is already selected, and Convert because the text is still a lone
    // prefix.
    QCOMPARE(EnabledItems(*readOnly), QStringLiteral("--+----"));
    QCOMPARE(m_messages->count(), 0);
}

void TestEntryFieldWidget::menuCommands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<uint>("command");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("clipboardAfter");

    QTest::newRow("paste normalises first") << "" << 0 << 0 << "0X1a" << uint(edit::WM_PASTE) << "0x1A" << "0x1A";
    QTest::newRow("copy") << "0x12" << 2 << 4 << "ab" << uint(edit::WM_COPY) << "0x12" << "12";
    QTest::newRow("cut the prefix") << "0x12" << 0 << 2 << "" << uint(edit::WM_CUT) << "12" << "0x";
    // Delete does not use the clipboard's text, yet "ab" comes out as "AB": Undo, Paste and Delete
    // bring it to normal form when the command runs. Select All and Convert leave it alone, as the
    // block test below shows.
    QTest::newRow("delete") << "0x12" << 2 << 4 << "ab" << uint(edit::WM_CLEAR) << "0x" << "AB";
    // With no selection Delete is disabled, and triggering a disabled action does nothing, so the
    // text stays as it was.
    QTest::newRow("delete without a selection") << "0x12" << 4 << 4 << "" << uint(edit::WM_CLEAR) << "0x12" << "";
    QTest::newRow("convert hexadecimal") << "0xFF" << 4 << 4 << "" << uint(WM_HEXEDIT_CONVERT) << "255" << "";
    QTest::newRow("convert decimal") << "255" << 3 << 3 << "" << uint(WM_HEXEDIT_CONVERT) << "0xFF" << "";
}

void TestEntryFieldWidget::menuCommands()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, clipboard);
    QFETCH(uint, command);
    QFETCH(QString, result);
    QFETCH(QString, clipboardAfter);

    SetField(text, start, end);
    m_clipboard.SetText(clipboard);
    const std::unique_ptr<QMenu> menu = m_field->CreateContextMenu();
    QAction* item = MenuItem(*menu, command);
    QVERIFY(item);
    item->trigger();
    QCOMPARE(m_field->text(), result);
    QCOMPARE(m_clipboard.Text(), clipboardAfter);
    QCOMPARE(m_field->IsHexMode(), result.startsWith(QLatin1String("0x")));
    QVERIFY(!m_clipboard.IsOpen());
}

// The clipboard holds a binary block with its text beside it. Rewriting only the text must carry
// the block along, and text that is already normal must not be written again. The writes column
// counts clipboard writes caused by building the menu and running the command.
void TestEntryFieldWidget::menuCommandsKeepTheHexViewsBlock_data()
{
    QTest::addColumn<uint>("command");
    QTest::addColumn<QString>("clipboard"); // the text beside the block
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::addColumn<bool>("blockKept");
    QTest::addColumn<int>("writes");

    // The field holds "0x12", its "2" just typed, with "12" selected. The
    // hex view's own copy text is already normal: nothing is written then.
    const QString copied = QStringLiteral("0A 1B\n2C");
    QTest::newRow("undo") << uint(edit::EM_UNDO) << copied << "0x1" << copied << true << 0;
    QTest::newRow("undo, small letters") << uint(edit::EM_UNDO) << "0a" << "0x1" << "0A" << true << 1;
    QTest::newRow("delete") << uint(edit::WM_CLEAR) << copied << "0x" << copied << true << 0;
    QTest::newRow("delete, small letters") << uint(edit::WM_CLEAR) << "0a 1b" << "0x" << "0A 1B" << true << 1;
    // The pasted text is put into normal form on the clipboard first, which is the one write, and
    // then replaces the selected "12". With "AB" in the next row there is nothing to change and so
    // no write.
    QTest::newRow("paste") << uint(edit::WM_PASTE) << "ab" << "0xAB" << "AB" << true << 1;
    QTest::newRow("paste, already normal") << uint(edit::WM_PASTE) << "AB" << "0xAB" << "AB" << true << 0;
    // The field's own copy replaces the clipboard: the block would no longer
    // be what was copied.
    QTest::newRow("copy") << uint(edit::WM_COPY) << copied << "0x12" << "12" << false << 1;
    QTest::newRow("cut") << uint(edit::WM_CUT) << copied << "0x" << "12" << false << 1;
    QTest::newRow("select all") << uint(ID_HEXEDIT_SELECTALL) << "0a" << "0x12" << "0a" << true << 0;
    // 0x12 is 18. The text "0a" keeps its small letter because this command does not touch the
    // clipboard.
    QTest::newRow("convert") << uint(WM_HEXEDIT_CONVERT) << "0a" << "18" << "0a" << true << 0;
}

void TestEntryFieldWidget::menuCommandsKeepTheHexViewsBlock()
{
    QFETCH(uint, command);
    QFETCH(QString, clipboard);
    QFETCH(QString, result);
    QFETCH(QString, clipboardAfter);
    QFETCH(bool, blockKept);
    QFETCH(int, writes);

    const QString format = platform::RegisterClipboardFormat(QStringLiteral("BinaryData"));
    // The length is given because the block contains zero bytes: built from the bare literal, the
    // array would end at the first of them.
    const QByteArray block("\x03\0\0\0\x0A\x1B\x2C", 7);
    m_clipboard.SetData({{format, block}}, clipboard);
    // Taken after the test's own SetData(), so that only writes made by the field are counted.
    const int before = m_clipboard.Writes();
    SetField(QStringLiteral("0x1"), 3, 3);
    // Typed as a key so that there is exactly one step to undo, from "0x12" back to "0x1".
    QTest::keyClick(m_field.get(), Qt::Key_2);
    // The arguments are position and length, so this selects the two characters "12" behind the
    // prefix.
    m_field->setSelection(2, 2);
    const std::unique_ptr<QMenu> menu = m_field->CreateContextMenu();
    QAction* item = MenuItem(*menu, command);
    // A disabled action ignores trigger(), and for a command that leaves the text alone, such as
    // Select All, the result would look right without the command having run.
    QVERIFY(item->isEnabled());
    item->trigger();

    QCOMPARE(m_field->text(), result);
    QCOMPARE(m_clipboard.Text(), clipboardAfter);
    QCOMPARE(m_clipboard.HasFormat(format), blockKept);
    if (blockKept) {
        QCOMPARE(m_clipboard.Data(format), block);
        // The order of the formats is checked as well: after a rewrite the block still comes
        // before the text.
        QCOMPARE(m_clipboard.Formats(), (QStringList{format, QStringLiteral("text/plain")}));
    }
    QCOMPARE(m_clipboard.Writes() - before, writes);
}

// Enabling is decided when the menu is built, but the clipboard can change while it is open. Paste
// must judge the text again when it runs: "7" behind the 0 gives "07", while unfit or missing text
// leaves "0".
void TestEntryFieldWidget::menuPasteJudgesTheClipboardAgain_data()
{
    QTest::addColumn<QString>("changedTo"); // null: the text is gone
    QTest::addColumn<QString>("result");

    QTest::newRow("to text that does not pass") << "99 bottles; rm" << "0";
    QTest::newRow("to text that passes") << "7" << "07";
    QTest::newRow("to no text") << QString() << "0";
}

void TestEntryFieldWidget::menuPasteJudgesTheClipboardAgain()
{
    QFETCH(QString, changedTo);
    QFETCH(QString, result);

    SetField(QStringLiteral("0"), 1, 1);
    m_clipboard.SetText(QStringLiteral("5"));
    const std::unique_ptr<QMenu> menu = m_field->CreateContextMenu();
    QAction* paste = MenuItem(*menu, edit::WM_PASTE);
    QVERIFY(paste->isEnabled());
    // Another program changes the clipboard while the menu is open.
    if (changedTo.isNull())
        m_clipboard.Clear();
    else
        m_clipboard.SetText(changedTo);
    paste->trigger();
    QCOMPARE(m_field->text(), result);
    // Both sides read the text as base 10, so "07" is 7 and the leading 0 has no meaning of its
    // own.
    QCOMPARE(m_field->GetValue(), result.toUInt());
    QCOMPARE(m_messages->count(), 0);
}

void TestEntryFieldWidget::convertAsTheFieldsMessage()
{
    m_field->setText(QStringLiteral("0x"));
    // The menu disables Convert for a lone prefix, but the command sent directly still works. The
    // prefix reads as 0, so the text becomes "0", and converting once more gives "0x0".
    QVERIFY(m_field->OnCommand(WM_HEXEDIT_CONVERT, 0, nullptr));
    QCOMPARE(m_field->text(), QStringLiteral("0"));
    QVERIFY(!m_field->IsHexMode());
    QCOMPARE(m_field->OnConvert(), 0L);
    QCOMPARE(m_field->text(), QStringLiteral("0x0"));
    QVERIFY(m_field->IsHexMode());
    // False tells the caller that the field does not know the command, so it can be handled
    // elsewhere.
    QVERIFY(!m_field->OnCommand(1234, 0, nullptr));

    // Undo and Select All as the menu sends them.
    SetField(QStringLiteral("5"), 1, 1);
    QTest::keyClicks(m_field.get(), QStringLiteral("12"));
    QVERIFY(m_field->OnCommand(ID_HEXEDIT_SELECTALL, 0, nullptr));
    QCOMPARE(m_field->selectedText(), QStringLiteral("512"));
    // The two typed digits form a single undo step, so one command goes from "512" back to "5".
    // The selection made just before does not get in the way.
    QVERIFY(m_field->OnCommand(edit::EM_UNDO, 0, nullptr));
    QCOMPARE(m_field->text(), QStringLiteral("5"));
}

void TestEntryFieldWidget::contextMenuOpensOnRightClick()
{
    m_field->setText(QStringLiteral("0xFF"));
    // Without focus at the start, the focus check at the end proves that opening the menu gave it
    // to the field.
    m_field->clearFocus();
    QStringList seen;
    // The timer has to be queued before the event is sent, because sendEvent() returns only after
    // the menu has closed. The function runs inside the menu's own event loop and is the only
    // thing that can operate it.
    QTimer::singleShot(0, this, [&seen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // If no menu is open the list stays empty, and the size check below fails instead of the
        // test using a null pointer.
        if (!menu)
            return;
        seen = MenuLayout(*menu);
        if (QAction* convert = MenuItem(*menu, WM_HEXEDIT_CONVERT))
            convert->trigger();
        // Triggering an action from code does not close the popup, so it is closed here to let
        // sendEvent() return.
        menu->close();
    });
    const QPoint pos(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m_field->mapToGlobal(pos));
    QApplication::sendEvent(m_field.get(), &event);

    QCOMPARE(seen.size(), 10);
    QCOMPARE(m_field->text(), QStringLiteral("255"));
    // The field took the focus for its menu.
    QCOMPARE(m_field->focusWidget(), m_field.get());
}

// Text from an input method arrives without key events and needs its own check. One character is
// treated like a typed key, so "f" becomes "F". Several are treated like a paste: "2ab" keeps its
// small letters, and "2 ab" is refused whole.
void TestEntryFieldWidget::inputMethodTextIsFiltered_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("result");

    QTest::newRow("small letter") << "1" << "f" << "1F";
    QTest::newRow("rejected letter") << "1" << "g" << "1";
    QTest::newRow("digits") << "1" << "2ab" << "12ab";
    QTest::newRow("digits and a blank") << "1" << "2 ab" << "1";
}

void TestEntryFieldWidget::inputMethodTextIsFiltered()
{
    QFETCH(QString, text);
    QFETCH(QString, commit);
    QFETCH(QString, result);

    SetField(text, int(text.size()), int(text.size()));
    QInputMethodEvent event;
    event.setCommitString(commit);
    QApplication::sendEvent(m_field.get(), &event);
    QCOMPARE(m_field->text(), result);
}

void TestEntryFieldWidget::inputMethodEditsAreJudgedWhereTheyLand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("commit");
    // An input method may replace text near the caret that is not selected. With the caret at 2,
    // an offset of -2 and a length of 1 mean the character at index 0.
    QTest::addColumn<int>("replaceFrom"); // from the caret
    QTest::addColumn<int>("replaceLength");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QString>("result");

    const QString none;
    QTest::newRow("control character") << "1" << 1 << 1 << "\x01" << 0 << 0 << none << "1";
    QTest::newRow("tab") << "1" << 1 << 1 << "\t" << 0 << 0 << none << "1";
    QTest::newRow("digit over the 0") << "0x12" << 2 << 2 << "5" << -2 << 1 << none << "0x12";
    // An empty commit with a range is a plain deletion. Taking the 0 would leave "x12", so it is
    // refused as Backspace would be.
    QTest::newRow("the 0 taken away") << "0x12" << 1 << 1 << "" << -1 << 1 << none << "0x12";
    // Replacing the x dissolves the prefix without leaving a stray x, so "0512" is allowed.
    QTest::newRow("digit over the x") << "0x12" << 2 << 2 << "5" << -1 << 1 << none << "0512";
    QTest::newRow("small letter over a digit") << "0x12" << 4 << 4 << "a" << -1 << 1 << none << "0x1A";
    QTest::newRow("range and selection") << "0x12" << 2 << 4 << "5" << -1 << 1 << none << "0x12";
    // Composing removes the selected text at once, before anything is committed, so it has to be
    // judged at that moment. Removing only the 0 is refused.
    QTest::newRow("composing over the 0") << "0x12" << 0 << 1 << "" << 0 << 0 << "5" << "0x12";
    // The whole prefix may go. The 5 is still being composed and is not part of text(), so "12" is
    // what remains.
    QTest::newRow("composing over the prefix") << "0x12" << 0 << 2 << "" << 0 << 0 << "5" << "12";
}

void TestEntryFieldWidget::inputMethodEditsAreJudgedWhereTheyLand()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    QFETCH(QString, preedit);
    QFETCH(QString, result);

    SetField(text, start, end);
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(m_field.get(), &event);
    QCOMPARE(m_field->text(), result);
}

void TestEntryFieldWidget::enterInTheMainWindowPressesQuit()
{
    FillFieldDlg dlg;
    QVERIFY(dlg.Create());
    CHexEdit& field = dlg.m_ctrlFillValue;
    QCOMPARE(dlg.GetDlgItem(IDC_FILL_VALUE), &field);
    QCOMPARE(platform::GetDlgCtrlID(&field), IDC_FILL_VALUE);
    QVERIFY(field.hasFrame());
    QVERIFY(!field.isReadOnly());
    QCOMPARE(field.text(), QStringLiteral("0"));
    QVERIFY(!field.IsHexMode());
    QCOMPARE(field.palette().color(QPalette::Base), QColor(251, 244, 170));

    field.setFocus();
    // The 0 from the dialog's initialisation serves as the first half of the prefix, so typing
    // only "xff" behind it gives "0xFF".
    QTest::keyClicks(&field, QStringLiteral("xff"));
    QCOMPARE(field.text(), QStringLiteral("0xFF"));
    // The field lets Enter through to the dialog, whose default button ends it with IDOK. Were the
    // key swallowed in the field, the dialog would stay open.
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(dlg.Result(), platform::IDOK);
    QVERIFY(!dlg.isVisible());
}

void TestEntryFieldWidget::windowShortcutsDoNotBypassTheFilter()
{
    // A window whose own actions use the clipboard keys: the field keeps them.
    QWidget window;
    // The window owns this field and deletes it. The fixture's own field is not used here, because
    // the shortcuts must belong to the window around the field.
    CHexEdit* field = new CHexEdit(&window);
    int pasteActions = 0;
    int otherActions = 0;
    QAction paste(&window);
    paste.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    connect(&paste, &QAction::triggered, this, [&pasteActions] { ++pasteActions; });
    window.addAction(&paste);
    QAction other(&window);
    other.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(&other, &QAction::triggered, this, [&otherActions] { ++otherActions; });
    window.addAction(&other);
    window.show();
    window.activateWindow();
    // Qt delivers window shortcuts only in the active window, so the test waits for that before it
    // sends a key.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    field->setText(QStringLiteral("0x12"));

    // This is the counter-check: it proves that the window's shortcuts work here. Without it, a
    // paste action that never fired would prove nothing.
    QTest::keyClick(field, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(otherActions, 1); // the window's shortcuts are live

    m_clipboard.SetText(QStringLiteral("12 ab"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // A refused paste must end in the field. Passed on, the same key would set off the window's
    // own paste action.
    QCOMPARE(field->text(), QStringLiteral("0x12"));
    m_clipboard.SetText(QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), QStringLiteral("0x12ab"));
    field->setSelection(0, 1);
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(field->text(), QStringLiteral("0x12ab"));
    // Covers both pastes above, the refused and the accepted one: neither reached the window's
    // action.
    QCOMPARE(pasteActions, 0);
}

KARVELIN_TEST_MAIN(TestEntryFieldWidget)
#include "tst_entryfield_field.moc"
