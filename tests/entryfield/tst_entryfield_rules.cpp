// SPDX-License-Identifier: GPL-3.0-or-later
// The byte value entry field's rules without a window: what the filter lets
// through, which clipboard texts may be pasted, how the number is read,
// written and converted, and when the context menu's items are enabled.

#include "entryfield/hexeditfilter.h"
#include "entryfield/hexeditvalue.h"

#include "testmain.h"

#include <QtTest>

// Lets the enum travel through QVariant, which the data columns and QFETCH use. It has to stand at
// global scope before the first use as a column type.
Q_DECLARE_METATYPE(FilterAction)

namespace {

// Builds the state the filter functions work on. Equal positions mean a bare caret, and the end is
// exclusive, so 0 and 2 on "0x12" select the prefix.
HexEditState Field(const QString& text, int start, int end)
{
    HexEditState state;
    state.text = text;
    state.nStart = start;
    state.nEnd = end;
    return state;
}

// Tells three cases apart: a null string means the clipboard has no text, an empty one means it
// has text of length 0, and an unreadable offer says that text exists but withholds it.
PasteOffer Offer(const QString& text, bool readable = true)
{
    PasteOffer offer;
    offer.bHasText = !text.isNull();
    offer.bReadable = readable;
    offer.text = readable ? text : QString();
    return offer;
}

// Kept as int because the modifier column is an int. keysGoingDown() turns the number back into
// Qt's flags.
const int kCtrl = int(Qt::ControlModifier);
const int kShift = int(Qt::ShiftModifier);

} // namespace

class TestEntryFieldRules : public QObject
{
    Q_OBJECT

private slots:
    void typedCharacters_data();
    void typedCharacters();
    void keysGoingDown_data();
    void keysGoingDown();
    void pasteCheck_data();
    void pasteCheck();
    void clipboardNormalisation_data();
    void clipboardNormalisation();
    void modeDetection_data();
    void modeDetection();
    void readingTheNumber_data();
    void readingTheNumber();
    void writingAndConverting_data();
    void writingAndConverting();
    void menuEnabling_data();
    void menuEnabling();
};

void TestEntryFieldRules::typedCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("ch");
    QTest::addColumn<FilterAction>("action");
    // Compared only in rows whose action is PassAs. In the others it is left empty and ignored.
    QTest::addColumn<QString>("passedAs");

    const auto Pass = FilterAction::Pass;
    const auto Swallow = FilterAction::Swallow;
    const auto PassAs = FilterAction::PassAs;

    QTest::newRow("digit into empty") << "" << 0 << 0 << int('1') << Pass << "";
    QTest::newRow("capital hex letter") << "1" << 1 << 1 << int('A') << Pass << "";
    QTest::newRow("small letter becomes capital") << "1" << 1 << 1 << int('f') << PassAs << "F";
    QTest::newRow("X after the leading 0 becomes x") << "0" << 1 << 1 << int('X') << PassAs << "x";
    // An x is accepted at position 1 when the 0 before it is the first character, whatever
    // follows: "05" becomes "0x5".
    QTest::newRow("x after the leading 0") << "05" << 1 << 1 << int('x') << PassAs << "x";
    // The old x is replaced, so it does not count as a second one, and the capital X still comes
    // out small.
    QTest::newRow("x over the old x") << "0x12" << 1 << 2 << int('X') << PassAs << "x";
    QTest::newRow("x not behind a 0") << "12" << 1 << 1 << int('x') << Swallow << "";
    QTest::newRow("x at the start") << "0" << 0 << 0 << int('x') << Swallow << "";
    QTest::newRow("second x") << "0x12" << 4 << 4 << int('x') << Swallow << "";
    QTest::newRow("digit before the prefix") << "0x12" << 0 << 0 << int('5') << Swallow << "";
    QTest::newRow("digit inside the prefix") << "0x12" << 1 << 1 << int('5') << Swallow << "";
    // Only the 0 would be replaced, giving "5x12". Over the whole prefix the same digit is fine
    // and gives "512".
    QTest::newRow("digit over the 0 of the prefix") << "0x12" << 0 << 1 << int('5') << Swallow << "";
    QTest::newRow("digit behind the prefix") << "0x12" << 2 << 2 << int('5') << Pass << "";
    QTest::newRow("digit over the whole prefix") << "0x12" << 0 << 2 << int('5') << Pass << "";
    // The selection takes the x with it, so the result "052" is a plain number and nothing is left
    // to protect.
    QTest::newRow("digit over x and a digit") << "0x12" << 1 << 3 << int('5') << Pass << "";
    QTest::newRow("g") << "12" << 2 << 2 << int('g') << Swallow << "";
    QTest::newRow("minus") << "12" << 0 << 0 << int('-') << Swallow << "";
    QTest::newRow("space") << "12" << 2 << 2 << int(' ') << Swallow << "";
    QTest::newRow("dot") << "12" << 2 << 2 << int('.') << Swallow << "";
    QTest::newRow("letter beyond ASCII") << "12" << 2 << 2 << 0xE9 << Swallow << "";
    QTest::newRow("backspace at 1 in 0x12") << "0x12" << 1 << 1 << 8 << Swallow << "";
    QTest::newRow("backspace over the 0") << "0x12" << 0 << 1 << 8 << Swallow << "";
    QTest::newRow("backspace at 2 in 0x12") << "0x12" << 2 << 2 << 8 << Pass << "";
    QTest::newRow("backspace over the prefix") << "0x12" << 0 << 2 << 8 << Pass << "";
    // The same position is refused in "0x12". Here no x follows the 0, so it is a digit like any
    // other.
    QTest::newRow("backspace at 1 in 012") << "012" << 1 << 1 << 8 << Pass << "";
    // Control characters other than Backspace pass even where a digit would be refused, as they
    // insert no digit.
    QTest::newRow("control character before the prefix") << "0x12" << 0 << 0 << 0x16 << Pass << "";
    QTest::newRow("enter") << "0x12" << 1 << 1 << 13 << Pass << "";
}

