// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"
#include "transferbench.h"

#include "boardsim/boardfault.h"
#include "link/requests.h"
#include "memory/memorytype.h"
#include "memory/transfers.h"

#include <algorithm>

using boardsim::SimulatedBoard;

namespace {

// Faults separated by ';'.
void addFault(SimulatedBoard& board, const QString& text)
{
    // Empty parts are skipped, so a row without a fault can pass an empty text. The others are
    // added in their order, and two of them may sit on one request, as in
    // "no-answer,on=probe;unplug,on=probe".
    for (const QString& one : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString error;
        const std::optional<boardsim::BoardFault> fault = boardsim::ParseFault(one, &error);
        QVERIFY2(fault, qPrintable(error));
        board.AddFault(*fault);
    }
}

enum class Op { Read, Verify, Write };

// Runs the chosen transfer over the bench's own state, buffer, link and user interface and turns
// its result into a TransferEnd. Messages, window events and requests stay in the bench for the
// caller to check afterwards.
TransferEnd run(TransferBench& bench, Op op)
{
    switch (op) {
    case Op::Read:
        return EndOf(memory::OnReadMemory(bench.state, bench.buffer.data(), bench.link, bench.ui));
    case Op::Verify:
        return EndOf(memory::OnVerify(bench.state, bench.buffer.data(), bench.link, bench.ui));
    case Op::Write:
        break;
    }
    return EndOf(memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui));
}

} // namespace

// Lets a QVariant carry an Op, which addColumn and QFETCH need for the op column. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Op)

class TestMemoryTransfers : public QObject
{
    Q_OBJECT

private slots:
    // A row gives the part, the transfer, the state of the link and the faults, then what must
    // come out. The request count shows where the transfer stopped: one probe, a begin-read where
    // the type and transfer have one, then the reads or writes.
    void transfersStopWithTheirMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Op>("op");
        QTest::addColumn<bool>("linkReady");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("window"); // the progress window showed
        QTest::addColumn<int>("requests");

        for (auto [op, tag] : {std::pair{Op::Read, "read"}, std::pair{Op::Verify, "verify"},
                               std::pair{Op::Write, "write"}}) {
            // A missing selection or link is caught before anything is sent, hence 0 requests. A
            // probe answered with N ends the transfer after that 1 request.
            QTest::addRow("%s: no memory selected", tag)
                << "None" << op << true << "" << "No memory selected!" << false << 0;
            QTest::addRow("%s: programmer not ready", tag)
                << "24C16" << op << false << "" << "Programmer not ready!" << false << 0;
            QTest::addRow("%s: no memory", tag)
                << "24C16" << op << true << "no-chip,value=N" << "No memory!" << false << 1;
        }
        // A type 2 part begins its read with 'z', a type 3 part with 'Z', and the case of the
        // answer counts: the second row answers z where Z is expected. Both stop after the probe
        // and the begin-read, which for the 24C32 is before its window opens.
        QTest::newRow("no answer for z") << "24C02" << Op::Read << true << "wrong-byte,on=begin-read,value=0x00"
                                         << "No answer for 'z'!" << false << 2;
        QTest::newRow("no answer for Z") << "24C32" << Op::Verify << true << "wrong-byte,on=begin-read,value=z"
                                         << "No answer for 'Z'!" << false << 2;
        QTest::newRow("type 1 short answer") << "AT24C01!" << Op::Read << true << "short,on=read,nth=2"
                                             << "Read Error!" << false << 3;
        // The position in the message counts the bytes received so far, not the start of the
        // failed request: 31 of the first 32 bytes give 31.
        QTest::newRow("type 3: 31 bytes at position 0") << "24C32" << Op::Read << true << "short,on=read,nth=1"
                                                        << "Error at 31 Byte!" << true << 3;
        // Two whole answers of 32 bytes and a third of 31 give 64 + 31 = 95; the probe, the
        // begin-read and three reads give 5 requests.
        QTest::newRow("type 2 with blocks: short third answer")
            << "24C16" << Op::Read << true << "short,on=read,nth=3" << "Error at 95 Byte!" << true << 5;
        QTest::newRow("long answer") << "24C02" << Op::Read << true << "long,on=read,nth=1,count=3"
                                     << "Error at 35 Byte!" << false << 3;
        QTest::newRow("late answer") << "24C02" << Op::Read << true << "late,on=read,nth=1,delay=100"
                                     << "Error at 0 Byte!" << false << 3;
        // The probe and three writes make 4 requests: a write has no begin-read and stops at the
        // wrong answer. The window depends on the part, not on the error: the 24C02 and AT24C01!
        // show none, the 24C16 and 24C32 do.
        QTest::newRow("write error, no window") << "24C02" << Op::Write << true << "wrong-byte,on=write,nth=3,value=N"
                                                << "Write error!" << false << 4;
        QTest::newRow("write error, type 2 window") << "24C16" << Op::Write << true << "wrong-byte,on=write,nth=3"
                                                    << "Write error!" << true << 4;
        QTest::newRow("write error, type 3 window") << "24C32" << Op::Write << true << "wrong-byte,on=write,nth=3"
                                                    << "Write error!" << true << 4;
        QTest::newRow("write error, type 1") << "AT24C01!" << Op::Write << true << "wrong-byte,on=write,nth=3"
                                             << "Write error!" << false << 4;

