// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "request.h"

#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

// The request splitter on its own, with a table of four shapes: a bare
// letter, fixed arguments, a count of further bytes (3 to 19, as a
// write's), and a two-byte count (1 to 300) with a two-byte trailer, as a
// page write's.
namespace {

QStringList calls;

QString hexOf(const std::uint8_t* bytes, int count)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), count).toHex(' ').toUpper();
}

void runBare(const std::uint8_t*) { calls << QStringLiteral("A"); }
void runFixed(const std::uint8_t* args) { calls << QStringLiteral("B ") + hexOf(args, 2); }
void beginCounted(const std::uint8_t* args) { calls << QStringLiteral("C begin ") + hexOf(args, 1); }
void dataCounted(std::uint8_t byte) { calls << QStringLiteral("C data ") + hexOf(&byte, 1); }
void runCounted(const std::uint8_t*) { calls << QStringLiteral("C run"); }
void dropCounted() { calls << QStringLiteral("C drop"); }
void beginLong(const std::uint8_t* args) { calls << QStringLiteral("D begin ") + hexOf(args, 3); }
void dataLong(std::uint8_t byte) { calls << QStringLiteral("D data ") + hexOf(&byte, 1); }
void runLong(const std::uint8_t*) { calls << QStringLiteral("D run"); }
void dropLong() { calls << QStringLiteral("D drop"); }
void quietLong() { calls << QStringLiteral("D quiet"); }
bool recordSettle = false;
void settle()
{
    if (recordSettle)
        calls << QStringLiteral("settle");
}

const command kTable[] = {
    {'A', 0, 0, 0, 0, 0, runBare, nullptr, nullptr, nullptr, nullptr},
    {'B', 2, 0, 0, 0, 0, runFixed, nullptr, nullptr, nullptr, nullptr},
    {'C', 1, 1, 3, 19, 0, runCounted, beginCounted, dataCounted, dropCounted, nullptr},
    {'D', 3, 2, 1, 300, 2, runLong, beginLong, dataLong, dropLong, quietLong},
};

// Bytes with the time each arrives; the splitter is ticked every
// millisecond in between, as the main loop does.
using Timed = std::vector<std::pair<std::uint8_t, int>>;

QStringList feed(const Timed& bytes, int endMs)
{
    calls.clear();
    parser p;
    parser_init(&p, kTable, 4, settle);
    int now = bytes.empty() ? 0 : bytes.front().second;
    for (const auto& [byte, at] : bytes) {
        for (; now < at; ++now)
            parser_tick(&p, std::uint16_t(now));
        parser_byte(&p, byte, std::uint16_t(at));
    }
    for (; now <= endMs; ++now)
        parser_tick(&p, std::uint16_t(now));
    if (parser_busy(&p))
        calls << QStringLiteral("busy");
    return calls;
}

} // namespace

Q_DECLARE_METATYPE(Timed)

class TestFirmwareRequest : public QObject
{
    Q_OBJECT

private slots:
    void splitsRequests_data()
    {
        QTest::addColumn<Timed>("bytes");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("bare letter") << Timed{{'A', 0}} << QStringList{"A"};
        QTest::newRow("fixed arguments") << Timed{{'B', 0}, {0x41, 1}, {0x42, 2}}
                                         << QStringList{"B 41 42"};
        QTest::newRow("counted bytes") << Timed{{'C', 0}, {3, 1}, {0xAA, 2}, {'A', 3}, {'B', 4}, {'A', 5}}
                                       << QStringList{"C begin 03", "C data AA", "C data 41", "C data 42", "C run", "A"};
        QTest::newRow("unknown bytes between requests")
            << Timed{{0x00, 0}, {'A', 1}, {0xFF, 2}, {'a', 3}, {'B', 4}, {1, 5}, {2, 6}}
            << QStringList{"A", "B 01 02"};
        QTest::newRow("a gap of 10 ms is kept") << Timed{{'B', 0}, {1, 10}, {2, 20}}
                                                << QStringList{"B 01 02"};
        // The dropped request's last byte starts nothing, and what follows is
        // read afresh.
        QTest::newRow("a gap of 11 ms drops the request")
            << Timed{{'B', 0}, {'A', 11}, {'B', 12}, {3, 13}, {4, 14}} << QStringList{"A", "B 03 04"};
        QTest::newRow("cut before the counted bytes") << Timed{{'C', 0}} << QStringList{};
        QTest::newRow("cut among the counted bytes")
            << Timed{{'C', 0}, {3, 1}, {0x10, 2}}
            << QStringList{"C begin 03", "C data 10", "C drop"};
        QTest::newRow("a request across the clock's wrap")
            << Timed{{'B', 65530}, {1, 65535}, {2, 65540}} << QStringList{"B 01 02"};
        QTest::newRow("a gap across the clock's wrap")
            << Timed{{'B', 65530}, {1, 65541}, {'A', 65542}} << QStringList{"A"};
    }

