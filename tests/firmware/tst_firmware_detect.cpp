// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "firmwarehost.h"

using fwhost::Bytes;
using fwhost::Chip;
using fwhost::Host;

namespace {

// One row ties a name that Chip::Named takes to the text detect() must return for it. The digits
// stay text because they are compared with the answer byte for byte.
struct Expected {
    const char* name;
    const char* digits;
};

// The memory type table's three numbers for every part.
constexpr Expected kParts[] = {
    {"AT24C01!", "180"}, {"24C00", "240"},  {"24C01", "270"},   {"24C02", "280"},
    {"24C04", "281"},    {"24C08", "283"},  {"24C16", "287"},   {"24C32", "340"},
    {"24C64", "350"},    {"24C128", "360"}, {"24C256", "370"},  {"24C512", "380"},
    {"24C1024", "381"},  {"24C2048", "383"}, {"24C4096", "387"},
};

// Pattern and Random choose a fill; Blank calls neither, so the part keeps the contents
// Chip::Named gave it.
enum class Contents { Pattern, Random, Blank };

} // namespace

// Lets the enum be a test table column and be read back by QFETCH. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Contents)

class TestFirmwareDetect : public QObject
{
    Q_OBJECT

    // Detect on that part: the answer, and that it wrote nothing and fit the
    // request's 300 ms pause with room to spare.
    static QByteArray detect(Host& host)
    {
        host.Send(Bytes("54"));
        // Read before the idle time, so the delay below counts from the end of the request.
        const double sent = host.LastSentAt();
        host.Idle(300);
        const QByteArray answer = host.Answer();
        // Without a chip there is no write counter to read. QCOMPARE and QVERIFY2 leave by a bare
        // return on failure, which a function returning QByteArray cannot hold, hence the lambdas;
        // a failure is recorded, but detect() still goes on and returns the answer.
        if (host.chip())
            [&] { QCOMPARE(host.chip()->writeCycles, 0); }();
        [&] { QVERIFY2(host.LastAnswerAt() - sent < 150, qPrintable(QString::number(host.LastAnswerAt() - sent))); }();
        return answer;
    }

private slots:
    void detectsEachPart_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<Contents>("contents");
        QTest::addColumn<bool>("anyDevice");
        QTest::addColumn<bool>("pointerPastDropped");
        QTest::addColumn<QByteArray>("digits");

