// SPDX-License-Identifier: GPL-3.0-or-later
// The hex view's caret and selection without a window: what keys, typed
// digits, presses, drags and double clicks do to them.

#include "testmain.h"

#include "hexview/hexcursor.h"

#include <optional>

// Runs HexCursor as a plain value, with no widget or event loop, and checks the state it ends in.
// Most cases are rows of scripts(): a data length, a starting digit and a string of tokens that
// Play() turns into cursor calls, after which caret, selection and anchor are compared together.
// Further tests call the cursor directly for key steps, return values, clamping, the paste offset
// and reset. The metatype declarations let HexKey and HexRange pass through QTest's table columns,
// so they have to come before the first addColumn or QFETCH that names them.
Q_DECLARE_METATYPE(HexKey)
Q_DECLARE_METATYPE(HexRange)

namespace {

// Stands in the tables for an unset anchor or selection end; toString() prints it as "none".
constexpr std::uint32_t kNone = HexCursor::NONE;
// The expected offsets below are worked out from these two values: a page is 8 - 1 = 7 rows of 16
// bytes, so 112. Changing either means recalculating the tables.
constexpr std::uint32_t kBytesPerRow = 16;
constexpr std::uint32_t kVisibleRows = 8;

struct KeyName {
    const char* name;
    HexKey key;
};

constexpr KeyName kKeyNames[] = {
    {"PgUp", HexKey::PageUp}, {"PgDn", HexKey::PageDown}, {"End", HexKey::End},     {"Home", HexKey::Home},
    {"Left", HexKey::Left},   {"Up", HexKey::Up},         {"Right", HexKey::Right}, {"Down", HexKey::Down},
};

// "20h" is byte 20's high digit, "20l" its low one.
HexPosition At(const QString& text)
{
    // The last character picks the digit and the rest is the offset. Any letter but "h" reads as
    // the low digit, and text that is no number gives offset 0, so a typing slip in a script is
    // not reported here. The text must not be empty, as chopped(1) needs a character to drop.
    return {text.chopped(1).toUInt(), text.endsWith(QLatin1Char('h'))};
}

QString Describe(HexPosition caret)
{
    // The reverse of At(), so a failed comparison shows both carets in the notation of the
    // scripts.
    return QString::number(caret.nOffset) + QLatin1Char(caret.bHighNibble ? 'h' : 'l');
}

// Plays a script on the cursor as the view drives it, 16 bytes a row and 8
// rows in view. A key name moves as that key; "digit" moves as a typed
// digit; "S-" before either holds Shift with its key-down (which fixes the
// anchor), "s-" holds Shift without one (a move the view is asked for).
// "Shift" is the Shift key alone; "press@20h", "drag@37l" and "dbl@35l"
// are the mouse on a digit; "sel@10-12" sets the selection, "found@10-12"
// selects it as Find and Go to do.
void Play(HexCursor& cursor, std::uint32_t length, HexRange highlight, const QString& script)
{
    for (QString token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Empty for tokens without an "@", which then never reach the branches that use it.
        const QString at = token.section(QLatin1Char('@'), 1);
        if (token.startsWith(QLatin1String("press@"))) {
            cursor.Press(At(at));
        } else if (token.startsWith(QLatin1String("drag@"))) {
            cursor.DragTo(At(at));
        } else if (token.startsWith(QLatin1String("dbl@"))) {
            // The highlight matters to this token alone: the cursor does not store one, so it is
            // passed in with the double click.
            cursor.DoubleClick(At(at), highlight);
        } else if (token.startsWith(QLatin1String("found@"))) {
            cursor.Select({at.section(QLatin1Char('-'), 0, 0).toUInt(), at.section(QLatin1Char('-'), 1).toUInt()});
        } else if (token.startsWith(QLatin1String("sel@"))) {
            // Takes the data length to clamp the ends, while Select() above gets the range alone;
            // "found" rows therefore have to name bytes inside the data.
            cursor.SetSelection(at.section(QLatin1Char('-'), 0, 0).toUInt(), at.section(QLatin1Char('-'), 1).toUInt(),
                                length);
        } else if (token == QLatin1String("Shift")) {
            cursor.HoldShift();
        } else {
            // Both prefixes make the move extend a selection, but just "S-" also calls
            // HoldShift(). Without an anchor from an earlier call, an "s-" move leaves the
            // selection as it is.
            const bool keyDown = token.startsWith(QLatin1String("S-"));
            const bool shift = keyDown || token.startsWith(QLatin1String("s-"));
            if (shift)
                token = token.mid(2);
            // Has to come before the move, because the anchor is taken from where the caret stands
            // now: "S-End" from 0h anchors at 0 and then selects 0 to 1023.
            if (keyDown)
                cursor.HoldShift();
            // Stays empty for a token that matches nothing, so a misspelt key name fails the check
            // below instead of being skipped.
            std::optional<HexStep> step;
            if (token == QLatin1String("digit"))
                step = cursor.NextDigit();
            for (const KeyName& k : kKeyNames) {
                if (token == QLatin1String(k.name))
                    step = cursor.KeyStep(k.key, kBytesPerRow, kVisibleRows);
            }
            // On failure this returns from Play() alone. The calling test goes on to its
            // comparisons, but is already marked as failed.
            QVERIFY2(step, qPrintable(token));
            cursor.Move(*step, shift, length);
        }
    }
}

} // namespace

