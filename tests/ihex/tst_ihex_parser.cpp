// SPDX-License-Identifier: GPL-3.0-or-later
// One table of record lines and what the parser makes of them.

#include "testmain.h"

#include "ihex/hexparser.h"

#include <QByteArray>

namespace {
// The bases in the table are all zero or above, so -1 cannot be taken for a real one.
constexpr int kUnchanged = -1;

// A data record of n bytes 00, 01, ... with a correct checksum.
QByteArray countingRecord(int n)
{
    // The body holds count, address, type and data as digits. It needs n from 0 to 255: 256 would
    // give a count of three digits and shift every later field.
    QByteArray body;
    // The count byte belongs to the checksum, so the sum starts from it. The address and type are
    // zero and add nothing.
    int sum = n;
    body += QByteArray::number(n, 16).rightJustified(2, '0').toUpper() + "000000";
    for (int i = 0; i < n; ++i) {
        body += QByteArray::number(i, 16).rightJustified(2, '0').toUpper();
        sum += i;
    }
    // For n = 3 the sum is 3 + 0 + 1 + 2 = 6, which gives FA and the line :03000000000102FA. The
    // outer mask matters when the low byte of the sum is zero: 0x100 would otherwise print as
    // three digits.
    return ':' + body + QByteArray::number((0x100 - (sum & 0xFF)) & 0xFF, 16).rightJustified(2, '0').toUpper();
}

// The bytes that countingRecord(n) carries, for use as the expected data of that row.
QByteArray counting(int n)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes += char(i);
    return bytes;
}
} // namespace

// QtTest pairs the two slots by name and runs parsesLine once for each row that parsesLine_data
// adds. The parser keeps its base in a global, so each row states that base before and after the
// call.
class TestIhexParser : public QObject
{
    Q_OBJECT

private slots:
    void parsesLine_data();
    void parsesLine();
};

