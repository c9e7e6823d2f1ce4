// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "request.h"

#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

// The request splitter on its own, with a table of three shapes: a bare
// letter, fixed arguments, and a count of further bytes.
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

const command kTable[] = {
    {'A', 0, 0, runBare, nullptr, nullptr, nullptr},
    {'B', 2, 0, runFixed, nullptr, nullptr, nullptr},
    {'C', 1, 1, runCounted, beginCounted, dataCounted, dropCounted},
};

// Bytes with the time each arrives; the splitter is ticked every
// millisecond in between, as the main loop does.
using Timed = std::vector<std::pair<std::uint8_t, int>>;

QStringList feed(const Timed& bytes, int endMs)
{
    calls.clear();
    parser p;
    parser_init(&p, kTable, 3);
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
        QTest::newRow("counted bytes") << Timed{{'C', 0}, {2, 1}, {0xAA, 2}, {'A', 3}}
                                       << QStringList{"C begin 02", "C data AA", "C data 41", "C run"};
        QTest::newRow("count 0") << Timed{{'C', 0}, {0, 1}, {'A', 2}}
                                 << QStringList{"C begin 00", "C run", "A"};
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

    void aRequestWaitsForItsBytes()
    {
        // Nothing runs and nothing is dropped while the bytes keep coming.
        QCOMPARE(feed({{'C', 0}, {2, 5}, {0x01, 14}}, 20), (QStringList{"C begin 02", "C data 01", "busy"}));
    }
};

KARVELIN_TEST_MAIN(TestFirmwareRequest)
#include "tst_firmware_request.moc"
