// SPDX-License-Identifier: GPL-3.0-or-later
#include "busmaster.h"
#include "testmain.h"

#include "avrboard/chipmodels.h"
#include "avrboard/eepromchip.h"
#include "avrboard/i2cbus.h"

#include <memory>

using avrboard::EepromChip;
using avrboard::FindChipModel;
using avrboard::I2cBus;

namespace {

// Neighbouring addresses hold different bytes, so a misplaced read shows.
std::uint8_t marker(int address)
{
    return std::uint8_t(address * 151 + (address >> 8) * 37 + (address >> 16) * 101);
}

// One part on a bus with a master within the part's rating (a quarter
// clock of 2.5 us suits 400 kHz parts, 5 us the 100 kHz ones); the master
// keeps to the timing, which every test checks at its end.
struct Bench {
    explicit Bench(const char* chipName)
        : chip(*FindChipModel(QLatin1String(chipName)))
        , master(bus, chip.RatedKhz() <= 100 ? 5000 : 2500)
    {
        bus.Attach(&chip);
        for (std::size_t a = 0; a < chip.Memory().size(); ++a)
            chip.Memory()[a] = marker(int(a));
    }

    // START, the device byte and the word address bytes: a dummy write.
    bool Point(std::uint8_t device, const QByteArray& word)
    {
        master.Start();
        bool ack = master.Write(device);
        for (char byte : word)
            ack = master.Write(std::uint8_t(byte)) && ack;
        return ack;
    }
    QByteArray ReadOn(int count)
    {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes.append(char(master.Read(i + 1 < count)));
        master.Stop();
        return bytes;
    }
    QByteArray Expected(const QList<int>& addresses) const
    {
        QByteArray bytes;
        for (int a : addresses)
            bytes.append(char(chip.Memory()[std::size_t(a)]));
        return bytes;
    }

    I2cBus bus;
    EepromChip chip;
    BusMaster master;
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

} // namespace

class TestAvrboardParts : public QObject
{
    Q_OBJECT

private slots:
    // Which device addresses 0x50..0x57 a part acknowledges (bit n: 0x50 + n),
    // with its address pins grounded; the AT24C01 acknowledges any first
    // byte, the others nothing outside 1010xxx.
    void answersItsDeviceAddresses_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("answered");
        QTest::addColumn<bool>("answersAnyByte");
        QTest::newRow("AT24C01!") << "AT24C01!" << 0xFF << true;
        QTest::newRow("24C00") << "24C00" << 0xFF << false;
        QTest::newRow("24C01") << "24C01" << 0x01 << false;
        QTest::newRow("24C02") << "24C02" << 0x01 << false;
        QTest::newRow("24C04") << "24C04" << 0x03 << false;
        QTest::newRow("24C08") << "24C08" << 0x0F << false;
        QTest::newRow("24C16") << "24C16" << 0xFF << false;
        QTest::newRow("24C32") << "24C32" << 0x01 << false;
        QTest::newRow("24C64") << "24C64" << 0x01 << false;
        QTest::newRow("24C128") << "24C128" << 0x01 << false;
        QTest::newRow("24C256") << "24C256" << 0x01 << false;
        QTest::newRow("24C512") << "24C512" << 0x01 << false;
        QTest::newRow("24C1024") << "24C1024" << 0x03 << false;
        QTest::newRow("24C2048") << "24C2048" << 0x0F << false;
        QTest::newRow("24C4096") << "24C4096" << 0xFF << false;
        QTest::newRow("24LC515") << "24LC515" << 0x11 << false;
    }
    void answersItsDeviceAddresses()
    {
        QFETCH(QString, chip);
        QFETCH(int, answered);
        QFETCH(bool, answersAnyByte);
        Bench bench(qPrintable(chip));
        for (bool read : {false, true}) {
            int seen = 0;
            for (int n = 0; n < 8; ++n) {
                bench.master.Start();
                if (bench.master.Address(0x50 + n, read))
                    seen |= 1 << n;
                if (read)
                    bench.master.Read(false);
                bench.master.Stop();
            }
            QCOMPARE(seen, answered);
        }
        for (int device : {0x00, 0x3C, 0x58, 0x60, 0x7F}) {
            bench.master.Start();
            QCOMPARE(bench.master.Address(device, false), answersAnyByte);
            bench.master.Stop();
        }
        QCOMPARE(bench.chip.WriteCycles(), 0);
        QCOMPARE(bench.bus.WarningCount(), 0);
    }

