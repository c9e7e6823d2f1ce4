// SPDX-License-Identifier: GPL-3.0-or-later
// Writes at the chip's own pace, against the in-process board of Karvelin's
// firmware on the virtual clock: a whole page of the part in one request,
// the pages the chip holds already left alone, and a bus faster than the
// part's default only where it reads as the default does.

#include "testmain.h"
#include "transferbench.h"

#include "boardsim/boardfault.h"
#include "hardware/parttable.h"
#include "link/requests.h"
#include "memory/transfers.h"

#include <algorithm>

using boardsim::SimulatedBoard;

namespace {

// One write request as the board should hear it: its head as written here,
// then the buffer's bytes from..to, then for a page write its checksum.
struct Sent {
    int index; // among the run's write requests; -1: the last
    const char* head;
    int from;
    int to;
};

QString expectedRequest(const Sent& sent, const std::vector<std::uint8_t>& buffer)
{
    QByteArray request = QByteArray::fromHex(sent.head);
    request.append(reinterpret_cast<const char*>(buffer.data()) + sent.from, sent.to - sent.from);
    if (std::uint8_t(request.at(0)) == CMD_PAGE_WRITE) {
        const std::uint16_t crc = CrcBitByBit(request);
        request.append(char(crc >> 8));
        request.append(char(crc & 0xFF));
    }
    return SimulatedBoard::LogLine(request);
}

QStringList startingWith(const QStringList& lines, const QStringList& starts)
{
    QStringList found;
    for (const QString& line : lines) {
        if (std::any_of(starts.begin(), starts.end(), [&](const QString& s) { return line.startsWith(s); }))
            found << line;
    }
    return found;
}

const QStringList kWrites{QStringLiteral("57 "), QStringLiteral("58 ")};

} // namespace

Q_DECLARE_METATYPE(Sent)

class TestMemoryPageWrite : public QObject
{
    Q_OBJECT

private slots:
    // Each family written whole with the table's writes (a board with early
    // answers only) and with page writes: each request a whole page of the
    // part, never across one, its checksum as the board checks it.
    void eachFamilyOnTheWire_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QList<Sent>>("sent");