void TestEntryFieldRules::typedCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, ch);
    QFETCH(FilterAction, action);
    QFETCH(QString, passedAs);

    const FilterResult result = FilterChar(Field(text, start, end), QChar(char16_t(ch)));
    QCOMPARE(result.action, action);
    if (action == FilterAction::PassAs)
        QCOMPARE(QString(result.ch), passedAs);
}

void TestEntryFieldRules::keysGoingDown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The difference between null and empty matters: a paste without text is swallowed, while
    // readable text goes through the paste check.
    QTest::addColumn<QString>("clipboard"); // null: the clipboard offers no text
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("swallowed");

    const QString none;
    QTest::newRow("ctrl+x with only the 0 selected") << "0x12" << 0 << 1 << int(Qt::Key_X) << kCtrl << none << true << true;
    QTest::newRow("ctrl+x with 0x selected") << "0x12" << 0 << 2 << int(Qt::Key_X) << kCtrl << none << true << false;
    // The rule protects the 0 of a prefix and not a leading zero as such, so "012" may be cut down
    // to "12".
    QTest::newRow("ctrl+x on 0 of a decimal") << "012" << 0 << 1 << int(Qt::Key_X) << kCtrl << none << true << false;
    QTest::newRow("x without ctrl") << "0x12" << 0 << 1 << int(Qt::Key_X) << 0 << none << true << false;
    QTest::newRow("delete at 0") << "0x12" << 0 << 0 << int(Qt::Key_Delete) << 0 << none << true << true;
    QTest::newRow("delete over the 0") << "0x12" << 0 << 1 << int(Qt::Key_Delete) << 0 << none << true << true;
    QTest::newRow("shift+delete at 0") << "0x12" << 0 << 0 << int(Qt::Key_Delete) << kShift << none << true << true;
    // Removing the x turns "0x12" into the plain number "012", which is allowed. One position to
    // the left, Delete would take the 0.
    QTest::newRow("delete at 1 takes the x") << "0x12" << 1 << 1 << int(Qt::Key_Delete) << 0 << none << true << false;
    QTest::newRow("delete over the prefix") << "0x12" << 0 << 2 << int(Qt::Key_Delete) << 0 << none << true << false;
    QTest::newRow("delete at 0 of a decimal") << "012" << 0 << 0 << int(Qt::Key_Delete) << 0 << none << true << false;
    QTest::newRow("ctrl+v digits behind the prefix") << "0x12" << 2 << 2 << int(Qt::Key_V) << kCtrl << "12ab" << true << false;
    QTest::newRow("ctrl+v digits before the prefix") << "0x12" << 0 << 0 << int(Qt::Key_V) << kCtrl << "12ab" << true << true;
    QTest::newRow("ctrl+v with a blank") << "" << 0 << 0 << int(Qt::Key_V) << kCtrl << "12 ab" << true << true;
    QTest::newRow("ctrl+v without text") << "" << 0 << 0 << int(Qt::Key_V) << kCtrl << none << true << true;
    // Text that exists but cannot be read cannot be judged either, so the key goes through. When
    // there is no text at all, as in the next row, it is swallowed even though the clipboard is
    // locked.
    QTest::newRow("ctrl+v, clipboard locked") << "" << 0 << 0 << int(Qt::Key_V) << kCtrl << "12 ab" << false << false;
    QTest::newRow("ctrl+v, locked and no text") << "" << 0 << 0 << int(Qt::Key_V) << kCtrl << none << false << true;
    QTest::newRow("shift+insert is checked too") << "" << 0 << 0 << int(Qt::Key_Insert) << kShift << "-5" << true << true;
    QTest::newRow("v without ctrl") << "" << 0 << 0 << int(Qt::Key_V) << 0 << "-5" << true << false;
    QTest::newRow("arrow before the prefix") << "0x12" << 0 << 0 << int(Qt::Key_Left) << 0 << none << true << false;
}

