// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo of changes to a buffer: steps and their grouping, the clean
// mark, and the bound on what the steps hold.

#include "testmain.h"

#include "hexview/hexhistory.h"

#include <numeric>
#include <vector>

namespace {

using Buffer = std::vector<std::uint8_t>;

// Byte i holds i modulo 256, since the counter is a byte and wraps from FF to 00. In a short
// buffer each byte therefore equals its own offset, which makes a changed byte easy to tell from
// an untouched one.
Buffer Counting(std::size_t n)
{
    Buffer data(n);
    std::iota(data.begin(), data.end(), std::uint8_t(0));
    return data;
}

QString Hex(const Buffer& bytes)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex(' ').toUpper());
}

// A change as the owner records one that the view reports: the bytes taken
// before it is made, then after.
void Change(HexHistory& history, Buffer& buffer, std::uint32_t offset, const Buffer& bytes, HexChangeKind kind)
{
    // The range must already lie inside the buffer, because the copy below overwrites bytes and
    // does not grow it.
    history.BeginChange(buffer, {offset, std::uint32_t(bytes.size()), kind});
    std::copy(bytes.begin(), bytes.end(), buffer.begin() + offset);
    history.EndChange(buffer);
}

// Plays a script on the history and its buffer. "d@3h=A" types the digit A
// on byte 3's high digit (l: low); "paste@1=AABB" pastes those bytes at 1;
// "cut@2-3" and "del@2-3" erase bytes 2 to 3; "fill=00" fills the whole
// buffer as the owner does; "undo", "redo", "clean" and "close" (a typing
// run ends) act on the history.
void Play(HexHistory& history, Buffer& buffer, const QString& script)
{
    for (const QString& token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // "paste@1=AABB" splits into the name "paste", the place "1" and the value AA BB.
        // "fill=00" has no '@', so its place stays empty and the '=' alone ends the name.
        const QString name = token.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('='), 0, 0);
        const QString at = token.section(QLatin1Char('@'), 1).section(QLatin1Char('='), 0, 0);
        const Buffer value = [&token] {
            const QByteArray hex = QByteArray::fromHex(token.section(QLatin1Char('='), 1).toLatin1());
            return Buffer(hex.begin(), hex.end());
        }();
        if (name == QLatin1String("d")) {
            const std::uint32_t offset = at.chopped(1).toUInt();
            const int digit = token.section(QLatin1Char('='), 1).toInt(nullptr, 16);
            const std::uint8_t old = buffer[offset];
            // The typed digit replaces one half of the byte and the other half is kept. Byte 03
            // with A typed high becomes A3, and B typed low after it gives AB.
            const std::uint8_t typed = at.endsWith(QLatin1Char('h')) ? std::uint8_t((old & 0x0F) | digit << 4)
                                                                     : std::uint8_t((old & 0xF0) | digit);
            Change(history, buffer, offset, {typed}, HexChangeKind::Typing);
        } else if (name == QLatin1String("paste")) {
            Change(history, buffer, at.toUInt(), value, HexChangeKind::Paste);
        } else if (name == QLatin1String("cut") || name == QLatin1String("del")) {
            const std::uint32_t first = at.section(QLatin1Char('-'), 0, 0).toUInt();
            const std::uint32_t last = at.section(QLatin1Char('-'), 1).toUInt();
            // Both ends belong to the range, so "2-3" covers two bytes. Erased bytes become FF and
            // the buffer keeps its length.
            Change(history, buffer, first, Buffer(last - first + 1, 0xFF),
                   name == QLatin1String("cut") ? HexChangeKind::Cut : HexChangeKind::Delete);
        } else if (name == QLatin1String("fill")) {
            // The reported range is the whole buffer, whichever bytes really differ. The value is
            // required: at(0) throws if the token has none.
            Change(history, buffer, 0, Buffer(buffer.size(), value.at(0)), HexChangeKind::Other);
        } else if (token == QLatin1String("undo")) {
            // The result is left unread, so a script may ask for more undos than there are steps;
            // the buffer and the counts then show that nothing happened.
            history.Undo(buffer);
        } else if (token == QLatin1String("redo")) {
            history.Redo(buffer);
        } else if (token == QLatin1String("clean")) {
            history.SetClean();
        } else if (token == QLatin1String("close")) {
            history.CloseRun();
        } else {
            QFAIL(qPrintable(token));
        }
    }
}

} // namespace

