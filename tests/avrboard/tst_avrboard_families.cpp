// SPDX-License-Identifier: GPL-3.0-or-later
#include "pinmaster.h"
#include "testmain.h"

#include "avrboard/chipmodels.h"
#include "avrboard/microwirechip.h"
#include "avrboard/spichip.h"

#include "hardware/parttable.h"

// The 25xx and 93Cxx parts on their pins, driven from the test.
using avrboard::Drive;
using avrboard::FindMicrowireModel;
using avrboard::FindSpiModel;
using avrboard::MicrowireEeprom;
using avrboard::SpiEeprom;

namespace {

std::uint8_t marker(int address)
{
    return std::uint8_t(address * 151 + (address >> 8) * 37 + (address >> 16) * 101);
}

template <typename Chip>
void mark(Chip& chip)
{
    for (std::size_t a = 0; a < chip.Memory().size(); ++a)
        chip.Memory()[a] = marker(int(a));
}

// An SPI part with a master in mode 0 at 1 MHz.
struct SpiBench {
    explicit SpiBench(const char* name)
        : chip(*FindSpiModel(QLatin1String(name)))
        , master(chip, true)
    {
        mark(chip);
    }

    // One instruction: CS low, the bytes out, as many in as asked after
    // them, CS high. Returns what came in after the bytes sent.
    QByteArray Instruction(const QByteArray& out, int in = 0)
    {
        master.SetCs(false);
        for (char byte : out)
            master.Transfer(std::uint8_t(byte));
        QByteArray bytes;
        for (int i = 0; i < in; ++i)
            bytes.append(char(master.Transfer(0)));
        master.SetCs(true);
        return bytes;
    }
    std::uint8_t Status() { return std::uint8_t(Instruction(QByteArray(1, SpiEeprom::kReadStatus), 1).at(0)); }
    void Enable() { Instruction(QByteArray(1, SpiEeprom::kWriteEnable)); }
    // WRITE at the address (as many bytes as the part takes), the data.
    void Write(const QByteArray& address, const QByteArray& data, std::uint8_t instruction = SpiEeprom::kWrite)
    {
        Instruction(QByteArray(1, char(instruction)) + address + data);
    }

    SpiEeprom chip;
    PinMaster master;
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

QByteArray expected(const std::vector<std::uint8_t>& memory, const QList<int>& addresses)
{
    QByteArray result;
    for (int a : addresses)
        result.append(char(memory[std::size_t(a)]));
    return result;
}

// A Microwire part with a master at 1 MHz; ORG as the row asks.
struct WireBench {
    WireBench(const char* name, bool x16)
        : chip(*FindMicrowireModel(QLatin1String(name)))
        , master(chip, false)
        , bits(chip.Model().x8Bits - (x16 ? 1 : 0))
        , wordBits(x16 ? 16 : 8)
    {
        mark(chip);
        master.SetOrg(x16);
    }

    // CS high, the start bit, the op code and the address; the rest is the
    // caller's, then End().
    void Begin(int op, int address)
    {
        master.SetCs(true);
        master.Clock(true);
        master.Bits(op, 2);
        master.Bits(address, bits);
    }
    void End() { master.SetCs(false); }
    // The 00 group: its two top address bits, the rest don't care.
    void Special(int code, int data = -1)
    {
        Begin(0, code << (bits - 2));
        if (data >= 0)
            master.Bits(data, wordBits);
        End();
    }
    void Enable() { Special(3); }
    void WriteWord(int address, int value)
    {
        Begin(1, address);
        master.Bits(value, wordBits);
        End();
    }
    // Waits with CS high for READY, at most maxNs; returns how long it took
    // from CS rising, or -1.
    std::int64_t WaitReady(std::int64_t maxNs = 20'000'000)
    {
        master.SetCs(true);
        const std::int64_t from = master.Now();
        while (master.Now() - from < maxNs) {
            if (master.Drive() == Drive::High) {
                const std::int64_t took = master.Now() - from;
                End();
                return took;
            }
            master.Wait(10'000);
        }
        End();
        return -1;
    }

    MicrowireEeprom chip;
    PinMaster master;
    int bits;
    int wordBits;
};

} // namespace

class TestAvrboardFamilies : public QObject
{
    Q_OBJECT

private slots:
    // Every part of the table but None is modelled, by its family's model,
    // with the size its address width gives.
    void everyPartHasItsModel()
    {
        for (const hardware::Part& part : hardware::kParts.subspan(1)) {
            const QString name = QLatin1String(part.name);
            const avrboard::SpiModel* spi = FindSpiModel(name);
            const avrboard::MicrowireModel* wire = FindMicrowireModel(name);
            const bool i2c = avrboard::FindChipModel(name) != nullptr;
            QVERIFY2(int(i2c) + int(spi != nullptr) + int(wire != nullptr) == 1, part.name);
            QCOMPARE(i2c, hardware::IsI2cPart(part));
            if (spi)
                QCOMPARE(spi->size, 1 << part.addr_bits);
            if (wire) {
                const int halved = (part.mask & MICROWIRE_MASK_HALF) ? 2 : 1;
                QCOMPARE(wire->size, (1 << wire->x8Bits) / halved);
            }
        }
        QVERIFY(!FindSpiModel(QStringLiteral("None")) && !FindMicrowireModel(QStringLiteral("None")));
    }

