// SPDX-License-Identifier: GPL-3.0-or-later
// Editing in the hex view with real key and mouse events, headless: caret
// keys and typing, mouse selection and drag scrolling, the clipboard and
// the context menu, what the owner hears before each change, the places
// Find, Go to and the marks take the caret to, and the keys left to the
// window.

#include "hexviewprobe.h"
#include "scopedseam.h"
#include "testmain.h"

#include "platform/clipboard.h"
#include "platform/control.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <numeric>
#include <optional>
#include <vector>

using namespace hexviewtest;

namespace {

// The selection columns are signed 64-bit numbers, so -1 can mean an unset end while any 32-bit
// offset still fits. End() turns it into the view's own unset value.
constexpr qint64 kNone = -1;

std::uint32_t End(qint64 value)
{
    return value < 0 ? CHexEditBase::NONE : std::uint32_t(value);
}

struct KeyName {
    const char* name;
    Qt::Key key;
};

constexpr KeyName kKeyNames[] = {
    {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},   {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},
    {"Home", Qt::Key_Home},     {"End", Qt::Key_End},       {"PgUp", Qt::Key_PageUp},   {"PgDn", Qt::Key_PageDown},
    {"Shift", Qt::Key_Shift},   {"Space", Qt::Key_Space},   {"Bksp", Qt::Key_Backspace}, {"Del", Qt::Key_Delete},
    {"Ins", Qt::Key_Insert},    {"Enter", Qt::Key_Return},  {"Esc", Qt::Key_Escape},
};

// Types a script of keys into the view: names as in kKeyNames, a single
// character types it, "S-" holds Shift, "C-" Ctrl and "A-" Alt for that key.
void Type(QWidget* view, const QString& script)
{
    // QTest sends the key-down of a held modifier before the key itself, so "S-Right" also gives
    // the view the Shift press that fixes the anchor.
    for (QString token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Qt::KeyboardModifiers modifiers;
        // Takes prefixes off one by one: "C-S-4" becomes Ctrl and Shift with "4" left over. The
        // size check keeps at least one character to type.
        while (token.size() > 2 && token[1] == QLatin1Char('-')) {
            // Any prefix letter other than S or A counts as Ctrl.
            modifiers |= token[0] == QLatin1Char('S')   ? Qt::ShiftModifier
                         : token[0] == QLatin1Char('A') ? Qt::AltModifier
                                                        : Qt::ControlModifier;
            token = token.mid(2);
        }
        if (token.size() == 1) {
            const QChar c = token[0];
            // The character goes along as the event's text with its case kept, so "S-A" arrives as
            // a capital A with Shift held.
            QTest::keyClick(view, c.toLatin1(), modifiers);
            continue;
        }
        bool found = false;
        for (const KeyName& k : kKeyNames) {
            if (token == QLatin1String(k.name)) {
                // These keys produce a character on a real keyboard. Sending it along makes the
                // view prove that it ignores the text, and not merely that there was none.
                const QString text = k.key == Qt::Key_Space ? QStringLiteral(" ")
                                     : k.key == Qt::Key_Return ? QStringLiteral("\r")
                                     : k.key == Qt::Key_Escape ? QStringLiteral("\x1b")
                                     : k.key == Qt::Key_Backspace ? QStringLiteral("\b")
                                                                  : QString();
                QTest::sendKeyEvent(QTest::Click, view, k.key, text, modifiers);
                found = true;
            }
        }
        // Leaves Type() alone on failure; the calling test carries on but is already marked as
        // failed.
        QVERIFY2(found, qPrintable(token));
    }
}

std::vector<std::uint8_t> Counting(std::size_t n)
{
    std::vector<std::uint8_t> data(n);
    // The values wrap after 255, so a byte holds its offset modulo 256: offset 1020 holds 0xFC.
    // The expected bytes in the tests below count on this.
    std::iota(data.begin(), data.end(), std::uint8_t(0));
    return data;
}

// Inside byte offset's digit on screen (high or low), left of its middle.
QPoint DigitOf(const HexViewProbe& view, std::uint32_t offset, bool high)
{
    // DigitCell() aborts the program when the byte is not in view, so a test has to scroll or size
    // the view before asking for a point.
    const QRect cell = DigitCell(view, offset, high);
    return QPoint(cell.left() + 2, cell.top() + cell.height() / 2);
}

void RightClick(HexViewProbe& view, QPoint at)
{
    // Sent straight to the viewport with the global point worked out from the local one, since the
    // global point is what the recorded menu position is compared with.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
}

// Builds the view's own clipboard format: a 32-bit count, lowest byte first, then the bytes. A
// count of 3 gives 03 00 00 00. The count is not checked against the bytes, so tests can build
// blocks where the two disagree.
QByteArray Block(std::uint32_t count, const QByteArray& bytes)
{
    QByteArray block(4, '\0');
    for (int i = 0; i < 4; ++i)
        block[i] = char((count >> (8 * i)) & 0xFF);
    return block + bytes;
}

const char* KindName(HexChangeKind kind)
{
    // Without a default branch a compiler can warn when a new kind is added and has no name here.
    switch (kind) {
    case HexChangeKind::Typing:
        return "typing";
    case HexChangeKind::Paste:
        return "paste";
    case HexChangeKind::Cut:
        return "cut";
    case HexChangeKind::Delete:
        return "delete";
    case HexChangeKind::Other:
        break;
    }
    return "other";
}

// Whether the caret's row is one of the fully visible ones.
bool CaretInView(const HexViewProbe& view)
{
    // A row cut off at the bottom does not count, as nFullRows holds whole rows. The view needs a
    // layout with bytes per row set, or this divides by zero.
    const std::uint32_t row = view.GetCaretPos() / view.Layout().nBytesPerRow;
    return row >= view.m_nTopRow && row < view.m_nTopRow + view.Layout().nFullRows;
}

} // namespace

// Each test opens a fresh view over m_data, sends it events and then reads the results from three
// places: the bytes in m_data, which the view edits in place, the view's getters and probe
// members, and m_changes, which counts the notices sent to the parent. Clipboard traffic goes to
// m_clipboard, unless a test puts the system clipboard in its place.
class TestHexViewEditing : public QObject
{
    Q_OBJECT

    platform::MemoryClipboard m_clipboard;
    // Optional so that init() can start it and cleanup() end it around every single test.
    std::optional<testsupport::ScopedSeam<platform::Clipboard*>> m_clipboardSeam;
    // The view works on this vector's memory through a plain pointer, so the vector must not be
    // resized or replaced while a view is open on it.
    std::vector<std::uint8_t> m_data;
    std::unique_ptr<HexViewProbe> m_view;
    std::unique_ptr<QSignalSpy> m_changes;
    // The data as it was after the last change the view reported.
    std::vector<std::uint8_t> m_previous;