void TestEntryFieldRules::keysGoingDown()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, clipboard);
    QFETCH(bool, readable);
    QFETCH(bool, swallowed);

    PasteOffer offer = Offer(clipboard, readable);
    offer.bHasText = !clipboard.isNull();
    const FilterResult result = FilterKeyDown(Field(text, start, end), key,
                                              Qt::KeyboardModifiers(modifiers), offer);
    QCOMPARE(result.action == FilterAction::Swallow, swallowed);
    // At key down a key either passes or is swallowed. Replacing a character by another happens
    // only in FilterChar().
    QVERIFY(result.action != FilterAction::PassAs);
}

void TestEntryFieldRules::pasteCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("0x1A into an empty field") << "" << 0 << 0 << "0x1A" << true;
    // A prefix may be pasted in front when the text behind it has none: this gives "0X1a12". The
    // check accepts the text as it is and leaves the spelling alone.
    QTest::newRow("0X1a in front of a decimal") << "12" << 0 << 0 << "0X1a" << true;
    QTest::newRow("0x1A inside a decimal") << "12" << 1 << 1 << "0x1A" << false;
    QTest::newRow("0x1A over the prefix") << "0x12" << 0 << 2 << "0x1A" << true;
    QTest::newRow("0x1A over everything") << "0x12" << 0 << 4 << "0x1A" << true;
    // The old x would survive and give "0x1Ax12", with a second x in the number.
    QTest::newRow("0x1A over the 0 only") << "0x12" << 0 << 1 << "0x1A" << false;
    QTest::newRow("0x1A behind the prefix") << "0x12" << 2 << 2 << "0x1A" << false;
    // The old x goes, but the pasted prefix would land behind the remaining 0, giving "00x1A2". A
    // prefix is only good at the very start.
    QTest::newRow("0x1A over x and a digit") << "0x12" << 1 << 3 << "0x1A" << false;
    QTest::newRow("12ab behind the prefix") << "0x12" << 2 << 2 << "12ab" << true;
    QTest::newRow("12ab at the end") << "0x12" << 4 << 4 << "12ab" << true;
    QTest::newRow("12ab inside the prefix") << "0x12" << 1 << 1 << "12ab" << false;
    QTest::newRow("12ab before the prefix") << "0x12" << 0 << 0 << "12ab" << false;
    QTest::newRow("12ab into a decimal") << "5" << 0 << 0 << "12ab" << true;
    QTest::newRow("12 ab") << "" << 0 << 0 << "12 ab" << false;
    QTest::newRow("-5") << "" << 0 << 0 << "-5" << false;
    // Completes a prefix with the 0 already in the field. The same text is refused behind a 5, and
    // at the start in front of the 0.
    QTest::newRow("x5 behind a leading 0") << "0" << 1 << 1 << "x5" << true;
    QTest::newRow("X5 over the x") << "0x12" << 1 << 2 << "X5" << true;
    QTest::newRow("x5 behind another digit") << "5" << 1 << 1 << "x5" << false;
    QTest::newRow("x5 at the start") << "0" << 0 << 0 << "x5" << false;
    QTest::newRow("x5 inside the prefix") << "0x12" << 1 << 1 << "x5" << false;
    QTest::newRow("xx behind a leading 0") << "0" << 1 << 1 << "xx" << false;
    // Accepted although it holds no digits yet. Typing can go on behind it, and until then it
    // reads as 0.
    QTest::newRow("a lone prefix") << "" << 0 << 0 << "0x" << true;
    // Pasting nothing is accepted even in the middle of a number. Whether the clipboard offers
    // text at all is a separate question, answered by the offer's flag.
    QTest::newRow("empty text") << "12" << 1 << 1 << "" << true;
    QTest::newRow("a line end") << "" << 0 << 0 << "12\n" << false;
}

