// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "firmwarehost.h"

#include "commands.h"

#include "hardware/protocol.h"

#include <QStringList>

// The page write request on the firmware's logic: a whole page in one bus
// write, and nothing at all from a request the board cannot trust.
using fwhost::Bytes;
using fwhost::Chip;
using fwhost::Host;

namespace {

// CRC-16/CCITT-FALSE bit by bit, apart from the board's own byte-wise one.
quint16 crcOf(const QByteArray& bytes)
{
    quint16 crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= quint16(quint8(byte) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

// X, flags, device, address, count and data, with its checksum (plus
// crcDelta, to spoil it).
QByteArray pageWrite(int flags, int device, int address, const QByteArray& data, int crcDelta = 0)
{
    QByteArray request;
    for (const int byte : {int(CMD_PAGE_WRITE), flags, device, address >> 8, address, int(data.size() >> 8),
                           int(data.size())})
        request += char(byte);
    request += data;
    const quint16 crc = quint16(crcOf(request) + crcDelta);
    request += char(crc >> 8);
    request += char(crc);
    return request;
}

// Bytes unlike the pattern and no request letter among them, so a request
// that a flipped bit turns into another one finds no letters in its data.
QByteArray pageData(int count)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += char(0xA0 + (i * 7) % 0x5F);
    return data;
}

std::unique_ptr<Chip> part(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    auto chip = std::make_unique<Chip>(Chip::Named(name));
    chip->FillPattern();
    return chip;
}

QByteArray image(const Chip& chip)
{
    return QByteArray(reinterpret_cast<const char*>(chip.memory.data()), chip.size);
}

QString hexByte(int byte)
{
    return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TestFirmwarePageWrite : public QObject
{
    Q_OBJECT

private slots:
    // The page goes to the block and address the request names in one bus
    // write, and the answer comes once the part has written it, inside the
    // request's pause also for 256 bytes at 100 kHz and a 10 ms write cycle.
    void writesAPage_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("address"); // inside the block
        QTest::addColumn<int>("at");      // in the memory
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("writeCycleMs");
        QTest::addColumn<QByteArray>("answer");

        QTest::newRow("AT24C01!") << "AT24C01!" << 0 << 0x40 << 0 << 0x40 << 4 << 10.0 << QByteArray("A");
        QTest::newRow("24C02") << "24C02" << 1 << 0x50 << 0x10 << 0x10 << 8 << 10.0 << QByteArray("A");
        QTest::newRow("24C16 block 5") << "24C16" << 1 << 0x55 << 0xF0 << 0x5F0 << 16 << 10.0 << QByteArray("A");
        QTest::newRow("24C256") << "24C256" << 2 << 0x50 << 0x1240 << 0x1240 << 64 << 10.0 << QByteArray("A");
        QTest::newRow("24C4096 block 7, 256 bytes")
            << "24C4096" << 2 << 0x57 << 0xFF00 << 0x7FF00 << 256 << 10.0 << QByteArray("A");
        QTest::newRow("one byte") << "24C256" << 2 << 0x50 << 0x7FFF << 0x7FFF << 1 << 10.0 << QByteArray("A");
        // Written, but still busy when polling gives up.
        QTest::newRow("a part busy for 25 ms")
            << "24C256" << 2 << 0x50 << 0x0100 << 0x0100 << 64 << 25.0 << QByteArray("B");
    }

    void writesAPage()
    {
        QFETCH(QString, chip);
        QFETCH(int, flags);
        QFETCH(int, device);
        QFETCH(int, address);
        QFETCH(int, at);
        QFETCH(int, count);
        QFETCH(double, writeCycleMs);
        QFETCH(QByteArray, answer);

        Host host;
        host.SetChip(part(chip));
        host.chip()->writeCycleMs = writeCycleMs;
        const QByteArray data = pageData(count);
        QByteArray expected = image(*host.chip());
        expected.replace(at, count, data);

        host.Send(pageWrite(flags, device, address, data));
        const double sent = host.LastSentAt();
        host.Idle(PAUSE_PAGE_WRITE_MS + 10);
        QCOMPARE(host.Answer(), answer);
        QVERIFY(image(*host.chip()) == expected);
        QCOMPARE(host.chip()->writeCycles, 1);

        QStringList bus{QStringLiteral("S"), hexByte(device << 1)};
        if (flags == 2)
            bus << hexByte(address >> 8);
        if (flags >= 1)
            bus << hexByte(address);
        for (const char byte : data)
            bus << hexByte(byte);
        bus << QStringLiteral("P");
        const QString log = host.BusLog();
        QVERIFY2(log.startsWith(bus.join(QLatin1Char(' ')) + QLatin1Char(' ')), qPrintable(log.left(200)));

        const double took = host.LastAnswerAt() - sent;
        const double atLeast = answer == "A" ? writeCycleMs : 20;
        QVERIFY2(took >= atLeast && took <= PAUSE_PAGE_WRITE_MS,
                 qPrintable(QStringLiteral("answered after %1 ms").arg(took)));
    }

    // Requests the board cannot trust or cannot carry out: nothing written,
    // and the next request is taken as usual.
    void writesNothingItCannotTrust_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("refusesData");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("bus");

        const QByteArray data = pageData(8);
        const QByteArray good = pageWrite(1, 0x50, 0x10, data);
        QTest::newRow("checksum off by one") << "24C02" << false << pageWrite(1, 0x50, 0x10, data, 1)
                                             << QByteArray("C") << "";
        QTest::newRow("checksum bytes swapped")
            << "24C02" << false << good.left(good.size() - 2) + good.right(1) + good.right(2).left(1)
            << QByteArray("C") << "";
        QTest::newRow("flags 3") << "24C02" << false << pageWrite(3, 0x50, 0x10, data) << QByteArray("C") << "";
        QTest::newRow("flags with a bit above the address bytes")
            << "24C02" << false << pageWrite(0x81, 0x50, 0x10, data) << QByteArray("C") << "";
        // A count no request carries is noise: the answer comes once the
        // line has been quiet for the request gap.
        QTest::newRow("count 0") << "24C02" << false << pageWrite(1, 0x50, 0x10, {}) << QByteArray("C") << "";
        QTest::newRow("count 257") << "24C256" << false << pageWrite(2, 0x50, 0, pageData(257))
                                   << QByteArray("C") << "";
        QTest::newRow("count 0, then requests within the gap")
            << "24C02" << false << pageWrite(1, 0x50, 0x10, {}) + Bytes("565050") + good << QByteArray("C")
            << "";
        QTest::newRow("cut short") << "24C02" << false << good.left(good.size() - 1) << QByteArray() << "";
        QTest::newRow("no chip") << "" << false << good << QByteArray("N") << "S A0- P";
        QTest::newRow("a block the part lacks")
            << "24C02" << false << pageWrite(1, 0x51, 0x10, data) << QByteArray("N") << "S A2- P";
        QTest::newRow("no 7-bit address") << "24C02" << false << pageWrite(1, 0xA0, 0x10, data)
                                          << QByteArray("N") << "";
        QTest::newRow("data not acknowledged")
            << "24C02" << true << good << QByteArray("N") << "S A0 10 " + hexByte(data.at(0)) + "- Sr P";
    }

    void writesNothingItCannotTrust()
    {
        QFETCH(QString, chip);
        QFETCH(bool, refusesData);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(QString, bus);

        Host host;
        host.SetChip(part(chip));
        if (host.chip())
            host.chip()->refusesData = refusesData;
        host.Send(request);
        const double sent = host.LastSentAt();
        host.Idle(PAUSE_PAGE_WRITE_MS);
        QCOMPARE(host.Answer(), answer);
        if (!answer.isEmpty())
            QVERIFY2(host.LastAnswerAt() - sent <= PAUSE_PAGE_WRITE_MS / 2.0,
                     qPrintable(QStringLiteral("answered after %1 ms").arg(host.LastAnswerAt() - sent)));
        QCOMPARE(host.BusLog(), bus);
        if (host.chip()) {
            QCOMPARE(host.chip()->writeCycles, 0);
            QVERIFY(image(*host.chip()) == image(*part(chip)));
        }
        QCOMPARE(host.Exchange(Bytes("56")), QByteArray(FIRMWARE_VERSION_ANSWER));
    }

    // A request that comes while the part is in a page's write cycle is
    // taken in meanwhile, and runs once the part answers again, after the
    // page's answer: a page write or a write goes to the bus at once then.
    void theNextRequestFollowsTheWriteCycle_data()
    {
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("writes");

        const QByteArray data = pageData(64);
        QTest::newRow("a page write") << pageWrite(2, 0x50, 0x0040, data) << QByteArray("A") << 2;
        QTest::newRow("a write") << Bytes("5713500040") + data.left(16) << QByteArray("A") << 2;
        QTest::newRow("the version") << Bytes("56") << QByteArray(FIRMWARE_VERSION_ANSWER) << 1;
    }

    void theNextRequestFollowsTheWriteCycle()
    {
        QFETCH(QByteArray, next);
        QFETCH(QByteArray, answer);
        QFETCH(int, writes);

        Host host;
        host.SetChip(part("24C256"));
        QCOMPARE(host.Exchange("S3"), QByteArray("S"));
        QCOMPARE(host.Exchange("U"), QByteArray("U"));
        QCOMPARE(host.Exchange("F4"), QByteArray("F"));
        host.BusLog();
        const QByteArray first = pageData(64);
        host.Send(pageWrite(2, 0x50, 0x0000, first) + next);
        host.Idle(2 * PAUSE_PAGE_WRITE_MS);
        QCOMPARE(host.Answer(), "A" + answer);
        QCOMPARE(host.chip()->writeCycles, writes);
        QVERIFY(image(*host.chip()).left(64) == first);
        if (writes == 2) {
            QVERIFY(image(*host.chip()).mid(64, 16) == next.mid(next.size() == 21 ? 5 : 7, 16));
            // Polled until the part answered, then the next write at once.
            const QString log = host.BusLog();
            QVERIFY2(log.contains(QLatin1String("S A0- P S A0 P S A0 00 40 ")), qPrintable(log.left(600)));
        }
    }

    // Answering from the main loop's polling keeps the fast line up.
    void theFastLineOutlastsThePageWrites()
    {
        Host host;
        host.SetChip(part("24C256"));
        QCOMPARE(host.Exchange("S3"), QByteArray("S"));
        QCOMPARE(host.Exchange("U"), QByteArray("U"));
        QCOMPARE(host.Exchange("F4"), QByteArray("F"));
        for (int page = 0; page < 20; ++page) {
            host.Send(pageWrite(2, 0x50, page * 64, pageData(64)));
            host.Idle(10 + page % 4 * 0.3);
            QCOMPARE(host.Answer(), QByteArray("A"));
            QCOMPARE(host.LineRate(), 3);
        }
    }

    // Line noise that flips any one bit of a page write never writes: a
    // flip after the letter answers C, or nothing when it makes the count
    // larger than what came (the request is then cut short); a flipped
    // letter starts another request or none.
    void aFlippedBitNeverWrites()
    {
        const QByteArray request = pageWrite(1, 0x50, 0x10, pageData(8));
        const QByteArray pristine = image(*part("24C02"));
        for (int bit = 0; bit < 8 * request.size(); ++bit) {
            QByteArray flipped = request;
            flipped[bit / 8] = char(flipped.at(bit / 8) ^ (0x80 >> bit % 8));
            const QString where = QStringLiteral("bit %1 of byte %2").arg(7 - bit % 8).arg(bit / 8);

            Host host;
            host.SetChip(part("24C02"));
            host.Send(flipped);
            host.Idle(PAUSE_PAGE_WRITE_MS);
            const QByteArray answer = host.Answer();
            QVERIFY2(host.chip()->writeCycles == 0 && image(*host.chip()) == pristine, qPrintable(where));
            const bool inCount = bit / 8 == 5 || bit / 8 == 6;
            if (bit >= 8 && !inCount)
                QVERIFY2(answer == "C", qPrintable(where + QStringLiteral(": ") + answer.toHex(' ')));
            if (inCount)
                QVERIFY2(answer == "C" || answer.isEmpty(), qPrintable(where + QStringLiteral(": ") + answer.toHex(' ')));
            QVERIFY2(host.Exchange(Bytes("56")) == QByteArray(FIRMWARE_VERSION_ANSWER), qPrintable(where));
        }
    }
};

KARVELIN_TEST_MAIN(TestFirmwarePageWrite)
#include "tst_firmware_pagewrite.moc"
