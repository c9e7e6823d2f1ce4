// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "avrboard/chipmodels.h"
#include "avrboard/spichip.h"
#include "avrboard/spiunit.h"

// The processor's SPI unit on the pins, driven register by register as a
// firmware does, against a modelled 25xx part.
using avrboard::Drive;
using avrboard::FindSpiModel;
using avrboard::SpiEeprom;
using avrboard::SpiUnit;

namespace {

std::int64_t nsOf(std::uint64_t cycle)
{
    return std::int64_t(cycle * 125 / 2);
}

struct SpiBench {
    explicit SpiBench(std::uint8_t control, std::uint8_t status = 0)
        : chip(*FindSpiModel(QStringLiteral("25LC256")))
    {
        for (std::size_t a = 0; a < chip.Memory().size(); ++a)
            chip.Memory()[a] = std::uint8_t(a * 7 + 3);
        unit.SetPinSink([this](std::uint64_t cycle) {
            if (unit.Sck() != sck) {
                sck = unit.Sck();
                (sck ? rises : falls).push_back(cycle);
            }
            Pins(cycle);
        });
        // MISO with the processor's pull-up.
        unit.SetMisoSource([this](std::uint64_t cycle) { return chip.Output(nsOf(cycle)) != Drive::Low; });
        unit.Reset(0);
        Pins(0);
        unit.WriteStatus(status);
        unit.WriteControl(control, 0);
    }
    void Pins(std::uint64_t cycle) { chip.OnPins({cs, unit.Sck(), unit.Mosi(), true}, nsOf(cycle)); }
    void Cs(bool high)
    {
        now += 4;
        cs = high;
        Pins(now);
    }
    // SPDR written, SPSR polled until SPIF, SPDR read: as a firmware does.
    std::uint8_t Transfer(std::uint8_t byte)
    {
        now += 2;
        unit.WriteData(byte, now);
        while (!(unit.ReadStatus() & SpiUnit::kDone)) {
            now += 1;
            unit.RunUntil(now);
        }
        now += 1;
        return unit.ReadData();
    }

    SpiEeprom chip;
    SpiUnit unit;
    bool cs = true;
    bool sck = false;
    std::uint64_t now = 0;
    std::vector<std::uint64_t> rises;
    std::vector<std::uint64_t> falls;
};

} // namespace

class TestAvrboardSpi : public QObject
{
    Q_OBJECT

private slots:
    // SCK at F_CPU / 4 .. 128 by SPR1:SPR0, twice as fast with SPI2X, in
    // equal halves; SPIF only when the eighth bit is in.
    void clocksAtTheRateBits_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("doubleSpeed");
        QTest::addColumn<int>("divider");
        QTest::newRow("4 MHz") << 0 << false << 4;
        QTest::newRow("1 MHz") << 1 << false << 16;
        QTest::newRow("250 kHz") << 2 << false << 64;
        QTest::newRow("125 kHz") << 3 << false << 128;
        QTest::newRow("8 MHz") << 0 << true << 2;
        QTest::newRow("2 MHz") << 1 << true << 8;
    }
    void clocksAtTheRateBits()
    {
        QFETCH(int, rate);
        QFETCH(bool, doubleSpeed);
        QFETCH(int, divider);
        SpiBench bench(SpiUnit::kEnable | SpiUnit::kMaster | std::uint8_t(rate), doubleSpeed ? 1 : 0);
        const std::uint64_t start = 10;
        bench.unit.WriteData(0xA5, start);
        QVERIFY(bench.unit.Mosi()); // CPHA 0: the first bit at once
        bench.unit.RunUntil(start + 8 * std::uint64_t(divider) - 1);
        QVERIFY(!(bench.unit.ReadStatus() & SpiUnit::kDone));
        bench.unit.RunUntil(start + 8 * std::uint64_t(divider));
        QVERIFY(bench.unit.ReadStatus() & SpiUnit::kDone);
        QCOMPARE(bench.rises.size(), std::size_t(8));
        QCOMPARE(bench.falls.size(), std::size_t(8));
        for (std::size_t i = 0; i < 8; ++i) {
            QCOMPARE(bench.rises[i], start + (2 * i + 1) * std::uint64_t(divider) / 2);
            QCOMPARE(bench.falls[i], bench.rises[i] + std::uint64_t(divider) / 2);
        }
        QVERIFY(!bench.unit.Sck()); // CPOL 0: SCK idles low
    }

    // Mode 0 against the part: the status register, a write and a read
    // back, with no timing fault at 4 MHz.
    void readsAndWritesThePart()
    {
        SpiBench bench(SpiUnit::kEnable | SpiUnit::kMaster);
        bench.Cs(false);
        bench.Transfer(SpiEeprom::kWriteEnable);
        bench.Cs(true);
        bench.Cs(false);
        bench.Transfer(SpiEeprom::kReadStatus);
        QCOMPARE(bench.Transfer(0), SpiEeprom::kWel);
        bench.Cs(true);
        bench.Cs(false);
        for (int byte : {int(SpiEeprom::kWrite), 0x01, 0x02, 0x5A, 0xC3})
            bench.Transfer(std::uint8_t(byte));
        bench.Cs(true);
        QCOMPARE(bench.chip.WriteCycles(), 1);
        bench.now += 16 * 25'000; // past the write cycle
        bench.Cs(false);
        for (int byte : {int(SpiEeprom::kRead), 0x01, 0x01})
            QCOMPARE(bench.Transfer(std::uint8_t(byte)), std::uint8_t(0xFF));
        QCOMPARE(bench.Transfer(0), std::uint8_t((0x101 * 7 + 3) & 0xFF));
        QCOMPARE(bench.Transfer(0), std::uint8_t(0x5A));
        QCOMPARE(bench.Transfer(0), std::uint8_t(0xC3));
        bench.Cs(true);
        QCOMPARE(bench.chip.WarningCount(), 0);
    }

    // SPIF clears when SPSR was read with it set and SPDR is then read; a
    // write to SPDR during a transfer is lost and sets WCOL; SS as a low
    // input drops the unit to slave mode with SPIF set.
    void flagsAndTheModeFault()
    {
        SpiBench bench(SpiUnit::kEnable | SpiUnit::kMaster);
        bench.unit.WriteData(0x11, 0);
        bench.unit.WriteData(0x22, 4);
        QVERIFY(bench.unit.ReadStatus() & SpiUnit::kCollision);
        bench.unit.RunUntil(100);
        bench.unit.ReadData(); // without SPSR read first: SPIF stays
        QVERIFY(bench.unit.StatusRegister() & SpiUnit::kDone);
        QVERIFY(bench.unit.ReadStatus() & SpiUnit::kDone);
        bench.unit.ReadData();
        QCOMPARE(bench.unit.StatusRegister() & (SpiUnit::kDone | SpiUnit::kCollision), 0);
        QCOMPARE(bench.rises.size(), std::size_t(8)); // the lost byte never went out

        bench.unit.WriteData(0x33, 200);
        bench.unit.RunUntil(203);
        bench.unit.SelectInputLow(204);
        QVERIFY(!bench.unit.Master());
        QVERIFY(bench.unit.StatusRegister() & SpiUnit::kDone);
        bench.unit.RunUntil(1000);
        QCOMPARE(bench.rises.size(), std::size_t(9)); // cut off after its first bit's rise
    }
};

KARVELIN_TEST_MAIN(TestAvrboardSpi)
#include "tst_avrboard_spi.moc"
