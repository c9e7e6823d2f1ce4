// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "avrboard/chipmodels.h"
#include "avrboard/eepromchip.h"
#include "avrboard/i2cbus.h"
#include "avrboard/twiunit.h"

#include <algorithm>
#include <limits>

// The processor's TWI unit on the pins, driven register by register as a
// firmware does, against the modelled parts.
using avrboard::EepromChip;
using avrboard::FindChipModel;
using avrboard::I2cBus;
using avrboard::I2cDevice;
using avrboard::TwiUnit;

namespace {

std::int64_t nsOf(std::uint64_t cycle)
{
    return std::int64_t(cycle * 125 / 2);
}

// The shortest and longest SCL low and high phases inside transfers, in ns.
class ClockMeter final : public I2cDevice
{
public:
    void OnLevels(bool scl, bool sda, std::int64_t timeNs) override
    {
        if (scl != m_bScl) {
            if (m_bActive && m_nLast >= 0) {
                auto& phase = scl ? m_low : m_high;
                phase.first = std::min(phase.first, timeNs - m_nLast);
                phase.second = std::max(phase.second, timeNs - m_nLast);
            }
            m_nLast = timeNs;
        } else if (scl) {
            m_bActive = !sda; // a START begins a transfer, a STOP ends it
            m_nLast = -1;
        }
        m_bScl = scl;
    }
    bool WantsSdaLow() const override { return false; }

    using Range = std::pair<std::int64_t, std::int64_t>;
    Range Low() const { return m_low; }
    Range High() const { return m_high; }

private:
    static constexpr Range kNone{std::numeric_limits<std::int64_t>::max(), 0};
    bool m_bScl = true;
    bool m_bActive = false;
    std::int64_t m_nLast = -1;
    Range m_low = kNone;
    Range m_high = kNone;
};

// A part and the unit on one bus; each step writes TWCR a few cycles after
// the last and runs until the unit waits for the firmware again.
struct TwiBench {
    TwiBench(const char* chipName, int bitRate, int prescaler = 0)
        : chip(*FindChipModel(QLatin1String(chipName)))
    {
        bus.Attach(&chip);
        bus.Attach(&meter);
        for (std::size_t a = 0; a < chip.Memory().size(); ++a)
            chip.Memory()[a] = std::uint8_t(a * 7 + 3);
        twi.SetPinSink([this](std::uint64_t cycle) { bus.SetMaster(twi.PullsScl(), twi.PullsSda(), nsOf(cycle)); });
        twi.Reset(0);
        twi.WriteBitRate(std::uint8_t(bitRate));
        twi.WriteStatus(std::uint8_t(prescaler));
        Control(TwiUnit::kEnable);
    }

    int Control(std::uint8_t control)
    {
        now += 6;
        twi.WriteControl(control | TwiUnit::kEnable, now);
        while (twi.NextEventCycle() != TwiUnit::kNever) {
            now = twi.NextEventCycle();
            twi.RunUntil(now);
        }
        bus.Advance(nsOf(now));
        return twi.StatusRegister() & 0xF8;
    }
    int Start() { return Control(TwiUnit::kInterrupt | TwiUnit::kStart); }
    int Send(std::uint8_t byte)
    {
        twi.WriteData(byte);
        return Control(TwiUnit::kInterrupt);
    }
    int Receive(bool ack) { return Control(TwiUnit::kInterrupt | (ack ? TwiUnit::kAck : 0)); }
    void Stop() { Control(TwiUnit::kInterrupt | TwiUnit::kStop); }
    void WaitMs(double ms)
    {
        now += std::uint64_t(ms * 16000);
        bus.Advance(nsOf(now));
    }

    I2cBus bus;
    EepromChip chip;
    ClockMeter meter;
    TwiUnit twi{bus};
    std::uint64_t now = 0;
};

} // namespace

class TestAvrboardTwi : public QObject
{
    Q_OBJECT

private slots:
    // A write and a random read back through the unit, with the status codes
    // the firmware checks, at the clock the bit rate registers give: each
    // half of SCL (8 + TWBR 4^TWPS) cycles, within the minimums of the bus
    // mode the part is rated for.
    void writesAndReadsBackAtTheBitRate_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<int>("prescaler");

