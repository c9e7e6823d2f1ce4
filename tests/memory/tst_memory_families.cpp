// SPDX-License-Identifier: GPL-3.0-or-later
// The 25xx SPI and 93Cxx Microwire parts against the in-process board on
// the virtual clock: their requests on the wire, read, verify, write and
// erase, detect, write protection, and a part of another family never
// taken for success.

#include "testmain.h"
#include "transferbench.h"

#include "hardware/parttable.h"
#include "boardsim/boardfault.h"
#include "link/requests.h"
#include "memory/memorytype.h"
#include "memory/transfers.h"

#include <algorithm>

using boardsim::SimulatedBoard;
using memory::TransferStatus;

namespace {

// A Q request as the board should hear it: its head, the data, the CRC.
QString familyRequest(const char* head, const QByteArray& data = {})
{
    QByteArray request = QByteArray::fromHex(head) + data;
    const std::uint16_t crc = CrcBitByBit(request);
    request.append(char(crc >> 8));
    request.append(char(crc & 0xFF));
    return SimulatedBoard::LogLine(request);
}

QStringList familyLines(const QStringList& log)
{
    QStringList lines;
    for (const QString& line : log) {
        if (line.startsWith(QLatin1String("51 ")))
            lines << line;
    }
    return lines;
}

} // namespace

class TestMemoryFamilies : public QObject
{
    Q_OBJECT

private slots:
    // Each family's requests, literally: the presence check, a read in
    // chunks of the long read's size, a write of a page (SPI) or of the
    // words one request carries (Microwire), on a board without the faster
    // line.
    void eachFamilyOnTheWire_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("detect");
        QTest::addColumn<QString>("firstRead");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("firstWriteHead");
        QTest::addColumn<int>("writeBytes");
        QTest::addColumn<int>("writes");