        // The line dies: at the probe or the begin-read as a wrong answer
        // there, in a read as a short answer, in a write as a write error.
        const QString lostAtProbe = QStringLiteral("no-answer,on=probe;unplug,on=probe");
        // Two faults are needed here: the probe's answer is withheld and the line dies with it. An
        // unanswered probe on a live line lets the transfer go on, as
        // missingAnswersDoNotStopATransfer shows.
        QTest::newRow("read: line lost at the probe") << "24C16" << Op::Read << true << lostAtProbe
                                                      << "No memory!" << false << 1;
        QTest::newRow("write: line lost at the probe") << "24C16" << Op::Write << true << lostAtProbe
                                                       << "No memory!" << false << 1;
        // Here the probe is still answered and the line dies after it, so the begin-read fails
        // without reaching the board and the count stays at 1.
        QTest::newRow("read: line lost at z") << "24C02" << Op::Read << true << "unplug,on=probe"
                                              << "No answer for 'z'!" << false << 1;
        QTest::newRow("verify: line lost at Z") << "24C32" << Op::Verify << true << "unplug,on=probe"
                                                << "No answer for 'Z'!" << false << 1;
        // Three whole reads arrive before the line dies, 3 * 32 = 96 bytes. The fourth does not
        // reach the board, which leaves 2 + 3 = 5 requests.
        QTest::newRow("read: line lost after 3 reads") << "24C16" << Op::Read << true << "unplug,on=read,nth=3"
                                                       << "Error at 96 Byte!" << true << 5;
        QTest::newRow("type 1 read: line lost") << "AT24C01!" << Op::Read << true << "unplug,on=read,nth=2"
                                                << "Read Error!" << false << 3;
        QTest::newRow("write: line lost after 3 writes") << "24C16" << Op::Write << true << "unplug,on=write,nth=3"
                                                         << "Write error!" << true << 4;
        QTest::newRow("type 1 write: line lost") << "AT24C01!" << Op::Write << true << "unplug,on=write,nth=3"
                                                 << "Write error!" << false << 4;
        QTest::newRow("write: board stops reading") << "24C32" << Op::Write << true << "stall,on=write,nth=3"
                                                    << "Write error!" << true << 4;
    }
    void transfersStopWithTheirMessage()
    {
        QFETCH(QString, name);
        QFETCH(Op, op);
        QFETCH(bool, linkReady);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(bool, window);
        QFETCH(int, requests);
        // None has no chip to simulate, so its rows put a 24C02 on the board and leave it to
        // Choose to select None.
        TransferBench bench(name == QLatin1String("None") ? QStringLiteral("24C02") : name);
        bench.Choose(name);
        bench.board.FillPattern();
        bench.state.m_bLinkReady = linkReady ? 1 : 0;
        addFault(bench.board, fault);

        QCOMPARE(run(bench, op), TransferEnd::Stopped);
        QCOMPARE(bench.ui.messages(), QStringList{message});
        // An opened window has to be closed again on the error path too, so open and close share
        // one expectation.
        QCOMPARE(bench.ui.events.count(QStringLiteral("open")), window ? 1 : 0);
        QCOMPARE(bench.ui.events.count(QStringLiteral("close")), window ? 1 : 0);
        QCOMPARE(bench.board.RequestCount(), requests);
        if (requests == 0)
            QVERIFY(bench.board.ReceivedBytes().isEmpty());
        // The verify flag has to be back at 0 after a transfer that stopped early, whichever check
        // stopped it.
        QCOMPARE(bench.state.m_bVerify, 0);
        // A lost line is lost for good: nothing more goes out.
        QCOMPARE(bench.link.Lost(), bench.board.IsUnplugged() || bench.board.IsStalled());
    }

    // Silence on a live line is not a wrong answer: the transfer goes on past one missing answer
    // and reports the full size, such as 2048 bytes for the 24C16. The board has not been asked
    // for its version here; the firmware rows of unansweredWritesAreNotReportedDone show the
    // stricter case.
    void missingAnswersDoNotStopATransfer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("probe unanswered") << "24C02" << Op::Read << "no-answer,on=probe" << "256 Bytes read";
        QTest::newRow("begin-read unanswered") << "24C32" << Op::Read << "no-answer,on=begin-read" << "4096 Bytes read";
        QTest::newRow("one write unacknowledged") << "24C16" << Op::Write << "no-answer,on=write,nth=3"
                                                  << "2048 Bytes written";
    }
    void missingAnswersDoNotStopATransfer()
    {
        QFETCH(QString, name);
        QFETCH(Op, op);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        TransferBench bench(name);
        bench.Choose(name);
        addFault(bench.board, fault);
        QCOMPARE(run(bench, op), TransferEnd::Finished);
        QCOMPARE(bench.ui.messages(), QStringList{message});
    }

    // A write is done only when something says so: a line where no request
    // got any answer, or a board that answers every write leaving one
    // unanswered, ends with the error; the requests sent are those up to
    // there.
    void unansweredWritesAreNotReportedDone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("writes");
        // The fault names no kind of request, so the whole run is silent. The error then comes
        // after the last write: 2048 / 16 = 128, 128 / 4 = 32 and 4096 / 16 = 256 writes.
        QTest::newRow("silent line, type 2") << "24C16" << QByteArray() << "no-answer" << 128;
        QTest::newRow("silent line, type 1") << "AT24C01!" << QByteArray() << "no-answer" << 32;
        QTest::newRow("silent line, type 3") << "24C32" << QByteArray() << "no-answer" << 256;
        // Once the board is known to answer its writes, the first silence ends the transfer: the
        // third write is the last one sent, in the next row the hundredth.
        QTest::newRow("firmware, third write unanswered") << "24C16" << QByteArrayLiteral("K") << "no-answer,on=write,nth=3"
                                                          << 3;
        QTest::newRow("firmware with its extensions") << "24C32" << QByteArrayLiteral("KEFLS")
                                                      << "no-answer,on=write,nth=100" << 100;
    }
    void unansweredWritesAreNotReportedDone()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, tag);
        QFETCH(QString, fault);
        QFETCH(int, writes);
        TransferBench bench(name);
        bench.Choose(name);
        // The version request is how the link learns what the board can do, so the tag is set
        // before it, and the fault is added after it so as not to disturb the exchange. Clearing
        // the records then leaves the transfer alone to be counted.
        if (!tag.isEmpty()) {
            bench.board.SetTag(tag);
            board::RequestVersion(bench.link);
        }
        bench.ClearRecords();
        addFault(bench.board, fault);
        QCOMPARE(run(bench, Op::Write), TransferEnd::Stopped);
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("Write error!")});
        QCOMPARE(bench.board.RequestCount(boardsim::RequestKind::Write), writes);
    }

    // Only the stretches given reach the chip, each byte at its own address
    // and no request across a page; the rest keeps what the chip held.
    void writingStretchesLeavesTheRestOfTheChip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("ranges"); // begin, end, ...
        QTest::addColumn<int>("writes");
        QTest::newRow("24C16, one page") << "24C16" << QList<int>{0x100, 0x110} << 1;
        // The stretch holds 22 bytes and crosses 0x100, where a new block begins, so it goes out
        // as 11 bytes from 0xF5 and 11 from 0x100.
        QTest::newRow("24C16, across blocks, unaligned") << "24C16" << QList<int>{0xF5, 0x10B} << 2;
        QTest::newRow("24C32, two stretches") << "24C32" << QList<int>{3, 5, 0xFF0, 0x1000} << 2;
        // A write covers 4 bytes on this part. Bytes 5 and 6 lie in the group from 4 to 7 and byte
        // 9 in the one from 8 to 11, so two shorter writes are enough.
        QTest::newRow("AT24C01!, inside one write") << "AT24C01!" << QList<int>{5, 7, 9, 10} << 2;
        QTest::newRow("24C02, all of it") << "24C02" << QList<int>{0, 256} << 32;
    }
    void writingStretchesLeavesTheRestOfTheChip()
    {
        QFETCH(QString, name);
        QFETCH(QList<int>, ranges);
        QFETCH(int, writes);
        TransferBench bench(name);
        bench.Choose(name);
        bench.board.FillPattern();
        const QByteArray before = bench.board.Image();
        std::vector<memory::ByteRange> only;
        // Starts as what the chip holds and is changed inside the stretches alone, so the
        // comparison at the end also catches a byte written outside them.
        QByteArray expected = before;
        int total = 0;
        for (int i = 0; i < ranges.size(); i += 2) {
            only.push_back({ranges[i], ranges[i + 1]});
            for (int a = ranges[i]; a < ranges[i + 1]; ++a) {
                // The value is the complement of the address's low byte, 0x0A for 0xF5, so a byte
                // sent to a neighbouring address shows up as a wrong value.
                bench.buffer[std::size_t(a)] = std::uint8_t(~a);
                expected[a] = char(~a);
            }
            total += ranges[i + 1] - ranges[i];
        }
        QCOMPARE(EndOf(memory::WriteMemoryRanges(bench.state, bench.buffer.data(), only, bench.link, bench.ui)),
                 TransferEnd::Finished);
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("%1 Bytes written").arg(total)});
        QCOMPARE(bench.board.RequestCount(boardsim::RequestKind::Write), writes);
        QCOMPARE(bench.board.Image(), expected);
    }

    // A read of the first bytes stops with the request that holds the last.
    void readingTheFirstBytesOnly()
    {
        TransferBench bench(QStringLiteral("24C16"));
        bench.Choose(QStringLiteral("24C16"));
        bench.board.FillPattern();
        // 0x121 is 289, one byte more than nine reads of 32 bring, so a tenth read is needed for
        // the last byte.
        QCOMPARE(EndOf(memory::ReadMemoryUpTo(bench.state, bench.buffer.data(), 0x121, bench.link, bench.ui)),
                 TransferEnd::Finished);
        QCOMPARE(bench.BufferBytes(0, 0x121), bench.board.Image().left(0x121));
        // Probe, begin-read and ten reads of 32 bytes.
        QCOMPARE(bench.board.RequestCount(), 2 + 10);
    }

    void verifyNamesTheFirstDifference_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("steps"); // of the bar before the difference
        QTest::newRow("type 2") << "24C16" << 4;
        QTest::newRow("type 3") << "24C32" << 2;
    }
    void verifyNamesTheFirstDifference()
    {
        QFETCH(QString, name);
        QFETCH(int, steps);
        TransferBench bench(name);
        bench.Choose(name);
        bench.board.FillPattern();
        // Reading first makes the buffer equal to the chip. Changing byte 0x123 on both sides then
        // leaves it as the one difference to be found.
        QCOMPARE(run(bench, Op::Read), TransferEnd::Finished);
        bench.board.SetByte(0x123, 0xFF);
        bench.buffer[0x123] = 0x0A;
        bench.ClearRecords();

        QCOMPARE(run(bench, Op::Verify), TransferEnd::Stopped);
        // Position and values are printed in hex without leading zeros, so 0x0A comes out as A.
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("Error at 123 Byte: Buffer A - Memory FF!")});
        QCOMPARE(bench.ui.steps(), steps);
        // Probe, begin-read and the reads up to the one holding byte 0x123.
        QCOMPARE(bench.board.RequestCount(), 2 + 0x123 / 32 + 1);
        QCOMPARE(bench.state.m_bVerify, 0);
        QCOMPARE(bench.buffer[0x123], std::uint8_t(0x0A));
    }

    void longAnswersStoreTheirBytesButNotPastTheBuffer_data()
    {
        QTest::addColumn<Op>("op");
        QTest::newRow("read") << Op::Read;
        QTest::newRow("verify") << Op::Verify;
    }
    void longAnswersStoreTheirBytesButNotPastTheBuffer()
    {
        QFETCH(Op, op);
        TransferBench bench(QStringLiteral("24C4096"));
        bench.Choose(QStringLiteral("24C4096"));
        bench.board.Fill(0x5C);
        // Chip, buffer and extra bytes share one value, so a verify finds no difference on the way
        // and gets as far as the last read.
        std::fill(bench.buffer.begin(), bench.buffer.end(), std::uint8_t(0x5C));
        // The last of 16384 reads brings 900 bytes more than asked for.
        addFault(bench.board, QStringLiteral("long,on=read,nth=16384,count=900,value=0x5C"));
        QCOMPARE(run(bench, op), TransferEnd::Stopped);
        // 524288 is 16384 * 32, the end of the buffer. The position is held there and does not
        // count on to 525188.
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("Error at 524288 Byte!")});
    }

    void longAnswerBytesLandInTheBuffer()
    {
        TransferBench bench(QStringLiteral("24C02"));
        bench.Choose(QStringLiteral("24C02"));
        bench.board.FillPattern();
        addFault(bench.board, QStringLiteral("long,on=read,nth=1,count=3,value=0xAA"));
        QCOMPARE(run(bench, Op::Read), TransferEnd::Stopped);
        QCOMPARE(bench.BufferBytes(0, 32), bench.board.Image().left(32));
        // The 3 extra bytes land right after the 32 asked for, at 32 to 34. Byte 35 still holding
        // 00 shows that nothing was stored beyond the answer.
        QCOMPARE(bench.BufferBytes(32, 4), QByteArray::fromHex("AAAAAA00"));
    }

    void detectReadsTheBoardsDigits_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("linkReady");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QList<int>>("fields"); // type, address bits, mask
        QTest::newRow("2, 8, 3") << QByteArray("283") << true << "" << QList<int>{2, 8, 3};
        // A 9 in the place of the address bits comes back as 0, while the type beside it is kept.
        QTest::newRow("3, 9, 0") << QByteArray("390") << true << "" << QList<int>{3, 0, 0};
        // An answer that is not three bytes long is not used in part: the leading 2 and 8 are
        // dropped and the fields become 0.
        QTest::newRow("two bytes") << QByteArray("28") << true << "" << QList<int>{0, 0, 0};
        QTest::newRow("four bytes") << QByteArray("2837") << true << "" << QList<int>{0, 0, 0};
        QTest::newRow("no link") << QByteArray("283") << false << "" << QList<int>{0, 0, 0};
        QTest::newRow("line lost") << QByteArray("283") << true << "no-answer,on=detect;unplug,on=detect"
                                   << QList<int>{0, 0, 0};
    }
    void detectReadsTheBoardsDigits()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, linkReady);
        QFETCH(QString, fault);
        QFETCH(QList<int>, fields);
        TransferBench bench(QStringLiteral("24C08"));
        bench.board.SetDetectAnswer(answer);
        addFault(bench.board, fault);
        bench.state.m_bLinkReady = linkReady ? 1 : 0;
        // The fields start from non-zero values, so a row expecting zeros proves that they were
        // cleared and not left alone, even without a link.
        bench.state.m_nMemType = 2;
        bench.state.m_nAddrBits = 7;
        bench.state.m_nMask = 1;
        memory::DetectMemoryType(bench.state, bench.link);
        QCOMPARE((QList<int>{bench.state.m_nMemType, bench.state.m_nAddrBits, bench.state.m_nMask}), fields);
        QCOMPARE(bench.board.RequestLog(), linkReady ? QStringList{QStringLiteral("54")} : QStringList{});
        QCOMPARE(bench.PausesMs(), linkReady ? 300 : 0);
        QCOMPARE(bench.link.Lost(), !fault.isEmpty());
    }

    // Every run reports its position after each request, and stops after
    // the request where the user asks it to.
    void runsReportTheirPositionAndStopWhenAsked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("step"); // bytes per request
        QTest::addColumn<bool>("window");
        for (auto [op, tag] : {std::pair{Op::Read, "read"}, std::pair{Op::Verify, "verify"}}) {
            QTest::addRow("%s AT24C01!", tag) << "AT24C01!" << op << 32 << false;
            QTest::addRow("%s 24C00", tag) << "24C00" << op << 16 << false;
            QTest::addRow("%s 24C16", tag) << "24C16" << op << 32 << true;
            QTest::addRow("%s 24C32", tag) << "24C32" << op << 32 << true;
        }
        // The step of a write can be smaller than the part's page: tst_memory_type.cpp expects a
        // page of 32 for the 24C32, which is written 16 bytes at a time here.
        QTest::newRow("write AT24C01!") << "AT24C01!" << Op::Write << 4 << false;
        QTest::newRow("write 24C02") << "24C02" << Op::Write << 8 << false;
        QTest::newRow("write 24C16") << "24C16" << Op::Write << 16 << true;
        QTest::newRow("write 24C32") << "24C32" << Op::Write << 16 << true;
    }
    void runsReportTheirPositionAndStopWhenAsked()
    {
        QFETCH(QString, name);
        QFETCH(Op, op);
        QFETCH(int, step);
        QFETCH(bool, window);
        TransferBench bench(name);
        bench.Choose(name);
        bench.board.FillPattern();
        const QByteArray image = bench.board.Image();
        // The buffer has to equal the chip, or the verify rows would stop at a difference instead
        // of running to the end.
        std::copy(image.begin(), image.end(), bench.buffer.begin());
        const int size = bench.state.m_nMemSize;
        // Requests before the first data: the probe alone for type 1 and for writes, the probe and
        // the begin-read for the other reads and verifies.
        const int before = bench.state.m_nMemType == TYPE_AT24C01 || op == Op::Write ? 1 : 2;

        QCOMPARE(run(bench, op), TransferEnd::Finished);
        QList<int> positions;
        for (int position = step; position <= size; position += step)
            positions << position;
        QCOMPARE(bench.ui.moved, positions);
        QCOMPARE(bench.board.RequestCount(), before + int(positions.size()));

        // A stop after the third request (or the only one): no message, the
        // window closed.
        const int stop = std::min(3, int(positions.size()));
        bench.ClearRecords();
        bench.ui.stopAfter = stop;
        QCOMPARE(run(bench, op), TransferEnd::Interrupted);
        QCOMPARE(bench.ui.moved, positions.mid(0, stop));
        QCOMPARE(bench.board.RequestCount(), before + stop);
        QCOMPARE(bench.ui.messages(), QStringList{});
        if (window) {
            QCOMPARE(bench.ui.events.first(), QStringLiteral("open"));
            QCOMPARE(bench.ui.events.last(), QStringLiteral("close"));
        } else {
            QVERIFY(bench.ui.events.isEmpty());
        }
        QCOMPARE(bench.state.m_bVerify, 0);
    }

    // The trace sees every byte that goes out and every answer, in order.
    void theTraceSeesEveryByte()
    {
        TransferBench bench(QStringLiteral("24C02"));
        bench.Choose(QStringLiteral("24C02"));
        bench.board.FillPattern();
        QByteArray sent;
        QByteArray received;
        bench.link.SetTrace([&](bool out, const std::uint8_t* bytes, int count) {
            QVERIFY(count > 0);
            (out ? sent : received).append(reinterpret_cast<const char*>(bytes), count);
        });
        QCOMPARE(run(bench, Op::Read), TransferEnd::Finished);
        QCOMPARE(sent, bench.board.ReceivedBytes());
        // Y answers the probe and z the begin-read; after them come the chip's 256 bytes.
        QCOMPARE(received, QByteArray("Yz") + bench.board.Image());
        // An empty function takes the trace off. The verify that follows would add to the 258
        // bytes if the lambda were still called.
        bench.link.SetTrace({});
        QCOMPARE(run(bench, Op::Verify), TransferEnd::Finished);
        QCOMPARE(received.size(), 2 + 256);
    }
};

KARVELIN_TEST_MAIN(TestMemoryTransfers)
#include "tst_memory_transfers.moc"