// QCOMPARE finds this overload through the type of its arguments. The text is allocated with
// qstrdup because QTest frees it with delete[].
char* toString(const HexRange& range)
{
    const auto end = [](std::uint32_t n) { return n == kNone ? QStringLiteral("none") : QString::number(n); };
    return qstrdup(qPrintable(QStringLiteral("(%1, %2)").arg(end(range.nBegin), end(range.nEnd))));
}

class TestHexViewCursor : public QObject
{
    Q_OBJECT

private slots:
    // Steps are relative and know nothing of the data length: delta counts bytes, newHigh is the
    // digit landed on. Left from a high digit goes to the low digit of the byte before, hence -1
    // and false.
    void keySteps_data()
    {
        QTest::addColumn<HexKey>("key");
        QTest::addColumn<bool>("high");
        QTest::addColumn<uint>("visibleRows");
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<bool>("newHigh");
        QTest::newRow("Left from the high digit") << HexKey::Left << true << 8u << -1ll << false;
        QTest::newRow("Left from the low digit") << HexKey::Left << false << 8u << 0ll << true;
        QTest::newRow("Right from the high digit") << HexKey::Right << true << 8u << 0ll << false;
        QTest::newRow("Right from the low digit") << HexKey::Right << false << 8u << 1ll << true;
        QTest::newRow("Up keeps the digit") << HexKey::Up << false << 8u << -16ll << false;
        QTest::newRow("Down keeps the digit") << HexKey::Down << true << 8u << 16ll << true;
        QTest::newRow("Page Down: a row less than the view") << HexKey::PageDown << false << 8u << 112ll << false;
        QTest::newRow("Page Up") << HexKey::PageUp << true << 8u << -112ll << true;
        // One row in view makes a page of 1 - 1 = 0 rows. The next row guards the same subtraction
        // with 0 rows, which must give 0 too and not wrap round to a huge unsigned count.
        QTest::newRow("a page of one row stays") << HexKey::PageDown << true << 1u << 0ll << true;
        QTest::newRow("no row in view stays too") << HexKey::PageUp << true << 0u << 0ll << true;
        // End and Home rely on Move() to clamp: the step overshoots, and the clamp puts the caret
        // on the last low or first high digit.
        QTest::newRow("End: a huge step onto the low digit") << HexKey::End << true << 8u << 0x07FFFFFFll << false;
        QTest::newRow("Home: a huge step back onto the high digit") << HexKey::Home << false << 8u << -0x08000000ll
                                                                    << true;
    }
    void keySteps()
    {
        QFETCH(HexKey, key);
        QFETCH(bool, high);
        QFETCH(uint, visibleRows);
        QFETCH(qint64, delta);
        QFETCH(bool, newHigh);
        HexCursor cursor;
        cursor.SetCaret({500, high});
        // The parentheses round the braces are needed, or the preprocessor would split the macro's
        // arguments at the comma.
        QCOMPARE(cursor.KeyStep(key, kBytesPerRow, visibleRows), (HexStep{delta, newHigh}));
    }

