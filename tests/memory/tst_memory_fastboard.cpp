// SPDX-License-Identifier: GPL-3.0-or-later
// The transfers against a board of Karvelin's firmware, which names its
// extensions in its version answer: answers taken early, the faster line
// from the probe to the last message, the faster bus for the two-byte
// parts, and long reads, all on the in-process board and the virtual clock.

#include "testmain.h"
#include "transferbench.h"

#include "boardsim/boardfault.h"
#include "link/requests.h"
#include "memory/memorytype.h"
#include "memory/transfers.h"
#include "resources/transfertexts.h"

using boardsim::SimulatedBoard;

namespace {

enum class Op { Read, Verify, Write };

// A bench whose board says what it offers, and whose link has asked it.
void offerExtensions(TransferBench& bench, const QByteArray& tag = QByteArrayLiteral("KEFLS"))
{
    bench.board.SetTag(tag);
    board::RequestVersion(bench.link);
    bench.ClearRecords();
}

void chooseNumbers(TransferBench& bench, int type, int addrBits, int mask, int page)
{
    bench.state.m_nMemType = type;
    bench.state.m_nAddrBits = addrBits;
    bench.state.m_nMask = mask;
    memory::ApplyMemoryType(bench.state);
    bench.state.m_nPage = page;
}

TransferEnd runOp(TransferBench& bench, Op op, TransferUi& ui)
{
    switch (op) {
    case Op::Read:
        return EndOf(memory::OnReadMemory(bench.state, bench.buffer.data(), bench.link, ui));
    case Op::Verify:
        return EndOf(memory::OnVerify(bench.state, bench.buffer.data(), bench.link, ui));
    case Op::Write:
        return EndOf(memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, ui));
    }
    return TransferEnd::Stopped;
}

TransferEnd runOp(TransferBench& bench, Op op)
{
    return runOp(bench, op, bench.ui);
}

int countStarting(const QStringList& lines, const QString& start)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }));
}

// The bytes the long reads of a log ask for.
int longReadBytes(const QStringList& log)
{
    int total = 0;
    for (const QString& line : log) {
        if (!line.startsWith(QLatin1String("4C ")))
            continue;
        const int count = line.mid(6).remove(QLatin1Char(' ')).toInt(nullptr, 16);
        total += count == 0 ? 0x10000 : count;
    }
    return total;
}

// Each message with what both ends of the line and the bus ran when it
// was shown.
class SpeedsAtMessages final : public TransferUi
{
public:
    explicit SpeedsAtMessages(TransferBench& bench)
        : m_bench(bench)
    {
    }
    void Ended(const memory::TransferResult& result) override
    {
        shown << QStringLiteral("%1 (%2 %3 %4)")
                     .arg(TransferText(result))
                     .arg(m_bench.link.LineRate())
                     .arg(m_bench.board.LineRate(m_bench.NowMs()))
                     .arg(m_bench.board.BusKHz());
    }
    void OpenProgress() override {}
    void StepProgress() override { steps << m_bench.NowMs(); }
    void CloseProgress() override {}
    void Moved(int position) override { moved << position; }
    bool StopRequested() override { return int(moved.size()) == stopAfter; }

    QStringList shown;
    QList<qint64> steps;
    QList<int> moved;
    int stopAfter = -1;

private:
    TransferBench& m_bench;
};

} // namespace

Q_DECLARE_METATYPE(Op)

class TestMemoryFastBoard : public QObject
{
    Q_OBJECT

private slots:
    // Every family reads, verifies and writes as before, on the faster line,
    // with no pause slept, in long reads that stay inside their blocks, and
    // with a full progress bar.
    void transfersUseWhatTheBoardOffers_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QList<int>>("numbers"); // type, address bits, mask, page
        QTest::addColumn<int>("longReads");
        QTest::addColumn<bool>("window");