    // READ with the part's address bytes (the 25xx040's ninth bit in the
    // instruction, the 25xx010's ignored) runs on and rolls over at the end
    // of the part; address bits above its size are ignored.
    void spiReadsOnAndRollsOver_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("25LC010") << "25LC010" << bytes({0x03, 0x7E}) << QList<int>{0x7E, 0x7F, 0x00};
        QTest::newRow("25LC010 ignores bit 3 and A7") << "25LC010" << bytes({0x0B, 0xFF}) << QList<int>{0x7F, 0x00};
        QTest::newRow("25LC020") << "25LC020" << bytes({0x03, 0xFF}) << QList<int>{0xFF, 0x00};
        QTest::newRow("25LC040 upper half") << "25LC040" << bytes({0x0B, 0xFE}) << QList<int>{0x1FE, 0x1FF, 0x000};
        QTest::newRow("25LC040 lower half") << "25LC040" << bytes({0x03, 0xFF}) << QList<int>{0x0FF, 0x100};
        QTest::newRow("25LC080") << "25LC080" << bytes({0x03, 0x03, 0xFF}) << QList<int>{0x3FF, 0x000};
        QTest::newRow("25LC256 ignores A15") << "25LC256" << bytes({0x03, 0xFF, 0xFF}) << QList<int>{0x7FFF, 0x0000};
        QTest::newRow("25LC512") << "25LC512" << bytes({0x03, 0x12, 0x34}) << QList<int>{0x1234, 0x1235};
        QTest::newRow("25LC1024") << "25LC1024" << bytes({0x03, 0x01, 0xFF, 0xFF}) << QList<int>{0x1FFFF, 0x00000};
        QTest::newRow("no instruction") << "25LC256" << bytes({0x0B, 0x00, 0x10}) << QList<int>{};
    }
    void spiReadsOnAndRollsOver()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, request);
        QFETCH(QList<int>, addresses);
        SpiBench bench(qPrintable(chip));
        // An unknown instruction leaves MISO released: it reads high.
        const int count = addresses.isEmpty() ? 2 : int(addresses.size());
        const QByteArray want = addresses.isEmpty() ? QByteArray(2, char(0xFF)) : expected(bench.chip.Memory(), addresses);
        QCOMPARE(bench.Instruction(request, count).toHex(' '), want.toHex(' '));
        QCOMPARE(bench.master.Drive(), Drive::Off);
        QCOMPARE(bench.chip.WarningCount(), 0);
    }

    // WRITE loads the page, the address wrapping inside it and the last byte
    // at an address winning; CS high writes only the bytes loaded, then WIP
    // holds for the write cycle, every instruction but RDSR ignored, and WEL
    // clears at its end.
    void spiPageWriteWrapsAndTakesAWriteCycle_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("25LC010 page 16") << "25LC010" << bytes({0x0E}) << bytes({1, 2, 3}) << QList<int>{0x0E, 0x0F, 0x00};
        QTest::newRow("25LC040 page 16 upper") << "25LC040" << bytes({0xFF}) << bytes({1, 2}) << QList<int>{0x1FF, 0x1F0};
        QTest::newRow("25LC256 page 64") << "25LC256" << bytes({0x7F, 0xFE}) << bytes({1, 2, 3})
                                         << QList<int>{0x7FFE, 0x7FFF, 0x7FC0};
        QTest::newRow("25LC1024 page 256") << "25LC1024" << bytes({0x01, 0x23, 0xFF}) << bytes({1, 2})
                                           << QList<int>{0x123FF, 0x12300};
        QTest::newRow("25LC080 over a whole page") << "25LC080" << bytes({0x00, 0x21})
                                                   << QByteArray(17, 'a') + "b"
                                                   << QList<int>{0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,
                                                                 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x20,
                                                                 0x21, 0x22};
    }
    void spiPageWriteWrapsAndTakesAWriteCycle()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, data);
        QFETCH(QList<int>, addresses);
        SpiBench bench(qPrintable(chip));
        std::vector<std::uint8_t> memory = bench.chip.Memory();
        for (qsizetype i = 0; i < data.size(); ++i)
            memory[std::size_t(addresses[i])] = std::uint8_t(data[i]);
        const bool ninth = bench.chip.Model().ninthBit && addresses.first() >= 0x100;

        QCOMPARE(bench.Status(), std::uint8_t(0));
        bench.Enable();
        QCOMPARE(bench.Status(), SpiEeprom::kWel);
        bench.Write(address, data, ninth ? 0x0A : SpiEeprom::kWrite);
        const std::int64_t written = bench.master.Now();
        QCOMPARE(bench.chip.WriteCycles(), 1);
        QVERIFY(bench.chip.Memory() == memory);
        QCOMPARE(bench.Status(), std::uint8_t(SpiEeprom::kWip | SpiEeprom::kWel));
        // Ignored while busy: WRDI, and a read answers nothing.
        bench.Instruction(QByteArray(1, SpiEeprom::kWriteDisable));
        QCOMPARE(bench.Instruction(bytes({0x03, 0, 0, 0}).left(1 + bench.chip.Model().addressBytes), 1),
                 QByteArray(1, char(0xFF)));
        while (bench.Status() & SpiEeprom::kWip)
            bench.master.Wait(100'000);
        const std::int64_t took = bench.master.Now() - written;
        QVERIFY2(took >= SpiEeprom::kWriteCycleNs && took < SpiEeprom::kWriteCycleNs + 200'000,
                 qPrintable(QString::number(took)));
        QCOMPARE(bench.Status(), std::uint8_t(0));
        QCOMPARE(bench.chip.WarningCount(), 0);
    }

    // A write needs WEL and CS rising right after a whole byte; WRDI clears
    // WEL; nothing else writes.
    void spiWritesOnlyWhenEnabledAndWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("written");
        QTest::newRow("enabled") << "enabled" << true;
        QTest::newRow("without WREN") << "without WREN" << false;
        QTest::newRow("after WRDI") << "after WRDI" << false;
        QTest::newRow("CS high inside a byte") << "inside a byte" << false;
        QTest::newRow("no data byte") << "no data" << false;
    }
    void spiWritesOnlyWhenEnabledAndWhole()
    {
        QFETCH(QString, how);
        QFETCH(bool, written);
        SpiBench bench("25LC256");
        const std::vector<std::uint8_t> before = bench.chip.Memory();
        if (how != QLatin1String("without WREN"))
            bench.Enable();
        if (how == QLatin1String("after WRDI"))
            bench.Instruction(QByteArray(1, SpiEeprom::kWriteDisable));
        bench.master.SetCs(false);
        for (int byte : {0x02, 0x01, 0x00})
            bench.master.Transfer(std::uint8_t(byte));
        if (how != QLatin1String("no data"))
            bench.master.Transfer(0x5A);
        if (how == QLatin1String("inside a byte")) {
            bench.master.Change([](avrboard::ChipPins& p) { p.clock = true; });
            bench.master.Change([](avrboard::ChipPins& p) { p.clock = false; });
        }
        bench.master.SetCs(true);
        QCOMPARE(bench.chip.WriteCycles(), written ? 1 : 0);
        QCOMPARE(bench.chip.Memory()[0x100], written ? std::uint8_t(0x5A) : before[0x100]);
        // A refused write leaves WEL as it was.
        const bool wel = how == QLatin1String("inside a byte") || how == QLatin1String("no data");
        QCOMPARE(bench.Status() & SpiEeprom::kWel, wel || written ? SpiEeprom::kWel : 0);
    }

    // BP1:BP0 (by WRSR, which takes a write cycle, or --write-protect)
    // protect the upper quarter, half or all: a write there writes nothing,
    // takes no cycle and clears WEL.
    void spiBlockProtection_data()
    {
        QTest::addColumn<int>("bp");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("written");
        QTest::newRow("none") << 0 << 0x7FC0 << true;
        QTest::newRow("quarter, below") << 1 << 0x5FC0 << true;
        QTest::newRow("quarter, inside") << 1 << 0x6000 << false;
        QTest::newRow("half, below") << 2 << 0x3FC0 << true;
        QTest::newRow("half, inside") << 2 << 0x4000 << false;
        QTest::newRow("all") << 3 << 0x0000 << false;
        QTest::newRow("--write-protect") << -1 << 0x0000 << false;
    }
    void spiBlockProtection()
    {
        QFETCH(int, bp);
        QFETCH(int, address);
        QFETCH(bool, written);
        SpiBench bench("25LC256");
        if (bp < 0) {
            bench.chip.SetWriteProtected(true);
            QCOMPARE(bench.Status(), SpiEeprom::kBlockProtect);
        } else {
            bench.Enable();
            bench.Instruction(bytes({SpiEeprom::kWriteStatus, bp << 2}));
            QCOMPARE(bench.chip.WriteCycles(), 1);
            bench.master.Wait(SpiEeprom::kWriteCycleNs);
            QCOMPARE(bench.Status(), std::uint8_t(bp << 2));
        }
        const int cycles = bench.chip.WriteCycles();
        const std::uint8_t before = bench.chip.Memory()[std::size_t(address)];
        bench.Enable();
        bench.Write(bytes({address >> 8, address & 0xFF}), bytes({0x00}));
        QCOMPARE(bench.chip.WriteCycles(), cycles + (written ? 1 : 0));
        QCOMPARE(bench.chip.Memory()[std::size_t(address)], written ? std::uint8_t(0) : before);
        if (!written)
            QCOMPARE(bench.Status() & SpiEeprom::kWel, 0);
    }

    // SO is released while CS is high and during the instruction, and
    // follows SCK's fall after the output delay; a part clocked above its
    // rating says so and gives its bits a clock late.
    void spiOutputTimingAndRating()
    {
        SpiBench bench("25LC256");
        bench.chip.Memory()[0] = 0x80;
        bench.master.SetCs(false);
        bench.master.Transfer(0x03);
        bench.master.Transfer(0x00);
        QCOMPARE(bench.master.Drive(), Drive::Off);
        // The last address bit's fall brings the first data bit.
        bench.master.Transfer(0x00);
        const std::int64_t fall = bench.master.Now() - 250;
        const std::int64_t delay = bench.chip.Timing().outputDelayNs;
        QCOMPARE(delay, 50);
        QCOMPARE(bench.chip.Output(fall + delay - 1), Drive::Off);
        QCOMPARE(bench.chip.Output(fall + delay), Drive::High);
        bench.master.SetCs(true);
        QCOMPARE(bench.master.Drive(), Drive::Off);
        QCOMPARE(bench.chip.WarningCount(), 0);

        SpiBench slow("25LC256");
        std::vector<std::string> warnings;
        slow.chip.SetWarningSink([&warnings](const std::string& text, std::int64_t) { warnings.push_back(text); });
        slow.chip.SetRatedKhz(500);
        slow.chip.Memory()[0x10] = 0x55;
        const QByteArray read = slow.Instruction(bytes({0x03, 0x00, 0x10}), 1);
        QVERIFY(!warnings.empty());
        QVERIFY(std::find(warnings.begin(), warnings.end(), "SCK high for 250 ns (at least 1000)") != warnings.end());
        QCOMPARE(std::uint8_t(read.at(0)), std::uint8_t(0xAA)); // released first, then 0101010
    }

    // READ: DO stays released through the address, the dummy zero follows
    // the last address bit, then the words high bit first, running on and
    // rolling over; ORG as it is at the start bit picks the organisation,
    // the 93C56 and 93C76 ignore their top address bit.
    void microwireReadsAfterTheDummyZero_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("x16");
        QTest::addColumn<int>("address");
        QTest::addColumn<QList<int>>("bytes");
        QTest::newRow("93C46 x8") << "93C46" << false << 0x7F << QList<int>{0x7F, 0x00};
        QTest::newRow("93C46 x16") << "93C46 x16" << true << 0x3F << QList<int>{0x7E, 0x7F, 0x00, 0x01};
        QTest::newRow("93C56 x8 ignores A8") << "93C56" << false << 0x1FF << QList<int>{0xFF, 0x00};
        QTest::newRow("93C56 x16 ignores A7") << "93C56 x16" << true << 0x80 << QList<int>{0x00, 0x01};
        QTest::newRow("93C66 x8") << "93C66" << false << 0x1FF << QList<int>{0x1FF, 0x000};
        QTest::newRow("93C66 x16") << "93C66 x16" << true << 0x0FF << QList<int>{0x1FE, 0x1FF, 0x000, 0x001};
        QTest::newRow("93C76 x16 ignores A9") << "93C76 x16" << true << 0x3FF << QList<int>{0x3FE, 0x3FF, 0, 1};
        QTest::newRow("93C86 x8") << "93C86" << false << 0x7FF << QList<int>{0x7FF, 0x000};
        QTest::newRow("93C86 pin x16 on a x8 row") << "93C86" << true << 0x3FF << QList<int>{0x7FE, 0x7FF, 0, 1};
        // ORG turned over after the start bit: the instruction keeps its own.
        QTest::newRow("93C66 x8, ORG high too late") << "93C66" << false << 0x1FE << QList<int>{0x1FE, 0x1FF};
    }
    void microwireReadsAfterTheDummyZero()
    {
        QFETCH(QString, chip);
        QFETCH(bool, x16);
        QFETCH(int, address);
        QFETCH(QList<int>, bytes);
        WireBench bench(qPrintable(chip), x16);
        bench.master.SetCs(true);
        QVERIFY(bench.master.Clock(true));
        if (QByteArray(QTest::currentDataTag()).contains("too late"))
            bench.master.SetOrg(!x16);
        bench.master.Bits(2, 2);
        // DO is released up to the last address bit, which brings the zero.
        QCOMPARE(bench.master.Bits(address >> 1, bench.bits - 1), (1 << (bench.bits - 1)) - 1);
        QCOMPARE(bench.master.Drive(), Drive::Off);
        QVERIFY(!bench.master.Clock((address & 1) != 0));
        QByteArray read;
        for (int i = 0; i < int(bytes.size()); ++i)
            read.append(char(bench.master.Bits(0, 8)));
        bench.End();
        QCOMPARE(read.toHex(' '), expected(bench.chip.Memory(), bytes).toHex(' '));
        QCOMPARE(bench.master.Drive(), Drive::Off);
        QCOMPARE(bench.chip.WarningCount(), 0);
    }

    // The part starts in EWDS: WRITE, ERASE, ERAL and WRAL do nothing until
    // EWEN, and nothing after EWDS; --write-protect ignores EWEN.
    void microwireWritesOnlyAfterEwen_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("written");
        QTest::newRow("after power-up") << "" << false;
        QTest::newRow("after EWEN") << "EWEN" << true;
        QTest::newRow("after EWEN, EWDS") << "EWEN EWDS" << false;
        QTest::newRow("write-protected") << "protected EWEN" << false;
    }
    void microwireWritesOnlyAfterEwen()
    {
        QFETCH(QString, before);
        QFETCH(bool, written);
        WireBench bench("93C66", false);
        const std::vector<std::uint8_t> original = bench.chip.Memory();
        if (before.contains(QLatin1String("protected")))
            bench.chip.SetWriteProtected(true);
        if (before.contains(QLatin1String("EWEN")))
            bench.Enable();
        if (before.contains(QLatin1String("EWDS")))
            bench.Special(0);
        QCOMPARE(bench.chip.WritesEnabled(), written);
        bench.WriteWord(0x123, 0x5A);
        bench.WaitReady();
        bench.Begin(3, 0x124); // ERASE
        bench.End();
        QCOMPARE(bench.chip.WriteCycles(), written ? 2 : 0);
        QCOMPARE(bench.chip.Memory()[0x123], written ? std::uint8_t(0x5A) : original[0x123]);
        QCOMPARE(bench.chip.Memory()[0x124], written ? std::uint8_t(0xFF) : original[0x124]);
    }

    // After a write's CS low, CS high shows BUSY on DO for the write cycle,
    // then READY until a start bit; meanwhile no instruction is taken.
    void microwireShowsBusyThenReady()
    {
        WireBench bench("93C46 x16", true);
        bench.Enable();
        bench.WriteWord(0x21, 0xBEEF);
        const std::int64_t started = bench.master.Now();
        QCOMPARE(bench.chip.WriteCycles(), 1);
        QCOMPARE(bench.chip.Memory()[0x42], std::uint8_t(0xBE));
        QCOMPARE(bench.chip.Memory()[0x43], std::uint8_t(0xEF));
        QCOMPARE(bench.master.Drive(), Drive::Off);
        bench.master.SetCs(true);
        QCOMPARE(bench.master.Drive(), Drive::Low);
        // A write while busy is not taken.
        bench.master.Clock(true);
        bench.master.Bits(1, 2);
        bench.master.Bits(0x00, bench.bits);
        bench.master.Bits(0x1234, 16);
        bench.End();
        const std::int64_t took = bench.WaitReady();
        QVERIFY2(bench.master.Now() - started >= MicrowireEeprom::kWriteCycleNs, qPrintable(QString::number(took)));
        QVERIFY(bench.master.Now() - started < MicrowireEeprom::kWriteCycleNs + 100'000);
        QCOMPARE(bench.chip.WriteCycles(), 1);
        QCOMPARE(bench.chip.Memory()[0], marker(0));
        // READY stays with CS high until a start bit takes DO away.
        bench.master.SetCs(true);
        QCOMPARE(bench.master.Drive(), Drive::High);
        QVERIFY(bench.master.Clock(false));
        bench.master.Clock(true);
        QCOMPARE(bench.master.Drive(), Drive::Off);
        bench.End();
        QCOMPARE(bench.chip.WarningCount(), 0);
    }

    // ERAL sets every byte to FF, WRAL every word to its data, each in one
    // write cycle.
    void microwireEraseAndWriteAll_data()
    {
        QTest::addColumn<bool>("x16");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("data");
        QTest::addColumn<QByteArray>("first");
        QTest::newRow("ERAL x8") << false << 2 << -1 << QByteArray("\xFF\xFF", 2);
        QTest::newRow("ERAL x16") << true << 2 << -1 << QByteArray("\xFF\xFF", 2);
        QTest::newRow("WRAL x8") << false << 1 << 0xA5 << QByteArray("\xA5\xA5", 2);
        QTest::newRow("WRAL x16") << true << 1 << 0x1234 << QByteArray("\x12\x34", 2);
    }
    void microwireEraseAndWriteAll()
    {
        QFETCH(bool, x16);
        QFETCH(int, code);
        QFETCH(int, data);
        QFETCH(QByteArray, first);
        WireBench bench("93C56", x16);
        bench.Enable();
        bench.Special(code, data);
        QCOMPARE(bench.chip.WriteCycles(), 1);
        const std::vector<std::uint8_t>& memory = bench.chip.Memory();
        for (std::size_t a = 0; a < memory.size(); ++a)
            QCOMPARE(memory[a], std::uint8_t(first.at(int(a % 2))));
        QVERIFY(bench.WaitReady() >= 0);
    }

    // SK faster than the rating, DI changing as SK rises and CS rising with
    // it are reported.
    void microwireWarnsAboutAFastMaster()
    {
        MicrowireEeprom chip(*FindMicrowireModel(QStringLiteral("93C66")));
        std::vector<std::string> warnings;
        chip.SetWarningSink([&warnings](const std::string& text, std::int64_t) { warnings.push_back(text); });
        PinMaster fast(chip, false, 62);
        fast.SetCs(true);
        fast.Clock(true);
        QVERIFY(!warnings.empty());
        QVERIFY2(warnings.front().find("SK") != std::string::npos, warnings.front().c_str());
        const std::size_t seen = warnings.size();
        fast.Wait(1000);
        fast.Change([](avrboard::ChipPins& p) {
            p.data = false;
            p.clock = true;
        });
        QCOMPARE(warnings.size(), seen + 1);
        QVERIFY2(warnings.back().find("DI set up before SK rose by 0 ns") != std::string::npos, warnings.back().c_str());
    }
};

KARVELIN_TEST_MAIN(TestAvrboardFamilies)
#include "tst_avrboard_families.moc"