    // A focused view of 1024 counting bytes, 16 a row.
    HexViewProbe& Open(std::uint32_t length = 1024, QSize size = QSize(700, 200))
    {
        // Replaces the bytes before the view, so a test should call Open() once: a view from an
        // earlier call would be left pointing at freed memory in between.
        m_data = Counting(length);
        m_view = MakeView(m_data.data(), length, size);
        m_view->show();
        Focus(*m_view);
        // Attached last, so anything sent while the view is set up and focused is not counted as a
        // change.
        m_changes = std::make_unique<QSignalSpy>(m_view.get(), &CHexEditBase::parentNotified);
        return *m_view;
    }

    // Keys go to the view itself, mouse events to its viewport, the child widget that receives
    // them in a Qt scroll area.
    QWidget* Keys() { return m_view.get(); }
    QWidget* Mouse() { return m_view->viewport(); }

private slots:
    void init()
    {
        m_clipboard.Clear();
        m_clipboardSeam.emplace(platform::SetClipboard, &m_clipboard);
    }
    void cleanup()
    {
        // The spy and the view go first, so the view is still using the test's clipboard while it
        // is destroyed.
        m_changes.reset();
        m_view.reset();
        m_clipboardSeam.reset();
    }

    // --- keyboard --------------------------------------------------------------

    void keys_data()
    {
        QTest::addColumn<uint>("length");
        QTest::addColumn<uint>("startPos");
        QTest::addColumn<bool>("startHigh");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<uint>("pos");
        QTest::addColumn<bool>("high");
        QTest::addColumn<qint64>("selBegin");
        QTest::addColumn<qint64>("selEnd");

        QTest::newRow("right to the low digit") << 1024u << 5u << true << "Right" << 5u << false << kNone << kNone;
        QTest::newRow("right, right") << 1024u << 5u << true << "Right Right" << 6u << true << kNone << kNone;
        QTest::newRow("right, right, left") << 1024u << 5u << true << "Right Right Left" << 5u << false << kNone
                                            << kNone;
        QTest::newRow("right, right, left, down") << 1024u << 5u << true << "Right Right Left Down" << 21u << false
                                                  << kNone << kNone;
        // 3 - 16 lies before the data, so the caret ends on the first digit of all rather than
        // keeping the low one; Down past the end goes to the last digit in the same way.
        QTest::newRow("up on the first row") << 1024u << 3u << false << "Up" << 0u << true << kNone << kNone;
        QTest::newRow("down on the last row") << 1024u << 1013u << true << "Down" << 1023u << false << kNone << kNone;
        QTest::newRow("left at the first digit") << 1024u << 0u << true << "Left" << 0u << true << kNone << kNone;
        QTest::newRow("right at the last digit") << 1024u << 1023u << false << "Right" << 1023u << false << kNone
                                                 << kNone;
        QTest::newRow("home") << 1024u << 500u << false << "Home" << 0u << true << kNone << kNone;
        QTest::newRow("end") << 1024u << 5u << true << "End" << 1023u << false << kNone << kNone;
        // C-Home acts as Home and goes to 0h, C-Right as Right to 0l.
        QTest::newRow("ctrl is not looked at") << 1024u << 500u << true << "C-Home C-Right" << 0u << false << kNone
                                               << kNone;
        QTest::newRow("shift+end selects to the end") << 1024u << 0u << true << "S-End" << 1023u << false << 0ll
                                                      << 1023ll;
        QTest::newRow("shift+right three times") << 1024u << 10u << false << "S-Right S-Right S-Right" << 12u << true
                                                 << 10ll << 12ll;
        // The three steps right reach 12h; five back pass 11l, 11h, 10l and 10h to 9l. Byte 10
        // stays the anchor and is now the upper end.
        QTest::newRow("then shift+left five times")
            << 1024u << 10u << false << "S-Right S-Right S-Right S-Left S-Left S-Left S-Left S-Left" << 9u << false
            << 9ll << 10ll;
        QTest::newRow("then right without shift clears")
            << 1024u << 10u << false << "S-Right S-Right S-Right S-Left S-Left S-Left S-Left S-Left Right" << 10u
            << true << kNone << kNone;
        QTest::newRow("pressing shift fixes the anchor") << 1024u << 20u << true << "Shift S-Down" << 36u << true
                                                         << 20ll << 36ll;
        // Delete is among them because it acts on a selection and there is none here.
        QTest::newRow("editing keys do nothing") << 1024u << 7u << false << "Bksp Del Ins Enter Esc" << 7u << false
                                                 << kNone << kNone;
        QTest::newRow("no data: keys do nothing") << 0u << 0u << true << "Right Down End" << 0u << true << kNone
                                                  << kNone;
    }
    void keys()
    {
        QFETCH(uint, length);
        QFETCH(uint, startPos);
        QFETCH(bool, startHigh);
        QFETCH(QString, keys);
        QFETCH(uint, pos);
        QFETCH(bool, high);
        QFETCH(qint64, selBegin);
        QFETCH(qint64, selEnd);
        HexViewProbe& view = Open(length);
        view.PlaceCaret(startPos, startHigh);
        Type(Keys(), keys);
        QCOMPARE(view.GetCaretPos(), pos);
        QCOMPARE(view.IsCaretHighNibble(), high);
        QCOMPARE(SelectionOf(view), (HexRange{End(selBegin), End(selEnd)}));
        // Moving and selecting must not reach the parent as a change, or the owner would take the
        // data as modified.
        QCOMPARE(m_changes->count(), 0);
    }

    void pageKeysMoveOneRowLessThanTheView()
    {
        HexViewProbe& view = Open();
        // Eight rows and 10 pixels more. The row count is checked straight afterwards because the
        // page step, one row less, rests on it.
        view.resize(700, 10 + 8 * int(view.Layout().nCharHeight));
        Flush();
        QCOMPARE(view.Layout().nVisibleRows, 8u);
        view.PlaceCaret(3, false);
        Type(Keys(), QStringLiteral("PgDn"));
        // 7 rows of 16 are 112, and 3 + 112 = 115. Two more pages give 339, and one back 227.
        QCOMPARE(view.GetCaretPos(), 115u);
        QCOMPARE(view.IsCaretHighNibble(), false);
        Type(Keys(), QStringLiteral("PgDn PgDn"));
        QCOMPARE(view.GetCaretPos(), 339u);
        // Row 21, which holds byte 339, has to be among the whole rows in view: the page keys
        // scroll the view after the caret.
        QVERIFY(view.GetCaretPos() / 16 < view.m_nTopRow + view.Layout().nFullRows);
        QVERIFY(view.GetCaretPos() / 16 >= view.m_nTopRow);
        Type(Keys(), QStringLiteral("PgUp"));
        QCOMPARE(view.GetCaretPos(), 227u);
    }

    void autoRepeatedKeysEachDoOneStep()
    {
        HexViewProbe& view = Open();
        view.PlaceCaret(0, true);
        for (int i = 0; i < 3; ++i) {
            // The first event is a fresh press and the next two are marked as auto-repeat. Three
            // steps from 0h give 0l, 1h and 1l.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), i > 0);
            QApplication::sendEvent(Keys(), &press);
        }
        QCOMPARE(view.GetCaretPos(), 1u);
        QCOMPARE(view.IsCaretHighNibble(), false);
    }