    void splitsRequests()
    {
        QFETCH(Timed, bytes);
        QFETCH(QStringList, expected);

        const int last = bytes.empty() ? 0 : bytes.back().second;
        QCOMPARE(feed(bytes, last + 30), expected);
    }

    // A count outside the range is noise: nothing runs, and the bytes after
    // it start no request, letters or not, until the line has been quiet
    // for the request gap. Here the count is followed by bytes that would
    // make requests (A, B 01 02, ...) 1 ms apart, and then after 11 ms by A.
    void dropsNoiseAfterABadCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("following");
        QTest::addColumn<bool>("taken");

        QTest::newRow("0") << 0 << 4 << false;
        QTest::newRow("1") << 1 << 4 << false;
        QTest::newRow("2") << 2 << 4 << false;
        QTest::newRow("3") << 3 << 3 << true;
        QTest::newRow("19") << 19 << 19 << true;
        QTest::newRow("20") << 20 << 20 << false;
        QTest::newRow("255") << 255 << 40 << false;
    }

    void dropsNoiseAfterABadCount()
    {
        QFETCH(int, count);
        QFETCH(int, following);
        QFETCH(bool, taken);

        const std::uint8_t noise[] = {'A', 'B', 0x01, 0x02};
        Timed bytes{{'C', 0}, {std::uint8_t(count), 1}};
        QStringList expected;
        if (taken) {
            const std::uint8_t countByte = std::uint8_t(count);
            expected << QStringLiteral("C begin ") + hexOf(&countByte, 1);
        }
        for (int i = 0; i < following; ++i) {
            const std::uint8_t byte = noise[i % 4];
            bytes.emplace_back(byte, 2 + i);
            if (taken)
                expected << QStringLiteral("C data ") + hexOf(&byte, 1);
        }
        if (taken)
            expected << QStringLiteral("C run");
        bytes.emplace_back('A', bytes.back().second + 11);
        expected << QStringLiteral("A");
        QCOMPARE(feed(bytes, bytes.back().second + 30), expected);
    }

    void noiseLastsUntilTheLineIsQuiet_data()
    {
        QTest::addColumn<Timed>("bytes");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("bytes 10 ms apart are still noise")
            << Timed{{'C', 0}, {0xFF, 1}, {'A', 11}, {'B', 21}, {1, 31}, {2, 41}, {'A', 52}} << QStringList{"A"};
        QTest::newRow("a byte 11 ms on starts afresh") << Timed{{'C', 0}, {20, 1}, {'B', 12}, {1, 13}, {2, 14}}
                                                       << QStringList{"B 01 02"};
        QTest::newRow("a request within the gap is taken for noise")
            << Timed{{'C', 0}, {0, 1}, {'B', 5}, {1, 6}, {2, 7}, {'A', 30}} << QStringList{"A"};
        QTest::newRow("across the clock's wrap")
            << Timed{{'C', 65530}, {0, 65531}, {'A', 65540}, {'A', 65551}} << QStringList{"A"};
    }

    void noiseLastsUntilTheLineIsQuiet()
    {
        QFETCH(Timed, bytes);
        QFETCH(QStringList, expected);

        QCOMPARE(feed(bytes, bytes.back().second + 30), expected);
    }

    // A two-byte count, high byte first, and the trailer after the counted
    // bytes: both go to data. A count out of range is noise, after which the
    // command hears that the line is quiet again; a request cut short is
    // only dropped.
    void countsInTwoBytes_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("taken");

        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("255") << 255 << true;
        QTest::newRow("256: the high byte counts") << 256 << true;
        QTest::newRow("300") << 300 << true;
        QTest::newRow("301") << 301 << false;
        QTest::newRow("300 sent low byte first") << 0x2C01 << false;
        QTest::newRow("65535") << 65535 << false;
    }

    void countsInTwoBytes()
    {
        QFETCH(int, count);
        QFETCH(bool, taken);

        const std::uint8_t args[] = {0xA5, std::uint8_t(count >> 8), std::uint8_t(count)};
        Timed bytes{{'D', 0}, {args[0], 0}, {args[1], 0}, {args[2], 0}};
        QStringList expected;
        if (taken)
            expected << QStringLiteral("D begin ") + hexOf(args, 3);
        const int following = (taken ? count : 40) + 2;
        for (int i = 0; i < following; ++i) {
            const std::uint8_t byte = std::uint8_t('A' + i % 4);
            bytes.emplace_back(byte, i / 8);
            if (taken)
                expected << QStringLiteral("D data ") + hexOf(&byte, 1);
        }
        expected << QLatin1String(taken ? "D run" : "D quiet");
        bytes.emplace_back('A', bytes.back().second + 11);
        expected << QStringLiteral("A");
        QCOMPARE(feed(bytes, bytes.back().second + 30), expected);
    }

    void aTwoByteCountCutShortIsDropped_data()
    {
        QTest::addColumn<Timed>("bytes");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("in its count") << Timed{{'D', 0}, {0xA5, 0}, {0x00, 0}} << QStringList{};
        QTest::newRow("in its data")
            << Timed{{'D', 0}, {0xA5, 0}, {0x00, 0}, {0x02, 0}, {0x10, 1}}
            << QStringList{"D begin A5 00 02", "D data 10", "D drop"};
        QTest::newRow("in its trailer")
            << Timed{{'D', 0}, {0xA5, 0}, {0x00, 0}, {0x01, 0}, {0x10, 1}, {0x20, 1}}
            << QStringList{"D begin A5 00 01", "D data 10", "D data 20", "D drop"};
    }

    void aTwoByteCountCutShortIsDropped()
    {
        QFETCH(Timed, bytes);
        QFETCH(QStringList, expected);

        QCOMPARE(feed(bytes, bytes.back().second + 30), expected);
    }

    // Work a request left under way ends before the next request runs and
    // before noise is answered, but not while a request's bytes come in.
    void settlesBeforeEachRequestRuns()
    {
        recordSettle = true;
        const QStringList got = feed({{'A', 0}, {'C', 1}, {3, 1}, {0x10, 2}, {0x11, 2}, {0x12, 2}, {'D', 3}, {0, 3},
                                      {0, 3}, {0, 3}, {'B', 20}, {1, 20}, {2, 20}},
                                     50);
        recordSettle = false;
        QCOMPARE(got, (QStringList{"settle", "A", "C begin 03", "C data 10", "C data 11", "C data 12", "settle",
                                   "C run", "settle", "D quiet", "settle", "B 01 02"}));
    }

    void aRequestWaitsForItsBytes()
    {
        // Nothing runs and nothing is dropped while the bytes keep coming.
        QCOMPARE(feed({{'C', 0}, {3, 5}, {0x01, 14}}, 20), (QStringList{"C begin 03", "C data 01", "busy"}));
    }
};

KARVELIN_TEST_MAIN(TestFirmwareRequest)
#include "tst_firmware_request.moc"