        for (const Expected& part : kParts) {
            const QByteArray digits(part.digits);
            QTest::addRow("%s, pattern", part.name) << part.name << Contents::Pattern << false << false << digits;
            QTest::addRow("%s, random", part.name) << part.name << Contents::Random << false << false << digits;
            QTest::addRow("%s, pointer past a dropped byte", part.name)
                << part.name << Contents::Random << false << true << digits;
        }
        // A part without address pins answers every block address.
        for (const char* name : {"24C00", "24C01", "24C02"}) {
            // The fifth character tells the three names apart: "24C01" has '1' there and gives
            // "270". The digits repeat those in kParts and must change with them.
            const char* digits = name[4] == '0' ? "240" : name[4] == '1' ? "270" : "280";
            QTest::addRow("%s without address pins", name)
                << name << Contents::Random << true << false << QByteArray(digits);
        }
        QTest::newRow("AT24C01!, blank") << "AT24C01!" << Contents::Blank << false << false << QByteArray("180");
        // A blank part of this kind gives the same zeros as an empty socket, while the blank
        // AT24C01! above is still recognised.
        QTest::newRow("24C02, blank") << "24C02" << Contents::Blank << false << false << QByteArray("000");
        QTest::newRow("24C512, blank") << "24C512" << Contents::Blank << false << false << QByteArray("000");
        QTest::newRow("no chip") << "" << Contents::Blank << false << false << QByteArray("000");
    }

    void detectsEachPart()
    {
        QFETCH(QString, chip);
        QFETCH(Contents, contents);
        QFETCH(bool, anyDevice);
        QFETCH(bool, pointerPastDropped);
        QFETCH(QByteArray, digits);

        Host host;
        // An empty name leaves the host without a part.
        if (!chip.isEmpty()) {
            auto part = std::make_unique<Chip>(Chip::Named(chip));
            if (contents == Contents::Pattern)
                part->FillPattern();
            else if (contents == Contents::Random)
                part->FillRandom(std::uint32_t(qHash(chip)));
            // Both switches are set before SetChip, since the move leaves part null.
            part->anyDevice = anyDevice;
            part->pointerPastDropped = pointerPastDropped;
            host.SetChip(std::move(part));
        }
        QCOMPARE(detect(host), digits);
    }

    // Contents that repeat at a power of two look like the smaller part, so
    // a read or write never reaches past the real one; contents blank at
    // the start are looked for further on.
    void contentsDecideWhatCanBeTold_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("repeatEvery"); // 0: random throughout
        QTest::addColumn<int>("blankUpTo");
        QTest::addColumn<QByteArray>("digits");

        QTest::newRow("24C02 with equal halves") << "24C02" << 128 << 0 << QByteArray("270");
        QTest::newRow("24C04 with equal blocks") << "24C04" << 256 << 0 << QByteArray("280");
        QTest::newRow("24C256 holding 4 KiB eight times") << "24C256" << 4096 << 0 << QByteArray("340");
        // 0x2000 is 8192, so the first quarter of the 32 KiB is blank and the full size must still
        // be found.
        QTest::newRow("24C256 blank below 8 KiB") << "24C256" << 0 << 0x2000 << QByteArray("370");
        QTest::newRow("24C16 blank below 0x80") << "24C16" << 0 << 0x80 << QByteArray("287");
        QTest::newRow("24C4096 blank below 64 KiB") << "24C4096" << 0 << 0x10000 << QByteArray("000");
    }

    void contentsDecideWhatCanBeTold()
    {
        QFETCH(QString, chip);
        QFETCH(int, repeatEvery);
        QFETCH(int, blankUpTo);
        QFETCH(QByteArray, digits);

        auto part = std::make_unique<Chip>(Chip::Named(chip));
        part->FillRandom(7);
        if (repeatEvery) {
            // Sources lie below repeatEvery, which the loop never writes, so the copy order does
            // not matter. With 128, byte 200 takes byte 72.
            for (int a = repeatEvery; a < part->size; ++a)
                part->memory[std::size_t(a)] = part->memory[std::size_t(a % repeatEvery)];
        }
        // Blanking follows the repeating, so 0xFF is not copied upwards; a blankUpTo of 0 changes
        // nothing.
        std::fill_n(part->memory.begin(), blankUpTo, 0xFF);
        Host host;
        host.SetChip(std::move(part));
        QCOMPARE(detect(host), digits);
    }

    void aStuckBusAnswersZeros()
    {
        Host host;
        host.SetChip(std::make_unique<Chip>(Chip::Named("24C02")));
        // Filled, so that the zeros cannot come from blank contents.
        host.chip()->FillRandom(1);
        host.SetBusStuck(true);
        QCOMPARE(detect(host), QByteArray("000"));
    }

    void runsAt100kHzWhateverTheBusSpeed()
    {
        Host host;
        host.SetChip(std::make_unique<Chip>(Chip::Named("24C256")));
        host.chip()->FillRandom(3);
        host.Send(Bytes("4634"));
        host.Idle(5);
        QCOMPARE(host.Answer(), QByteArray("F"));
        QCOMPARE(detect(host), QByteArray("370"));
        // Together these two checks show that detection kept to the slow clock and left the fast
        // setting in place.
        QCOMPARE(host.FastBusBytes(), 0);
        QVERIFY(host.BusFast());
    }
};

// The class has Q_OBJECT in a .cpp, so the .moc include has to follow it.
KARVELIN_TEST_MAIN(TestFirmwareDetect)
#include "tst_firmware_detect.moc"