// The table tests drive a history through short scripts on eight bytes and compare the buffer, the
// step counts and the clean state at the end. The other tests call the history directly where the
// returned change, the memory held or the buffer size matters.
class TestHexViewHistory : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this table with steps() by name and runs that once per row. The expected
    // values describe the state after the last token of the script, not after each one.
    void steps_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<int>("undo");
        QTest::addColumn<int>("redo");
        QTest::addColumn<bool>("clean");
        const QString start = QStringLiteral("00 01 02 03 04 05 06 07");

        QTest::newRow("nothing yet") << "" << start << 0 << 0 << true;
        // Byte 3 goes from 03 to A3 to AB in two recorded changes, yet one undo step must come out
        // of them.
        QTest::newRow("both digits of a byte are one step") << "d@3h=A d@3l=B" << "00 01 02 AB 04 05 06 07" << 1 << 0
                                                            << false;
        QTest::newRow("undone at once") << "d@3h=A d@3l=B undo" << start << 0 << 1 << true;
        // The five digits fall on bytes 3, 3, 4, 4 and 5. A run goes on while typing stays on the
        // same byte or moves to the following one.
        QTest::newRow("a typing run over bytes is one step") << "d@3h=A d@3l=B d@4h=C d@4l=D d@5h=E undo" << start
                                                             << 0 << 1 << true;
        QTest::newRow("and redone at once") << "d@3h=A d@3l=B d@4h=C d@4l=D undo redo" << "00 01 02 AB CD 05 06 07"
                                            << 1 << 0 << false;
        // Byte 6 does not follow byte 3, so the undo takes back the C alone and A3 remains.
        QTest::newRow("typing elsewhere starts a step") << "d@3h=A d@6h=C undo" << "00 01 02 A3 04 05 06 07" << 1 << 1
                                                        << false;
        // Without "close" these two digits would merge, as in the rows above.
        QTest::newRow("a closed run too") << "d@3h=A close d@3l=B undo" << "00 01 02 A3 04 05 06 07" << 1 << 1
                                          << false;
        QTest::newRow("a paste is one step") << "d@0h=F paste@1=AABB undo" << "F0 01 02 03 04 05 06 07" << 1 << 1
                                             << false;
        // Byte 3 directly follows the pasted bytes 1 and 2; the different kind of change is what
        // keeps the steps apart.
        QTest::newRow("typing after a paste is a step of its own") << "paste@1=AABB d@3h=E undo"
                                                                   << "00 AA BB 03 04 05 06 07" << 1 << 1 << false;
        QTest::newRow("cut and delete each one step") << "cut@1-2 del@5-6 undo" << "00 FF FF 03 04 05 06 07" << 1 << 1
                                                      << false;
        QTest::newRow("a fill of the owner") << "d@0h=1 fill=EE undo" << "10 01 02 03 04 05 06 07" << 1 << 1 << false;
        QTest::newRow("undo through every group") << "d@0h=1 paste@2=99 cut@4-4 fill=00 undo undo undo undo" << start
                                                  << 0 << 4 << true;
        // Three undos and two redos leave the typed digit and the paste in place, with the cut
        // still waiting to be redone.
        QTest::newRow("redo them in order") << "d@0h=1 paste@2=99 cut@4-4 undo undo undo redo redo"
                                            << "10 01 99 03 04 05 06 07" << 2 << 1 << false;
        QTest::newRow("nothing more to undo") << "paste@0=11 undo undo" << start << 0 << 1 << true;
        QTest::newRow("nothing to redo") << "paste@0=11 redo" << "11 01 02 03 04 05 06 07" << 1 << 0 << false;
        // Pasting 33 discards the undone 22, so the final redo finds nothing and byte 1 stays 01.
        QTest::newRow("a new change drops what could be redone") << "paste@0=11 paste@1=22 undo paste@2=33 redo"
                                                                 << "11 01 33 03 04 05 06 07" << 2 << 0 << false;
        // Byte 1 already holds 01 and the second fill writes 00 over 00. The first fill is the one
        // step, and a single undo leads back to the start.
        QTest::newRow("a change that changes nothing is no step") << "paste@1=01 fill=00 fill=00 undo" << start << 0
                                                                  << 1 << true;

        QTest::newRow("a change after the clean mark") << "clean paste@0=11" << "11 01 02 03 04 05 06 07" << 1 << 0
                                                       << false;
        QTest::newRow("undone back to it: clean") << "paste@0=11 clean paste@1=22 undo" << "11 01 02 03 04 05 06 07" << 1
                                                  << 1 << true;
        QTest::newRow("redone back to it: clean") << "paste@0=11 paste@1=22 clean undo undo redo redo"
                                                  << "11 22 02 03 04 05 06 07" << 2 << 0 << true;
        QTest::newRow("undone past it: not clean") << "paste@0=11 clean undo" << start << 0 << 1 << false;
        // The mark sits before the first step. Replacing the redo steps leaves that state
        // reachable, so undoing the new change is clean again.
        QTest::newRow("the mark stays behind a new change") << "clean paste@0=11 undo paste@1=22 undo" << start << 0
                                                            << 1 << true;
        // Here the mark sits after the first paste. The second paste discards the way to that
        // state, so neither side of the new step may count as clean, even though the number of
        // steps matches again.
        QTest::newRow("a mark the redo steps led to is gone") << "paste@0=11 clean undo paste@1=22 undo" << start << 0
                                                              << 1 << false;
        // The mark has to end the typing run. If the second digit joined the first, one undo would
        // jump past the marked state, A3, to 03.
        QTest::newRow("a typed digit after the mark is a step of its own") << "d@3h=A clean d@3l=B undo"
                                                                           << "00 01 02 A3 04 05 06 07" << 1 << 1
                                                                           << true;
    }
    void steps()
    {
        QFETCH(QString, script);
        QFETCH(QString, buffer);
        QFETCH(int, undo);
        QFETCH(int, redo);
        QFETCH(bool, clean);
        HexHistory history;
        Buffer data = Counting(8);
        Play(history, data, script);
        QCOMPARE(Hex(data), buffer);
        QCOMPARE(int(history.UndoCount()), undo);
        QCOMPARE(int(history.RedoCount()), redo);
        // The two queries must agree with the counts, also at zero.
        QCOMPARE(history.CanUndo(), undo > 0);
        QCOMPARE(history.CanRedo(), redo > 0);
        QCOMPARE(history.IsClean(), clean);
    }

    void undoAndRedoTellWhatChanged()
    {
        HexHistory history;
        // This is 512 KiB, large enough that a copy of the whole buffer would stand out clearly in
        // the memory check below.
        Buffer chip = Counting(0x80000);
        // A whole-buffer step of the owner keeps only the stretch it changed.
        history.BeginChange(chip, {0, 0x80000, HexChangeKind::Other});
        // Bytes 100 to 199 hold the values 100 to 199 and none of them is EE (238). Every byte of
        // the stretch really changes, so the expected range is exactly offset 100, length 100.
        std::fill(chip.begin() + 100, chip.begin() + 200, 0xEE);
        QVERIFY(history.EndChange(chip));
        QVERIFY(history.MemoryUsed() < 1024);
        QCOMPARE(history.Undo(chip), (HexChange{100, 100, HexChangeKind::Other}));
        QCOMPARE(chip, Counting(0x80000));
        QCOMPARE(history.Redo(chip), (HexChange{100, 100, HexChangeKind::Other}));
        QCOMPARE(chip[150], 0xEE);
        QVERIFY(!history.EndChange(chip)); // none begun
    }

    void aStepThatDoesNotFitTheBufferIsNotUndone()
    {
        HexHistory history;
        Buffer data = Counting(16);
        Play(history, data, QStringLiteral("paste@10=AABB"));
        // The paste covers bytes 10 and 11, which a buffer of eight bytes does not have. The
        // refused undo must leave both the buffer and the step alone, so that it still works on
        // the right buffer afterwards.
        Buffer shorter = Counting(8);
        QVERIFY(!history.Undo(shorter));
        QCOMPARE(shorter, Counting(8));
        QVERIFY(history.CanUndo());
        QVERIFY(history.Undo(data));
        QCOMPARE(data, Counting(16));
    }

    void theBoundDropsTheOldestSteps()
    {
        Buffer data = Counting(64);
        // A separate history measures what one four-byte step takes, so the bound below does not
        // rely on a fixed step size.
        HexHistory measure;
        Play(measure, data, QStringLiteral("paste@0=AABBCCDD"));
        const std::size_t step = measure.MemoryUsed();

        // The measuring run has already pasted at 0. Without a fresh buffer the first paste below
        // would change nothing and make no step.
        data = Counting(64);
        // Room for three and a half steps: three fit and a fourth does not. Of the five pastes,
        // those at 16, 24 and 32 remain.
        HexHistory history(3 * step + step / 2);
        history.SetClean();
        Play(history, data, QStringLiteral("paste@0=AABBCCDD paste@8=AABBCCDD paste@16=AABBCCDD paste@24=AABBCCDD "
                                           "paste@32=AABBCCDD"));
        QCOMPARE(history.UndoCount(), std::size_t(3));
        QVERIFY(history.MemoryUsed() <= history.Bound());
        while (history.CanUndo())
            history.Undo(data);
        // The first two changes stay, and with them the way back to the clean state.
        QCOMPARE(Hex(Buffer(data.begin(), data.begin() + 20)),
                 QStringLiteral("AA BB CC DD 04 05 06 07 AA BB CC DD 0C 0D 0E 0F 10 11 12 13"));
        QVERIFY(!history.IsClean());
    }

    void manyWholeChipStepsStayWithinTheBound()
    {
        // Fills, file loads and reads of a 512 KiB chip, one after another.
        HexHistory history;
        // No fill value from 0 to 39 equals FF or the fill before it, so each round changes the
        // whole chip and makes a step.
        Buffer chip(0x80000, 0xFF);
        for (int i = 0; i < 40; ++i)
            Change(history, chip, 0, Buffer(chip.size(), std::uint8_t(i)), HexChangeKind::Other);
        QVERIFY(history.MemoryUsed() <= HexHistory::DEFAULT_BOUND);
        QVERIFY(HexHistory::DEFAULT_BOUND < 50'000'000);
        QVERIFY2(history.UndoCount() >= 10, qPrintable(QString::number(history.UndoCount())));
        while (history.CanUndo())
            history.Undo(chip);
        // Once all kept steps are undone, the redo count is the number that were kept. With 10
        // kept, fills 30 to 39 are taken back and fill 29 shows, which is 39 - 10.
        QCOMPARE(chip.front(), std::uint8_t(39 - history.RedoCount()));
    }

    void theNewestStepStaysWhateverItsSize()
    {
        // Either step is far larger than 16 bytes. The second pushes out the first but stays
        // itself, so the undo leads back to AA and not to the counting bytes.
        HexHistory history(16);
        Buffer data = Counting(1024);
        Change(history, data, 0, Buffer(1024, 0xAA), HexChangeKind::Paste);
        Change(history, data, 0, Buffer(1024, 0xBB), HexChangeKind::Paste);
        QCOMPARE(history.UndoCount(), std::size_t(1));
        history.Undo(data);
        QCOMPARE(data.back(), 0xAA);
    }

    void clearForgetsTheStepsNotTheState()
    {
        HexHistory history;
        Buffer data = Counting(8);
        // The mark lies one step back when the history is cleared. Dropping the steps must not
        // make the changed buffer look clean, while a clear made right at the mark keeps it clean.
        Play(history, data, QStringLiteral("paste@0=11 clean paste@1=22"));
        history.Clear();
        QVERIFY(!history.CanUndo());
        QVERIFY(!history.IsClean());
        QCOMPARE(history.MemoryUsed(), std::size_t(0));
        history.SetClean();
        history.Clear();
        QVERIFY(history.IsClean());
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class definition.
KARVELIN_TEST_MAIN(TestHexViewHistory)
#include "tst_hexview_history.moc"