    void typing_data()
    {
        QTest::addColumn<uint>("startPos");
        QTest::addColumn<bool>("startHigh");
        QTest::addColumn<QByteArray>("before"); // bytes from startPos on
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<uint>("pos");
        QTest::addColumn<bool>("high");
        QTest::addColumn<int>("changes");

        // The 4 replaces the high half, 00 to 40, and the 1 the low half, 40 to 41. Each digit is
        // a change of its own, hence two notices for one byte.
        QTest::newRow("4 then 1 on the high digit") << 0u << true << QByteArray("\x00\x00", 2) << "4 1"
                                                    << QByteArray("\x41\x00", 2) << 1u << true << 2;
        // Just the low half is replaced: 12 becomes 1F, and the caret goes on to the next byte's
        // high digit.
        QTest::newRow("f on a low digit") << 0u << false << QByteArray("\x12") << "f" << QByteArray("\x1F") << 1u
                                          << true << 1;
        QTest::newRow("capitals too") << 0u << true << QByteArray("\x00") << "S-C S-D" << QByteArray("\xCD") << 1u
                                      << true << 2;
        QTest::newRow("g, x and space are no digits") << 0u << true << QByteArray("\x55") << "g x Space"
                                                      << QByteArray("\x55") << 0u << true << 0;
        QTest::newRow("with Ctrl or Alt held a digit is no typing") << 0u << true << QByteArray("\x55")
                                                                    << "C-1 A-2 A-f C-S-4" << QByteArray("\x55") << 0u
                                                                    << true << 0;
        // Traced: FF, 1F, 12, 13. The caret cannot leave the last low digit, so each further digit
        // overwrites the one before and still counts as a change.
        QTest::newRow("the last byte keeps taking its low digit")
            << 1023u << true << QByteArray("\xFF") << "1 2 3" << QByteArray("\x13") << 1023u << false << 3;
    }
    void typing()
    {
        QFETCH(uint, startPos);
        QFETCH(bool, startHigh);
        QFETCH(QByteArray, before);
        QFETCH(QString, keys);
        QFETCH(QByteArray, after);
        QFETCH(uint, pos);
        QFETCH(bool, high);
        QFETCH(int, changes);
        HexViewProbe& view = Open();
        // Written straight into the shared bytes after the view is open, so no second SetData() is
        // needed.
        std::copy(before.begin(), before.end(), m_data.begin() + startPos);
        const std::vector<std::uint8_t> untouched = m_data;
        view.PlaceCaret(startPos, startHigh);
        Type(Keys(), keys);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m_data.data()) + startPos, after.size()), after);
        // The rest of the data has to be as it was; a digit written to the wrong byte would show
        // here.
        for (std::size_t i = 0; i < m_data.size(); ++i) {
            if (i < startPos || i >= startPos + std::size_t(after.size()))
                QCOMPARE(m_data[i], untouched[i]);
        }
        QCOMPARE(view.GetCaretPos(), pos);
        QCOMPARE(view.IsCaretHighNibble(), high);
        QCOMPARE(m_changes->count(), changes);
        for (const QList<QVariant>& change : *m_changes) {
            // 1000 is the control id MakeView() gives the view, and each notice carries it with
            // the EN_CHANGE code.
            QCOMPARE(change.at(0).toInt(), 1000);
            QCOMPARE(change.at(1).toUInt(), EN_CHANGE);
        }
    }

    void typingWithShiftHeldExtendsTheSelection()
    {
        HexViewProbe& view = Open();
        view.PlaceCaret(5, true);
        Type(Keys(), QStringLiteral("Shift S-A S-B"));
        QCOMPARE(m_data[5], 0xAB);
        // A and B both go into byte 5, but the caret then stands on 6, and the selection reaches
        // as far as the caret.
        QCOMPARE(SelectionOf(view), (HexRange{5, 6}));
        QCOMPARE(view.GetCaretPos(), 6u);
        Type(Keys(), QStringLiteral("7"));
        QCOMPARE(view.IsSelection(), false);
    }

    void readOnlyRefusesDigitsOnly()
    {
        HexViewProbe& view = Open();
        view.SetReadOnly(true, false);
        view.PlaceCaret(10, true);
        // Refused digits must not move the caret either. It is still on 10h when the shifted steps
        // begin, which is why they select 10 to 11; had the digits moved it, the range would start
        // at 11.
        Type(Keys(), QStringLiteral("4 1 S-Right S-Right"));
        QCOMPARE(m_data[10], 10);
        QCOMPARE(m_changes->count(), 0);
        QCOMPARE(SelectionOf(view), (HexRange{10, 11}));
    }

    // --- mouse -----------------------------------------------------------------

    void clickPutsTheCaretAndTheAnchor()
    {
        HexViewProbe& view = Open();
        // Something for the click to drop, so the check that nothing is selected has a meaning.
        view.SetSelection(0, 50, false, true);
        QTest::mouseClick(Mouse(), Qt::LeftButton, Qt::NoModifier, DigitOf(view, 35, false));
        QCOMPARE(view.GetCaretPos(), 35u);
        QCOMPARE(view.IsCaretHighNibble(), false);
        QVERIFY(!view.IsSelection());
        QCOMPARE(view.Cursor().Anchor(), 35u);
        // The click has already fixed the anchor at 35, so Shift+Right from 35l to 36h selects
        // both bytes.
        Type(Keys(), QStringLiteral("S-Right"));
        QCOMPARE(SelectionOf(view), (HexRange{35, 36}));
    }

    void shiftClickActsAsAPlainClick()
    {
        HexViewProbe& view = Open();
        QTest::mouseClick(Mouse(), Qt::LeftButton, Qt::NoModifier, DigitOf(view, 3, true));
        Type(Keys(), QStringLiteral("S-Down"));
        QVERIFY(view.IsSelection());
        // Were Shift honoured, the selection would grow from the anchor at 3. Instead the anchor
        // moves to 40 and the selection goes.
        QTest::mouseClick(Mouse(), Qt::LeftButton, Qt::ShiftModifier, DigitOf(view, 40, true));
        QVERIFY(!view.IsSelection());
        QCOMPARE(view.Cursor().Anchor(), 40u);
        QCOMPARE(view.GetCaretPos(), 40u);
    }

    void clickWithoutDataOnlyTakesTheFocus()
    {
        HexViewProbe& view = Open();
        view.SetData(nullptr, 0, true);
        // The focus from Open() has to go first, or the check that the click takes it would pass
        // without the click.
        view.clearFocus();
        QTest::mouseClick(Mouse(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
        QVERIFY(view.hasFocus());
        QCOMPARE(view.Cursor().Anchor(), CHexEditBase::NONE);
    }

    void dragSelectsOnceOutOfTheDragBox()
    {
        HexViewProbe& view = Open();
        const QPoint press = DigitOf(view, 20, true);
        QTest::mousePress(Mouse(), Qt::LeftButton, Qt::NoModifier, press);
        // Taken from the platform's drag distance rather than fixed, so the first small move stays
        // inside the box whatever the setting is.
        const int half = QApplication::startDragDistance() / 2;
        QTest::mouseMove(Mouse(), press + QPoint(half - 1, 0));
        QVERIFY(!view.IsSelection());
        const QPoint target = DigitOf(view, 37, false);
        QTest::mouseMove(Mouse(), target);
        QCOMPARE(SelectionOf(view), (HexRange{20, 37}));
        QCOMPARE(view.GetCaretPos(), 37u);
        // Back next to the press point: from now on every move counts.
        QTest::mouseMove(Mouse(), press + QPoint(1, 0));
        // The pointer is back within the first few pixels, yet the selection follows it: it
        // shrinks to the pressed byte and is not dropped.
        QCOMPARE(SelectionOf(view), (HexRange{20, 20}));
        QTest::mouseRelease(Mouse(), Qt::LeftButton, Qt::NoModifier, press + QPoint(1, 0));
        QCOMPARE(view.Cursor().Anchor(), 20u);
        QVERIFY(view.IsSelection());
    }

    void dragEnds_data()
    {
        QTest::addColumn<uint>("pressed");
        QTest::addColumn<QString>("where");
        QTest::addColumn<uint>("row");
        QTest::addColumn<uint>("begin");
        QTest::addColumn<uint>("end");
        QTest::newRow("backwards") << 40u << "digit" << 1u << 17u << 40u;
        // Over the characters the pointer stands for the last byte of its row, not the character
        // below it: row 2 ends at 2 * 16 + 15 = 47.
        QTest::newRow("forwards into the characters") << 5u << "characters" << 2u << 5u << 47u;
        // Over the addresses it stands for the first byte of the row, so row 1 gives 16.
        QTest::newRow("backwards into the addresses") << 60u << "addresses" << 1u << 16u << 60u;
    }
    void dragEnds()
    {
        QFETCH(uint, pressed);
        QFETCH(QString, where);
        QFETCH(uint, row);
        QFETCH(uint, begin);
        QFETCH(uint, end);
        HexViewProbe& view = Open();
        const HexLayout& l = view.Layout();
        QTest::mousePress(Mouse(), Qt::LeftButton, Qt::NoModifier, DigitOf(view, pressed, true));
        // Supplies the height of the wanted row; the other two cases then replace x alone. The row
        // has to be in view for DigitOf() to find it.
        QPoint to = DigitOf(view, row * 16 + 1, true);
        if (where == QLatin1String("characters"))
            to.setX(l.rcContent.left + l.nAsciiPos + 3 * int(l.nCharWidth));
        else if (where == QLatin1String("addresses"))
            to.setX(l.rcContent.left + 2);
        QTest::mouseMove(Mouse(), to);
        QTest::mouseRelease(Mouse(), Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(SelectionOf(view), (HexRange{begin, end}));
    }

    void draggingBelowScrollsFasterTheFarther_data()
    {
        // The interval counts timer ticks to let pass between scroll steps, so a smaller number
        // scrolls faster.
        QTest::addColumn<int>("below");
        QTest::addColumn<int>("interval");
        QTest::newRow("40 px below") << 40 << 1;
        QTest::newRow("3 px below") << 3 << 7;
        QTest::newRow("12 px below") << 12 << 5;
    }
    void draggingBelowScrollsFasterTheFarther()
    {
        QFETCH(int, below);
        QFETCH(int, interval);
        HexViewProbe& view = Open();
        const HexRect rc = view.Layout().rcContent;
        QTest::mousePress(Mouse(), Qt::LeftButton, Qt::NoModifier, DigitOf(view, 2, true));
        const QPoint pointer(DigitOf(view, 2, true).x(), rc.bottom + below);
        QTest::mouseMove(Mouse(), pointer);
        QVERIFY(view.m_bAutoScrollTimer);
        // The timer's own period is the same in every row; the speed comes from the number of
        // ticks skipped.
        QCOMPARE(view.timers.value(CHexEditBase::AUTOSCROLL_TIMER_ID), 5u);
        QCOMPARE(int(view.m_nAutoScrollInterval), interval);
        QCOMPARE(view.m_nAutoScrollRows, 1);
        const std::uint32_t endBefore = SelectionOf(view).nEnd;

        // One step every interval + 1 ticks, the selection growing with it.
        for (int step = 1; step <= 3; ++step) {
            // With an interval of 1 the rows move on ticks 2, 4 and 6; with 7, on every eighth.
            // The ticks between must leave the view where it is.
            for (int tick = 0; tick < interval; ++tick) {
                view.OnTimer(CHexEditBase::AUTOSCROLL_TIMER_ID);
                QCOMPARE(view.m_nTopRow, std::uint32_t(step - 1));
            }
            view.OnTimer(CHexEditBase::AUTOSCROLL_TIMER_ID);
            QCOMPARE(view.m_nTopRow, std::uint32_t(step));
            // The pointer rests while the rows move beneath it, so each step brings the end one
            // row of 16 bytes further.
            QCOMPARE(SelectionOf(view).nEnd, endBefore + 16u * std::uint32_t(step));
        }
        view.OnTimer(0x123); // another timer's tick
        QTest::mouseRelease(Mouse(), Qt::LeftButton, Qt::NoModifier, pointer);
        QVERIFY(!view.m_bAutoScrollTimer);
        QVERIFY(!view.timers.contains(CHexEditBase::AUTOSCROLL_TIMER_ID));
        // Neither the scrolling nor the release moves the anchor from the pressed byte.
        QCOMPARE(view.Cursor().Anchor(), 2u);
    }

    void movingAsideKeepsScrollingUp()
    {
        HexViewProbe& view = Open();
        view.SetTopRow(20, true);
        const HexRect rc = view.Layout().rcContent;
        // Byte 360, in row 22: two rows below the top of the scrolled view, so there is room to
        // drag upwards.
        const QPoint press = DigitOf(view, 20 * 16 + 40, true);
        QTest::mousePress(Mouse(), Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(Mouse(), QPoint(press.x(), rc.top - 30));
        QCOMPARE(view.m_nAutoScrollRows, -1);
        // Now left of the content but no longer above it. The direction from the last move has to
        // survive, so the view goes on scrolling up.
        QTest::mouseMove(Mouse(), QPoint(rc.left - 3, rc.top + 20));
        QVERIFY(view.m_bAutoScrollTimer);
        QCOMPARE(view.m_nAutoScrollRows, -1);
        for (int tick = 0; tick < 2; ++tick)
            view.OnTimer(CHexEditBase::AUTOSCROLL_TIMER_ID);
        // Two ticks make exactly one step, from row 20 to 19.
        QCOMPARE(view.m_nTopRow, 19u);
        // Back inside the content: the scrolling stops.
        QTest::mouseMove(Mouse(), press);
        QVERIFY(!view.m_bAutoScrollTimer);
    }

    void doubleClickSelectsTheByteOrTheHighlight()
    {
        HexViewProbe& view = Open();
        // The highlight is no selection by itself. A double click inside it, at 35, takes the
        // whole of 32 to 40; one outside, at 50, takes that byte alone.
        view.SetHighlight(32, 40, false, true);
        QTest::mouseDClick(Mouse(), Qt::LeftButton, Qt::NoModifier, DigitOf(view, 35, false));
        QCOMPARE(SelectionOf(view), (HexRange{32, 40}));
        QTest::mouseRelease(Mouse(), Qt::LeftButton, Qt::NoModifier, DigitOf(view, 35, false));
        QTest::mouseDClick(Mouse(), Qt::LeftButton, Qt::NoModifier, DigitOf(view, 50, true));
        QCOMPARE(SelectionOf(view), (HexRange{50, 50}));
        QCOMPARE(view.GetCaretPos(), 50u);
    }

    // --- clipboard -------------------------------------------------------------

    void copyOffersTheBlockThenTheText_data()
    {
        QTest::addColumn<uint>("begin");
        QTest::addColumn<uint>("end");
        QTest::addColumn<QString>("text");
        QTest::newRow("three bytes") << 10u << 12u << "41 42 0A\n";
        // Here the text keeps the columns of the view: the first byte stands in column 14, and
        // each column takes three characters, so 14 * 3 = 42 spaces come first.
        QTest::newRow("rows of the view")
            << 14u << 33u
            << QString(42, QLatin1Char(' ')) + "0E 0F\n10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n20 21\n";
        // 5 to 21 are 17 bytes. They come without padding, sixteen on the first line and the last
        // one alone on the next.
        QTest::newRow("B + 1 bytes") << 5u << 21u << "05 06 07 08 09 41 42 0A 0D 0E 0F 10 11 12 13 14\n15\n";
    }
    void copyOffersTheBlockThenTheText()
    {
        QFETCH(uint, begin);
        QFETCH(uint, end);
        QFETCH(QString, text);
        HexViewProbe& view = Open();
        // These replace the counting values at 10 to 12, which is why 41 42 0A turns up in the
        // expected texts.
        m_data[10] = 0x41;
        m_data[11] = 0x42;
        m_data[12] = 0x0A;
        view.SetSelection(begin, end, false, true);
        Type(Keys(), QStringLiteral("C-c"));
        // The order matters as well as the contents: the view's own format is offered first and
        // plain text second.
        QCOMPARE(m_clipboard.Formats(), (QStringList{view.m_nClipboardFormat, QStringLiteral("text/plain")}));
        QCOMPARE(m_clipboard.Text(), text);
        const QByteArray block = m_clipboard.Data(view.m_nClipboardFormat);
        // Four bytes of count and then the data, so 10 to 12 give 7 in all.
        QCOMPARE(block.size(), int(end - begin + 1 + 4));
        QCOMPARE(block.left(4), Block(end - begin + 1, QByteArray()));
        QCOMPARE(block.mid(4), QByteArray(reinterpret_cast<const char*>(m_data.data()) + begin, int(end - begin + 1)));
        // A clipboard left open could not be used by anyone else, so copying has to close it
        // again.
        QVERIFY(!m_clipboard.IsOpen());
    }

    void sevenByteBlockOfThreeBytes()
    {
        HexViewProbe& view = Open();
        m_data[10] = 0x41;
        m_data[11] = 0x42;
        m_data[12] = 0x0A;
        view.SetSelection(10, 12, false, true);
        Type(Keys(), QStringLiteral("C-S-c")); // Shift does not matter
        // The length is given because the count holds zero bytes, at which a plain string literal
        // would end.
        QCOMPARE(m_clipboard.Data(view.m_nClipboardFormat), QByteArray("\x03\x00\x00\x00\x41\x42\x0A", 7));
    }

    void copyWithoutSelectionLeavesTheClipboard()
    {
        HexViewProbe& view = Open();
        m_clipboard.SetText(QStringLiteral("keep me"));
        Type(Keys(), QStringLiteral("C-c"));
        // The command reaches the copy by a second way, which must leave the clipboard alone too.
        view.OnCommand(CHexEditBase::ID_EDIT_COPY, 0, nullptr);
        QCOMPARE(m_clipboard.Text(), QStringLiteral("keep me"));
        QCOMPARE(m_clipboard.Formats(), QStringList{QStringLiteral("text/plain")});
        QCOMPARE(view.GetCaretPos(), 0u); // Ctrl+C never became a typed "c"
    }

    void selectAllLeavesCaretAnchorAndView()
    {
        HexViewProbe& view = Open();
        // Scrolled down, with the caret on byte 170 in the top row, so a jump to either end of the
        // data would show.
        view.SetTopRow(10, true);
        view.PlaceCaret(170, true);
        Type(Keys(), QStringLiteral("C-a"));
        QCOMPARE(SelectionOf(view), (HexRange{0, 1023}));
        QCOMPARE(view.m_nTopRow, 10u);
        QCOMPARE(view.GetCaretPos(), 170u);
        QCOMPARE(view.Cursor().Anchor(), CHexEditBase::NONE);
        // Clears what the key selected, so the next check can pass only through the command.
        view.SetSelection(CHexEditBase::NONE, CHexEditBase::NONE, false, false);
        QVERIFY(platform::SendCommand(&view, CHexEditBase::ID_EDIT_SELECT_ALL, 0));
        QCOMPARE(SelectionOf(view).nEnd, 1023u);
    }

    void pasteNearTheEndIsClampedToTheData()
    {
        HexViewProbe& view = Open();
        m_clipboard.SetData({{view.m_nClipboardFormat, Block(10, QByteArray("ABCDEFGHIJ"))}});
        view.PlaceCaret(1020, true);
        Type(Keys(), QStringLiteral("C-v"));
        // Starts four bytes early to show that those before the caret are untouched. The literal
        // is in two pieces because a letter such as A straight after \xFB would be read as part of
        // the hex number.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m_data.data()) + 1016, 8),
                 QByteArray("\xF8\xF9\xFA\xFB" "ABCD"));
        // Of ten bytes four fit, 1020 to 1023. Those are selected, and the caret stops on the last
        // low digit.
        QCOMPARE(SelectionOf(view), (HexRange{1020, 1023}));
        QCOMPARE(view.GetCaretPos(), 1023u);
        QCOMPARE(view.IsCaretHighNibble(), false);
        QCOMPARE(m_changes->count(), 1);
    }

    void pasteOverASelectionStartsAtItsBegin()
    {
        HexViewProbe& view = Open();
        m_clipboard.SetData({{view.m_nClipboardFormat, Block(3, QByteArray("xyz"))}});
        view.SetSelection(100, 200, false, true);
        // The caret is put elsewhere to show that the selection's start decides, not the caret.
        view.PlaceCaret(7, true);
        QVERIFY(platform::SendCommand(&view, CHexEditBase::ID_EDIT_PASTE, 0));
        // Three bytes overwrite three; the rest of the selected 100 to 200 stays. 63 and 67 are
        // the old values on either side, at 99 and 103.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m_data.data()) + 99, 5), QByteArray("\x63xyz\x67"));
        QCOMPARE(SelectionOf(view), (HexRange{100, 102}));
        QCOMPARE(view.GetCaretPos(), 102u);
        QCOMPARE(m_changes->count(), 1);
    }

    void pasteRefuses_data()
    {
        QTest::addColumn<QByteArray>("block"); // empty: text only on the clipboard
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("text only") << QByteArray() << false;
        QTest::newRow("read-only") << Block(2, QByteArray("AB")) << true;
        // Empty but not null, unlike the first row. The test tells the two apart with isNull():
        // null puts text on the clipboard, empty puts a block with nothing in it.
        QTest::newRow("empty block") << QByteArray("") << false;
        // Fewer than four bytes cannot hold the count, so there is nothing to go by and nothing is
        // pasted.
        QTest::newRow("1 byte") << QByteArray("\x02", 1) << false;
        QTest::newRow("3 bytes") << QByteArray("\x02\x00\x00", 3) << false;
        QTest::newRow("count 0") << Block(0, QByteArray("AB")) << false;
    }
    void pasteRefuses()
    {
        QFETCH(QByteArray, block);
        QFETCH(bool, readOnly);
        HexViewProbe& view = Open();
        if (block.isNull())
            m_clipboard.SetText(QStringLiteral("41 42"));
        else
            m_clipboard.SetData({{view.m_nClipboardFormat, block}});
        view.SetReadOnly(readOnly, false);
        // Selection and caret get places of their own, so a refused paste that still moved one of
        // them would be caught.
        view.SetSelection(8, 9, false, false);
        view.PlaceCaret(30, false);
        const std::vector<std::uint8_t> before = m_data;
        Type(Keys(), QStringLiteral("C-v"));
        QVERIFY(m_data == before);
        QCOMPARE(m_changes->count(), 0);
        QCOMPARE(SelectionOf(view), (HexRange{8, 9}));
        QCOMPARE(view.GetCaretPos(), 30u);
        QCOMPARE(view.IsCaretHighNibble(), false);
    }

    void shortForeignBlockPastesWhatItHolds()
    {
        HexViewProbe& view = Open();
        // The count promises 100 bytes but two follow. The paste must go by what is there: 42
        // keeps its 2A.
        m_clipboard.SetData({{view.m_nClipboardFormat, Block(100, QByteArray("PQ"))}});
        view.PlaceCaret(40, true);
        Type(Keys(), QStringLiteral("C-v"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m_data.data()) + 40, 3), QByteArray("PQ\x2A"));
        QCOMPARE(SelectionOf(view).nEnd, 41u);
        QCOMPARE(m_changes->count(), 1);
    }

    void copyFromOneViewPastesIntoAnother()
    {
        // Through the system clipboard, as two windows of the program use it.
        testsupport::ScopedSeam systemClipboard(platform::SetClipboard, nullptr);
        HexViewProbe& source = Open();
        source.SetSelection(64, 71, false, true);
        Type(Keys(), QStringLiteral("C-c"));

        // A filler unlike the bytes pasted, so the first one after them, at 3 + 8 = 11, shows
        // whether the paste ran on.
        std::vector<std::uint8_t> other(256, 0xEE);
        auto target = MakeView(other.data(), 256);
        target->show();
        Focus(*target);
        target->PlaceCaret(3, true);
        QTest::keyClick(target.get(), Qt::Key_V, Qt::ControlModifier);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(other[size_t(3 + i)], std::uint8_t(64 + i));
        QCOMPARE(other[11], 0xEE);
        QCOMPARE(SelectionOf(*target), (HexRange{3, 10}));
    }

    // --- cut and delete --------------------------------------------------------

    void cutCopiesThenErases()
    {
        HexViewProbe& view = Open();
        m_data[10] = 0x41;
        m_data[11] = 0x42;
        m_data[12] = 0x0A;
        view.SetSelection(10, 12, false, true);
        view.PlaceCaret(11, false);
        Type(Keys(), QStringLiteral("C-x"));
        QCOMPARE(m_clipboard.Text(), QStringLiteral("41 42 0A\n"));
        QCOMPARE(m_clipboard.Data(view.m_nClipboardFormat), QByteArray("\x03\x00\x00\x00\x41\x42\x0A", 7));
        // The bytes are overwritten with FF and not taken out: 09 and 0D stay where they were, and
        // the size does not change.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m_data.data()) + 9, 5), QByteArray("\x09\xFF\xFF\xFF\x0D"));
        QCOMPARE(m_data.size(), std::size_t(1024));
        // The selection and the caret stay on the erased bytes.
        QCOMPARE(SelectionOf(view), (HexRange{10, 12}));
        QCOMPARE(view.GetCaretPos(), 11u);
        // Copying is no change, so a cut is reported once, for the erasing.
        QCOMPARE(m_changes->count(), 1);
    }

    void eraseRefuses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("clipboardFails");
        QTest::newRow("cut without a selection") << "C-x" << false << false << false;
        QTest::newRow("delete without a selection") << "Del" << false << false << false;
        QTest::newRow("cut while read-only") << "C-x" << true << true << false;
        QTest::newRow("delete while read-only") << "Del" << true << true << false;
        // The cut must not erase when the copy fails, or the bytes would be lost from both places.
        QTest::newRow("cut that cannot copy") << "C-x" << true << false << true;
    }
    void eraseRefuses()
    {
        QFETCH(QString, how);
        QFETCH(bool, selection);
        QFETCH(bool, readOnly);
        QFETCH(bool, clipboardFails);
        HexViewProbe& view = Open();
        m_clipboard.SetText(QStringLiteral("keep me"));
        // Comes after the text has been put there, and is taken back before the clipboard is read
        // again at the end.
        m_clipboard.SetOpenFails(clipboardFails);
        view.SetReadOnly(readOnly, false);
        if (selection)
            view.SetSelection(10, 12, false, false);
        Type(Keys(), how);
        QVERIFY(m_data == Counting(1024));
        QCOMPARE(m_changes->count(), 0);
        m_clipboard.SetOpenFails(false);
        // Holds for the read-only cut as well: it is refused as a whole and does not turn into a
        // copy.
        QCOMPARE(m_clipboard.Text(), QStringLiteral("keep me"));
        QCOMPARE(m_clipboard.Formats(), QStringList{QStringLiteral("text/plain")});
    }

    void deleteErasesToTheEraseValue()
    {
        HexViewProbe& view = Open();
        m_clipboard.SetText(QStringLiteral("keep me"));
        view.SetSelection(22, 20, false, true); // as stored, backwards
        Type(Keys(), QStringLiteral("Del"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m_data.data()) + 19, 5), QByteArray("\x13\xFF\xFF\xFF\x17"));
        // Until now the erased bytes became FF; from here on both delete and cut write 00.
        view.SetEraseValue(0x00);
        view.SetSelection(30, 31, false, true);
        QVERIFY(platform::SendCommand(&view, CHexEditBase::ID_EDIT_CLEAR, 0));
        QCOMPARE(m_data[30], 0x00);
        QCOMPARE(m_data[31], 0x00);
        view.SetSelection(40, 40, false, true);
        QVERIFY(platform::SendCommand(&view, CHexEditBase::ID_EDIT_CUT, 0));
        QCOMPARE(m_data[40], 0x00);
        // 28 is byte 40's old value, so the copy was made before the byte was erased.
        QCOMPARE(m_clipboard.Text(), QStringLiteral("28\n"));
        QCOMPARE(m_changes->count(), 3);
    }

    // --- what the owner hears before a change ----------------------------------

    void everyChangeIsToldBeforeItIsMade_data()
    {
        QTest::addColumn<uint>("caret");
        QTest::addColumn<qint64>("selBegin");
        QTest::addColumn<qint64>("selEnd");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("told");
        // The entries read offset+count and kind. 4 and 1 fill byte 5, a call for each digit, and
        // f starts byte 6.
        QTest::newRow("typing: each digit") << 5u << kNone << kNone << "4 1 f" << QStringList{"5+1 typing", "5+1 typing",
                                                                                          "6+1 typing"};
        // The block holds three bytes but two fit from 1022. The owner hears the clamped count,
        // the bytes that really change.
        QTest::newRow("paste: the bytes it writes") << 1022u << kNone << kNone << "C-v" << QStringList{"1022+2 paste"};
        QTest::newRow("paste over a selection") << 0u << 100ll << 200ll << "C-v" << QStringList{"100+3 paste"};
        QTest::newRow("cut") << 0u << 10ll << 12ll << "C-x" << QStringList{"10+3 cut"};
        // Stored as 12 to 10, but told from the lower offset: 10, three bytes.
        QTest::newRow("delete, the selection in order") << 0u << 12ll << 10ll << "Del" << QStringList{"10+3 delete"};
        QTest::newRow("moves and copies are no change") << 0u << 10ll << 12ll << "Right S-Down C-c C-a Bksp"
                                                        << QStringList{};
        QTest::newRow("no digit") << 0u << kNone << kNone << "g Space" << QStringList{};
    }
    void everyChangeIsToldBeforeItIsMade()
    {
        QFETCH(uint, caret);
        QFETCH(qint64, selBegin);
        QFETCH(qint64, selEnd);
        QFETCH(QString, keys);
        QFETCH(QStringList, told);
        HexViewProbe& view = Open();
        // The same three-byte block is there for every row, whether or not its keys paste.
        m_clipboard.SetData({{view.m_nClipboardFormat, Block(3, QByteArray("xyz"))}});
        QStringList heard;
        int changesWhenTold = 0;
        view.SetBeforeChange([&](const HexChange& change) {
            heard << QStringLiteral("%1+%2 %3").arg(change.nOffset).arg(change.nCount).arg(KindName(change.kind));
            // Told before: the bytes are still the old ones, and EN_CHANGE follows.
            for (std::uint32_t i = change.nOffset; i < change.nOffset + change.nCount; ++i)
                QCOMPARE(m_data[i], m_previous[i]);
            // The count goes up by one with each call, so this holds just when exactly one
            // EN_CHANGE has come between two calls: none before the first, one before the second.
            QCOMPARE(m_changes->count(), changesWhenTold++);
        });
        view.PlaceCaret(caret, true);
        if (selBegin != kNone)
            view.SetSelection(End(selBegin), End(selEnd), false, false);
        // Taken after the set-up and refreshed on each notice, so the callback compares with the
        // bytes as the last change left them.
        m_previous = m_data;
        connect(&view, &CHexEditBase::parentNotified, this, [this] { m_previous = m_data; });
        Type(Keys(), keys);
        QCOMPARE(heard, told);
        // As many notices as calls: no change goes untold, and none is announced and then not
        // made.
        QCOMPARE(m_changes->count(), told.size());
    }

    // --- find, go to and marks -------------------------------------------------

    void foundBytesAreSelectedAndShown()
    {
        // Low enough that the data needs scrolling; a taller view could show the match without
        // moving.
        HexViewProbe& view = Open(1024, QSize(700, 120));
        view.SelectAndShow(900, 903);
        QCOMPARE(SelectionOf(view), (HexRange{900, 903}));
        QCOMPARE(view.GetCaretPos(), 900u);
        QVERIFY(view.IsCaretHighNibble());
        QVERIFY(CaretInView(view));
        QVERIFY(view.m_bHasCaret);
        // The caret is the moving end: Shift+Left grows the match to the left.
        Type(Keys(), QStringLiteral("S-Left"));
        // Left from 900h goes to 899l while the anchor stays on the far end, 903.
        QCOMPARE(SelectionOf(view), (HexRange{899, 903}));

        // Given backwards, or past the data.
        view.SelectAndShow(30, 20);
        QCOMPARE(SelectionOf(view), (HexRange{20, 30}));
        // Byte 20 is in row 1, above what was in view, so the view scrolls up just far enough to
        // make that row the top one.
        QCOMPARE(view.m_nTopRow, 1u);
        view.SelectAndShow(1020, 5000);
        QCOMPARE(SelectionOf(view), (HexRange{1020, 1023}));
        // A match taller than the view shows from its start.
        view.SelectAndShow(16, 1000);
        // 16 to 1000 covers rows 1 to 62, far more than fit. Row 1 on top keeps the caret, which
        // is at the start, in view.
        QCOMPARE(view.m_nTopRow, 1u);
        QVERIFY(CaretInView(view));
    }

    void goToPutsTheCaretThereAlone()
    {
        HexViewProbe& view = Open(1024, QSize(700, 120));
        view.SetSelection(3, 9, false, true);
        // Fixes an anchor, so that going to an offset has both a selection and an anchor to drop.
        Type(Keys(), QStringLiteral("Shift"));
        view.GoToOffset(0x1F0);
        QCOMPARE(view.GetCaretPos(), 0x1F0u);
        QVERIFY(view.IsCaretHighNibble());
        QVERIFY(!view.IsSelection());
        QCOMPARE(view.Cursor().Anchor(), CHexEditBase::NONE);
        QVERIFY(CaretInView(view));
        view.GoToOffset(0);
        QCOMPARE(view.m_nTopRow, 0u);
        view.GoToOffset(5000);
        // An offset past the data goes to the last byte and is not refused.
        QCOMPARE(view.GetCaretPos(), 1023u);
        QVERIFY(CaretInView(view));
        QCOMPARE(m_changes->count(), 0);
    }

    void marksAreSteppedThroughFromTheCaret()
    {
        HexViewProbe& view = Open(1024, QSize(700, 120));
        // Without marks there is no hit, and the caret stays where it is.
        QVERIFY(!view.GoToNextMark());
        QCOMPARE(view.GetCaretPos(), 0u);

        view.SetMarks({900, 40, 2000}); // any order; past the data dropped
        QCOMPARE(view.Marks().Count(), std::size_t(2));
        view.PlaceCaret(100, false);
        view.SetSelection(5, 6, false, true);
        // The search starts at the caret, 100, so 40 is passed over. The second value tells
        // whether the search went round the end of the data.
        QCOMPARE(view.GoToNextMark(), (HexMarkHit{900, false}));
        QCOMPARE(view.GetCaretPos(), 900u);
        QVERIFY(view.IsCaretHighNibble());
        QVERIFY(!view.IsSelection());
        QVERIFY(CaretInView(view));
        // Nothing lies after 900, so it starts again at the top and says so. Going back from 40
        // wraps the other way, and from 900 to 40 needs no wrap.
        QCOMPARE(view.GoToNextMark(), (HexMarkHit{40, true}));
        QCOMPARE(view.GetCaretPos(), 40u);
        QVERIFY(CaretInView(view));
        QCOMPARE(view.GoToPreviousMark(), (HexMarkHit{900, true}));
        QCOMPARE(view.GoToPreviousMark(), (HexMarkHit{40, false}));
        view.ClearMarks();
        QVERIFY(!view.GoToPreviousMark());
        QCOMPARE(view.GetCaretPos(), 40u);
    }

    // --- keys left to the window -----------------------------------------------

    void windowShortcutsPassOnlyWhenLeftToTheWindow()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* view = new HexViewProbe(&window);
        view->CreateHexEdit(QString(), kMultiLineStyle | WS_CHILD, QRect(0, 0, 400, 200), &window, 1000);
        // The window owns the view and deletes it; m_data belongs to the test object and outlives
        // both.
        layout->addWidget(view);
        m_data = Counting(256);
        view->SetData(m_data.data(), 256, false);
        QAction undo(&window);
        undo.setShortcut(QKeySequence::Undo);
        // An action has to be added to a widget before its shortcut can fire there.
        window.addAction(&undo);
        QAction next(&window);
        next.setShortcut(Qt::Key_F3);
        window.addAction(&next);
        QSignalSpy undone(&undo, &QAction::triggered);
        QSignalSpy nexted(&next, &QAction::triggered);
        window.show();
        Focus(window);
        view->setFocus();
        Flush();
        QVERIFY(view->hasFocus());

        // By default the view takes every key.
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_F3);
        QCOMPARE(undone.count(), 0);
        QCOMPARE(nexted.count(), 0);

        // The undo keys are taken from the platform's list; value(0) gives an empty sequence
        // instead of failing if the list is empty. The test itself types Ctrl+Z, so it counts on
        // that being the first entry.
        view->SetWindowShortcuts({QKeySequence::keyBindings(QKeySequence::Undo).value(0), QKeySequence(Qt::Key_F3)});
        QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_F3);
        QCOMPARE(undone.count(), 1);
        QCOMPARE(nexted.count(), 1);
        // Others still go to the view: Shift+F3 is not F3, Ctrl+A selects.
        QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(nexted.count(), 1);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(SelectionOf(*view), (HexRange{0, 255}));
    }

    // --- context menu ----------------------------------------------------------

    void menuOffersCopyAndPaste_data()
    {
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("block");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("paste");
        QTest::newRow("nothing to copy or paste") << false << false << false << false << false;
        QTest::newRow("selection and block") << true << true << false << true << true;
        // Being read-only takes away the paste but not the copy, which changes nothing.
        QTest::newRow("read-only") << true << true << true << true << false;
    }
    void menuOffersCopyAndPaste()
    {
        QFETCH(bool, selection);
        QFETCH(bool, block);
        QFETCH(bool, readOnly);
        QFETCH(bool, copy);
        QFETCH(bool, paste);
        HexViewProbe& view = Open();
        if (block)
            m_clipboard.SetData({{view.m_nClipboardFormat, Block(1, QByteArray("Z"))}});
        else
            m_clipboard.SetText(QStringLiteral("00 11"));
        view.SetReadOnly(readOnly, false);
        if (selection)
            view.SetSelection(16, 20, false, false);
        // Byte 18 lies inside 16 to 20, so the click keeps the selection that Copy depends on.
        RightClick(view, DigitOf(view, 18, false));
        QCOMPARE(view.menusPrepared, 1);
        QCOMPARE(view.menusShown, 1);
        QCOMPARE(view.menuItems.size(), 2);
        QCOMPARE(view.menuItems[0].text, QStringLiteral("Copy"));
        QCOMPARE(view.menuItems[0].enabled, copy);
        QCOMPARE(view.menuItems[1].text, QStringLiteral("Paste"));
        QCOMPARE(view.menuItems[1].enabled, paste);
        // Working out whether Paste applies must not leave the clipboard open either.
        QVERIFY(!m_clipboard.IsOpen());
    }

    void rightClickInsideTheSelectionKeepsIt()
    {
        HexViewProbe& view = Open();
        view.SetSelection(16, 20, false, false);
        view.PlaceCaret(2, false);
        const QPoint at = DigitOf(view, 18, false);
        RightClick(view, at);
        QCOMPARE(SelectionOf(view), (HexRange{16, 20}));
        QCOMPARE(view.GetCaretPos(), 2u);
        QCOMPARE(view.menuAt, view.viewport()->mapToGlobal(at));
        // The chosen item arrives as its command.
        view.pick = QStringLiteral("Copy");
        RightClick(view, at);
        QCOMPARE(m_clipboard.Text(), QStringLiteral("10 11 12 13 14\n"));
    }

    void rightClickOutsideClearsItAndMovesTheCaret()
    {
        HexViewProbe& view = Open();
        view.SetSelection(16, 20, false, false);
        RightClick(view, DigitOf(view, 40, false));
        QVERIFY(!view.IsSelection());
        QCOMPARE(view.GetCaretPos(), 40u);
        // The click was on the low digit of 40, yet the caret goes to the high one: a right click
        // picks the byte, not the digit.
        QCOMPARE(view.IsCaretHighNibble(), true);
    }

    void keyboardMenuOpensAtTheContentCorner_data()
    {
        QTest::addColumn<bool>("menuKeyEvent");
        QTest::newRow("menu key") << true;
        QTest::newRow("Shift+F10") << false;
    }
    void keyboardMenuOpensAtTheContentCorner()
    {
        QFETCH(bool, menuKeyEvent);
        HexViewProbe& view = Open();
        view.SetSelection(16, 20, false, false);
        // Outside the selection, so a menu opened by key that treated the caret like a click would
        // drop the selection.
        view.PlaceCaret(50, false);
        if (menuKeyEvent) {
            // The point in the event is deliberately away from the corner; for a menu opened by
            // key it has to be ignored.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(200, 100), view.viewport()->mapToGlobal(QPoint(200, 100)));
            QApplication::sendEvent(view.viewport(), &event);
        } else {
            QTest::keyClick(Keys(), Qt::Key_F10, Qt::ShiftModifier);
        }
        QCOMPARE(view.menusShown, 1);
        // The same corner for both ways of opening, 5 pixels in from the viewport's top left,
        // given in global coordinates.
        QCOMPARE(view.menuAt, view.viewport()->mapToGlobal(QPoint(5, 5)));
        QCOMPARE(SelectionOf(view), (HexRange{16, 20}));
        QCOMPARE(view.GetCaretPos(), 50u);
        QCOMPARE(view.IsCaretHighNibble(), false);
    }
};

KARVELIN_TEST_MAIN(TestHexViewEditing)
#include "tst_hexview_editing.moc"
