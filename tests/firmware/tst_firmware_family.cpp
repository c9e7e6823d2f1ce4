// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "firmwarehost.h"

#include "commands.h"
#include "spipart.h"

#include "hardware/parttable.h"
#include "hardware/protocoltable.h"

#include <span>

// The family request on the firmware's logic: 25xx parts on the SPI unit,
// 93Cxx parts on the Microwire pins, and nothing done with a request the
// board cannot trust or a part that is not there.
using fwhost::Bytes;
using fwhost::Chip;
using fwhost::Host;
using fwhost::MicrowirePart;
using fwhost::SpiPart;

namespace {

// Q with its arguments, data and checksum (plus crcDelta, to spoil it).
QByteArray family(char which, char op, int flags, int address = 0, int length = 0, const QByteArray& data = {},
                  int crcDelta = 0)
{
    QByteArray request;
    for (const int byte : {int(CMD_FAMILY), int(which), int(op), flags, address >> 16, address >> 8, address,
                           length >> 8, length, int(data.size() >> 8), int(data.size())})
        request += char(byte);
    request += data;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.constData());
    const quint16 crc = quint16(hardware::PageCrc({bytes, std::size_t(request.size())}) + crcDelta);
    request += char(crc >> 8);
    request += char(crc);
    return request;
}

// The SPI flags of a part: its address bytes, the ninth bit, the clock.
int spiFlags(const QString& name, int clock = SPI_CLOCK_1MHZ)
{
    const hardware::Part* part = hardware::FindPart(name.toStdString());
    const int bits = part->addr_bits;
    const int bytes = bits <= 9 ? 1 : bits <= 16 ? 2 : 3;
    return bytes | (bits == 9 ? SPI_FLAG_NINTH_BIT : 0) | clock << SPI_CLOCK_SHIFT;
}

// The Microwire flags of a part: its address width and organisation.
int microwireFlags(const QString& name)
{
    const hardware::Part* part = hardware::FindPart(name.toStdString());
    return part->addr_bits | ((part->mask & MICROWIRE_MASK_X16) ? MICROWIRE_FLAG_X16 : 0);
}

std::unique_ptr<SpiPart> spiPart(const QString& name)
{
    auto part = std::make_unique<SpiPart>(SpiPart::Named(name));
    part->FillPattern();
    return part;
}

std::unique_ptr<MicrowirePart> microwirePart(const QString& name)
{
    auto part = std::make_unique<MicrowirePart>(MicrowirePart::Named(name));
    part->FillPattern();
    return part;
}

template <typename Memory>
QByteArray image(const Memory& memory)
{
    return QByteArray(reinterpret_cast<const char*>(memory.data()), qsizetype(memory.size()));
}

// Bytes unlike the pattern.
QByteArray someData(int count)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += char(0xA0 + (i * 7) % 0x5F);
    return data;
}

// A board with a part of each family wired, and a 24Cxx one.
void wireAll(Host& host)
{
    host.SetSpiPart(spiPart("25LC256"));
    host.SetMicrowirePart(microwirePart("93C66"));
    auto chip = std::make_unique<Chip>(Chip::Named("24C02"));
    chip->FillPattern();
    host.SetChip(std::move(chip));
}

QByteArray three(int a, int b, int c)
{
    QByteArray bytes;
    for (const int byte : {a, b, c})
        bytes += char(byte);
    return bytes;
}

} // namespace

