// SPDX-License-Identifier: GPL-3.0-or-later
// Where Find, Go to and the marks take the user, without a window: what the
// user types turned into a pattern or an address, the next and previous
// occurrence of a pattern, the next and previous mark.

#include "testmain.h"

#include "hexview/hexfind.h"
#include "hexview/hexgoto.h"
#include "hexview/hexmarks.h"

#include <random>
#include <vector>

// These let the types travel through the columns of a test table and QFETCH. The macro belongs at
// global scope, so it stands outside the namespace below.
Q_DECLARE_METATYPE(HexFindInput)
Q_DECLARE_METATYPE(HexPatternError)
Q_DECLARE_METATYPE(HexAddressError)

namespace {

// Offsets are unsigned 32-bit values, so a negative number in a signed 64-bit column cannot be
// mistaken for one.
constexpr qint64 kNotFound = -1;

// The span points into the array and owns nothing. Callers pass a named array that outlives the
// search; a temporary would leave the span dangling.
std::span<const std::uint8_t> Bytes(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())};
}

// Upper case without separators, the form in which the pattern table writes its expected bytes.
QByteArray Hex(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex().toUpper();
}

// "AB" at 2, 6 and 9, the last one ending with the data.
const QByteArray kData("xxABxxABxAB");

} // namespace

// Most tests are tables: a _data slot lists inputs with their expected results, and the slot of
// the same name runs once per row. Searching and stepping through marks share one form of answer,
// an optional hit with its offset and whether the way there wrapped around.
class TestHexViewNavigation : public QObject
{
    Q_OBJECT

private slots:
    // --- find ------------------------------------------------------------------