        QTest::newRow("100 kHz") << "24C02" << 72 << 0;
        QTest::newRow("100 kHz through the prescaler") << "24C02" << 18 << 1;
        QTest::newRow("381 kHz") << "24C256" << 13 << 0;
        QTest::newRow("1 MHz, a part rated for it") << "24C256" << 0 << 0;
    }

    void writesAndReadsBackAtTheBitRate()
    {
        QFETCH(QString, chip);
        QFETCH(int, bitRate);
        QFETCH(int, prescaler);

        TwiBench bench(qPrintable(chip), bitRate, prescaler);
        const bool twoBytes = bench.chip.Model().addressBytes == 2;
        QCOMPARE(bench.Start(), int(TwiUnit::kStarted));
        QCOMPARE(bench.Send(0xA0), int(TwiUnit::kAddressWriteAck));
        if (twoBytes)
            QCOMPARE(bench.Send(0x00), int(TwiUnit::kDataSentAck));
        QCOMPARE(bench.Send(0x40), int(TwiUnit::kDataSentAck));
        for (const std::uint8_t byte : {0x11, 0x22, 0x33})
            QCOMPARE(bench.Send(byte), int(TwiUnit::kDataSentAck));
        bench.Stop();
        QCOMPARE(bench.twi.StatusRegister() & 0xF8, int(TwiUnit::kNoState));
        QCOMPARE(bench.chip.WriteCycles(), 1);
        bench.WaitMs(6);

        QCOMPARE(bench.Start(), int(TwiUnit::kStarted));
        QCOMPARE(bench.Send(0xA0), int(TwiUnit::kAddressWriteAck));
        if (twoBytes)
            QCOMPARE(bench.Send(0x00), int(TwiUnit::kDataSentAck));
        QCOMPARE(bench.Send(0x3F), int(TwiUnit::kDataSentAck));
        QCOMPARE(bench.Start(), int(TwiUnit::kRestarted));
        QCOMPARE(bench.Send(0xA1), int(TwiUnit::kAddressReadAck));
        QByteArray read;
        for (int i = 0; i < 4; ++i) {
            const bool more = i < 3;
            QCOMPARE(bench.Receive(more), int(more ? TwiUnit::kDataReceivedAck : TwiUnit::kDataReceivedNack));
            read += char(bench.twi.Data());
        }
        bench.Stop();
        QCOMPARE(read.toHex(' '), QByteArray::fromHex("bc112233").toHex(' '));

        // Whole nanoseconds of cycles of 62.5 ns: within one of the half.
        const std::int64_t halfNs = nsOf(8 + std::uint64_t(bitRate) * (1u << (2 * prescaler)));
        QVERIFY2(bench.meter.Low().first >= halfNs - 1 && bench.meter.High().first >= halfNs - 1
                     && bench.meter.High().second <= halfNs + 1,
                 qPrintable(QStringLiteral("low from %1, high %2 to %3 ns, half %4")
                                .arg(bench.meter.Low().first)
                                .arg(bench.meter.High().first)
                                .arg(bench.meter.High().second)
                                .arg(halfNs)));
        QCOMPARE(bench.bus.WarningCount(), 0);
    }

    void refusedAddressesHaveTheirStatus()
    {
        TwiBench bench("24C02", 72);
        QCOMPARE(bench.Start(), int(TwiUnit::kStarted));
        QCOMPARE(bench.Send(0xA2), int(TwiUnit::kAddressWriteNack));
        QCOMPARE(bench.Start(), int(TwiUnit::kRestarted));
        QCOMPARE(bench.Send(0xA3), int(TwiUnit::kAddressReadNack));
        bench.Stop();
        QCOMPARE(bench.chip.WriteCycles(), 0);
    }

    // TWDR takes a byte only while TWINT is set; switching the unit off lets
    // go of both lines at once, whatever it was doing.
    void collisionsAndSwitchingOff()
    {
        TwiBench bench("24C02", 72);
        QCOMPARE(bench.Start(), int(TwiUnit::kStarted));
        bench.twi.WriteData(0xA0);
        bench.twi.WriteControl(TwiUnit::kInterrupt | TwiUnit::kEnable, bench.now);
        bench.twi.WriteData(0x55);
        QVERIFY(bench.twi.Control() & TwiUnit::kCollision);
        QCOMPARE(bench.twi.Data(), std::uint8_t(0xA0));
        bench.twi.RunUntil(bench.now + 40);
        QVERIFY(bench.twi.PullsScl() || bench.twi.PullsSda());

        bench.twi.WriteControl(0, bench.now + 41);
        QVERIFY(!bench.twi.PullsScl() && !bench.twi.PullsSda());
        QCOMPARE(bench.twi.NextEventCycle(), TwiUnit::kNever);
        QCOMPARE(bench.twi.StatusRegister() & 0xF8, int(TwiUnit::kNoState));
    }

    // A part clocked faster than its rating answers too late: its
    // acknowledge is not there when SCL rises, and the bus notes the phases
    // it was not made for. Rated for the clock, the same part answers.
    void aPartAboveItsRatingAnswersTooLate_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("ratedKhz");
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<bool>("answers");

        QTest::newRow("24C256 at 1 MHz") << "24C256" << 1000 << 0 << true;
        QTest::newRow("24C256 rated 400 kHz, at 1 MHz") << "24C256" << 400 << 0 << false;
        QTest::newRow("24C256 rated 400 kHz, at 381 kHz") << "24C256" << 400 << 13 << true;
        QTest::newRow("24C16 at 1 MHz") << "24C16" << 400 << 0 << false;
        QTest::newRow("24C02 rated 100 kHz, at 381 kHz") << "24C02" << 100 << 13 << false;
    }

    void aPartAboveItsRatingAnswersTooLate()
    {
        QFETCH(QString, chip);
        QFETCH(int, ratedKhz);
        QFETCH(int, bitRate);
        QFETCH(bool, answers);

        TwiBench bench(qPrintable(chip), bitRate);
        bench.chip.SetRatedKhz(ratedKhz);
        QCOMPARE(bench.chip.RatedKhz(), ratedKhz);
        QCOMPARE(bench.Start(), int(TwiUnit::kStarted));
        QCOMPARE(bench.Send(0xA1), int(answers ? TwiUnit::kAddressReadAck : TwiUnit::kAddressReadNack));
        bench.Stop();
        QCOMPARE(bench.bus.WarningCount() == 0, answers);
    }
};

KARVELIN_TEST_MAIN(TestAvrboardTwi)
#include "tst_avrboard_twi.moc"