    void scripts_data()
    {
        QTest::addColumn<uint>("length");
        QTest::addColumn<QString>("start");
        QTest::addColumn<HexRange>("highlight");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("caret");
        QTest::addColumn<HexRange>("selection");
        QTest::addColumn<uint>("anchor");
        const HexRange none;

        // Traced: 5h, 5l, 6h, back to 5l, then a row down to 21l.
        QTest::newRow("right, right, left, down") << 1024u << "5h" << none << "Right Right Left Down" << "21l" << none
                                                  << kNone;
        // 3 - 16 falls before the data, so the caret lands on the very first digit, 0h, and does
        // not keep its low digit. Down from 1013 is the mirror case: 1029 is past the end, giving
        // 1023l.
        QTest::newRow("up on the first row") << 1024u << "3l" << none << "Up" << "0h" << none << kNone;
        QTest::newRow("down on the last row") << 1024u << "1013h" << none << "Down" << "1023l" << none << kNone;
        QTest::newRow("page down") << 1024u << "3l" << none << "PgDn" << "115l" << none << kNone;
        QTest::newRow("shift+end selects to the end") << 1024u << "0h" << none << "S-End" << "1023l"
                                                      << HexRange{0, 1023} << 0u;
        // Three digits from 10l are 11h, 11l and 12h. The selection counts whole bytes, so it
        // already holds 12 with the caret on that byte's high digit.
        QTest::newRow("shift+right three times") << 1024u << "10l" << none << "S-Right S-Right S-Right" << "12h"
                                                 << HexRange{10, 12} << 10u;
        // Five steps left from 12h pass 11l, 11h, 10l and 10h to 9l. The anchor stays at 10 and
        // becomes the upper end.
        QTest::newRow("back past the anchor swaps the ends")
            << 1024u << "10l" << none << "S-Right S-Right S-Right S-Left S-Left S-Left S-Left S-Left" << "9l"
            << HexRange{9, 10} << 10u;
        QTest::newRow("a move without shift drops it all") << 1024u << "10l" << none << "S-Right S-Right Right"
                                                           << "12h" << none << kNone;
        QTest::newRow("the shift key alone fixes the anchor") << 1024u << "20h" << none << "Shift s-Down" << "36h"
                                                              << HexRange{20, 36} << 20u;
        QTest::newRow("a second shift keeps the first anchor") << 1024u << "20h" << none << "S-Down Shift S-Down"
                                                               << "52h" << HexRange{20, 52} << 20u;
        // SetSelection() fixes no anchor, so the shifted moves change the caret alone: 40h, 40l,
        // 56l.
        QTest::newRow("shift without an anchor leaves the selection")
            << 1024u << "40h" << none << "sel@3-5 s-Right s-Down" << "56l" << HexRange{3, 5} << kNone;
        QTest::newRow("typed digits go on a digit at a time") << 1024u << "0h" << none << "digit digit digit"
                                                              << "1l" << none << kNone;
        QTest::newRow("the last byte keeps its low digit") << 1024u << "1023h" << none << "digit digit digit"
                                                           << "1023l" << none << kNone;
        QTest::newRow("capitals with shift extend the selection") << 1024u << "5h" << none << "S-digit S-digit"
                                                                  << "6h" << HexRange{5, 6} << 5u;
        // With no data Move() gives up before it touches anything, so even the moves without shift
        // keep the anchor that "Shift" fixed at 0.
        QTest::newRow("no data: nothing moves, the anchor stays") << 0u << "0h" << none << "Shift Right End"
                                                                  << "0h" << none << 0u;

        QTest::newRow("a press drops the selection, anchors there")
            << 1024u << "0h" << none << "sel@0-50 press@35l" << "35l" << none << 35u;
        QTest::newRow("then shift+right selects from the press") << 1024u << "0h" << none << "press@35l S-Right"
                                                                 << "36h" << HexRange{35, 36} << 35u;
        QTest::newRow("drag forwards") << 1024u << "0h" << none << "press@20h drag@37l" << "37l"
                                       << HexRange{20, 37} << 20u;
        QTest::newRow("drag backwards: the pointer's byte first")
            << 1024u << "0h" << none << "press@40h drag@17h" << "17h" << HexRange{17, 40} << 40u;
        // Returning to the pressed byte leaves one byte selected, not none; an empty selection
        // would have both ends unset.
        QTest::newRow("drag back onto the pressed byte") << 1024u << "0h" << none << "press@20h drag@37l drag@20h"
                                                         << "20h" << HexRange{20, 20} << 20u;
        QTest::newRow("double click outside the highlight") << 1024u << "0h" << HexRange{32, 40}
                                                            << "press@50h dbl@50h" << "50h" << HexRange{50, 50} << 50u;
        QTest::newRow("double click inside it selects it") << 1024u << "0h" << HexRange{32, 40}
                                                           << "press@35l dbl@35l" << "35l" << HexRange{32, 40} << 35u;
        // No press comes first here, which shows that the double click selects the byte without
        // fixing an anchor itself.
        QTest::newRow("double click without a highlight") << 1024u << "0h" << none << "dbl@7h" << "7h"
                                                          << HexRange{7, 7} << kNone;

        // The anchor goes to the far end, 12, and the caret to the near one. That is why the
        // shifted moves in the next rows pull on the start of the range.
        QTest::newRow("a found range: the caret on its start") << 1024u << "500l" << none << "sel@1-2 found@10-12"
                                                               << "10h" << HexRange{10, 12} << 12u;
        QTest::newRow("then shift+left grows it at the caret's end")
            << 1024u << "0h" << none << "found@10-12 S-Left" << "9l" << HexRange{9, 12} << 12u;
        // 10 + 16 = 26 lies beyond the anchor at 12, so the ends change places and the range
        // becomes 12 to 26.
        QTest::newRow("then shift+down moves that end past the other")
            << 1024u << "0h" << none << "found@10-12 S-Down" << "26h" << HexRange{12, 26} << 12u;
        QTest::newRow("then a move without shift drops it") << 1024u << "0h" << none << "found@10-12 Right" << "10l"
                                                            << none << kNone;
    }
    void scripts()
    {
        QFETCH(uint, length);
        QFETCH(QString, start);
        QFETCH(HexRange, highlight);
        QFETCH(QString, script);
        QFETCH(QString, caret);
        QFETCH(HexRange, selection);
        QFETCH(uint, anchor);
        HexCursor cursor;
        cursor.SetCaret(At(start));
        Play(cursor, length, highlight, script);
        QCOMPARE(Describe(cursor.Caret()), caret);
        QCOMPARE(cursor.Selection(), selection);
        QCOMPARE(cursor.Anchor(), anchor);
    }

