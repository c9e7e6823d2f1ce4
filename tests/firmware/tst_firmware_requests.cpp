// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "firmwarehost.h"

#include "commands.h"

using fwhost::Bytes;
using fwhost::Chip;
using fwhost::Host;

namespace {

// Hands over a new chip filled by FillPattern(), or null for an empty name, which the rows use for
// a board with no chip. Callers that dereference the result must therefore pass a name.
std::unique_ptr<Chip> part(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    auto chip = std::make_unique<Chip>(Chip::Named(name));
    chip->FillPattern();
    return chip;
}

// Copies count bytes of the chip's memory, so the result stays as it was when the chip is written
// later. The range isn't checked: from + count must stay within the memory.
QByteArray image(const Chip& chip, int from, int count)
{
    return QByteArray(reinterpret_cast<const char*>(chip.memory.data()) + from, count);
}

// What an untouched part of that name holds. The temporary chip lives until image() has copied its
// bytes. An empty name isn't allowed here, as part() would give null.
QByteArray pattern(const QString& name, int from, int count)
{
    return image(*part(name), from, count);
}

} // namespace

// Sends raw request bytes to a Host and compares what comes back. Each test sets up a new Host,
// puts a part on it, sends with Send() and lets time pass with Idle() before it reads the answer,
// the bus log and the chip's memory, or does the sending and answering in one call with
// Exchange(). Where the answer's time matters, LastSentAt() is read straight after Send(), and
// LastAnswerAt() is measured against it once the pause is over.
class TestFirmwareRequests : public QObject
{
    Q_OBJECT

private slots:
    // Each request byte for byte as the program sends it: the answer, what
    // went over the bus, and that the answer was complete well inside the
    // request's pause.
    void answersEachRequest_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("before"); // sent first, their answers dropped
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        // In these strings a minus after a byte means it was not acknowledged, Sr is a repeated
        // START and [4] stands for four bytes read. A lone * leaves the bus uncompared.
        QTest::addColumn<QString>("bus");
        QTest::addColumn<int>("pauseMs");