        QTest::newRow("AT24C01!, table") << "AT24C01!" << QByteArray("KE") << 32
                                         << QList<Sent>{{0, "57 05 00", 0, 4}, {1, "57 05 04", 4, 8},
                                                        {-1, "57 05 7C", 124, 128}};
        QTest::newRow("AT24C01!, pages") << "AT24C01!" << QByteArray("KEP") << 32
                                         << QList<Sent>{{0, "58 00 00 00 00 00 04", 0, 4},
                                                        {1, "58 00 04 00 00 00 04", 4, 8},
                                                        {-1, "58 00 7C 00 00 00 04", 124, 128}};
        QTest::newRow("24C02, table") << "24C02" << QByteArray("KE") << 32
                                      << QList<Sent>{{0, "57 0A 50 00", 0, 8}, {-1, "57 0A 50 F8", 248, 256}};
        QTest::newRow("24C02, pages") << "24C02" << QByteArray("KEP") << 32
                                      << QList<Sent>{{0, "58 01 50 00 00 00 08", 0, 8},
                                                     {1, "58 01 50 00 08 00 08", 8, 16},
                                                     {-1, "58 01 50 00 F8 00 08", 248, 256}};
        // The part's own page is 16 bytes, twice the table's chunk.
        QTest::newRow("24C04, table") << "24C04" << QByteArray("KE") << 64
                                      << QList<Sent>{{0, "57 0A 50 00", 0, 8}, {32, "57 0A 51 00", 256, 264},
                                                     {-1, "57 0A 51 F8", 504, 512}};
        QTest::newRow("24C04, pages") << "24C04" << QByteArray("KEP") << 32
                                      << QList<Sent>{{0, "58 01 50 00 00 00 10", 0, 16},
                                                     {16, "58 01 51 00 00 00 10", 256, 272},
                                                     {-1, "58 01 51 00 F0 00 10", 496, 512}};
        QTest::newRow("24C16, pages") << "24C16" << QByteArray("KEP") << 128
                                      << QList<Sent>{{0, "58 01 50 00 00 00 10", 0, 16},
                                                     {-1, "58 01 57 00 F0 00 10", 2032, 2048}};
        QTest::newRow("24C32, table") << "24C32" << QByteArray("KE") << 256
                                      << QList<Sent>{{0, "57 13 50 00 00", 0, 16}, {1, "57 13 50 00 10", 16, 32},
                                                     {-1, "57 13 50 0F F0", 4080, 4096}};
        QTest::newRow("24C32, pages") << "24C32" << QByteArray("KEP") << 128
                                      << QList<Sent>{{0, "58 02 50 00 00 00 20", 0, 32},
                                                     {1, "58 02 50 00 20 00 20", 32, 64},
                                                     {-1, "58 02 50 0F E0 00 20", 4064, 4096}};
        QTest::newRow("24C1024, pages") << "24C1024" << QByteArray("KEP") << 512
                                        << QList<Sent>{{0, "58 02 50 00 00 01 00", 0, 256},
                                                       {256, "58 02 51 00 00 01 00", 65536, 65792},
                                                       {-1, "58 02 51 FF 00 01 00", 130816, 131072}};
    }
    void eachFamilyOnTheWire()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, tag);
        QFETCH(int, writes);
        QFETCH(QList<Sent>, sent);

        TransferBench bench(chip);
        Offer(bench, tag);
        bench.Choose(chip);
        const int size = bench.state.m_nMemSize;
        FillUnlikeThePattern(bench.buffer, size);
        const memory::TransferResult result =
            memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);

        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("%1 Bytes written").arg(size)});
        const QStringList log = bench.board.RequestLog();
        const QStringList written = startingWith(log, kWrites);
        QCOMPARE(written.size(), writes);
        // Nothing but the probe before them and nothing after them.
        QCOMPARE(log.size(), writes + 1);
        for (const Sent& s : sent) {
            const int index = s.index < 0 ? writes - 1 : s.index;
            QCOMPARE(written.at(index), expectedRequest(s, bench.buffer));
        }
        QVERIFY(bench.board.Image() == bench.BufferBytes(0, size));
        QCOMPARE(result.pagesWritten, size / hardware::FindPart(chip.toStdString())->chip_page);
        QCOMPARE(result.pagesSkipped, 0);
    }

    // With long reads the chip is read first, and only the pages that do not
    // hold the image's bytes are written; the message still counts every
    // byte of the image, and the bar moves over the whole memory once.
    void writesOnlyThePagesThatDiffer_data()
    {
        QTest::addColumn<QList<int>>("changed"); // bytes of the image unlike the chip's
        QTest::addColumn<QList<int>>("range");   // the file's stretch, begin and end; none: all
        QTest::addColumn<QStringList>("writes"); // heads of the page writes
        QTest::addColumn<int>("longReads");      // the write's own
        QTest::addColumn<int>("skipped");

        QTest::newRow("the chip holds the image") << QList<int>{} << QList<int>{} << QStringList{} << 8 << 512;
        QTest::newRow("one byte of one page differs")
            << QList<int>{0x1234} << QList<int>{} << QStringList{"58 02 50 12 00 00 40"} << 8 << 511;
        QTest::newRow("the first and the last page")
            << QList<int>{0x0000, 0x7FFF} << QList<int>{}
            << QStringList{"58 02 50 00 00 00 40", "58 02 50 7F C0 00 40"} << 8 << 510;
        // Read up to the stretch's end; its page is written as far as the
        // stretch reaches.
        QTest::newRow("a file's stretch inside a page")
            << QList<int>{0x34} << QList<int>{0x30, 0x38} << QStringList{"58 02 50 00 30 00 08"} << 1 << 0;
        QTest::newRow("a file's stretch the chip holds")
            << QList<int>{0x2000} << QList<int>{0x30, 0x38} << QStringList{} << 1 << 1;
        // Reading the 28 KiB before it would cost more than its one write
        // cycle.
        QTest::newRow("a stretch far into the chip") << QList<int>{0x7004} << QList<int>{0x7000, 0x7008}
                                                     << QStringList{"58 02 50 70 00 00 08"} << 0 << 0;
    }
    void writesOnlyThePagesThatDiffer()
    {
        QFETCH(QList<int>, changed);
        QFETCH(QList<int>, range);
        QFETCH(QStringList, writes);
        QFETCH(int, longReads);
        QFETCH(int, skipped);

        TransferBench bench(QStringLiteral("24C256"));
        Offer(bench, "KEFLSP");
        bench.Choose(QStringLiteral("24C256"));
        bench.board.FillPattern();
        const QByteArray chip = bench.board.Image();
        std::copy(chip.begin(), chip.end(), bench.buffer.begin());
        for (int a : changed)
            bench.buffer[std::size_t(a)] ^= 0x5A;
        const std::vector<memory::ByteRange> ranges =
            range.isEmpty() ? std::vector<memory::ByteRange>{} : std::vector<memory::ByteRange>{{range[0], range[1]}};
        const memory::TransferResult result =
            memory::WriteMemoryRanges(bench.state, bench.buffer.data(), ranges, bench.link, bench.ui);

        const int bytes = range.isEmpty() ? 32768 : range[1] - range[0];
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("%1 Bytes written").arg(bytes)});
        const QStringList log = bench.board.RequestLog();
        QStringList heads;
        for (const QString& line : startingWith(log, kWrites))
            heads << line.left(20);
        QCOMPARE(heads, writes);
        QCOMPARE(int(startingWith(log, {"4C "}).size()), longReads);
        QCOMPARE(log.mid(0, 4), (QStringList{"50 50", "53 33", "55", "46 34"}));
        QCOMPARE(log.contains("5A"), longReads > 0);
        QCOMPARE(log.mid(log.size() - 2), (QStringList{"46 31", "53 30"}));
        QCOMPARE(result.pagesWritten, int(writes.size()));
        QCOMPARE(result.pagesSkipped, skipped);
        QCOMPARE(result.position, bytes);
        // What the image holds is on the chip, and nothing else changed.
        QByteArray expected = chip;
        const int from = range.isEmpty() ? 0 : range[0];
        std::copy(bench.buffer.begin() + from, bench.buffer.begin() + from + bytes, expected.begin() + from);
        QVERIFY(bench.board.Image() == expected);
        QCOMPARE(bench.ui.steps(), 32);
        QVERIFY(std::is_sorted(bench.ui.moved.begin(), bench.ui.moved.end()));
        QCOMPARE(bench.ui.moved.last(), 32768);
    }

    // A chip that differs everywhere: reading on does not pay once the
    // first long read has found nothing to leave, so the write costs about
    // what it did without the comparison; a chip that differs from some
    // place on is read on only as far as the pages alike before paid for.
    void readingStopsWhenItNoLongerPays_data()
    {
        QTest::addColumn<int>("alike"); // the first bytes of the image the chip holds
        QTest::addColumn<int>("longReads");
        QTest::addColumn<int>("written");

        QTest::newRow("nothing alike") << 0 << 1 << 512;
        // 64 pages alike save 320 ms of write cycles, which pay for reading
        // 14222 bytes in vain (22.5 us a byte at 400 kHz): after the fifth
        // long read it no longer pays.
        QTest::newRow("the first 4 KiB alike") << 4096 << 5 << 448;
        QTest::newRow("all but the last 4 KiB") << 28672 << 8 << 64;
    }
    void readingStopsWhenItNoLongerPays()
    {
        QFETCH(int, alike);
        QFETCH(int, longReads);
        QFETCH(int, written);

        TransferBench bench(QStringLiteral("24C256"));
        Offer(bench, "KEFLSP");
        bench.Choose(QStringLiteral("24C256"));
        bench.board.FillPattern();
        FillUnlikeThePattern(bench.buffer, 32768);
        const QByteArray chip = bench.board.Image();
        std::copy(chip.begin(), chip.begin() + alike, bench.buffer.begin());
        const memory::TransferResult result =
            memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QCOMPARE(int(startingWith(bench.board.RequestLog(), {"4C "}).size()), longReads);
        QCOMPARE(result.pagesWritten, written);
        QCOMPARE(result.pagesSkipped, 512 - written);
        QVERIFY(bench.board.Image() == bench.BufferBytes(0, 32768));
    }

    // Each page write goes out before the answer to the one before it, at
    // most two unanswered, so a board that takes 5 ms to answer each (its
    // part's write cycle) does not make the run wait 5 ms a page; and the
    // last answer is taken before the run ends.
    void theNextPageIsOnTheWayWhileThePartWrites()
    {
        TransferBench bench(QStringLiteral("24C32"));
        Offer(bench, "KEP");
        bench.Choose(QStringLiteral("24C32"));
        FillUnlikeThePattern(bench.buffer, 4096);
        bench.board.SetAnswerLatencyMs(5);
        const qint64 start = bench.NowMs();
        QCOMPARE(memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui).status,
                 memory::TransferStatus::Done);
        const qint64 took = bench.NowMs() - start;
        // This board answers requests side by side: with two on the way it
        // answers two pages in each 5 ms, never more.
        QVERIFY2(took < 128 * 5 && took >= 128 * 5 / 2, qPrintable(QString::number(took)));
        QVERIFY(bench.board.Image() == bench.BufferBytes(0, 4096));
        QCOMPARE(startingWith(bench.board.RequestLog(), kWrites).size(), 128);
        QCOMPARE(bench.link.Read(), 0);
    }

    // A page write the board found damaged (C) wrote nothing: once the one
    // sent behind it is answered, it goes once more, alone, and a second C
    // ends the write. A refused one ends it too, with the one behind it
    // answered first, so no answer is left on the line.
    void aBadChecksumIsSentOnceMore_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("writes");
        QTest::addColumn<int>("again"); // the request that repeats the one two before it; 0: none
        QTest::addColumn<QString>("message");

        QTest::newRow("once") << "wrong-byte,on=page-write,nth=2,value=C" << 129 << 3 << "4096 Bytes written";
        QTest::newRow("twice") << "wrong-byte,on=page-write,value=C" << 3 << 2 << "Write error!";
        QTest::newRow("refused") << "wrong-byte,on=page-write,nth=2,value=N" << 3 << 0 << "Write error!";
    }
    void aBadChecksumIsSentOnceMore()
    {
        QFETCH(QString, fault);
        QFETCH(int, writes);
        QFETCH(int, again);
        QFETCH(QString, message);

        TransferBench bench(QStringLiteral("24C32"));
        Offer(bench, "KEP");
        bench.Choose(QStringLiteral("24C32"));
        FillUnlikeThePattern(bench.buffer, 4096);
        bench.board.AddFault(*boardsim::ParseFault(fault));
        memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
        const QStringList written = startingWith(bench.board.RequestLog(), kWrites);
        QCOMPARE(written.size(), writes);
        for (int i = 2; i < writes; ++i)
            QCOMPARE(written.at(i) == written.at(i - 2), i == again);
        QCOMPARE(bench.ui.messages(), QStringList{message});
        QCOMPARE(bench.link.Read(), 0);
    }

    // A bus faster than the part's default, which only the user asks for,
    // must first read the memory's first bytes as the default does; a part
    // rated slower answers them a bit late, and the run goes on at the
    // default. So does a run whose read comes up short on the faster bus:
    // the rest of that answer is read at the default, from where it broke
    // off. Either way the link keeps to the default until it opens again.
    void aFasterBusMustReadAsTheDefaultDoes_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<int>("rating"); // the part's, kHz
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("bus"); // after the faster line, up to the second read of the run
        QTest::addColumn<int>("ran");
        QTest::addColumn<int>("fellFrom");

        const QByteArray m = "KEFLSPM";
        const QStringList check{"46 34", "5A", "4C 50 01 00", "46 4D", "5A", "4C 50 01 00"};
        QTest::newRow("rated for 1 MHz") << "24C256" << m << 1000 << 1000 << ""
                                         << check + QStringList{"5A", "4C 50 10 00", "4C 50 10 00"} << 1000 << 0;
        QTest::newRow("rated for 400 kHz") << "24C256" << m << 400 << 1000 << ""
                                           << check + QStringList{"46 34", "5A", "4C 50 10 00", "4C 50 10 00"}
                                           << 400 << 1000;
        // The run's second long read comes up one byte short: the session
        // starts again and reads on to 8191, then the last byte.
        QTest::newRow("a short answer at 1 MHz")
            << "24C256" << m << 1000 << 1000 << "short,on=long-read,nth=4"
            << check + QStringList{"5A", "4C 50 10 00", "4C 50 10 00", "46 34", "5A", "4C 50 1F FF", "4C 50 00 01"}
            << 400 << 1000;
        QTest::newRow("not asked for") << "24C256" << m << 1000 << 0 << "" << QStringList{"46 34", "5A", "4C 50 10 00"}
                                       << 400 << 0;
        QTest::newRow("a board without M") << "24C256" << QByteArray("KEFLSP") << 1000 << 1000 << ""
                                           << QStringList{"46 34", "5A", "4C 50 10 00"} << 400 << 0;
        QTest::newRow("24C16 at 400 kHz when asked")
            << "24C16" << m << 400 << 400 << ""
            << QStringList{"7A", "4C 50 01 00", "46 34", "7A", "4C 50 01 00", "7A", "4C 50 01 00", "4C 51 01 00"}
            << 400 << 0;
        QTest::newRow("24C16 at 100 kHz by default") << "24C16" << m << 400 << 0 << ""
                                                     << QStringList{"7A", "4C 50 01 00", "4C 51 01 00"} << 100 << 0;
        QTest::newRow("AT24C01! only at 100 kHz") << "AT24C01!" << m << 400 << 400 << ""
                                                  << QStringList{"4C 00 00 80"} << 100 << 0;
    }
    void aFasterBusMustReadAsTheDefaultDoes()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, tag);
        QFETCH(int, rating);
        QFETCH(int, asked);
        QFETCH(QString, fault);
        QFETCH(QStringList, bus);
        QFETCH(int, ran);
        QFETCH(int, fellFrom);

        TransferBench bench(chip);
        Offer(bench, tag);
        bench.Choose(chip);
        bench.board.FillPattern();
        bench.board.SetRatedBusKHz(rating);
        if (!fault.isEmpty())
            bench.board.AddFault(*boardsim::ParseFault(fault));
        bench.link.SetBusSpeed(asked);
        const int size = bench.state.m_nMemSize;
        const memory::TransferResult result =
            memory::OnReadMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("%1 Bytes read").arg(size)});
        QVERIFY(bench.BufferBytes(0, size) == bench.board.Image());
        QCOMPARE(bench.board.RequestLog().mid(3, bus.size()), bus);
        QCOMPARE(result.busKHz, ran);
        QCOMPARE(result.busFellBackFromKHz, fellFrom);
        QCOMPARE(bench.link.BusSpeedLimit(), fellFrom ? ran : 0);

        // The next run keeps to what worked, without a check.
        bench.ClearRecords();
        bench.board.ClearFaults();
        const memory::TransferResult next =
            memory::OnVerify(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("Memory O.K.")});
        QCOMPARE(next.busKHz, ran);
        QCOMPARE(next.busFellBackFromKHz, 0);
    }
};

KARVELIN_TEST_MAIN(TestMemoryPageWrite)
#include "tst_memory_pagewrite.moc"