    void find_data()
    {
        // The columns "from" and "backward" say where the search starts and which way it goes;
        // "at" is the expected start of the match, or kNotFound.
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<uint>("from");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("wrapped");

        QTest::newRow("forward from the start") << kData << QByteArray("AB") << true << 0u << false << 2ll << false;
        // Forward, a match starting at the offset itself counts. To move on from a match the
        // caller has to start one byte later, as the next row does with 3.
        QTest::newRow("forward: a match at the offset counts") << kData << QByteArray("AB") << true << 2u << false
                                                               << 2ll << false;
        QTest::newRow("forward: the next one") << kData << QByteArray("AB") << true << 3u << false << 6ll << false;
        QTest::newRow("forward: the pattern at the end") << kData << QByteArray("AB") << true << 7u << false << 9ll
                                                         << false;
        // Offset 10 is the B of the last match. No match starts there, so the search continues
        // from the beginning and says that it wrapped.
        QTest::newRow("forward past the last wraps") << kData << QByteArray("AB") << true << 10u << false << 2ll
                                                     << true;
        QTest::newRow("forward from beyond the data wraps") << kData << QByteArray("AB") << true << 5000u << false
                                                            << 2ll << true;
        // Backward, a match must start before the offset. The one at 9 is therefore passed over
        // and 6 is found.
        QTest::newRow("backward: before the offset") << kData << QByteArray("AB") << true << 9u << true << 6ll
                                                     << false;
        // Offset 11 is the length of the data, one past its last byte, and is a valid place to
        // start from backwards.
        QTest::newRow("backward: the pattern at the end") << kData << QByteArray("AB") << true << 11u << true << 9ll
                                                          << false;
        QTest::newRow("backward from the first wraps to the last") << kData << QByteArray("AB") << true << 2u << true
                                                                   << 9ll << true;
        QTest::newRow("backward from 0 wraps") << kData << QByteArray("AB") << true << 0u << true << 9ll << true;
        // "ABxA" occurs once, at 6. Starting behind it, the search must come round to the same
        // match and not give up.
        QTest::newRow("the only one comes round to itself") << kData << QByteArray("ABxA") << true << 7u << false
                                                            << 6ll << true;
        QTest::newRow("and backwards too") << kData << QByteArray("ABxA") << true << 6u << true << 6ll << true;
        // The "AB" at 9 is cut off by the end of the data before an x could follow, so the match
        // at 6 is the last one.
        QTest::newRow("a match never runs past the end") << kData << QByteArray("ABx") << true << 11u << true << 6ll
                                                         << false;
        // The matches start at 0, 1 and 2. The one at 1 shares a byte with the one at 0 and is
        // still found.
        QTest::newRow("overlapping matches each count") << QByteArray("AAAA") << QByteArray("AA") << true << 1u
                                                        << false << 1ll << false;
        QTest::newRow("not found") << kData << QByteArray("BA") << true << 0u << false << kNotFound << false;
        QTest::newRow("not found backwards") << kData << QByteArray("BA") << true << 5u << true << kNotFound << false;
        QTest::newRow("longer than the data") << QByteArray("AB") << QByteArray("ABC") << true << 0u << false
                                              << kNotFound << false;
        // The pattern fits at offset 0 alone, so starting from 1 reaches it by wrapping.
        QTest::newRow("whole data") << QByteArray("ABC") << QByteArray("ABC") << true << 1u << false << 0ll << true;
        QTest::newRow("empty pattern") << kData << QByteArray() << true << 0u << false << kNotFound << false;
        QTest::newRow("case matters") << kData << QByteArray("ab") << true << 0u << false << kNotFound << false;
        QTest::newRow("regardless of case") << kData << QByteArray("ab") << false << 3u << false << 6ll << false;
        QTest::newRow("regardless of case, backward") << kData << QByteArray("xAb") << false << 11u << true << 8ll
                                                      << false;
        // '@' and '`' differ in the same single bit as 'A' and 'a', and so do '[' and '{'. Folding
        // by that bit alone would wrongly match "@[" at 0.
        QTest::newRow("only letters fold") << QByteArray("@[`{") << QByteArray("`{") << false << 0u << false << 2ll
                                           << false;
    }
    void find()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, pattern);
        QFETCH(bool, caseSensitive);
        QFETCH(uint, from);
        QFETCH(bool, backward);
        QFETCH(qint64, at);
        QFETCH(bool, wrapped);
        HexPattern p{std::vector<std::uint8_t>(pattern.begin(), pattern.end()), caseSensitive};
        const std::optional<HexMatch> match =
            HexFind(Bytes(data), p, from, backward ? HexFindDirection::Backward : HexFindDirection::Forward);
        // Presence is checked first, since the match may be read only when there is one.
        QCOMPARE(match.has_value(), at != kNotFound);
        if (match)
            QCOMPARE(*match, (HexMatch{std::uint32_t(at), wrapped}));
    }

    void findThroughAWholeChip()
    {
        // 512 KiB of noise with a long pattern at both ends of it.
        QByteArray chip(512 * 1024, '\0');
        // The fixed seed gives the same noise on every run, so a failure can be repeated.
        std::mt19937 random(7);
        for (char& c : chip)
            c = char(random() & 0xFF);
        const QByteArray tail = chip.right(300);
        HexPattern p{std::vector<std::uint8_t>(tail.begin(), tail.end())};
        // The last 300 bytes are copied over the first 300. The length stays the same, so the
        // pattern now stands at 0 and at 524288 - 300 = 523988.
        chip.replace(0, 300, tail);
        const std::uint32_t last = std::uint32_t(chip.size() - 300);
        using D = HexFindDirection;
        // Starting at 1 just misses the match at 0, so the whole chip is crossed without a wrap.
        // The three searches after it cover the forward wrap, the backward crossing and the
        // backward wrap.
        QCOMPARE(HexFind(Bytes(chip), p, 1, D::Forward), (HexMatch{last, false}));
        QCOMPARE(HexFind(Bytes(chip), p, last + 1, D::Forward), (HexMatch{0, true}));
        QCOMPARE(HexFind(Bytes(chip), p, last, D::Backward), (HexMatch{0, false}));
        QCOMPARE(HexFind(Bytes(chip), p, 0, D::Backward), (HexMatch{last, true}));
    }

    void pattern_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<HexFindInput>("kind");
        QTest::addColumn<QByteArray>("bytes"); // in hex
        QTest::addColumn<HexPatternError>("error");
        // The index of the character in the input that the error points to, or -1 when the input
        // is valid.
        QTest::addColumn<int>("at");
        const auto B = HexFindInput::Bytes;
        const auto T = HexFindInput::Text;
        const auto ok = HexPatternError::None;

        QTest::newRow("bytes apart, either case") << "DE AD be ef" << B << QByteArray("DEADBEEF") << ok << -1;
        QTest::newRow("bytes together") << "DEADBEEF" << B << QByteArray("DEADBEEF") << ok << -1;
        QTest::newRow("any blanks") << "\tde  ad\n" << B << QByteArray("DEAD") << ok << -1;
        // Leading blanks and line breaks are skipped like single spaces, so two copied rows join
        // into one pattern of four bytes.
        QTest::newRow("the view's copied text") << QString(42, QLatin1Char(' ')) + "0E 0F\n10 11\n" << B
                                                << QByteArray("0E0F1011") << ok << -1;
        // Digits are paired within a group and not across blanks. The A at index 3 stands alone
        // and does not borrow the B after it.
        QTest::newRow("a lone digit") << "DE A BE" << B << QByteArray() << HexPatternError::OddDigits << 3;
        // An odd group is reported at its first digit, here 0, and not at the digit that is left
        // over.
        QTest::newRow("a group one digit short") << "DEA" << B << QByteArray() << HexPatternError::OddDigits << 0;
        QTest::newRow("no hex digit") << "DE AG" << B << QByteArray() << HexPatternError::NotHexDigit << 4;
        // The 0 passes as a hex digit and the x at index 1 is what gets refused.
        QTest::newRow("no 0x") << "0xDE" << B << QByteArray() << HexPatternError::NotHexDigit << 1;
        QTest::newRow("no commas") << "DE,AD" << B << QByteArray() << HexPatternError::NotHexDigit << 2;
        QTest::newRow("nothing typed") << "" << B << QByteArray() << HexPatternError::Empty << 0;
        QTest::newRow("only blanks") << "   " << B << QByteArray() << HexPatternError::Empty << 0;
        QTest::newRow("text, blanks and all") << "Hi, 2" << T << QByteArray("48692C2032") << ok << -1;
        // The two UTF-8 bytes are one character, U+00E9, and the pattern gets its single byte
        // value E9.
        QTest::newRow("text beyond ASCII") << QString::fromUtf8("\xC3\xA9") << T << QByteArray("E9") << ok << -1;
        // The third character is U+20AC, which is above FF and has no byte value. The error points
        // to index 2, counted in characters and not in UTF-8 bytes.
        QTest::newRow("text no byte stands for") << QString::fromUtf8("ab\xE2\x82\xAC") << T << QByteArray()
                                                 << HexPatternError::NotAByte << 2;
        QTest::newRow("no text") << "" << T << QByteArray() << HexPatternError::Empty << 0;
        // As text a blank is the byte 20, whereas blanks typed as bytes count as nothing typed.
        QTest::newRow("blanks are text") << " " << T << QByteArray("20") << ok << -1;
    }
    void pattern()
    {
        QFETCH(QString, input);
        QFETCH(HexFindInput, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(HexPatternError, error);
        QFETCH(int, at);
        // The last argument asks for a search regardless of case. Byte patterns must come out case
        // sensitive all the same, which is checked below.
        const HexPatternParse parse = ParseHexPattern(input, kind, false);
        QCOMPARE(parse.error, error);
        QCOMPARE(parse.nAt, at);
        QCOMPARE(parse.IsValid(), error == HexPatternError::None);
        if (parse.IsValid()) {
            QCOMPARE(Hex(parse.pattern.bytes), bytes);
            // Only text is found regardless of case.
            QCOMPARE(parse.pattern.bCaseSensitive, kind == HexFindInput::Bytes);
        }
    }

    // --- go to -----------------------------------------------------------------

    void goToAddress_data()
    {
        // "length" is the size of the data, so the valid addresses run from 0 to length - 1. "at"
        // is the index of the offending character, or -1 when the error concerns no single
        // character.
        QTest::addColumn<QString>("input");
        QTest::addColumn<uint>("length");
        QTest::addColumn<HexAddressError>("error");
        QTest::addColumn<quint64>("value");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("at");
        const auto ok = HexAddressError::None;
        const auto bad = HexAddressError::NotANumber;

        QTest::newRow("0x is hex") << "0x1F0" << 1024u << ok << 496ull << true << -1;
        QTest::newRow("0X too") << "0X1f0" << 1024u << ok << 496ull << true << -1;
        QTest::newRow("a trailing h is hex") << "1F0h" << 1024u << ok << 496ull << true << -1;
        // Without the H, "10" would be read as decimal ten; the suffix makes it 16.
        QTest::newRow("H too") << "10H" << 1024u << ok << 16ull << true << -1;
        QTest::newRow("decimal digits are decimal") << "496" << 1024u << ok << 496ull << false << -1;
        // A leading 0 does not mean octal: the result is 100 and not 64.
        QTest::newRow("a leading 0 is still decimal") << "0100" << 1024u << ok << 100ull << false << -1;
        // The F turns the whole number into hex, so it is 1 * 256 + 15 * 16 = 496, the same as
        // with a prefix.
        QTest::newRow("an A-F digit makes it hex") << "1F0" << 1024u << ok << 496ull << true << -1;
        QTest::newRow("letters alone, either case") << "ff" << 1024u << ok << 255ull << true << -1;
        QTest::newRow("blanks around it") << "  42\t" << 1024u << ok << 42ull << false << -1;
        QTest::newRow("the last byte") << "1023" << 1024u << ok << 1023ull << false << -1;
        QTest::newRow("the first byte") << "0" << 1u << ok << 0ull << false << -1;

        QTest::newRow("nothing") << "" << 1024u << HexAddressError::Empty << 0ull << false << -1;
        QTest::newRow("only blanks") << "  " << 1024u << HexAddressError::Empty << 0ull << false << -1;
        // The error points to index 2, just past the input, where the first digit should have
        // been.
        QTest::newRow("0x without digits") << "0x" << 1024u << bad << 0ull << false << 2;
        QTest::newRow("h alone") << "h" << 1024u << bad << 0ull << false << 0;
        QTest::newRow("a blank inside") << "12 34" << 1024u << bad << 0ull << false << 2;
        QTest::newRow("a sign") << "-5" << 1024u << bad << 0ull << false << 0;
        // One sign of hex is enough. After 0x the h is just a character that is no digit, refused
        // at index 4.
        QTest::newRow("0x and h together") << "0x1Fh" << 1024u << bad << 0ull << false << 4;
        // Leading blanks are skipped when reading but still counted in the position, so the g is
        // at 2.
        QTest::newRow("no digit") << " 1g" << 1024u << bad << 0ull << false << 2;

        // An address beyond the data is still a number that was read, so its value and base are
        // expected along with the error.
        QTest::newRow("the length itself is beyond") << "1024" << 1024u << HexAddressError::Beyond << 1024ull << false
                                                     << -1;
        QTest::newRow("beyond, in hex") << "0x80000" << 0x80000u << HexAddressError::Beyond << 0x80000ull << true
                                        << -1;
        // Values too large for 32 bits are reported as 0x100000000, one more than the largest
        // 32-bit number.
        QTest::newRow("too large for any data") << "0xFFFFFFFFFF" << 0x80000u << HexAddressError::Beyond
                                                << 0x100000000ull << true << -1;
        // This number would overflow 64 bits too. It must end at the same limit and not wrap round
        // to a small address that looks valid.
        QTest::newRow("many decimal digits") << "99999999999999999999999" << 0x80000u << HexAddressError::Beyond
                                             << 0x100000000ull << false << -1;
        // Empty data has no first byte, so even address 0 is beyond it.
        QTest::newRow("no data") << "0" << 0u << HexAddressError::Beyond << 0ull << false << -1;
    }
    void goToAddress()
    {
        QFETCH(QString, input);
        QFETCH(uint, length);
        QFETCH(HexAddressError, error);
        QFETCH(quint64, value);
        QFETCH(bool, hex);
        QFETCH(int, at);
        const HexAddressParse parse = ParseGoToAddress(input, length);
        QCOMPARE(parse.error, error);
        QCOMPARE(parse.nAt, at);
        // For input that is empty or no number, the value and base are not compared, and their
        // columns are just fillers.
        if (error == HexAddressError::None || error == HexAddressError::Beyond) {
            QCOMPARE(parse.nValue, value);
            QCOMPARE(parse.bHex, hex);
        }
        if (parse.IsValid())
            QCOMPARE(quint64(parse.nOffset), value);
    }

    // --- marks -----------------------------------------------------------------

    void markSteps_data()
    {
        QTest::addColumn<QList<uint>>("marks");
        QTest::addColumn<uint>("from");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("wrapped");
        const QList<uint> three{10, 20, 30};

        QTest::newRow("next from before the first") << three << 0u << false << 10ll << false;
        // Unlike a forward search, a step to the next mark leaves out the mark at the offset
        // itself, so repeated steps move on.
        QTest::newRow("next from a mark: the one after") << three << 10u << false << 20ll << false;
        QTest::newRow("next between marks") << three << 25u << false << 30ll << false;
        QTest::newRow("next from the last wraps") << three << 30u << false << 10ll << true;
        QTest::newRow("next from behind the last wraps") << three << 1000u << false << 10ll << true;
        QTest::newRow("previous from a mark: the one before") << three << 30u << true << 20ll << false;
        QTest::newRow("previous between marks") << three << 15u << true << 10ll << false;
        QTest::newRow("previous from the first wraps") << three << 10u << true << 30ll << true;
        QTest::newRow("previous from 0 wraps") << three << 0u << true << 30ll << true;
        // With a single mark, either direction wraps and comes back to it.
        QTest::newRow("the only mark, next") << QList<uint>{10} << 10u << false << 10ll << true;
        QTest::newRow("the only mark, previous") << QList<uint>{10} << 10u << true << 10ll << true;
        QTest::newRow("no marks") << QList<uint>{} << 10u << false << kNotFound << false;
        QTest::newRow("no marks, previous") << QList<uint>{} << 10u << true << kNotFound << false;
        // From 10 the answer is 20: the list is sorted first, and the second 10 does not hold the
        // step back.
        QTest::newRow("given out of order") << QList<uint>{30, 10, 20, 10} << 10u << false << 20ll << false;
        // The mark at 2000 is outside the 1024 bytes given in markSteps(). That leaves 10 alone,
        // so the step wraps.
        QTest::newRow("past the data dropped") << QList<uint>{10, 2000} << 10u << false << 10ll << true;
    }
    void markSteps()
    {
        QFETCH(QList<uint>, marks);
        QFETCH(uint, from);
        QFETCH(bool, backward);
        QFETCH(qint64, at);
        QFETCH(bool, wrapped);
        HexMarks set;
        // The length passed along bounds the marks: offsets from 1024 on are not taken in.
        set.Assign(std::vector<std::uint32_t>(marks.begin(), marks.end()), 1024);
        const std::optional<HexMarkHit> hit = backward ? set.Previous(from) : set.Next(from);
        QCOMPARE(hit.has_value(), at != kNotFound);
        if (hit)
            QCOMPARE(*hit, (HexMarkHit{std::uint32_t(at), wrapped}));
    }

    void marksAreASortedSetOfTheData()
    {
        HexMarks set;
        // 1024 equals the length and is dropped just like 5000, since the last byte is at 1023.
        // The doubled 10 is kept once.
        set.Assign({30, 10, 10, 1024, 20, 5000}, 1024);
        QCOMPARE(set.Offsets(), (std::vector<std::uint32_t>{10, 20, 30}));
        QVERIFY(set.Contains(20));
        QVERIFY(!set.Contains(21));
        // Both ends of the range count: 30 is in the result, and 15 need not be a mark itself.
        const std::span<const std::uint32_t> within = set.Within(15, 30);
        // A span has no equality operator, so its contents are copied into a vector for the
        // comparison.
        QCOMPARE(std::vector<std::uint32_t>(within.begin(), within.end()), (std::vector<std::uint32_t>{20, 30}));
        QVERIFY(set.Within(31, 1000).empty());
        // A range whose end lies before its start gives an empty result.
        QVERIFY(set.Within(20, 10).empty());
        set.Clear();
        QVERIFY(set.IsEmpty());
    }
};

// As with any Q_OBJECT class defined in a .cpp file, the moc output is included after the class.
KARVELIN_TEST_MAIN(TestHexViewNavigation)
#include "tst_hexview_navigation.moc"