        // Empty in the before column it sends nothing first; in the answer column it means the
        // board must stay silent.
        const QByteArray none;
        QTest::newRow("version") << "24C02" << none << Bytes("56") << QByteArray(FIRMWARE_VERSION_ANSWER)
                                 << "" << 20;
        QTest::newRow("detect") << "24C16" << none << Bytes("54") << QByteArray("287") << "*" << 300;
        QTest::newRow("probe 24C02") << "24C02" << none << Bytes("5050") << Bytes("59") << "S A0 P" << 50;
        // The address goes out shifted left by one, with the read bit lowest: 0x51 becomes A2. A
        // 24C02 acknowledges only at 0x50, so the answer is 4E, an N, where a part that is there
        // gives 59, a Y.
        QTest::newRow("probe 24C02 at block 1")
            << "24C02" << none << Bytes("5051") << Bytes("4E") << "S A2- P" << 50;
        QTest::newRow("probe 24C16 at block 7")
            << "24C16" << none << Bytes("5057") << Bytes("59") << "S AE P" << 50;
        QTest::newRow("probe 0x78 with a 24C02")
            << "24C02" << none << Bytes("5078") << Bytes("4E") << "S F0- P" << 50;
        QTest::newRow("probe AT24C01!") << "AT24C01!" << none << Bytes("5078") << Bytes("59") << "S F0 P"
                                        << 50;
        QTest::newRow("probe with no chip") << "" << none << Bytes("5050") << Bytes("4E") << "S A0- P" << 50;
        // 0xA0 is above 0x7F, so it is refused with N and nothing goes over the bus.
        QTest::newRow("probe of no 7-bit address")
            << "24C02" << none << Bytes("50A0") << Bytes("4E") << "" << 50;
        QTest::newRow("begin read z") << "24C02" << none << Bytes("7A") << Bytes("7A") << "" << 20;
        QTest::newRow("begin read Z") << "24C256" << none << Bytes("5A") << Bytes("5A") << "" << 20;
        QTest::newRow("read AT24C01! at 0x10")
            << "AT24C01!" << none << Bytes("521004") << Bytes("10111213") << "S 20 Sr 21 [4] P" << 30;
        // For this part the request's second byte is the memory address itself: 0x7E goes out as
        // FC, and as FD for reading. Four bytes from 0x7E pass the end at 0x7F and go on at 0.
        QTest::newRow("read AT24C01! rolls over")
            << "AT24C01!" << none << Bytes("527E04") << Bytes("7E7F0001") << "S FC Sr FD [4] P" << 30;
        QTest::newRow("read AT24C01! of 32")
            << "AT24C01!" << none << Bytes("526020") << pattern("AT24C01!", 0x60, 32)
            << "S C0 Sr C1 [32] P" << 30;
        QTest::newRow("read type 2 of 32") << "24C16" << Bytes("7A") << Bytes("525020")
                                           << pattern("24C16", 0, 32) << "S A0 00 Sr A1 [32] P" << 30;
        QTest::newRow("read type 2 goes on") << "24C02" << Bytes("7A525004") << Bytes("525004")
                                             << Bytes("04050607") << "S A0 04 Sr A1 [4] P" << 30;
        // The two reads of 0x80 bytes use up the 256 bytes of block 0, so the address byte is back
        // at 00 when block 1 is read. The data must come from 0x100.
        QTest::newRow("read type 2 in the next block")
            << "24C04" << Bytes("7A525080525080") << Bytes("525102") << pattern("24C04", 0x100, 2)
            << "S A2 00 Sr A3 [2] P" << 30;
        QTest::newRow("read type 3 of 32") << "24C256" << Bytes("5A") << Bytes("525020")
                                           << pattern("24C256", 0, 32) << "S A0 00 00 Sr A1 [32] P" << 30;
        // Two reads of 32 bytes came before, so the third sends address 00 40, which is 64. The
        // request itself carries no address, only the block and the count.
        QTest::newRow("read type 3 goes on") << "24C256" << Bytes("5A525020525020") << Bytes("525020")
                                             << pattern("24C256", 64, 32) << "S A0 00 40 Sr A1 [32] P" << 30;
        // After 16 bytes the second 7A sets the address back, so the read sends 00 and not 10.
        QTest::newRow("begin read starts again")
            << "24C02" << Bytes("7A5250107A") << Bytes("525002") << Bytes("0001") << "S A0 00 Sr A1 [2] P"
            << 30;
        // With the session ended, the read sends no address byte: the log has S A0 Sr A1 where a
        // session has S A0 00 Sr A1. The part goes on from its own address counter, which the 16
        // bytes read before left at 0x10.
        QTest::newRow("a probe ends the read session")
            << "24C02" << Bytes("7A5250105050") << Bytes("525002") << Bytes("1011") << "S A0 Sr A1 [2] P"
            << 30;
        QTest::newRow("read of 0 bytes") << "24C02" << Bytes("7A") << Bytes("525000") << none << "" << 30;
        // A failed read has no answer of its own. The program can tell it only by the silence.
        QTest::newRow("read with no chip") << "" << Bytes("7A") << Bytes("525004") << none << "S A0- P" << 30;
        QTest::newRow("read at a block the part lacks")
            << "24C02" << Bytes("7A") << Bytes("525104") << none << "S A2- P" << 30;
        QTest::newRow("unknown bytes") << "24C02" << none << Bytes("00FF4161") << none << "" << 20;
        QTest::newRow("bus speed 400 kHz") << "24C256" << none << Bytes("4634") << Bytes("46") << "" << 20;
        QTest::newRow("bus speed 1 MHz") << "24C256" << none << Bytes("464D") << Bytes("46") << "" << 20;
        QTest::newRow("bus speed of no kind") << "24C256" << none << Bytes("4632") << Bytes("4E") << "" << 20;
        // This count has two bytes, high byte first: 01 00 asks for 256, one more than a single
        // byte can hold.
        QTest::newRow("long read") << "24C256" << Bytes("5A") << Bytes("4C500100") << pattern("24C256", 0, 256)
                                   << "S A0 00 00 Sr A1 [256] P" << 200;
    }

    void answersEachRequest()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(QString, bus);
        QFETCH(int, pauseMs);

        Host host;
        host.SetChip(part(chip));
        host.Send(before);
        // Longer than the 10 ms request gap, so nothing of the preparation runs into the request.
        // The two calls after it take out the answer and the bus log so far, and the comparisons
        // below see this request alone.
        host.Idle(30);
        host.Answer();
        host.BusLog();

        host.Send(request);
        const double sent = host.LastSentAt();
        host.Idle(pauseMs);
        QCOMPARE(host.Answer().toHex(' '), answer.toHex(' '));
        if (bus != QLatin1String("*"))
            QCOMPARE(host.BusLog(), bus);
        // Without an answer there is no time to measure. Otherwise half the pause is the limit: a
        // read with a 30 ms pause must be complete within 15 ms.
        if (!answer.isEmpty())
            QVERIFY2(host.LastAnswerAt() - sent <= pauseMs / 2.0,
                     qPrintable(QStringLiteral("answered after %1 ms").arg(host.LastAnswerAt() - sent)));
    }

    // The program's read loops: every byte of the memory once, in order.
    void readsTheMemoryInOrder_data()
    {
        QTest::addColumn<QString>("chip");

        QTest::newRow("AT24C01!") << "AT24C01!";
        QTest::newRow("24C00") << "24C00";
        QTest::newRow("24C16") << "24C16";
        QTest::newRow("24C1024") << "24C1024";
    }

    void readsTheMemoryInOrder()
    {
        QFETCH(QString, chip);

        Host host;
        host.SetChip(part(chip));
        const Chip& model = *host.chip();
        QByteArray got;
        // This family gets the address in every request, so no session is begun. The others get
        // only block and count, and the loop relies on each read going on where the last one
        // stopped.
        if (model.family == 1) {
            for (int address = 0; address < model.size; address += 32)
                got += host.Exchange(Bytes("52") + char(address) + char(32));
        } else {
            // The session has to be begun first, as it sets the address to 0. Only the length of
            // the answer is checked here; answersEachRequest() checks its letter.
            QCOMPARE(host.Exchange(QByteArray(1, model.family == 2 ? 'z' : 'Z')).size(), 1);
            // The mask's bits are the block numbers: a mask of 7 over 2048 bytes gives 8 blocks of
            // 256, each read in eight requests of 32.
            const int blocks = model.blockMask + 1;
            const int blockSize = model.size / blocks;
            // A part smaller than 32 bytes is read in one request of its own size; asking for 32
            // would roll over and bring bytes twice.
            const int count = std::min(blockSize, 32);
            for (int block = 0; block < blocks; ++block) {
                for (int offset = 0; offset < blockSize; offset += count)
                    got += host.Exchange(Bytes("52") + char(0x50 | block) + char(count));
            }
        }
        // Compares length as well as content, so a byte left out or read twice fails too.
        QVERIFY(got == image(model, 0, model.size));
    }

    // Writes go to the block and address the request names, and are
    // acknowledged only once the part has finished writing.
    void writesWhereTheRequestSays_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("bus"); // up to the STOP that starts the write

        // The byte after 57 counts all that follows it: here 05 is one address byte and four data
        // bytes.
        QTest::newRow("AT24C01!") << "AT24C01!" << Bytes("570504AABBCCDD") << 4 << "S 08 AA BB CC DD P";
        QTest::newRow("24C00") << "24C00" << Bytes("5703500F5A") << 15 << "S A0 0F 5A P";
        QTest::newRow("24C02") << "24C02" << Bytes("57035010EE") << 0x10 << "S A0 10 EE P";
        // Block 5 is 0x55, on the bus AA, and the memory address is 5 * 0x100 + 0xF0 = 0x5F0.
        QTest::newRow("24C16 block 5") << "24C16" << Bytes("570A55F00102030405060708") << 0x5F0
                                       << "S AA F0 01 02 03 04 05 06 07 08 P";
        QTest::newRow("24C256") << "24C256" << Bytes("5713501230") + QByteArray(16, char(0xC3)) << 0x1230
                                << "S A0 12 30 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 C3 P";
        // Block 1 adds 0x10000 to the two address bytes FF F0, hence 0x1FFF0.
        QTest::newRow("24C1024 block 1") << "24C1024" << Bytes("570551FFF01122") << 0x1FFF0
                                         << "S A2 FF F0 11 22 P";
    }

    void writesWhereTheRequestSays()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, request);
        QFETCH(int, address);
        QFETCH(QString, bus);

        Host host;
        host.SetChip(part(chip));
        // The bytes between the count and the data: the address alone for family 1; the device
        // byte and one address byte for 2; the device byte and two address bytes for 3. For the
        // 24C256 row the data thus starts at request byte 5.
        const int addressBytes = host.chip()->family == 1 ? 1 : host.chip()->family;
        const QByteArray data = request.mid(2 + addressBytes);
        // Taken before the request is sent, then patched with the data, so a byte changed anywhere
        // else in the memory fails the comparison too.
        QByteArray expected = image(*host.chip(), 0, host.chip()->size);
        expected.replace(address, data.size(), data);

        host.Send(request);
        const double sent = host.LastSentAt();
        host.Idle(30);
        QCOMPARE(host.Answer(), QByteArray("A"));
        QVERIFY(image(*host.chip(), 0, host.chip()->size) == expected);
        QCOMPARE(host.chip()->writeCycles, 1);
        // The log must go on after the STOP, since the acknowledge polling follows it. The added
        // space asks for that.
        QVERIFY(host.BusLog().startsWith(bus + QLatin1Char(' ')));
        const double answeredAfter = host.LastAnswerAt() - sent;
        // An answer before the write cycle is over would mean the board had not waited for the
        // part.
        QVERIFY2(answeredAfter >= host.chip()->writeCycleMs && answeredAfter < 15,
                 qPrintable(QStringLiteral("answered after %1 ms").arg(answeredAfter)));
    }

    void refusedWritesWriteNothing_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("bus");

        QTest::newRow("no chip") << "" << "" << Bytes("57035010EE") << QByteArray("N") << "S A0- P";
        QTest::newRow("a block the part lacks") << "24C02" << "" << Bytes("57035110EE") << QByteArray("N")
                                                << "S A2- P";
        // The part starts its write at a STOP after data. The repeated START before the STOP makes
        // it drop the byte 10 hex was addressed for, so no write cycle runs.
        QTest::newRow("data not acknowledged")
            << "24C02" << "refuses data" << Bytes("5704501011EE") << QByteArray("N") << "S A0 10 11- Sr P";
        QTest::newRow("no 7-bit address") << "24C02" << "" << Bytes("5703A010EE") << QByteArray("N") << "";
        // Counts no request carries: noise, and what follows it up to the
        // request gap (a version, a probe, a read) is noise too.
        QTest::newRow("count 0") << "24C02" << "" << Bytes("5700") << QByteArray() << "";
        QTest::newRow("count 2") << "24C02" << "" << Bytes("57025010") << QByteArray() << "";
        QTest::newRow("count 20") << "24C02" << "" << Bytes("571450") + QByteArray(19, char(0xEE)) << QByteArray()
                                  << "";
        QTest::newRow("count 255, then requests")
            << "24C02" << "" << Bytes("57FF5650505250205703501055") << QByteArray() << "";
        // The count promises five bytes and only three come. They are on the bus already when the
        // request is dropped, so the transfer has to be ended with Sr P to leave the memory as it
        // was.
        QTest::newRow("cut short") << "24C02" << "" << Bytes("57055010AA") << QByteArray() << "S A0 10 AA Sr P";
    }

    void refusedWritesWriteNothing()
    {
        QFETCH(QString, chip);
        QFETCH(QString, fault);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(QString, bus);

        Host host;
        host.SetChip(part(chip));
        if (fault == QLatin1String("refuses data"))
            host.chip()->refusesData = true;
        host.Send(request);
        host.Idle(30);
        QCOMPARE(host.Answer(), answer);
        QCOMPARE(host.BusLog(), bus);
        if (host.chip()) {
            QCOMPARE(host.chip()->writeCycles, 0);
            // The reference is a second, new part of the same name, as the one on the board is
            // what is being checked.
            QVERIFY(image(*host.chip(), 0, host.chip()->size) == pattern(chip, 0, host.chip()->size));
        }
        // The board takes the next request as usual.
        QCOMPARE(host.Exchange(Bytes("56")), QByteArray(FIRMWARE_VERSION_ANSWER));
    }

    // Acknowledge polling waits out a part twice as slow as the slowest
    // datasheet, wherever the write falls in the board's millisecond, and
    // the answer still comes inside the write's 30 ms pause. The longest
    // request: 16 data bytes to a two-address-byte part.
    void waitsOutASlowPart_data()
    {
        QTest::addColumn<double>("writeCycleMs");
        QTest::addColumn<QByteArray>("answer");

        QTest::newRow("5 ms") << 5.0 << QByteArray("A");
        QTest::newRow("10 ms") << 10.0 << QByteArray("A");
        QTest::newRow("15 ms") << 15.0 << QByteArray("A");
        QTest::newRow("20 ms") << 20.0 << QByteArray("A");
        QTest::newRow("25 ms") << 25.0 << QByteArray("B");
        QTest::newRow("never done") << 1000.0 << QByteArray("B");
    }

    // Polling lasts at least 20 ms, then the answer is B. A part of 20 ms still gets its A, one of
    // 25 ms does not, and both answers must come before 30 ms. The write counts as one cycle even
    // when B is answered, because the part did start it.
    void waitsOutASlowPart()
    {
        QFETCH(double, writeCycleMs);
        QFETCH(QByteArray, answer);

        // A new Host for each phase, so that the idle time before the request alone shifts where
        // it falls within the millisecond.
        for (const double phaseMs : {0.0, 0.25, 0.5, 0.75}) {
            Host host;
            host.SetChip(part("24C256"));
            host.chip()->writeCycleMs = writeCycleMs;
            host.Idle(phaseMs);
            host.Send(Bytes("5713501230") + QByteArray(16, char(0xC3)));
            const double sent = host.LastSentAt();
            host.Idle(30);
            QCOMPARE(host.Answer(), answer);
            QCOMPARE(host.chip()->writeCycles, 1);
            const double took = host.LastAnswerAt() - sent;
            // A may not come before the part is done, and B not before the polling time has been
            // used up.
            const double atLeast = answer == "A" ? writeCycleMs : 20;
            QVERIFY2(took >= atLeast && took < 30,
                     qPrintable(QStringLiteral("answered after %1 ms at phase %2").arg(took).arg(phaseMs)));
        }
    }

    void cutRequestsAreDroppedAfter10ms_data()
    {
        QTest::addColumn<double>("gapMs");
        QTest::addColumn<QByteArray>("answer");

        QTest::newRow("9 ms between bytes") << 9.0 << pattern("24C02", 0, 2);
        // The 52 is dropped while it waits. The 50 then counts as the letter of a probe and is
        // dropped in turn, so there is no answer at all.
        QTest::newRow("12 ms between bytes") << 12.0 << QByteArray();
    }

    void cutRequestsAreDroppedAfter10ms()
    {
        QFETCH(double, gapMs);
        QFETCH(QByteArray, answer);

        Host host;
        host.SetChip(part("24C02"));
        QCOMPARE(host.Exchange(Bytes("7A")), QByteArray("z"));
        host.Send(Bytes("525002"), gapMs);
        host.Idle(30);
        QCOMPARE(host.Answer(), answer);
        // A probe answered as usual shows that nothing of the cut request is left over.
        QCOMPARE(host.Exchange(Bytes("5050")), QByteArray("Y"));
    }

    void aStuckBusFailsEveryRequestOnIt()
    {
        Host host;
        host.SetChip(part("24C02"));
        host.SetBusStuck(true);
        QCOMPARE(host.Exchange(Bytes("5050")), QByteArray("N"));
        // Beginning a read session doesn't use the bus, so its z still comes. The read after it
        // fails and adds nothing.
        QCOMPARE(host.Exchange(Bytes("7A525004")), QByteArray("z"));
        // N and not B: the part never took the write, so there is nothing to poll for.
        QCOMPARE(host.Exchange(Bytes("57035010EE")), QByteArray("N"));
        QCOMPARE(host.Exchange(Bytes("54")), QByteArray("000"));
        QCOMPARE(host.chip()->writeCycles, 0);
    }
};

KARVELIN_TEST_MAIN(TestFirmwareRequests)
#include "tst_firmware_requests.moc"