void TestIhexParser::parsesLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("baseBefore");
    // The return value of ParseHexLine: 1 for an accepted line, 0 for a refused one. In a refused
    // row the type, address and data are only fillers, as parsesLine returns before it compares
    // them.
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("baseAfter"); // kUnchanged: as before

    const QByteArray none;
    const QByteArray ff16(16, char(0xFF));

    QTest::newRow("end record") << QByteArray(":00000001FF") << 0 << 1 << 1 << 0 << none << kUnchanged;
    // The sum is 03 + 10 + 01 + 02 + 03 = 0x19, so the checksum is 0x100 - 0x19 = E7. The next
    // rows spoil just this byte.
    QTest::newRow("data record") << QByteArray(":03001000010203E7") << 0 << 1 << 0 << 0x10
                                 << QByteArray("\x01\x02\x03") << kUnchanged;
    QTest::newRow("data record, checksum one off") << QByteArray(":03001000010203E8") << 0 << 0 << 0 << 0
                                                   << none << kUnchanged;
    QTest::newRow("data record, checksum zero") << QByteArray(":0300100001020300") << 0 << 0 << 0 << 0 << none
                                                << kUnchanged;
    // The bytes sum to 0x10 + 16 * 0xFF = 0x1000. The low byte is zero, so 00 is the correct
    // checksum here.
    QTest::newRow("sixteen FF") << QByteArray(":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00") << 0 << 1 << 0 << 0
                                << ff16 << kUnchanged;
    QTest::newRow("lower-case digits in every field") << QByteArray(":02abcd00fe0187") << 0 << 1 << 0 << 0xABCD
                                                      << QByteArray("\xFE\x01") << kUnchanged;
    QTest::newRow("255 bytes, the longest count") << countingRecord(255) << 0 << 1 << 0 << 0 << counting(255)
                                                  << kUnchanged;
    QTest::newRow("trailing characters after the checksum") << QByteArray(":00000001FF trailing") << 0 << 1 << 1 << 0
                                                             << none << kUnchanged;
    // The type is handed back to the caller and the segment base stays as it was.
    QTest::newRow("start address record type 05 is parsed") << QByteArray(":0400000500000000F7") << 0 << 1 << 5 << 0
                                                             << QByteArray(4, '\0') << kUnchanged;

    // Address records are records like any other: length, checksum, two
    // data bytes. A segment's value is its base over 16, a linear address's
    // its base over 0x10000, neither folded into the buffer.
    QTest::newRow("segment 1000") << QByteArray(":020000021000EC") << 0 << 1 << 2 << 0 << QByteArray("\x10\x00", 2)
                                  << 0x10000;
    // 0x0800 * 16 = 0x8000, a base that is no multiple of 64 KiB and so must not be rounded to
    // one.
    QTest::newRow("segment 0800, a base inside a block") << QByteArray(":020000020800F4") << 0 << 1 << 2 << 0
                                                          << QByteArray("\x08\x00", 2) << 0x8000;
    QTest::newRow("segment 9000 is not folded") << QByteArray(":0200000290006C") << 0 << 1 << 2 << 0
                                                << QByteArray("\x90\x00", 2) << 0x90000;
    // The base starts away from zero, since a record that did nothing would otherwise pass as
    // well.
    QTest::newRow("segment 0000 clears the base") << QByteArray(":020000020000FC") << 0x50000 << 1 << 2 << 0
                                                  << QByteArray(2, '\0') << 0;
    QTest::newRow("segment, lower-case digits") << QByteArray(":020000021a00e2") << 0x30000 << 1 << 2 << 0
                                                << QByteArray("\x1A\x00", 2) << 0x1A000;
    QTest::newRow("segment 7000, wrong checksum") << QByteArray(":02000002700000") << 0x30000 << 0 << 0 << 0 << none
                                                  << kUnchanged;
    // The checksum is right (01 + 02 + 10 = 0x13, hence ED), so the count alone makes this line
    // fail.
    QTest::newRow("segment of one byte") << QByteArray(":0100000210ED") << 0x30000 << 0 << 0 << 0 << none
                                         << kUnchanged;
    QTest::newRow("segment, nine characters") << QByteArray(":00000002") << 0x40000 << 0 << 0 << 0 << none
                                              << kUnchanged;
    // Both digits of the type count. A test of the last digit alone would take 12 for 02 and move
    // the base.
    QTest::newRow("type 12 is no segment record") << QByteArray(":020000121000DC") << 0x40000 << 1 << 0x12 << 0
                                                  << QByteArray("\x10\x00", 2) << kUnchanged;
    QTest::newRow("type F2, garbage") << QByteArray(":zzzzzzF2E!") << 0 << 0 << 0 << 0 << none << kUnchanged;

    // 0x000A * 0x10000 = 0xA0000. The base is stored even though it lies past the 0x80000 bytes of
    // the buffer.
    QTest::newRow("linear address 000A") << QByteArray(":02000004000AF0") << 0 << 1 << 4 << 0
                                         << QByteArray("\x00\x0A", 2) << 0xA0000;
    QTest::newRow("linear address 0001") << QByteArray(":020000040001F9") << 0 << 1 << 4 << 0
                                         << QByteArray("\x00\x01", 2) << 0x10000;
    QTest::newRow("linear address 0000") << QByteArray(":020000040000FA") << 0x20000 << 1 << 4 << 0
                                         << QByteArray("\x00\x00", 2) << 0;
    QTest::newRow("linear address, wrong checksum") << QByteArray(":020000040001F8") << 0x30000 << 0 << 0 << 0
                                                    << none << kUnchanged;
    // The checksum is right here too (04 + 04 + 01 = 9, hence F7). What is refused is an address
    // record whose count is not two.
    QTest::newRow("linear address of four bytes") << QByteArray(":0400000400010000F7") << 0x30000 << 0 << 0 << 0
                                                  << none << kUnchanged;

    QTest::newRow("empty line") << QByteArray("") << 0x20000 << 0 << 0 << 0 << none << kUnchanged;
    QTest::newRow("no start code") << QByteArray("00000001FF") << 0 << 0 << 0 << 0 << none << kUnchanged;
    QTest::newRow("start code alone") << QByteArray(":") << 0 << 0 << 0 << 0 << none << kUnchanged;
    // The shortest record has eleven characters: the colon and two digits each for the count, both
    // address bytes, the type and the checksum.
    QTest::newRow("ten characters") << QByteArray(":00000001F") << 0 << 0 << 0 << 0 << none << kUnchanged;
    QTest::newRow("shorter than its count") << QByteArray(":03001000010203") << 0 << 0 << 0 << 0 << none
                                            << kUnchanged;
    // A count of FF needs 1 + 2 * (5 + 255) = 521 characters. The length has to be checked before
    // the data is read, or the parser would run past the end of the line.
    QTest::newRow("count FF on a short line") << QByteArray(":FF00000000000000000000") << 0 << 0 << 0 << 0
                                              << none << kUnchanged;
    QTest::newRow("not a digit in the data") << QByteArray(":03001000010G03E7") << 0 << 0 << 0 << 0 << none
                                             << kUnchanged;
    QTest::newRow("not a digit in the count") << QByteArray(":G3001000010203E7") << 0 << 0 << 0 << 0 << none
                                              << kUnchanged;
    QTest::newRow("blank in the address") << QByteArray(": 3001000010203E7") << 0 << 0 << 0 << 0 << none
                                          << kUnchanged;
}

void TestIhexParser::parsesLine()
{
    QFETCH(QByteArray, line);
    QFETCH(int, baseBefore);
    QFETCH(int, result);
    QFETCH(int, type);
    QFETCH(int, address);
    QFETCH(QByteArray, data);
    QFETCH(int, baseAfter);

    // The base is a global that outlives a call, so it is set for every row. Otherwise a row would
    // depend on the one before it.
    g_nSegmentBase = baseBefore;
    // The count field has two digits, so a record brings at most 255 bytes, which fit here.
    std::uint8_t bytes[256] = {};
    int gotAddress = -1;
    int gotCount = -1;
    int gotType = -1;
    QCOMPARE(ParseHexLine(line.constData(), bytes, gotAddress, gotCount, gotType), result);
    // This stands before the early return so that refused lines are checked as well: they must
    // leave the base alone.
    QCOMPARE(g_nSegmentBase, std::int64_t(baseAfter == kUnchanged ? baseBefore : baseAfter));
    if (result == 0)
        return;
    QCOMPARE(gotType, type);
    QCOMPARE(gotAddress, address);
    QCOMPARE(gotCount, int(data.size()));
    // The count has been compared by now, and a failed QCOMPARE leaves the function, so gotCount
    // is a valid length for the array.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes), gotCount), data);
}

KARVELIN_TEST_MAIN(TestIhexParser)
#include "tst_ihex_parser.moc"