    void moveWithoutDataReportsIt()
    {
        HexCursor cursor;
        QVERIFY(!cursor.Move(HexStep{1, true}, false, 0));
        // Also shows that the refused move left the caret alone: had it reached byte 1, this step
        // would run past the last byte and end on 1l, not 1h.
        QVERIFY(cursor.Move(HexStep{1, true}, false, 2));
        QCOMPARE(Describe(cursor.Caret()), QStringLiteral("1h"));
    }

    void selectionSetter_data()
    {
        QTest::addColumn<HexRange>("stored");
        QTest::addColumn<HexRange>("given");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<HexRange>("result");
        QTest::newRow("stored as given, not ordered") << HexRange{} << HexRange{10, 5} << true << HexRange{10, 5};
        QTest::newRow("an end past the data on the last byte") << HexRange{} << HexRange{0, 2000} << true
                                                              << HexRange{0, 1023};
        // The clamp must leave the unset value alone rather than treat it as an offset past the
        // data.
        QTest::newRow("unset ends stay unset") << HexRange{1, 2} << HexRange{0, kNone} << true << HexRange{0, kNone};
        QTest::newRow("the same ends change nothing") << HexRange{4, 9} << HexRange{4, 9} << false << HexRange{4, 9};
        // Compared before the clamp: the same clamped result counts as a change.
        QTest::newRow("compared as given") << HexRange{0, 1023} << HexRange{0, 5000} << true << HexRange{0, 1023};
    }
    void selectionSetter()
    {
        QFETCH(HexRange, stored);
        QFETCH(HexRange, given);
        QFETCH(bool, changed);
        QFETCH(HexRange, result);
        HexCursor cursor;
        cursor.SetSelection(stored.nBegin, stored.nEnd, 1024);
        // Fixes the anchor at the caret, byte 0, so the last check can tell an anchor left alone
        // from one the setter cleared or moved.
        cursor.HoldShift();
        QCOMPARE(cursor.SetSelection(given.nBegin, given.nEnd, 1024), changed);
        QCOMPARE(cursor.Selection(), result);
        QCOMPARE(cursor.Anchor(), 0u); // the setter leaves the anchor alone
    }

    void pasteGoesToTheSelectionsBeginOrTheCaret()
    {
        HexCursor cursor;
        cursor.SetCaret({30, false});
        QCOMPARE(cursor.PasteOffset(), 30u);
        cursor.SetSelection(200, 100, 1024);
        QCOMPARE(cursor.PasteOffset(), 200u); // the begin as stored
        // A selection with one end unset counts as none, so the paste offset falls back to the
        // caret.
        cursor.SetSelection(8, kNone, 1024);
        QCOMPARE(cursor.PasteOffset(), 30u);
    }

    void resetIsAFreshCursor()
    {
        HexCursor cursor;
        cursor.Press({35, false});
        cursor.DragTo({50, true});
        // Taken before the reset, so the last check can show that resetting one cursor does not
        // reach the other.
        const HexCursor copy = cursor;
        QVERIFY(copy == cursor);
        cursor.Reset();
        QVERIFY(cursor == HexCursor());
        QCOMPARE(Describe(cursor.Caret()), QStringLiteral("0h"));
        QCOMPARE(cursor.Selection(), HexRange{});
        QCOMPARE(cursor.Anchor(), kNone);
        QCOMPARE(cursor.ActiveEnd(), kNone);
        QCOMPARE(copy.ActiveEnd(), 50u); // a copy is a value of its own
    }
};

KARVELIN_TEST_MAIN(TestHexViewCursor)
#include "tst_hexview_cursor.moc"