        QTest::newRow("AT24C01!") << "AT24C01!" << QList<int>{1, 8, 0, 4} << 1 << false;
        QTest::newRow("24C02") << "24C02" << QList<int>{2, 8, 0, 8} << 1 << false;
        QTest::newRow("24C04") << "24C04" << QList<int>{2, 8, 1, 8} << 2 << true;
        QTest::newRow("24C16") << "24C16" << QList<int>{2, 8, 7, 16} << 8 << true;
        QTest::newRow("24C256") << "24C256" << QList<int>{3, 7, 0, 32} << 8 << true;
        QTest::newRow("24C1024") << "24C1024" << QList<int>{3, 8, 1, 32} << 32 << true;
        QTest::newRow("24C4096") << "24C4096" << QList<int>{3, 8, 7, 32} << 128 << true;
        QTest::newRow("type 3, 1 bit, mask 7") << "24C4096" << QList<int>{3, 1, 7, 32} << 8 << true;
        QTest::newRow("24LC515: type 3, 7 bits, mask 4") << "24LC515" << QList<int>{3, 7, 4, 32} << 16 << true;
    }
    void transfersUseWhatTheBoardOffers()
    {
        QFETCH(QString, chip);
        QFETCH(QList<int>, numbers);
        QFETCH(int, longReads);
        QFETCH(bool, window);

        TransferBench bench(chip);
        offerExtensions(bench);
        chooseNumbers(bench, numbers[0], numbers[1], numbers[2], numbers[3]);
        const int size = bench.state.m_nMemSize;
        const bool word = numbers[0] == TYPE_WORD_ADDR;
        bench.board.FillPattern();
        bench.board.SetPageWrap(false);
        const QByteArray image = bench.board.Image().left(size);

        QCOMPARE(runOp(bench, Op::Read), TransferEnd::Finished);
        QVERIFY(bench.BufferBytes(0, size) == image);
        QCOMPARE(runOp(bench, Op::Verify), TransferEnd::Finished);
        const QStringList reads = bench.board.RequestLog();
        QCOMPARE(bench.ui.steps(), window ? 64 : 0);

        for (int a = 0; a < size; ++a)
            bench.buffer[std::size_t(a)] = std::uint8_t(a * 7 + 3 + (a >> 8));
        QCOMPARE(runOp(bench, Op::Write), TransferEnd::Finished);
        // Hand-made blocks smaller than the part's land at the start of its.
        if (chip != QLatin1String("24C4096") || size == 524288)
            QVERIFY(bench.board.Image().left(size) == bench.BufferBytes(0, size));
        QCOMPARE(bench.ui.steps(), window ? 96 : 0);
        QCOMPARE(bench.ui.messages(), (QStringList{QStringLiteral("%1 Bytes read").arg(size),
                                                   QStringLiteral("Memory O.K."),
                                                   QStringLiteral("%1 Bytes written").arg(size)}));
        QCOMPARE(bench.PausesMs(), 0);

        // Each run: the probe, the faster line, the faster bus for the
        // two-byte parts, ..., the bus and the line back.
        const QStringList log = bench.board.RequestLog();
        QStringList start{numbers[0] == TYPE_AT24C01 ? "50 78" : "50 50", "53 33", "55"};
        QStringList end{"53 30"};
        if (word) {
            start << "46 34";
            end.prepend(QStringLiteral("46 31"));
        }
        QCOMPARE(reads.mid(0, start.size()), start);
        QCOMPARE(reads.mid(reads.size() - end.size()), end);
        QCOMPARE(countStarting(log, "53 33"), 3);
        QCOMPARE(countStarting(log, "53 30"), 3);
        // The write reads first: every page differs, so after one long read
        // the reading no longer pays.
        QCOMPARE(countStarting(log, "4C "), 2 * longReads + 1);
        QCOMPARE(countStarting(log, "52 "), 0);
        const auto firstRead =
            std::find_if(reads.begin(), reads.end(), [](const QString& l) { return l.startsWith("4C "); });
        QCOMPARE(longReadBytes(log), 2 * size + longReadBytes({*firstRead}));
        QCOMPARE(bench.board.FramingErrors(), 0);
    }

    // Whatever ends a run, its message finds both ends of the line at 38400
    // and the bus at 100 kHz, so a box left open leaves nothing fast.
    void everyMessageFindsTheBoardBackAtItsOwnSpeeds_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("message");

        QTest::newRow("read to its end") << "" << Op::Read << "32768 Bytes read";
        QTest::newRow("write to its end") << "" << Op::Write << "32768 Bytes written";
        QTest::newRow("no echo for Z") << "wrong-byte,on=begin-read,value=z" << Op::Read << "No answer for 'Z'!";
        QTest::newRow("short long read") << "short,on=long-read,nth=2" << Op::Read << "Error at 8191 Byte!";
        QTest::newRow("verify difference") << "" << Op::Verify << "Error at 1234 Byte: Buffer 5 - Memory 46!";
        QTest::newRow("write error") << "wrong-byte,on=write,nth=3,value=N" << Op::Write << "Write error!";
    }
    void everyMessageFindsTheBoardBackAtItsOwnSpeeds()
    {
        QFETCH(QString, fault);
        QFETCH(Op, op);
        QFETCH(QString, message);

        TransferBench bench(QStringLiteral("24C256"));
        offerExtensions(bench);
        bench.Choose(QStringLiteral("24C256"));
        bench.board.FillPattern();
        const QByteArray image = bench.board.Image();
        std::copy(image.begin(), image.end(), bench.buffer.begin());
        bench.buffer[0x1234] = 5;
        if (!fault.isEmpty())
            bench.board.AddFault(*boardsim::ParseFault(fault));
        SpeedsAtMessages ui(bench);
        runOp(bench, op, ui);
        QCOMPARE(ui.shown, QStringList{message + QStringLiteral(" (38400 38400 100)")});
        QCOMPARE(bench.board.RequestLog().last(), QStringLiteral("53 30"));
        QCOMPARE(bench.board.FramingErrors(), 0);
    }

    // A board that stops reading before a long read: the read ends with
    // an error at the bytes it has, not as a shorter read that worked.
    void aBoardThatStopsReadingEndsTheLongReads()
    {
        TransferBench bench(QStringLiteral("24C256"));
        offerExtensions(bench);
        bench.Choose(QStringLiteral("24C256"));
        bench.board.AddFault(*boardsim::ParseFault(QStringLiteral("stall,on=long-read,nth=2")));
        QCOMPARE(runOp(bench, Op::Read), TransferEnd::Stopped);
        QCOMPARE(bench.ui.messages(), QStringList{"Error at 8192 Byte!"});
    }

    // A run the user stops ends the faster line too.
    void aStoppedRunLeavesTheLineAt38400()
    {
        TransferBench bench(QStringLiteral("24C256"));
        offerExtensions(bench);
        bench.Choose(QStringLiteral("24C256"));
        SpeedsAtMessages ui(bench);
        ui.stopAfter = 3;
        QCOMPARE(runOp(bench, Op::Write, ui), TransferEnd::Interrupted);
        QCOMPARE(ui.shown, QStringList{});
        QCOMPARE(bench.link.LineRate(), 38400);
        QCOMPARE(bench.board.BusKHz(), 100);
        QCOMPARE(bench.board.RequestLog().mid(bench.board.RequestCount() - 2),
                 (QStringList{"46 31", "53 30"}));
    }

    // Without the echo the run goes on at 38400 after its silence, still
    // taking its answers early in long reads of 256 bytes.
    void withoutTheEchoTheRunGoesOnAt38400()
    {
        TransferBench bench(QStringLiteral("24C256"));
        offerExtensions(bench);
        bench.Choose(QStringLiteral("24C256"));
        bench.board.FillPattern();
        bench.board.AddFault(*boardsim::ParseFault(QStringLiteral("no-answer,on=line-confirm")));
        QCOMPARE(runOp(bench, Op::Read), TransferEnd::Finished);
        QVERIFY(bench.BufferBytes(0, 32768) == bench.board.Image());
        QCOMPARE(bench.PausesMs(), qint64(LINE_SILENCE_MS));
        const QStringList log = bench.board.RequestLog();
        QCOMPARE(log.mid(0, 6), (QStringList{"50 50", "53 33", "55", "46 34", "5A", "4C 50 01 00"}));
        QCOMPARE(countStarting(log, "4C 50 01 00"), 128);
        QCOMPARE(log.last(), QStringLiteral("46 31"));
    }

    // A long answer steps the bar as its bytes come, not when it is over:
    // the last byte of the first block comes 25 ms after the rest.
    void aLongAnswerStepsTheBarAsItComes()
    {
        TransferBench bench(QStringLiteral("24C16"));
        offerExtensions(bench);
        bench.Choose(QStringLiteral("24C16"));
        bench.board.AddFault(*boardsim::ParseFault(QStringLiteral("late-last,on=long-read,nth=1,delay=25")));
        SpeedsAtMessages ui(bench);
        const qint64 start = bench.NowMs();
        QCOMPARE(runOp(bench, Op::Read, ui), TransferEnd::Finished);
        QCOMPARE(ui.steps.size(), 32);
        QCOMPARE(ui.steps.mid(0, 4), (QList<qint64>{start, start, start, start + 25}));
    }

    // Turned off (the window's setting, the command line's flag), a board
    // that offers everything hears exactly what one that offers nothing
    // hears, at the same pauses.
    void turnedOffTheTransfersKeepTheFixedPauses_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::newRow("AT24C01!") << "AT24C01!";
        QTest::newRow("24C16") << "24C16";
        QTest::newRow("24C256") << "24C256";
    }
    void turnedOffTheTransfersKeepTheFixedPauses()
    {
        QFETCH(QString, chip);
        QStringList logs[2];
        qint64 pauses[2] = {};
        int sleeps[2] = {};
        QStringList shown[2];
        for (int offered = 0; offered < 2; ++offered) {
            TransferBench bench(chip);
            bench.link.AllowExtensions(offered == 0);
            if (offered)
                offerExtensions(bench);
            else
                offerExtensions(bench, QByteArray());
            bench.Choose(chip);
            for (Op op : {Op::Read, Op::Verify, Op::Write})
                runOp(bench, op);
            logs[offered] = bench.board.RequestLog();
            pauses[offered] = bench.PausesMs();
            sleeps[offered] = bench.Pauses();
            shown[offered] = bench.ui.events;
        }
        QCOMPARE(logs[1], logs[0]);
        QCOMPARE(pauses[1], pauses[0]);
        QCOMPARE(sleeps[1], sleeps[0]);
        QCOMPARE(shown[1], shown[0]);
    }
};

KARVELIN_TEST_MAIN(TestMemoryFastBoard)
#include "tst_memory_fastboard.moc"