        QTest::newRow("25LC040, the ninth bit") << "25LC040" << "51 53 54 02 00 00 00 00 00 00 00"
                                                << "51 53 52 05 00 00 00 01 00 00 00" << 2
                                                << "51 53 57 05 00 00 00 00 00 00 10" << 16 << 32;
        QTest::newRow("25LC256") << "25LC256" << "51 53 54 02 00 00 00 00 00 00 00"
                                 << "51 53 52 02 00 00 00 01 00 00 00" << 128
                                 << "51 53 57 02 00 00 00 00 00 00 40" << 64 << 512;
        QTest::newRow("25LC1024, three address bytes") << "25LC1024" << "51 53 54 02 00 00 00 00 00 00 00"
                                                       << "51 53 52 03 00 00 00 01 00 00 00" << 512
                                                       << "51 53 57 03 00 00 00 00 00 01 00" << 256 << 512;
        QTest::newRow("93C46") << "93C46" << "51 4D 54 06 00 00 00 00 00 00 00"
                               << "51 4D 52 07 00 00 00 00 80 00 00" << 1
                               << "51 4D 57 07 00 00 00 00 00 00 40" << 64 << 2;
        QTest::newRow("93C66 x16") << "93C66 x16" << "51 4D 54 06 00 00 00 00 00 00 00"
                                   << "51 4D 52 28 00 00 00 01 00 00 00" << 2
                                   << "51 4D 57 28 00 00 00 00 00 00 40" << 64 << 8;
    }
    void eachFamilyOnTheWire()
    {
        QFETCH(QString, chip);
        QFETCH(QString, detect);
        QFETCH(QString, firstRead);
        QFETCH(int, reads);
        QFETCH(QString, firstWriteHead);
        QFETCH(int, writeBytes);
        QFETCH(int, writes);

        TransferBench bench(chip);
        bench.board.FillPattern();
        Offer(bench, "KELPIO");
        bench.Choose(chip);
        const int size = bench.state.m_nMemSize;
        memory::OnReadMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("%1 Bytes read").arg(size)});
        QVERIFY(bench.BufferBytes(0, size) == bench.board.Image());
        QStringList lines = familyLines(bench.board.RequestLog());
        QCOMPARE(bench.board.RequestLog().size(), lines.size());
        QCOMPARE(lines.size(), 1 + reads);
        QCOMPARE(lines.at(0), familyRequest(qPrintable(detect)));
        QCOMPARE(lines.at(1), familyRequest(qPrintable(firstRead)));

        bench.ClearRecords();
        FillUnlikeThePattern(bench.buffer, size);
        const memory::TransferResult written =
            memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("%1 Bytes written").arg(size)});
        QVERIFY(bench.board.Image() == bench.BufferBytes(0, size));
        lines = familyLines(bench.board.RequestLog());
        QStringList writeLines;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(writeLines),
                     [](const QString& l) { return l.startsWith(QLatin1String("51 53 57")) || l.startsWith(QLatin1String("51 4D 57")); });
        QCOMPARE(writeLines.size(), writes);
        QCOMPARE(writeLines.at(0), familyRequest(qPrintable(firstWriteHead), bench.BufferBytes(0, writeBytes)));
        QCOMPARE(written.pagesSkipped, 0);

        bench.ClearRecords();
        const memory::TransferResult verified =
            memory::OnVerify(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QCOMPARE(verified.status, TransferStatus::Done);
        QCOMPARE(bench.ui.messages(), QStringList{QStringLiteral("Memory O.K.")});
    }

    // Every SPI and Microwire part of the part table, read and written
    // whole: the reads and the writes each cover the memory once, in order,
    // and no write crosses a page of the part (SPI) or a word (x16).
    void everyFamilyPartCoversItsMemoryOnce_data()
    {
        QTest::addColumn<QString>("chip");
        for (const hardware::Part& part : hardware::kParts) {
            if (memory::IsFamilyType(part.family))
                QTest::newRow(part.name) << QString::fromLatin1(part.name);
        }
    }
    void everyFamilyPartCoversItsMemoryOnce()
    {
        QFETCH(QString, chip);
        const hardware::Part& part = *hardware::FindPart(chip.toStdString());
        TransferBench bench(chip);
        bench.board.FillPattern();
        Offer(bench, "KELSPIO");
        bench.Choose(chip);
        QCOMPARE(bench.state.m_nMemSize, int(part.size));
        // Address, length or count of each read or write, in order.
        const auto walk = [&](std::uint8_t op, int unit) {
            int next = 0;
            for (const SimulatedBoard::Request& request : bench.board.Requests()) {
                const auto at = [&](int i) { return int(std::uint8_t(request.bytes.at(i))); };
                if (request.kind != boardsim::RequestKind::Family || at(2) != op)
                    continue;
                const int address = at(4) << 16 | at(5) << 8 | at(6);
                const int bytes = op == FAMILY_OP_READ ? (at(7) << 8 | at(8)) : (at(9) << 8 | at(10));
                if (address != next || bytes < 1 || (unit > 0 && address / unit != (address + bytes - 1) / unit))
                    return -1;
                next = address + bytes;
            }
            return next;
        };
        QCOMPARE(memory::OnReadMemory(bench.state, bench.buffer.data(), bench.link, bench.ui).status, TransferStatus::Done);
        QVERIFY(bench.BufferBytes(0, int(part.size)) == bench.board.Image());
        QCOMPARE(walk(FAMILY_OP_READ, 0), int(part.size));

        bench.ClearRecords();
        FillUnlikeThePattern(bench.buffer, int(part.size));
        QCOMPARE(memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui).status,
                 TransferStatus::Done);
        QVERIFY(bench.board.Image() == bench.BufferBytes(0, int(part.size)));
        QCOMPARE(walk(FAMILY_OP_WRITE, part.family == TYPE_SPI ? int(part.chip_page) : MICROWIRE_WRITE_MAX),
                 int(part.size));
    }

    // A difference is named as for a 24Cxx, with the window gone first.
    void aVerifyNamesTheFirstDifference()
    {
        TransferBench bench(QStringLiteral("93C86 x16"));
        bench.board.FillPattern();
        Offer(bench, "KELSPO");
        bench.Choose(QStringLiteral("93C86 x16"));
        const QByteArray image = bench.board.Image();
        std::copy(image.begin(), image.end(), bench.buffer.begin());
        bench.buffer[0x5A1] ^= 0xFF;
        memory::OnVerify(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QCOMPARE(bench.ui.events.last(), QStringLiteral("message ")
                                             + QString::asprintf("Error at %X Byte: Buffer %X - Memory %X!", 0x5A1u,
                                                                 unsigned(bench.buffer[0x5A1]),
                                                                 unsigned(std::uint8_t(image[0x5A1]))));
        QCOMPARE(bench.ui.events.at(bench.ui.events.size() - 2), QStringLiteral("close"));
    }

    // The write leaves what the chip holds already: only the pages (SPI)
    // or words (Microwire) that differ go out.
    void aWriteSkipsWhatTheChipHolds()
    {
        for (const QString& chip : {QStringLiteral("25LC256"), QStringLiteral("93C66 x16")}) {
            TransferBench bench(chip);
            bench.board.FillPattern();
            Offer(bench, "KELSPIO");
            bench.Choose(chip);
            const QByteArray image = bench.board.Image();
            std::copy(image.begin(), image.end(), bench.buffer.begin());
            bench.buffer[0x101] ^= 0x5A;
            const memory::TransferResult result =
                memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
            QCOMPARE(result.status, TransferStatus::Done);
            QCOMPARE(result.pagesWritten, 1);
            QVERIFY(bench.board.Image() == bench.BufferBytes(0, image.size()));
            const int page = chip.startsWith(QLatin1Char('2')) ? 64 : 2;
            QCOMPARE(result.pagesSkipped, int(image.size()) / page - 1);
        }
    }

    // A stretch that starts or ends inside a x16 word writes the whole
    // word, the byte it does not hold as the chip held it.
    void aStretchInsideAWordKeepsTheWordsOtherByte()
    {
        TransferBench bench(QStringLiteral("93C46 x16"));
        bench.board.FillPattern();
        Offer(bench, "KELO");
        bench.Choose(QStringLiteral("93C46 x16"));
        const QByteArray before = bench.board.Image();
        std::fill(bench.buffer.begin(), bench.buffer.end(), std::uint8_t(0xA5));
        const std::vector<memory::ByteRange> only{{3, 9}, {20, 21}};
        const memory::TransferResult result =
            memory::WriteMemoryRanges(bench.state, bench.buffer.data(), only, bench.link, bench.ui);
        QCOMPARE(result.status, TransferStatus::Done);
        QByteArray expected = before;
        expected.replace(3, 6, QByteArray(6, char(0xA5)));
        expected[20] = char(0xA5);
        QCOMPARE(bench.board.Image().toHex(), expected.toHex());
        // Only whole words at even addresses went out.
        for (const SimulatedBoard::Request& request : bench.board.Requests()) {
            if (request.bytes.startsWith(QByteArray::fromHex("514D57")))
                QCOMPARE(std::uint8_t(request.bytes.at(6)) % 2, 0);
        }
    }

    // The Microwire erase is one request; the part holds FF afterwards.
    void aMicrowirePartErasesInOneRequest()
    {
        TransferBench bench(QStringLiteral("93C56"));
        bench.board.FillPattern();
        Offer(bench, "KELO");
        bench.Choose(QStringLiteral("93C56"));
        const memory::TransferResult result = memory::EraseMemory(bench.state, bench.link, bench.ui);
        QCOMPARE(result.status, TransferStatus::Done);
        QCOMPARE(result.position, 256);
        QVERIFY(bench.board.Image() == QByteArray(256, char(0xFF)));
        QCOMPARE(familyLines(bench.board.RequestLog()).last(), familyRequest("51 4D 45 09 00 00 00 00 00 00 00"));
    }

    // Refusals end the run with their own words, never with success.
    void refusalsAreReported_data()
    {
        QTest::addColumn<QString>("wired");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<int>("protect"); // BP bits; -1: WP low
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("written"); // the bytes the result says were written

        // A page write is on its way behind the refused one, and is refused
        // too.
        QTest::newRow("BP protects the upper half")
            << "25LC256" << "25LC256" << QByteArray("KEI") << 2
            << "Memory write protected (WP pin or block protection)!" << 1 + 1 + 256 + 1 + 1 << 16384;
        QTest::newRow("WP low") << "25LC640" << "25LC640" << QByteArray("KEI") << -1
                                << "Memory write protected (WP pin or block protection)!" << 4 << 0;
        QTest::newRow("Microwire chosen, SPI wired") << "25LC256" << "93C66" << QByteArray("KEIO") << 0 << "No memory!"
                                                     << 1 << 0;
        QTest::newRow("SPI chosen, Microwire wired") << "93C66" << "25LC256" << QByteArray("KEIO") << 0 << "No memory!"
                                                     << 1 << 0;
        QTest::newRow("SPI chosen, I2C wired") << "24C256" << "25LC256" << QByteArray("KEIO") << 0 << "No memory!"
                                               << 1 << 0;
        QTest::newRow("I2C chosen, SPI wired") << "25LC256" << "24C256" << QByteArray("KEIO") << 0 << "No memory!"
                                               << 1 << 0;
        QTest::newRow("a board without the family") << "93C66" << "93C66" << QByteArray("KEI") << 0
                                                    << "The programmer's firmware cannot drive this memory family!" << 0
                                                    << 0;
        QTest::newRow("a board without early answers") << "25LC256" << "25LC256" << QByteArray() << 0
                                                       << "The programmer's firmware cannot drive this memory family!"
                                                       << 0 << 0;
    }
    void refusalsAreReported()
    {
        QFETCH(QString, wired);
        QFETCH(QString, chosen);
        QFETCH(QByteArray, tag);
        QFETCH(int, protect);
        QFETCH(QString, message);
        QFETCH(int, requests);
        QFETCH(int, written);

        TransferBench bench(wired);
        bench.board.FillPattern();
        if (protect < 0)
            bench.board.SetWriteProtectPin(true);
        else
            bench.board.SetBlockProtect(protect);
        Offer(bench, tag);
        bench.Choose(chosen);
        FillUnlikeThePattern(bench.buffer, bench.state.m_nMemSize);
        const QByteArray before = bench.board.Image();
        const memory::TransferResult result =
            memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QVERIFY(!result.Finished());
        QCOMPARE(bench.ui.messages(), QStringList{message});
        QCOMPARE(bench.board.RequestCount(), requests);
        // Protected: what lies below the protected blocks was written, and
        // the result counts no byte or page of the refused writes.
        QVERIFY(bench.board.Image().mid(written) == before.mid(written));
        QVERIFY(bench.board.Image().left(written) == bench.BufferBytes(0, written));
        QCOMPARE(result.position, written);
        QCOMPARE(result.pagesWritten, written / 64);
        // A read of the wrong family is no success either.
        bench.ClearRecords();
        const memory::TransferResult read = memory::OnReadMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QCOMPARE(read.Finished(), protect != 0);
    }

    // A line that died before the run (here at the check of what is in the
    // socket) leaves the link without the board's tag: the run says what a
    // 24Cxx run says there, not that the firmware lacks the family.
    void aLineLostBeforeTheRunIsNoMemory()
    {
        TransferBench bench(QStringLiteral("93C66"));
        bench.board.FillPattern();
        Offer(bench, "KEIO");
        bench.Choose(QStringLiteral("93C66"));
        for (const boardsim::FaultKind what : {boardsim::FaultKind::NoAnswer, boardsim::FaultKind::Unplug}) {
            boardsim::BoardFault fault;
            fault.what = what;
            fault.on = boardsim::RequestKind::Family;
            fault.nth = 1;
            bench.board.AddFault(fault);
        }
        memory::OtherTypeInSocket(bench.state, bench.link);
        QVERIFY(bench.link.Lost());
        const QByteArray before = bench.board.Image();
        FillUnlikeThePattern(bench.buffer, bench.state.m_nMemSize);
        memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
        memory::OnReadMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QCOMPARE(bench.ui.messages(), (QStringList{"No memory!", "No memory!"}));
        QVERIFY(bench.board.Image() == before);
    }

    // A write whose only page lies under the block protection: the refusal
    // is the answer still on its way when the run ends, and says so.
    void aRefusedLastPageIsReportedAsProtected()
    {
        TransferBench bench(QStringLiteral("25LC256"));
        bench.board.FillPattern();
        bench.board.SetBlockProtect(1);
        Offer(bench, "KEI");
        bench.Choose(QStringLiteral("25LC256"));
        FillUnlikeThePattern(bench.buffer, bench.state.m_nMemSize);
        const QByteArray before = bench.board.Image();
        const memory::ByteRange lastPage[] = {{32768 - 64, 32768}};
        const memory::TransferResult result =
            memory::WriteMemoryRanges(bench.state, bench.buffer.data(), lastPage, bench.link, bench.ui);
        QCOMPARE(result.status, TransferStatus::WriteProtected);
        QVERIFY(bench.board.Image() == before);
        QCOMPARE(result.pagesWritten, 0);
    }

    // The board's other answers to a family request: a checksum it found
    // wrong is sent once more; busy, none or another byte is a failed write;
    // a short read names where it broke off.
    void theBoardsAnswersToTheFamilyRequest_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("what"); // FaultKind
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("extra"); // family requests beyond the run's own
        // Requests: the detect, the first read, then the writes.
        QTest::newRow("C, then written") << true << int(boardsim::FaultKind::WrongFirstByte) << int(REPLY_BAD_CHECK)
                                         << "32768 Bytes written" << 1;
        QTest::newRow("B: still busy") << true << int(boardsim::FaultKind::WrongFirstByte) << int(REPLY_BUSY)
                                       << "Write error!" << 0;
        QTest::newRow("no answer") << true << int(boardsim::FaultKind::NoAnswer) << 0 << "Write error!" << 0;
        QTest::newRow("a read that comes up short") << false << int(boardsim::FaultKind::ShortAnswer) << 0
                                                    << "Error at 255 Byte!" << 0;
    }
    void theBoardsAnswersToTheFamilyRequest()
    {
        QFETCH(bool, write);
        QFETCH(int, what);
        QFETCH(int, value);
        QFETCH(QString, message);
        QFETCH(int, extra);
        TransferBench bench(QStringLiteral("25LC256"));
        bench.board.FillPattern();
        Offer(bench, "KEI");
        bench.Choose(QStringLiteral("25LC256"));
        boardsim::BoardFault fault;
        fault.what = boardsim::FaultKind(what);
        fault.on = boardsim::RequestKind::Family;
        fault.nth = write ? 3 : 2;
        fault.value = std::uint8_t(value);
        bench.board.AddFault(fault);
        FillUnlikeThePattern(bench.buffer, 32768);
        const memory::TransferResult result =
            write ? memory::OnWriteMemory(bench.state, bench.buffer.data(), bench.link, bench.ui)
                  : memory::OnReadMemory(bench.state, bench.buffer.data(), bench.link, bench.ui);
        QCOMPARE(bench.ui.messages(), QStringList{message});
        QCOMPARE(result.Finished(), extra > 0);
        if (result.Finished())
            QCOMPARE(bench.board.RequestCount(boardsim::RequestKind::Family), 2 + 512 + extra);
    }

    // Detect: the I2C bus first, then SPI, then Microwire where the board
    // offers them; a blank part answers but cannot tell its size.
    void detectTriesEachFamilyInTurn_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("blank");
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QString>("found"); // the type's name, "" for none
        QTest::addColumn<int>("family");
        QTest::addColumn<QStringList>("asked"); // the requests' first bytes

        // An I2C detect that finds nothing is followed by the probe: a blank
        // 24Cxx stops the search there.
        const QStringList all{"54", "50 50", "51 53 54", "51 4D 54"};
        QTest::newRow("24C16 stops at I2C") << "24C16" << false << QByteArray("KEIO") << "24C16" << 2 << QStringList{"54"};
        QTest::newRow("25LC256") << "25LC256" << false << QByteArray("KEIO") << "25LC256" << 4
                                 << QStringList{"54", "50 50", "51 53 54"};
        QTest::newRow("93C66") << "93C66" << false << QByteArray("KEIO") << "93C66" << 5 << all;
        QTest::newRow("93C56 told by its halves") << "93C56" << false << QByteArray("KEIO") << "93C56" << 5 << all;
        QTest::newRow("93C76 x16") << "93C76 x16" << false << QByteArray("KEIO") << "93C76 x16" << 5 << all;
        QTest::newRow("blank 25LC256") << "25LC256" << true << QByteArray("KEIO") << "" << 4
                                       << QStringList{"54", "50 50", "51 53 54"};
        QTest::newRow("blank 24C16 stops at I2C") << "24C16" << true << QByteArray("KEIO") << "" << 2
                                                  << QStringList{"54", "50 50"};
        QTest::newRow("blank 93C46") << "93C46" << true << QByteArray("KEIO") << "" << 5 << all;
        QTest::newRow("nothing anywhere") << "None" << false << QByteArray("KEIO") << "" << 0
                                          << QStringList{"54", "50 50", "51 53 54", "51 4D 54"};
        QTest::newRow("an old board asks I2C only") << "25LC256" << false << QByteArray("KE") << "" << 0
                                                    << QStringList{"54", "50 50"};
    }
    void detectTriesEachFamilyInTurn()
    {
        QFETCH(QString, chip);
        QFETCH(bool, blank);
        QFETCH(QByteArray, tag);
        QFETCH(QString, found);
        QFETCH(int, family);
        QFETCH(QStringList, asked);

        TransferBench bench(chip);
        if (!blank)
            bench.board.FillPattern();
        // This board sizes an I2C part whatever it holds: a blank one is
        // told as the firmware tells it.
        else if (chip.startsWith(QLatin1String("24")))
            bench.board.SetDetectAnswer("000");
        Offer(bench, tag);
        const memory::DetectReport report = memory::DetectMemory(bench.state, bench.link);
        QCOMPARE(report.family, family);
        QCOMPARE(report.blank, blank);
        const int nameIndex = memory::ApplyMemoryType(bench.state);
        QCOMPARE(QString::fromLatin1(MemTypeNames[std::size_t(nameIndex)]), found.isEmpty() ? QStringLiteral("None") : found);
        if (!found.isEmpty())
            QCOMPARE(bench.state.m_nMemSize, int(hardware::FindPart(found.toStdString())->size));
        QStringList heads;
        for (const QString& line : bench.board.RequestLog())
            heads << (line.startsWith(QLatin1String("51")) ? line.left(8) : line);
        QCOMPARE(heads, asked);
    }

    void detectTellsAnSpiPartsBlockProtection()
    {
        TransferBench bench(QStringLiteral("25LC640"));
        bench.board.FillPattern();
        bench.board.SetBlockProtect(2);
        Offer(bench, "KEIO");
        const memory::DetectReport report = memory::DetectMemory(bench.state, bench.link);
        QCOMPARE(report.family, int(TYPE_SPI));
        QCOMPARE(report.blockProtect, 2);
    }

    // A type chosen by hand is checked against what the board detects, also
    // across the families.
    void anotherTypeInTheSocketIsNamed()
    {
        TransferBench bench(QStringLiteral("93C56"));
        bench.board.FillPattern();
        Offer(bench, "KEIO");
        bench.Choose(QStringLiteral("93C66"));
        const std::optional<memory::DetectedType> other = memory::OtherTypeInSocket(bench.state, bench.link);
        QVERIFY(other);
        QCOMPARE(QString::fromLatin1(MemTypeNames[std::size_t(other->nameIndex)]), QStringLiteral("93C56"));
        bench.Choose(QStringLiteral("24C256"));
        QVERIFY(memory::OtherTypeInSocket(bench.state, bench.link));
        bench.Choose(QStringLiteral("93C56"));
        QVERIFY(!memory::OtherTypeInSocket(bench.state, bench.link));
    }
};

KARVELIN_TEST_MAIN(TestMemoryFamilies)
#include "tst_memory_families.moc"