class TestFirmwareFamily : public QObject
{
    Q_OBJECT

private slots:
    // A request whose checksum, family, op, flags, length or count is wrong
    // answers C at once, and no pin of either family moves.
    void refusesWhatItCannotTrust_data()
    {
        QTest::addColumn<QByteArray>("request");

        const int spi = spiFlags("25LC256");
        const int mw = microwireFlags("93C66");
        const int mw16 = microwireFlags("93C66 x16");
        const QByteArray data = someData(16);
        QTest::newRow("checksum off by one") << family('S', 'W', spi, 0x100, 0, data, 1);
        QTest::newRow("checksum of a read") << family('M', 'R', mw, 0, 16, {}, 0x100);
        QTest::newRow("no such family") << family('I', 'R', spi, 0, 16);
        QTest::newRow("no such op") << family('S', 'X', spi, 0, 16);
        QTest::newRow("SPI erase") << family('S', 'E', spi);
        QTest::newRow("Microwire status") << family('M', 'S', mw);
        QTest::newRow("SPI no address bytes") << family('S', 'R', 0, 0, 16);
        QTest::newRow("SPI ninth bit with two bytes") << family('S', 'R', 2 | SPI_FLAG_NINTH_BIT, 0, 16);
        QTest::newRow("SPI clock 3") << family('S', 'R', 2 | 3 << SPI_CLOCK_SHIFT, 0, 16);
        QTest::newRow("SPI stray flag") << family('S', 'R', 2 | 0x80, 0, 16);
        QTest::newRow("SPI address beyond one byte") << family('S', 'R', 1, 0x100, 16);
        QTest::newRow("SPI address beyond the ninth bit") << family('S', 'R', 1 | SPI_FLAG_NINTH_BIT, 0x200, 16);
        QTest::newRow("SPI read of nothing") << family('S', 'R', spi, 0, 0);
        QTest::newRow("SPI read with data") << family('S', 'R', spi, 0, 16, data);
        QTest::newRow("SPI write with a length") << family('S', 'W', spi, 0, 16, data);
        QTest::newRow("SPI write across 256 bytes") << family('S', 'W', spi, 0xF8, 0, data);
        QTest::newRow("SPI detect at an address") << family('S', 'T', spi, 0x40);
        QTest::newRow("Microwire width 5") << family('M', 'R', 5, 0, 16);
        QTest::newRow("Microwire width 12") << family('M', 'R', 12, 0, 16);
        QTest::newRow("Microwire stray flag") << family('M', 'R', mw | 0x40, 0, 16);
        QTest::newRow("Microwire address beyond the width") << family('M', 'R', mw, 0x200, 16);
        QTest::newRow("x16 odd address") << family('M', 'R', mw16, 1, 16);
        QTest::newRow("x16 odd length") << family('M', 'R', mw16, 0, 15);
        QTest::newRow("x16 odd count") << family('M', 'W', mw16, 0, 0, someData(3));
        QTest::newRow("Microwire 65 bytes") << family('M', 'W', mw, 0, 0, someData(65));
        QTest::newRow("Microwire write past the end") << family('M', 'W', mw, 0x1FC, 0, someData(8));
        QTest::newRow("Microwire erase with a length") << family('M', 'E', mw, 0, 1);
        QTest::newRow("Microwire detect with data") << family('M', 'T', mw, 0, 0, someData(1));
    }

    void refusesWhatItCannotTrust()
    {
        QFETCH(QByteArray, request);

        Host host;
        wireAll(host);
        const QByteArray spiBefore = image(host.spiPart()->memory);
        const QByteArray mwBefore = image(host.microwirePart()->memory);
        host.Send(request);
        const double sent = host.LastSentAt();
        host.Idle(5);
        QCOMPARE(host.Answer(), QByteArray("C"));
        QVERIFY(host.LastAnswerAt() - sent < 1);
        QCOMPARE(host.SpiBytes(), 0);
        QCOMPARE(host.MicrowireClocks(), 0);
        QVERIFY(!host.BusReleased());
        QVERIFY(image(host.spiPart()->memory) == spiBefore);
        QVERIFY(image(host.microwirePart()->memory) == mwBefore);
        QCOMPARE(host.Exchange(Bytes("56")), QByteArray(FIRMWARE_VERSION_ANSWER));
    }