    // A random read (dummy write of the address, repeated START, read) goes
    // on in address order and rolls over at the end of the part, across its
    // blocks, or at the end of a bank.
    void readsOnAndRollsOver_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("device");
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("AT24C01!") << "AT24C01!" << (0x7E << 1) << QByteArray() << QList<int>{0x7E, 0x7F, 0x00};
        QTest::newRow("24C00") << "24C00" << 0xA0 << bytes({0x0E}) << QList<int>{0x0E, 0x0F, 0x00};
        QTest::newRow("24C00 ignores the high nibble") << "24C00" << 0xA0 << bytes({0xF3}) << QList<int>{3, 4};
        QTest::newRow("24C01") << "24C01" << 0xA0 << bytes({0xFF}) << QList<int>{0x7F, 0x00};
        QTest::newRow("24C02") << "24C02" << 0xA0 << bytes({0xFE}) << QList<int>{0xFE, 0xFF, 0x00};
        QTest::newRow("24C16 into the next block") << "24C16" << 0xA6 << bytes({0xFF}) << QList<int>{0x3FF, 0x400};
        QTest::newRow("24C16 at its end") << "24C16" << 0xAE << bytes({0xFF}) << QList<int>{0x7FF, 0x000};
        QTest::newRow("24C32 ignores the high bits") << "24C32" << 0xA0 << bytes({0xFF, 0xFF}) << QList<int>{0xFFF, 0};
        QTest::newRow("24C256") << "24C256" << 0xA0 << bytes({0x7F, 0xFF}) << QList<int>{0x7FFF, 0x0000};
        QTest::newRow("24C1024 into block 1") << "24C1024" << 0xA0 << bytes({0xFF, 0xFF}) << QList<int>{0xFFFF, 0x10000};
        QTest::newRow("24C1024 at its end") << "24C1024" << 0xA2 << bytes({0xFF, 0xFF}) << QList<int>{0x1FFFF, 0};
        QTest::newRow("24C4096 block 5") << "24C4096" << 0xAA << bytes({0x12, 0x34}) << QList<int>{0x51234, 0x51235};
        QTest::newRow("24LC515 bank 0") << "24LC515" << 0xA0 << bytes({0x7F, 0xFF}) << QList<int>{0x7FFF, 0x0000};
        QTest::newRow("24LC515 bank 1") << "24LC515" << 0xA8 << bytes({0xFF, 0xFF}) << QList<int>{0xFFFF, 0x8000};
    }
    void readsOnAndRollsOver()
    {
        QFETCH(QString, chip);
        QFETCH(int, device);
        QFETCH(QByteArray, word);
        QFETCH(QList<int>, addresses);
        Bench bench(qPrintable(chip));
        // The AT24C01 has no dummy write: its first byte is the read itself.
        const bool at24c01 = bench.chip.Model().addressBytes == 0;
        if (!at24c01)
            QVERIFY(bench.Point(std::uint8_t(device), word));
        bench.master.Start();
        QVERIFY(bench.master.Write(std::uint8_t(device | 1)));
        QCOMPARE(bench.ReadOn(int(addresses.size())).toHex(' '), bench.Expected(addresses).toHex(' '));
        QCOMPARE(bench.chip.WriteCycles(), 0);
        QCOMPARE(bench.bus.WarningCount(), 0);
    }

    // A current address read goes on from the counter: after a read, and
    // after a write's address alone; the block bits of its device byte do
    // not move it, a bank bit picks the bank.
    void currentAddressReadGoesOnFromTheCounter()
    {
        Bench bench("24C16");
        QVERIFY(bench.Point(0xA0, bytes({0xFE})));
        bench.master.Start();
        bench.master.Write(0xA1);
        QCOMPARE(bench.ReadOn(3), bench.Expected({0xFE, 0xFF, 0x100}));
        bench.master.Start();
        QVERIFY(bench.master.Write(0xA7));
        QCOMPARE(bench.ReadOn(1), bench.Expected({0x101}));

        QVERIFY(bench.Point(0xA4, bytes({0x20})));
        bench.master.Stop();
        bench.master.Start();
        QVERIFY(bench.master.Write(0xA1));
        QCOMPARE(bench.ReadOn(1), bench.Expected({0x220}));

        Bench banked("24LC515");
        QVERIFY(banked.Point(0xA0, bytes({0x01, 0x00})));
        banked.master.Stop();
        banked.master.Start();
        QVERIFY(banked.master.Write(0xA9));
        QCOMPARE(banked.ReadOn(1), banked.Expected({0x8100}));
        QCOMPARE(bench.chip.WriteCycles() + banked.chip.WriteCycles(), 0);
        QCOMPARE(bench.bus.WarningCount() + banked.bus.WarningCount(), 0);
    }

    // Data bytes fill the page buffer with the address wrapping inside the
    // page; the STOP writes only the bytes loaded, the last one loaded at an
    // address winning.
    void pageWriteWrapsInsideThePage_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("device");
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("AT24C01! page 4") << "AT24C01!" << (0x7E << 1) << QByteArray() << bytes({1, 2, 3})
                                         << QList<int>{0x7E, 0x7F, 0x7C};
        QTest::newRow("24C00 page 1") << "24C00" << 0xA0 << bytes({5}) << bytes({1, 2}) << QList<int>{5, 5};
        QTest::newRow("24C02 page 8") << "24C02" << 0xA0 << bytes({0x06}) << bytes({1, 2, 3, 4})
                                      << QList<int>{0x06, 0x07, 0x00, 0x01};
        QTest::newRow("24C16 page 16 in block 3") << "24C16" << 0xA6 << bytes({0x0E}) << bytes({1, 2, 3})
                                                  << QList<int>{0x30E, 0x30F, 0x300};
        QTest::newRow("24C16 sixteen from a page start") << "24C16" << 0xAE << bytes({0xF0})
                                                         << QByteArray(16, char(0x5A))
                                                         << QList<int>{0x7F0, 0x7F1, 0x7F2, 0x7F3, 0x7F4, 0x7F5,
                                                                       0x7F6, 0x7F7, 0x7F8, 0x7F9, 0x7FA, 0x7FB,
                                                                       0x7FC, 0x7FD, 0x7FE, 0x7FF};
        QTest::newRow("24C32 page 32") << "24C32" << 0xA0 << bytes({0x0F, 0xFF}) << bytes({1, 2})
                                       << QList<int>{0xFFF, 0xFE0};
        QTest::newRow("24C256 page 64") << "24C256" << 0xA0 << bytes({0x7F, 0xFE}) << bytes({1, 2, 3})
                                        << QList<int>{0x7FFE, 0x7FFF, 0x7FC0};
        QTest::newRow("24C512 page 128") << "24C512" << 0xA0 << bytes({0x00, 0x7F}) << bytes({1, 2})
                                         << QList<int>{0x007F, 0x0000};
        QTest::newRow("24C1024 page 256 in block 1") << "24C1024" << 0xA2 << bytes({0x12, 0xFF}) << bytes({1, 2})
                                                     << QList<int>{0x112FF, 0x11200};
        QTest::newRow("24LC515 page 64 in bank 1") << "24LC515" << 0xA8 << bytes({0x00, 0x3F}) << bytes({1, 2})
                                                   << QList<int>{0x803F, 0x8000};
    }
    void pageWriteWrapsInsideThePage()
    {
        QFETCH(QString, chip);
        QFETCH(int, device);
        QFETCH(QByteArray, word);
        QFETCH(QByteArray, data);
        QFETCH(QList<int>, addresses);
        Bench bench(qPrintable(chip));
        std::vector<std::uint8_t> expected = bench.chip.Memory();
        for (qsizetype i = 0; i < data.size(); ++i)
            expected[std::size_t(addresses[i])] = std::uint8_t(data[i]);

        QVERIFY(bench.Point(std::uint8_t(device), word));
        for (char byte : data)
            QVERIFY(bench.master.Write(std::uint8_t(byte)));
        bench.master.Stop();
        QCOMPARE(bench.chip.WriteCycles(), 1);
        QVERIFY(bench.chip.Memory() == expected);
        QCOMPARE(bench.bus.WarningCount(), 0);
    }

    // Only a STOP right after a data byte's acknowledge writes; the address
    // alone sets the counter and nothing else.
    void writesOnlyOnAStopAfterData_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("written");
        for (const char* chip : {"AT24C01!", "24C02", "24C256"}) {
            QTest::addRow("%s stop after data", chip) << chip << "stop" << true;
            QTest::addRow("%s stop after the address", chip) << chip << "address only" << false;
            QTest::addRow("%s repeated start after data", chip) << chip << "repeated start" << false;
            QTest::addRow("%s stop inside a byte", chip) << chip << "stop inside" << false;
        }
    }
    void writesOnlyOnAStopAfterData()
    {
        QFETCH(QString, chip);
        QFETCH(QString, ending);
        QFETCH(bool, written);
        Bench bench(qPrintable(chip));
        const bool at24c01 = bench.chip.Model().addressBytes == 0;
        // The AT24C01 reads address 0x10 with it; the others read on from the counter.
        const std::uint8_t readByte = at24c01 ? 0x10 << 1 | 1 : 0xA1;
        const std::vector<std::uint8_t> before = bench.chip.Memory();
        const QByteArray word = bench.chip.Model().addressBytes == 2 ? bytes({0x00, 0x10}) : bytes({0x10});
        QVERIFY(bench.Point(at24c01 ? 0x10 << 1 : 0xA0, at24c01 ? QByteArray() : word));
        if (ending != QLatin1String("address only")) {
            QVERIFY(bench.master.Write(0x11));
            QVERIFY(bench.master.Write(0x22));
        }
        if (ending == QLatin1String("stop inside"))
            bench.master.WriteBits(0x40, 3);
        // A repeated START, then the address again and a STOP: the page
        // buffer must not be written by that STOP.
        if (ending == QLatin1String("repeated start"))
            QVERIFY(bench.Point(at24c01 ? 0x10 << 1 : 0xA0, at24c01 ? QByteArray() : word));
        bench.master.Stop();
        QCOMPARE(bench.chip.WriteCycles(), written ? 1 : 0);
        if (written) {
            QCOMPARE(bench.chip.Memory()[0x10], std::uint8_t(0x11));
            QCOMPARE(bench.chip.Memory()[0x11], std::uint8_t(0x22));
            bench.master.Start();
            QVERIFY(!bench.master.Write(readByte));
            bench.master.Stop();
            return;
        }
        QVERIFY(bench.chip.Memory() == before);
        // Not busy, and the counter where the bytes left it.
        bench.master.Start();
        QVERIFY(bench.master.Write(readByte));
        const int counter = at24c01 || ending != QLatin1String("stop inside") ? 0x10 : 0x12;
        QCOMPARE(bench.ReadOn(1).toHex(), bench.Expected({counter}).toHex());
    }

    // With WP high the part acknowledges the data and writes nothing: no
    // write cycle, the next address acknowledged at once.
    void writeProtectedWritesNothing()
    {
        Bench bench("24C256");
        bench.chip.SetWriteProtected(true);
        const std::vector<std::uint8_t> before = bench.chip.Memory();
        QVERIFY(bench.Point(0xA0, bytes({0x01, 0x00})));
        QVERIFY(bench.master.Write(0x11));
        QVERIFY(bench.master.Write(0x22));
        bench.master.Stop();
        QCOMPARE(bench.chip.WriteCycles(), 0);
        QVERIFY(bench.chip.Memory() == before);
        bench.master.Start();
        QVERIFY(bench.master.Write(0xA0));
        bench.master.Stop();
    }

    // After a write's STOP the part acknowledges nothing for the write cycle;
    // a read meanwhile gets nothing from it but released lines.
    void acknowledgesNothingDuringTheWriteCycle()
    {
        Bench bench("24C16");
        QVERIFY(bench.Point(0xA0, bytes({0x00})));
        bench.master.Write(0x77);
        bench.master.Stop();
        const std::int64_t stopped = bench.master.Now();
        bench.master.Start();
        QVERIFY(!bench.master.Write(0xA1));
        QCOMPARE(bench.master.Read(false), std::uint8_t(0xFF));
        bench.master.Stop();
        std::int64_t answered = 0;
        while (!answered && bench.master.Now() - stopped < 10'000'000) {
            bench.master.Wait(100'000);
            bench.master.Start();
            if (bench.master.Write(0xA0))
                answered = bench.master.Now();
            bench.master.Stop();
        }
        QVERIFY2(answered - stopped >= EepromChip::kWriteCycleNs, qPrintable(QString::number(answered - stopped)));
        QVERIFY(answered - stopped < EepromChip::kWriteCycleNs + 300'000);
        QCOMPARE(bench.chip.Memory()[0], std::uint8_t(0x77));
        QCOMPARE(bench.bus.WarningCount(), 0);
    }

    // A master that stops in the middle of a read while the part sends a 0
    // finds SDA held: no STOP gets through until clock pulses let the part
    // finish its byte.
    void aPartHoldingSdaIsFreedByClockPulses()
    {
        Bench bench("24C02");
        bench.chip.Memory()[0x40] = 0x00;
        QVERIFY(bench.Point(0xA0, bytes({0x40})));
        bench.master.Start();
        QVERIFY(bench.master.Write(0xA1));
        bench.master.Clock(true);
        bench.master.Stop();
        QVERIFY(!bench.bus.Sda());
        int pulses = 0;
        while (!bench.bus.Sda() && pulses < 9) {
            bench.master.Clock(true);
            ++pulses;
        }
        QVERIFY(bench.bus.Sda());
        bench.master.Stop();
        bench.master.Start();
        QVERIFY(bench.master.Write(0xA0));
        bench.master.Stop();
    }

    // The bus checks the master against the fast-mode minimums and keeps
    // the data away from SCL high when both change at once.
    void warnsAboutAMasterTooFast()
    {
        Bench slow("24C02");
        QVERIFY(slow.Point(0xA0, bytes({0})));
        slow.master.Stop();
        QCOMPARE(slow.bus.WarningCount(), 0);

        I2cBus bus;
        EepromChip chip(*FindChipModel(QStringLiteral("24C02")));
        bus.Attach(&chip);
        std::vector<std::string> warnings;
        bus.SetWarningSink([&warnings](const std::string& text, std::int64_t) { warnings.push_back(text); });
        BusMaster fast(bus, 100);
        fast.Start();
        fast.Write(0xA0);
        fast.Stop();
        QVERIFY(!warnings.empty());
        QVERIFY(warnings.front().find("at least") != std::string::npos);

        // SCL low with SDA released, then both pulled at once: no START.
        BusMaster master(bus);
        master.Wait(10'000);
        master.Set(true, false);
        master.Set(false, false);
        const int before = bus.WarningCount();
        master.Set(true, true);
        QCOMPARE(bus.WarningCount(), before + 1);
        master.Set(true, false);
        master.Set(false, false);
        master.Start();
        QVERIFY(master.Write(0xA0));
        master.Stop();
    }

    // A part's data appears some time after SCL falls, not at once.
    void dataFollowsTheClockAfterTheOutputDelay()
    {
        Bench bench("24C02");
        bench.master.Start();
        bench.master.WriteBits(0xA1, 7);
        // The eighth bit, a released SDA; SCL falls and the part acknowledges.
        bench.master.Set(true, false);
        bench.master.Set(false, false);
        const std::int64_t fall = bench.master.Now();
        bench.bus.SetMaster(true, false, fall);
        bench.bus.Advance(fall + I2cBus::kOutputDelayNs - 1);
        QVERIFY(bench.bus.Sda());
        bench.bus.Advance(fall + I2cBus::kOutputDelayNs);
        QVERIFY(!bench.bus.Sda());
    }
};

KARVELIN_TEST_MAIN(TestAvrboardParts)
#include "tst_avrboard_parts.moc"