void TestEntryFieldRules::pasteCheck()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, clipboard);
    QFETCH(bool, accepted);

    QCOMPARE(IsPasteAcceptable(Field(text, start, end), clipboard), accepted);
}

void TestEntryFieldRules::clipboardNormalisation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("prefix and letters") << "0X1a" << "0x1A";
    // Only the letters a to f and the capital X change, wherever they stand. Blanks and signs are
    // kept, so normalising does not make a text fit for pasting and IsPasteAcceptable() is still
    // needed.
    QTest::newRow("other text") << "ab cd-x X" << "AB CD-x x";
    QTest::newRow("beyond ASCII unchanged") << QString::fromUtf8("é1") << QString::fromUtf8("é1");
    QTest::newRow("empty") << "" << "";
}

void TestEntryFieldRules::clipboardNormalisation()
{
    QFETCH(QString, text);
    QFETCH(QString, normalised);
    QCOMPARE(NormalizeClipboardText(text), normalised);
}

void TestEntryFieldRules::modeDetection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hex");

    QTest::newRow("decimal") << "255" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("prefix") << "0x" << true;
    QTest::newRow("capital letter") << "1F" << true;
    // Only capital A to F or a small "0x" count as hexadecimal. Digits with small letters and no
    // prefix therefore stay decimal.
    QTest::newRow("small letters") << "1f" << false;
    QTest::newRow("capital X prefix") << "0X12" << false;
    // The A decides here and not the prefix: the row above has the same "0X" with digits only and
    // is decimal.
    QTest::newRow("capital X prefix with a capital letter") << "0XA" << true;
}

void TestEntryFieldRules::modeDetection()
{
    QFETCH(QString, text);
    QFETCH(bool, hex);
    QCOMPARE(IsHexModeText(text), hex);
}

void TestEntryFieldRules::readingTheNumber_data()
{
    QTest::addColumn<QString>("text");
    // The mode is passed in and not worked out from the text, so the rows can pair a text with a
    // mode that modeDetection() would not give, such as "0XA".
    QTest::addColumn<bool>("hex");
    QTest::addColumn<uint>("value");

    QTest::newRow("decimal") << "255" << false << 255u;
    QTest::newRow("1F") << "1F" << true << 31u;
    QTest::newRow("0xFF") << "0xFF" << true << 255u;
    QTest::newRow("0xff") << "0xff" << true << 255u;
    QTest::newRow("prefix alone") << "0x" << true << 0u;
    QTest::newRow("empty") << "" << false << 0u;
    QTest::newRow("letters in decimal mode") << "ab" << false << 0u;
    QTest::newRow("decimal stops at a letter") << "12ab" << false << 12u;
    QTest::newRow("0X prefix in hexadecimal mode") << "0XA" << true << 10u;
    // Reading ends at the first character that does not belong and keeps what came before: 1F is
    // 31, and the 2 behind the G is ignored.
    QTest::newRow("hex stops at a bad character") << "1FG2" << true << 31u;
    QTest::newRow("256") << "256" << false << 256u;
    QTest::newRow("0x100") << "0x100" << true << 256u;
    QTest::newRow("largest decimal") << "4294967295" << false << 0xFFFFFFFFu;
    // One above the largest 32-bit number. The result stays at the maximum, where wrapping round
    // would give 0. The hexadecimal row below does the same.
    QTest::newRow("decimal beyond 32 bits") << "4294967296" << false << 0xFFFFFFFFu;
    QTest::newRow("hex beyond 32 bits") << "0x100000000" << true << 0xFFFFFFFFu;
    // Leading zeros cost nothing: overflow is judged by the value and not by the number of digits.
    QTest::newRow("long zeros") << "000000000000000000007" << false << 7u;
}

void TestEntryFieldRules::readingTheNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, hex);
    QFETCH(uint, value);
    QCOMPARE(ReadFieldValue(text, hex), value);
}

void TestEntryFieldRules::writingAndConverting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("converted");

    QTest::newRow("0xFF") << "0xFF" << "255";
    QTest::newRow("255") << "255" << "0xFF";
    QTest::newRow("0xff from SetValue") << "0xff" << "255";
    QTest::newRow("prefix alone") << "0x" << "0";
    // Hexadecimal by its letter alone, so it converts to 31. Going back gives "0x1F", with the
    // prefix that the original lacked.
    QTest::newRow("1F") << "1F" << "31";
    QTest::newRow("0") << "0" << "0x0";
    QTest::newRow("largest") << "4294967295" << "0xFFFFFFFF";
    // Above the largest signed 32-bit number, 2147483647, so the conversion has to work with
    // unsigned values throughout.
    QTest::newRow("3000000000 keeps its value") << "3000000000" << "0xB2D05E00";
}