    // A count above 256 is line noise, answered C once the line is quiet;
    // a request whose bytes stop coming is dropped unanswered. Neither
    // touches a part, and the next request is taken as usual.
    void noiseAndCutRequestsDoNothing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray write = family('S', 'W', spiFlags("25LC256"), 0x100, 0, someData(16));
        QTest::newRow("count 257") << family('S', 'W', spiFlags("25LC256"), 0, 0, someData(257)) << QByteArray("C");
        QTest::newRow("count 257, then a request within the gap")
            << family('S', 'W', spiFlags("25LC256"), 0, 0, someData(257)) + write << QByteArray("C");
        QTest::newRow("cut in its arguments") << write.left(6) << QByteArray();
        QTest::newRow("cut in its data") << write.left(write.size() - 3) << QByteArray();
        QTest::newRow("cut in its checksum") << write.left(write.size() - 1) << QByteArray();
    }

    void noiseAndCutRequestsDoNothing()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);

        Host host;
        wireAll(host);
        const QByteArray before = image(host.spiPart()->memory);
        host.Send(request);
        host.Idle(PAUSE_PAGE_WRITE_MS);
        QCOMPARE(host.Answer(), answer);
        QCOMPARE(host.SpiBytes(), 0);
        QVERIFY(image(host.spiPart()->memory) == before);
        QCOMPARE(host.Exchange(Bytes("56")), QByteArray(FIRMWARE_VERSION_ANSWER));
    }

    // Any one bit flipped anywhere in a write never writes: C, or no answer
    // when the flip makes the request end later than it does.
    void aFlippedBitNeverWrites()
    {
        const QByteArray request = family('M', 'W', microwireFlags("93C66"), 0x10, 0, someData(4));
        const QByteArray pristine = image(microwirePart("93C66")->memory);
        for (int bit = 8; bit < 8 * request.size(); ++bit) {
            QByteArray flipped = request;
            flipped[bit / 8] = char(flipped.at(bit / 8) ^ (0x80 >> bit % 8));
            const QString where = QStringLiteral("bit %1 of byte %2").arg(7 - bit % 8).arg(bit / 8);
            Host host;
            host.SetMicrowirePart(microwirePart("93C66"));
            host.Send(flipped);
            host.Idle(PAUSE_PAGE_WRITE_MS);
            const QByteArray answer = host.Answer();
            QVERIFY2(answer == "C" || answer.isEmpty(), qPrintable(where + QStringLiteral(": ") + answer.toHex(' ')));
            QVERIFY2(host.microwirePart()->writeCycles == 0, qPrintable(where));
            QVERIFY2(image(host.microwirePart()->memory) == pristine, qPrintable(where));
        }
    }

    // SPI reads stream the part's bytes from the address the request names,
    // with the address bytes (and the ninth bit) the flags give, at the
    // clock they give.
    void spiReads_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("clock");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("length");

        QTest::newRow("25LC010, all of it") << "25LC010" << int(SPI_CLOCK_1MHZ) << 0 << 128;
        QTest::newRow("25LC040, the upper half") << "25LC040" << int(SPI_CLOCK_1MHZ) << 0x100 << 256;
        QTest::newRow("25LC040, across the halves") << "25LC040" << int(SPI_CLOCK_2MHZ) << 0xF0 << 32;
        QTest::newRow("25LC256, 4 MHz") << "25LC256" << int(SPI_CLOCK_4MHZ) << 0x1234 << 4096;
        QTest::newRow("25LC1024, its second 64 KiB") << "25LC1024" << int(SPI_CLOCK_1MHZ) << 0x1FF00 << 256;
        QTest::newRow("25LC512, the longest read") << "25LC512" << int(SPI_CLOCK_4MHZ) << 0 << 65535;
    }

    void spiReads()
    {
        QFETCH(QString, part);
        QFETCH(int, clock);
        QFETCH(int, address);
        QFETCH(int, length);

        Host host;
        host.SetSpiPart(spiPart(part));
        const QByteArray memory = image(host.spiPart()->memory);
        const QByteArray answer = host.Exchange(family('S', 'R', spiFlags(part, clock), address, length));
        QCOMPARE(answer.size(), length);
        QVERIFY(answer == (memory + memory).mid(address, length));
        QCOMPARE(host.SpiClock(), clock);
        QVERIFY(!host.SpiOpen());
        QVERIFY(host.BusReleased());
    }

    // A page goes to the part in one WRITE after WREN, and the answer comes
    // once WIP clears, within the page write's pause; a part that will not
    // write answers without a byte of it written.
    void spiWrites_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("status"); // the BP bits and WPEN
        QTest::addColumn<bool>("wpLow");
        QTest::addColumn<double>("writeCycleMs");
        QTest::addColumn<QByteArray>("answer");

        QTest::newRow("25LC010") << "25LC010" << 0x70 << 16 << 0 << false << 5.0 << QByteArray("A");
        QTest::newRow("25LC040, the upper half") << "25LC040" << 0x1F0 << 16 << 0 << false << 5.0 << QByteArray("A");
        QTest::newRow("25LC256") << "25LC256" << 0x1240 << 64 << 0 << false << 5.0 << QByteArray("A");
        QTest::newRow("25LC1024, 256 bytes") << "25LC1024" << 0x1FF00 << 256 << 0 << false << 5.0 << QByteArray("A");
        QTest::newRow("one byte") << "25LC256" << 0x7FFF << 1 << 0 << false << 5.0 << QByteArray("A");
        QTest::newRow("still busy after 20 ms") << "25LC256" << 0x40 << 64 << 0 << false << 25.0 << QByteArray("B");
        // The firmware does not know which addresses the BP bits guard.
        QTest::newRow("BP upper quarter, a write below it")
            << "25LC256" << 0x40 << 64 << 0x04 << false << 5.0 << QByteArray("W");
        QTest::newRow("BP all") << "25LC256" << 0x40 << 64 << 0x0C << false << 5.0 << QByteArray("W");
        QTest::newRow("WP low, WPEN set") << "25LC256" << 0x40 << 64 << 0x80 << true << 5.0 << QByteArray("W");
        // A status register of all zeros and WEL low reads as no part.
        QTest::newRow("WP low, status 0") << "25LC256" << 0x40 << 64 << 0 << true << 5.0 << QByteArray("N");
        QTest::newRow("no part") << "" << 0x40 << 64 << 0 << false << 5.0 << QByteArray("N");
    }

    void spiWrites()
    {
        QFETCH(QString, part);
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(int, status);
        QFETCH(bool, wpLow);
        QFETCH(double, writeCycleMs);
        QFETCH(QByteArray, answer);

        Host host;
        const bool wired = !part.isEmpty();
        if (wired) {
            host.SetSpiPart(spiPart(part));
            SpiPart& chip = *host.spiPart();
            chip.bp = std::uint8_t(status & SPI_STATUS_BP);
            chip.wpen = std::uint8_t(status & 0x80);
            chip.wpLow = wpLow;
            chip.writeCycleMs = writeCycleMs;
        }
        const bool writes = answer == "A" || answer == "B";
        const QByteArray data = someData(count);
        QByteArray expected = wired ? image(host.spiPart()->memory) : QByteArray();
        if (writes)
            expected.replace(address, count, data);

        host.Send(family('S', 'W', spiFlags(wired ? part : QStringLiteral("25LC256")), address, 0, data));
        const double sent = host.LastSentAt();
        host.Idle(PAUSE_PAGE_WRITE_MS + 10);
        QCOMPARE(host.Answer(), answer);
        if (wired) {
            QVERIFY(image(host.spiPart()->memory) == expected);
            QCOMPARE(host.spiPart()->writeCycles, writes ? 1 : 0);
        }
        const double took = host.LastAnswerAt() - sent;
        QVERIFY2(took <= PAUSE_PAGE_WRITE_MS, qPrintable(QStringLiteral("answered after %1 ms").arg(took)));
        if (answer == "A")
            QVERIFY(took >= writeCycleMs);
        QVERIFY(!host.SpiOpen());
    }

    // The next request is taken in while the part writes; its answer comes
    // after the write's, and a second write goes out the moment WIP clears.
    void spiWritesFollowEachOther()
    {
        Host host;
        host.SetSpiPart(spiPart("25LC256"));
        const QByteArray first = someData(64), second = someData(64).toUpper();
        host.Send(family('S', 'W', spiFlags("25LC256"), 0, 0, first)
                  + family('S', 'W', spiFlags("25LC256"), 64, 0, second) + family('S', 'S', spiFlags("25LC256")));
        host.Idle(3 * PAUSE_PAGE_WRITE_MS);
        QCOMPARE(host.Answer(), QByteArray("AA") + char(0));
        QCOMPARE(host.spiPart()->writeCycles, 2);
        QVERIFY(image(host.spiPart()->memory).left(128) == first + second);
        QVERIFY(!host.SpiOpen());
    }

    void spiStatus()
    {
        Host host;
        host.SetSpiPart(spiPart("25LC256"));
        host.spiPart()->bp = 0x0C;
        QCOMPARE(host.Exchange(family('S', 'S', spiFlags("25LC256"))), QByteArray(1, char(0x0C)));
        host.SetSpiPart(nullptr);
        QCOMPARE(host.Exchange(family('S', 'S', spiFlags("25LC256"))), QByteArray(1, char(0xFF)));
    }

    // Detect finds the address bytes by where the part's data begins and
    // its size by where its bytes come again; blank contents cannot tell.
    void spiDetect_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("fill"); // -1 the pattern
        QTest::addColumn<QByteArray>("answer");

        for (const hardware::Part& part : hardware::kParts) {
            if (part.family == TYPE_SPI)
                QTest::newRow(part.name) << part.name << -1 << three('Y', part.addr_bits, 0);
        }
        QTest::newRow("blank 25LC256") << "25LC256" << 0xFF << three('B', 0, 0);
        QTest::newRow("no part") << "" << -1 << three('N', 0, 0xFF);
    }

    void spiDetect()
    {
        QFETCH(QString, part);
        QFETCH(int, fill);
        QFETCH(QByteArray, answer);

        Host host;
        if (!part.isEmpty()) {
            host.SetSpiPart(spiPart(part));
            if (fill >= 0)
                host.spiPart()->Fill(std::uint8_t(fill));
        }
        host.Send(family('S', 'T', 0x01));
        const double sent = host.LastSentAt();
        host.Idle(PAUSE_FAMILY_DETECT_MS);
        QCOMPARE(host.Answer(), answer);
        QVERIFY(host.LastAnswerAt() - sent < 20);
        if (host.spiPart())
            QCOMPARE(host.spiPart()->writeCycles, 0);
    }

    // The 25xx040's upper half is reached by the instruction's ninth bit:
    // blank there, it could be a 25xx020 that takes no such instruction.
    void spiDetectOfAHalfBlank25LC040()
    {
        Host host;
        host.SetSpiPart(spiPart("25LC040"));
        std::fill(host.spiPart()->memory.begin() + 256, host.spiPart()->memory.end(), 0xFF);
        QCOMPARE(host.Exchange(family('S', 'T', 0x01)), three('B', 0, 0));
    }

    // Microwire reads: a READ, the dummy zero, then the sequential read for
    // as long as the request asks; ORG driven from the flags; x16 words
    // high byte first.
    void microwireReads_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("length");

        QTest::newRow("93C46") << "93C46" << 0 << 128;
        QTest::newRow("93C46 x16") << "93C46 x16" << 0 << 128;
        QTest::newRow("93C56, from its middle") << "93C56" << 0x80 << 128;
        QTest::newRow("93C66 x16, across the end") << "93C66 x16" << 0x1F0 << 64;
        QTest::newRow("93C86") << "93C86" << 0 << 2048;
    }

    void microwireReads()
    {
        QFETCH(QString, part);
        QFETCH(int, address);
        QFETCH(int, length);

        Host host;
        host.SetMicrowirePart(microwirePart(part));
        const QByteArray memory = image(host.microwirePart()->memory);
        const QByteArray answer = host.Exchange(family('M', 'R', microwireFlags(part), address, length));
        QVERIFY(answer == (memory + memory).mid(address, length));
        QCOMPARE(host.Org(), part.endsWith(QLatin1String("x16")));
        QVERIFY(!host.MicrowireOpen());
        QVERIFY(host.BusReleased());
    }

    // EWEN, a WRITE and READY for each word, EWDS: A once the last word is
    // written, within 20 ms a word and 20 ms more; a part that never shows
    // BUSY refused the write (W), one whose BUSY outlasts 20 ms is B.
    void microwireWrites_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("refuses");
        QTest::addColumn<double>("writeCycleMs");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("cycles");

        QTest::newRow("93C66, 64 bytes") << "93C66" << 0x100 << 64 << false << 5.0 << QByteArray("A") << 64;
        QTest::newRow("93C66 x16, 32 words") << "93C66 x16" << 0x1C0 << 64 << false << 5.0 << QByteArray("A") << 32;
        QTest::newRow("93C46 x16, one word") << "93C46 x16" << 0x7E << 2 << false << 10.0 << QByteArray("A") << 1;
        QTest::newRow("write-protected") << "93C66" << 0x100 << 16 << true << 5.0 << QByteArray("W") << 0;
        QTest::newRow("busy for 25 ms") << "93C66" << 0x100 << 16 << false << 25.0 << QByteArray("B") << 1;
    }

    void microwireWrites()
    {
        QFETCH(QString, part);
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(bool, refuses);
        QFETCH(double, writeCycleMs);
        QFETCH(QByteArray, answer);
        QFETCH(int, cycles);

        Host host;
        host.SetMicrowirePart(microwirePart(part));
        MicrowirePart& chip = *host.microwirePart();
        chip.refusesWrites = refuses;
        chip.writeCycleMs = writeCycleMs;
        const QByteArray data = someData(count);
        const int wordBytes = part.endsWith(QLatin1String("x16")) ? 2 : 1;
        QByteArray expected = image(chip.memory);
        expected.replace(address, cycles * wordBytes, data.left(cycles * wordBytes));

        host.Send(family('M', 'W', microwireFlags(part), address, 0, data));
        const double sent = host.LastSentAt();
        const int words = count / wordBytes;
        const double wait = PAUSE_MICROWIRE_WORD_MS * words + PAUSE_MICROWIRE_WORD_MS;
        host.Idle(wait + 10);
        QCOMPARE(host.Answer(), answer);
        QCOMPARE(chip.writeCycles, cycles);
        QVERIFY(image(chip.memory) == expected);
        const double took = host.LastAnswerAt() - sent;
        QVERIFY2(took <= wait, qPrintable(QStringLiteral("answered after %1 ms").arg(took)));
        QVERIFY(!host.MicrowireOpen());
    }

    // After the request the part takes no write: EWDS came at its end.
    void microwireWritesEndDisabled()
    {
        Host host;
        host.SetMicrowirePart(microwirePart("93C66"));
        QCOMPARE(host.Exchange(family('M', 'W', microwireFlags("93C66"), 0, 0, someData(1))), QByteArray("A"));
        // A WRITE clocked by hand now starts no cycle.
        MicrowirePart& chip = *host.microwirePart();
        const double now = host.Now() + 1;
        chip.SetOrg(false);
        chip.Select(true, now);
        for (const bool bit : {true, false, true})
            chip.Clock(bit, now);
        for (int i = 0; i < 9 + 8; ++i)
            chip.Clock(false, now);
        chip.Select(false, now);
        QCOMPARE(chip.writeCycles, 1);
    }

    void microwireErase_data()
    {
        QTest::addColumn<bool>("wired");
        QTest::addColumn<bool>("refuses");
        QTest::addColumn<QByteArray>("answer");

        QTest::newRow("erased") << true << false << QByteArray("A");
        QTest::newRow("write-protected") << true << true << QByteArray("W");
        QTest::newRow("no part") << false << false << QByteArray("N");
    }

    void microwireErase()
    {
        QFETCH(bool, wired);
        QFETCH(bool, refuses);
        QFETCH(QByteArray, answer);

        Host host;
        if (wired) {
            host.SetMicrowirePart(microwirePart("93C86"));
            host.microwirePart()->refusesWrites = refuses;
            host.microwirePart()->eraseCycleMs = 15;
        }
        host.Send(family('M', 'E', microwireFlags("93C86")));
        const double sent = host.LastSentAt();
        host.Idle(PAUSE_MICROWIRE_ERASE_MS + 10);
        QCOMPARE(host.Answer(), answer);
        QVERIFY(host.LastAnswerAt() - sent <= PAUSE_MICROWIRE_ERASE_MS);
        if (wired) {
            const QByteArray after = image(host.microwirePart()->memory);
            QCOMPARE(after == QByteArray(after.size(), char(0xFF)), answer == "A");
        }
    }

    // Detect by the dummy zero with ORG low and high: the width gives the
    // part and its organisation, the contents the half parts (93C56, 93C76),
    // which answer the address bits they hold: one less than their width.
    void microwireDetect_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("fill"); // -1 the pattern
        QTest::addColumn<bool>("fixedX16");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("answer");

        // A part that follows ORG is taken as the flags ask, x8 here.
        for (const hardware::Part& part : hardware::kParts) {
            if (part.family == TYPE_MICROWIRE && !(part.mask & MICROWIRE_MASK_X16))
                QTest::newRow(part.name) << part.name << -1 << false << 6
                                         << three('Y', part.addr_bits - (part.mask & MICROWIRE_MASK_HALF ? 1 : 0), 0);
        }
        // One whose ORG is tied high, or that has none, as x16.
        QTest::newRow("93C56 asked as x16") << "93C56" << -1 << false << 0x26 << three('Y', 7, 1);
        QTest::newRow("93C86 asked as x16") << "93C86" << -1 << false << 0x26 << three('Y', 10, 1);
        // One whose ORG is tied high, or that has none, as x16 whatever the
        // flags.
        QTest::newRow("93C46 fixed x16") << "93C46" << -1 << true << 6 << three('Y', 6, 1);
        QTest::newRow("93C56 fixed x16") << "93C56" << -1 << true << 6 << three('Y', 7, 1);
        QTest::newRow("93C86 fixed x16") << "93C86" << -1 << true << 0x26 << three('Y', 10, 1);
        QTest::newRow("blank 93C46") << "93C46" << 0xFF << false << 6 << three('Y', 7, 0);
        QTest::newRow("blank 93C66") << "93C66" << 0xFF << false << 6 << three('B', 9, 0);
        QTest::newRow("blank 93C76 x16") << "93C76" << 0x00 << true << 6 << three('B', 10, 1);
        QTest::newRow("no part") << "" << -1 << false << 0x26 << three('N', 0, 0);
    }

    void microwireDetect()
    {
        QFETCH(QString, part);
        QFETCH(int, fill);
        QFETCH(bool, fixedX16);
        QFETCH(int, flags);
        QFETCH(QByteArray, answer);

        Host host;
        if (!part.isEmpty()) {
            host.SetMicrowirePart(microwirePart(part));
            host.microwirePart()->fixedX16 = fixedX16;
            if (fill >= 0)
                host.microwirePart()->Fill(std::uint8_t(fill));
        }
        host.Send(family('M', 'T', flags));
        const double sent = host.LastSentAt();
        host.Idle(PAUSE_FAMILY_DETECT_MS);
        QCOMPARE(host.Answer(), answer);
        QVERIFY(host.LastAnswerAt() - sent < 20);
        QVERIFY(!host.MicrowireOpen());
    }

    // A 93Cxx part of another address width than the flags give is no
    // part: its dummy zero comes early or not at all, so nothing of a
    // misaddressed write reaches it.
    void aMicrowirePartOfAnotherWidthIsNoPart_data()
    {
        QTest::addColumn<QString>("wired");
        QTest::addColumn<QString>("asked");

        QTest::newRow("93C46 asked as 93C66") << "93C46" << "93C66";
        QTest::newRow("93C86 asked as 93C66") << "93C86" << "93C66";
        QTest::newRow("93C66 asked as 93C66 x16") << "93C66" << "93C46 x16";
    }

    void aMicrowirePartOfAnotherWidthIsNoPart()
    {
        QFETCH(QString, wired);
        QFETCH(QString, asked);

        Host host;
        host.SetMicrowirePart(microwirePart(wired));
        const int flags = microwireFlags(asked);
        QCOMPARE(host.Exchange(family('M', 'W', flags, 0, 0, someData(2))), QByteArray("N"));
        QCOMPARE(host.Exchange(family('M', 'E', flags)), QByteArray("N"));
        QCOMPARE(host.Exchange(family('M', 'R', flags, 0, 16)), QByteArray());
        QCOMPARE(host.microwirePart()->writeCycles, 0);
        QCOMPARE(host.microwirePart()->erases, 0);
    }

    // A part of one family wired and the other asked for: no part, never a
    // false success; and the 24Cxx requests still find their part after.
    void theOtherFamilyIsNoPart_data()
    {
        QTest::addColumn<QString>("wired"); // "spi", "microwire" or "i2c"
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");

        const int spi = spiFlags("25LC256");
        const int mw = microwireFlags("93C66");
        for (const char* wired : {"spi", "i2c"}) {
            QTest::addRow("%s: Microwire write", wired) << wired << family('M', 'W', mw, 0, 0, someData(4)) << QByteArray("N");
            QTest::addRow("%s: Microwire erase", wired) << wired << family('M', 'E', mw) << QByteArray("N");
            QTest::addRow("%s: Microwire read", wired) << wired << family('M', 'R', mw, 0, 16) << QByteArray();
            QTest::addRow("%s: Microwire detect", wired) << wired << family('M', 'T', mw) << three('N', 0, 0);
        }
        for (const char* wired : {"microwire", "i2c"}) {
            QTest::addRow("%s: SPI write", wired) << wired << family('S', 'W', spi, 0, 0, someData(4)) << QByteArray("N");
            QTest::addRow("%s: SPI read", wired) << wired << family('S', 'R', spi, 0, 16) << QByteArray();
            QTest::addRow("%s: SPI detect", wired) << wired << family('S', 'T', spi) << three('N', 0, 0xFF);
        }
    }

    void theOtherFamilyIsNoPart()
    {
        QFETCH(QString, wired);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);

        Host host;
        auto chip = std::make_unique<Chip>(Chip::Named("24C02"));
        chip->FillPattern();
        host.SetChip(std::move(chip));
        if (wired == QLatin1String("spi"))
            host.SetSpiPart(spiPart("25LC256"));
        if (wired == QLatin1String("microwire"))
            host.SetMicrowirePart(microwirePart("93C66"));
        host.Send(request);
        host.Idle(PAUSE_FAMILY_DETECT_MS);
        QCOMPARE(host.Answer(), answer);
        QVERIFY(!host.SpiOpen() && !host.MicrowireOpen());
        if (host.spiPart())
            QCOMPARE(host.spiPart()->writeCycles, 0);
        if (host.microwirePart())
            QCOMPARE(host.microwirePart()->writeCycles, 0);
        // The 24Cxx part is there as before.
        QCOMPARE(host.Exchange(Bytes("5050")), QByteArray("Y"));
        QCOMPARE(host.Exchange(Bytes("7A")), QByteArray("z"));
        QCOMPARE(host.Exchange(Bytes("525004")), Bytes("00010203"));
    }
};

KARVELIN_TEST_MAIN(TestFirmwareFamily)
#include "tst_firmware_family.moc"