void TestEntryFieldRules::writingAndConverting()
{
    QFETCH(QString, text);
    QFETCH(QString, converted);

    QCOMPARE(ConvertFieldText(text, IsHexModeText(text)), converted);
    const QString back = ConvertFieldText(converted, IsHexModeText(converted));
    // The round trip compares values and not texts, because the spelling may change on the way:
    // "1F" comes back as "0x1F" and "0xff" as "0xFF".
    QCOMPARE(ReadFieldValue(back, IsHexModeText(back)), ReadFieldValue(text, IsHexModeText(text)));

    // The letters are small here, while ConvertFieldText() writes capitals. The widget's
    // SetValue(255, true) shows the same small spelling.
    QCOMPARE(FormatFieldValue(255, true), QStringLiteral("0xff"));
    QCOMPARE(FormatFieldValue(0, false), QStringLiteral("0"));
    QCOMPARE(FormatFieldValue(0xFFFFFFFFu, false), QStringLiteral("4294967295"));
}

void TestEntryFieldRules::menuEnabling_data()
{
    // enabled: one letter per item, Undo Cut Copy Paste Delete SelectAll Convert.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("canUndo");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("enabled");

    const QString none;
    // An empty field offers only Paste. There is nothing to select and no number to convert.
    QTest::newRow("empty field") << "" << 0 << 0 << false << false << "12" << true << "---P---";
    QTest::newRow("lone prefix") << "0x" << 2 << 2 << true << false << none << true << "U----S-";
    // Cutting or deleting the lone 0 would leave "x12", so only Copy of the three selection
    // commands is on.
    QTest::newRow("only the 0 selected") << "0x12" << 0 << 1 << false << false << none << true << "--C--SV";
    QTest::newRow("prefix selected") << "0x12" << 0 << 2 << false << false << "12" << true << "-TCPDSV";
    // Select All goes off once the selection covers the whole text. In the row above, a partial
    // selection leaves it on.
    QTest::newRow("all selected") << "12" << 0 << 2 << false << false << none << true << "-TC-D-V";
    // Undo and Paste are off although there is something to undo and the clipboard would fit.
    // Convert stays on, so read-only does not disable that command.
    QTest::newRow("read-only") << "12" << 0 << 1 << true << true << "3" << true << "--C--SV";
    QTest::newRow("paste 12 ab") << "" << 0 << 0 << false << false << "12 ab" << true << "-------";
    QTest::newRow("paste -5") << "5" << 1 << 1 << false << false << "-5" << true << "-----SV";
    // Paste stays on when the text cannot be read. With the same text readable, two rows up, it is
    // off.
    QTest::newRow("locked clipboard") << "" << 0 << 0 << false << false << "12 ab" << false << "---P---";
    QTest::newRow("paste before the prefix") << "0x12" << 0 << 0 << false << false << "5" << true << "-----SV";
}

void TestEntryFieldRules::menuEnabling()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(bool, canUndo);
    QFETCH(bool, readOnly);
    QFETCH(QString, clipboard);
    QFETCH(bool, readable);
    QFETCH(QString, enabled);

    PasteOffer offer = Offer(clipboard, readable);
    offer.bHasText = !clipboard.isNull();
    // The order of the entries must match the order of the letters in the enabled column, as the
    // result string is built in this order. Cut has T because C stands for Copy.
    constexpr struct {
        unsigned id;
        char letter;
    } kItems[] = {{edit::EM_UNDO, 'U'}, {edit::WM_CUT, 'T'}, {edit::WM_COPY, 'C'},
                  {edit::WM_PASTE, 'P'}, {edit::WM_CLEAR, 'D'}, {ID_HEXEDIT_SELECTALL, 'S'},
                  {WM_HEXEDIT_CONVERT, 'V'}};
    QString actual;
    for (const auto& item : kItems) {
        const bool on = IsMenuItemEnabled(item.id, Field(text, start, end), canUndo, readOnly, offer);
        // A disabled item leaves a "-" in its place, so a failing comparison shows which command
        // differs.
        actual += on ? QChar::fromLatin1(item.letter) : QLatin1Char('-');
    }
    QCOMPARE(actual, enabled);
}

KARVELIN_TEST_MAIN(TestEntryFieldRules)
#include "tst_entryfield_rules.moc"
