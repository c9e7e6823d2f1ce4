// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "boardsim/boardoptions.h"
#include "boardsim/simulatedboard.h"

using namespace boardsim;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The answer the board gives to one request, well after it came.
QByteArray exchange(SimulatedBoard& board, const QByteArray& request, qint64 at = 0)
{
    board.Receive(request, at);
    return board.TakeAnswer(at + 1000);
}

} // namespace

class TestBoardsimBoard : public QObject
{
    Q_OBJECT

private slots:
    void answersEachRequest_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");

        QTest::newRow("version") << "24C16" << hex("56") << hex("31");
        QTest::newRow("detect 24C08") << "24C08" << hex("54") << QByteArray("283");
        QTest::newRow("detect AT24C01!") << "AT24C01!" << hex("54") << QByteArray("180");
        QTest::newRow("detect 24C4096") << "24C4096" << hex("54") << QByteArray("387");
        QTest::newRow("detect None") << "None" << hex("54") << QByteArray("010");
        QTest::newRow("probe 24C16") << "24C16" << hex("5050") << hex("59");
        QTest::newRow("probe 24C16 block 7") << "24C16" << hex("5057") << hex("59");
        QTest::newRow("probe 24C02 block 1") << "24C02" << hex("5051") << hex("4E");
        QTest::newRow("probe 24C16 at 0x78") << "24C16" << hex("5078") << hex("4E");
        QTest::newRow("probe AT24C01! at 0x78") << "AT24C01!" << hex("5078") << hex("59");
        QTest::newRow("probe AT24C01! at 0x50") << "AT24C01!" << hex("5050") << hex("4E");
        QTest::newRow("probe None") << "None" << hex("5050") << hex("4E");
        QTest::newRow("begin z") << "24C02" << hex("7A") << hex("7A");
        QTest::newRow("begin Z") << "24C256" << hex("5A") << hex("5A");
        QTest::newRow("read type 1 at 0x10") << "AT24C01!" << hex("521004") << hex("10111213");
        QTest::newRow("read type 1 wraps") << "AT24C01!" << hex("527E04") << hex("7E7F0001");
        QTest::newRow("read type 2 from 0") << "24C16" << hex("525304") << hex("00010203");
        QTest::newRow("read type 3 from 0") << "24C512" << hex("525003") << hex("000102");
        QTest::newRow("read of 0 bytes") << "24C16" << hex("525000") << QByteArray();
        QTest::newRow("read None") << "None" << hex("525002") << hex("FFFF");
        QTest::newRow("write type 2") << "24C02" << hex("570350AA11") << hex("41");
        QTest::newRow("write type 3") << "24C64" << hex("5704500010EE") << hex("41");
        QTest::newRow("write type 1") << "AT24C01!" << hex("57050401020304") << hex("41");
        QTest::newRow("write None") << "None" << hex("570350AA11") << hex("4E");
        QTest::newRow("write to device 0x60") << "24C02" << hex("57036000EE") << hex("4E");
        QTest::newRow("detect 24LC515") << "24LC515" << hex("54") << QByteArray("374");
        QTest::newRow("probe 24LC515 bank 1") << "24LC515" << hex("5054") << hex("59");
        QTest::newRow("probe 24LC515 at 0x51") << "24LC515" << hex("5051") << hex("4E");
        QTest::newRow("read 24LC515 outside its banks") << "24LC515" << hex("525202") << hex("FFFF");
        QTest::newRow("write 24LC515 outside its banks") << "24LC515" << hex("5704510000EE") << hex("4E");
        QTest::newRow("unknown byte") << "24C16" << hex("00") << QByteArray();
    }

    void answersEachRequest()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);

        SimulatedBoard board(chip);
        board.FillPattern();
        // Fed one byte at a time: nothing comes back before the last byte.
        for (qsizetype i = 0; i + 1 < request.size(); ++i) {
            board.Receive(std::uint8_t(request.at(i)), 0);
            QVERIFY(!board.NextAnswerAt());
        }
        board.Receive(std::uint8_t(request.back()), 0);
        QCOMPARE(board.TakeAnswer(0).toHex(' '), answer.toHex(' '));
        QCOMPARE(board.RequestCount(), 1);
    }

    void versionAndDetectAnswersAreSettable()
    {
        SimulatedBoard board(QStringLiteral("24C16"));
        board.SetVersion('3');
        QCOMPARE(exchange(board, hex("56")), QByteArray("3"));
        board.SetVersionAnswer(QByteArray("1xy"));
        QCOMPARE(exchange(board, hex("56")), QByteArray("1xy"));
        board.SetDetectAnswer(QByteArray("39"));
        QCOMPARE(exchange(board, hex("54")), QByteArray("39"));
        board.ClearDetectAnswer();
        QCOMPARE(exchange(board, hex("54")), QByteArray("287"));
    }

    // Each row: a write request, then "address:bytes" pieces that must hold
    // afterwards on a board erased to 0xFF.
    void writesLandWhereTheRequestSays_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("expected");

        QTest::newRow("24C16 block 3") << "24C16" << true << hex("57065310 01020304") << "310:01020304";
        QTest::newRow("24C1024 block 1") << "24C1024" << true << hex("5705511234 AABB") << "11234:AABB";
        QTest::newRow("24C4096 block 7") << "24C4096" << true << hex("570557FFF0 CCDD") << "7FFF0:CCDD";
        QTest::newRow("AT24C01! at 0x7C") << "AT24C01!" << true << hex("57057C 01020304") << "7C:01020304";
        QTest::newRow("24C02 wraps in its page") << "24C02" << true << hex("57055006 A1A2A3")
                                                 << "6:A1A2 0:A3 2:FF";
        QTest::newRow("24C02 without wrap") << "24C02" << false << hex("57055006 A1A2A3")
                                            << "6:A1A2A3 0:FF";
        QTest::newRow("24C256 wraps at 64")
            << "24C256" << true << hex("5713 5007F8 000102030405060708090A0B0C0D0E0F")
            << "7F8:0001020304050607 7C0:08090A0B0C0D0E0F 800:FF";
        QTest::newRow("24C00 has no page") << "24C00" << true << hex("57045005AABB") << "5:BB 6:FF";
        QTest::newRow("24C01 address past the end") << "24C01" << true << hex("57035080EE") << "0:EE";
        QTest::newRow("24LC515 bank 1") << "24LC515" << true << hex("5705541234 AABB") << "9234:AABB 1234:FF";
        QTest::newRow("24LC515 rolls over inside its bank")
            << "24LC515" << true << hex("5705549234 AABB") << "9234:AABB 1234:FF";
    }

    void writesLandWhereTheRequestSays()
    {
        QFETCH(QString, chip);
        QFETCH(bool, wrap);
        QFETCH(QByteArray, request);
        QFETCH(QString, expected);

        SimulatedBoard board(chip);
        board.SetPageWrap(wrap);
        QCOMPARE(exchange(board, request), hex("41"));
        for (const QString& piece : expected.split(QLatin1Char(' '))) {
            const int address = piece.section(QLatin1Char(':'), 0, 0).toInt(nullptr, 16);
            const QByteArray bytes = QByteArray::fromHex(piece.section(QLatin1Char(':'), 1).toLatin1());
            QCOMPARE(board.Image().mid(address, bytes.size()).toHex(), bytes.toHex());
        }
    }

    void readsContinueAcrossBlocks_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("blockSize");

        QTest::newRow("24C04") << "24C04" << 256;
        QTest::newRow("24C16") << "24C16" << 256;
        QTest::newRow("24C1024") << "24C1024" << 65536;
    }

    void readsContinueAcrossBlocks()
    {
        QFETCH(QString, chip);
        QFETCH(int, blockSize);

        SimulatedBoard board(chip);
        board.FillPattern();
        const char begin = board.Chip().type == 3 ? 'Z' : 'z';
        // A read that starts and stops half way, then a begin-read starts over.
        exchange(board, QByteArray(1, begin));
        QCOMPARE(exchange(board, hex("525020")).size(), 32);
        QCOMPARE(exchange(board, QByteArray(1, begin)), QByteArray(1, begin));

        QByteArray read;
        for (int address = 0; address < board.MemorySize(); address += 32) {
            QByteArray request = hex("52");
            request.append(char(0x50 | (address / blockSize)));
            request.append(char(32));
            read += exchange(board, request);
        }
        QVERIFY(read == board.Image());
    }

    // The device byte picks the bank; one address counter rolls over inside
    // whichever bank is read.
    void aBankedChipReadsInsideTheBankItsDeviceBytePicks()
    {
        SimulatedBoard board(QStringLiteral("24LC515"));
        board.FillPattern();
        const QByteArray image = board.Image();
        QCOMPARE(exchange(board, hex("5A")), hex("5A"));
        QCOMPARE(exchange(board, hex("525420")), image.mid(0x8000, 32));
        QCOMPARE(exchange(board, hex("525020")), image.mid(32, 32));
        QByteArray bank;
        for (int i = 0; i < 1024; ++i)
            bank += exchange(board, hex("525420"));
        QCOMPARE(bank, image.mid(0x8040, 0x8000 - 0x40) + image.mid(0x8000, 0x40));
    }

    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("answers");

        QTest::newRow("no answer to the 2nd write")
            << "no-answer,on=write,nth=2" << "24C02" << QStringList{"57035000AA", "57035000AA", "57035000AA"}
            << QStringList{"41", "", "41"};
        QTest::newRow("no answer to the 3rd request")
            << "no-answer,nth=3" << "24C02" << QStringList{"56", "7A", "56", "56"}
            << QStringList{"31", "7A", "", "31"};
        QTest::newRow("a letter for a version")
            << "wrong-byte,on=version,value=x" << "24C02" << QStringList{"56"} << QStringList{"78"};
        QTest::newRow("wrong first byte of a read")
            << "wrong-byte,on=read,value=0x3F" << "24C02" << QStringList{"525002", "525002"}
            << QStringList{"3F01", "3F03"};
        QTest::newRow("wrong echo") << "wrong-byte,on=begin-read,value=Z" << "24C02" << QStringList{"7A"}
                                    << QStringList{"5A"};
        QTest::newRow("short read") << "short,on=read" << "24C02" << QStringList{"525004", "525004"}
                                    << QStringList{"000102", "040506"};
        QTest::newRow("long read") << "long,on=read,count=2,value=0xEE" << "24C02" << QStringList{"525002"}
                                   << QStringList{"0001EEEE"};
        QTest::newRow("late last byte, all in by then") << "late-last,on=read,delay=40" << "24C02"
                                                        << QStringList{"525003"} << QStringList{"000102"};
        QTest::newRow("noise for a detect")
            << "garbage,on=detect" << "24C08" << QStringList{"54"} << QStringList{"F38C00E1"};
        QTest::newRow("given garbage") << "garbage,on=version,bytes=0102" << "24C08" << QStringList{"56"}
                                       << QStringList{"0102"};
        QTest::newRow("no chip") << "no-chip" << "24C08" << QStringList{"5050", "56"}
                                 << QStringList{"4E", "31"};
        QTest::newRow("unplugged after 2")
            << "unplug,nth=2" << "24C08" << QStringList{"56", "56", "56"} << QStringList{"31", "31", ""};
        QTest::newRow("stalled after 2")
            << "stall,nth=2" << "24C08" << QStringList{"56", "56", "56"} << QStringList{"31", "31", ""};
    }

    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, chip);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, answers);

        QString error;
        const std::optional<BoardFault> parsed = ParseFault(fault, &error);
        QVERIFY2(parsed, qPrintable(error));
        SimulatedBoard board(chip);
        board.FillPattern();
        board.AddFault(*parsed);
        QStringList got;
        for (int i = 0; i < requests.size(); ++i)
            got << QString::fromLatin1(exchange(board, hex(qPrintable(requests.at(i))), i * 2000).toHex().toUpper());
        QCOMPARE(got, answers);
    }

    void faultsCountFromWhenTheyAreAdded()
    {
        SimulatedBoard board(QStringLiteral("24C02"));
        exchange(board, hex("57035000AA"));
        exchange(board, hex("57035000AA"));
        board.AddFault(*ParseFault(QStringLiteral("wrong-byte,on=write,nth=2,value=E")));
        QCOMPARE(exchange(board, hex("57035000AA")), QByteArray("A"));
        QCOMPARE(exchange(board, hex("57035000AA")), QByteArray("E"));
        QCOMPARE(exchange(board, hex("57035000AA")), QByteArray("A"));
    }

    void badFaultTextsAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << "sometimes";
        QTest::newRow("unknown kind") << "late,on=erase";
        QTest::newRow("bad number") << "late,delay=soon";
        QTest::newRow("bad hex") << "garbage,bytes=0G";
        QTest::newRow("unknown key") << "late,when=now";
        QTest::newRow("garbage past the bound") << "garbage,count=2147483647";
        QTest::newRow("long past the bound") << "long,count=1001";
        QTest::newRow("count past an int") << "short,count=2147483648";
        QTest::newRow("delay past the bound") << "late,delay=60001";
    }

    void badFaultTextsAreRefused()
    {
        QFETCH(QString, text);
        QString error;
        QVERIFY(!ParseFault(text, &error));
        QVERIFY(!error.isEmpty());
    }

    void faultBoundsAreTaken()
    {
        QCOMPARE(ParseFault(QStringLiteral("garbage,count=1000"))->count, 1000);
        QCOMPARE(ParseFault(QStringLiteral("late,delay=60000"))->delayMs, 60000);
        QString error;
        ParseFault(QStringLiteral("long,count=5000"), &error);
        QCOMPARE(error, QStringLiteral("count=5000 is out of range: at most 1000"));
    }

    void aStalledOrUnpluggedBoardComesBackOnReplug()
    {
        SimulatedBoard board(QStringLiteral("24C02"));
        board.AddFault(BoardFault::Stall(1, RequestKind::Version));
        board.AddFault(*ParseFault(QStringLiteral("unplug,on=version,nth=2,delay=0")));
        QCOMPARE(exchange(board, hex("56")), QByteArray("1"));
        QVERIFY(board.IsStalled());
        QCOMPARE(exchange(board, hex("56")), QByteArray());
        board.Replug();
        QVERIFY(!board.IsStalled());
        QCOMPARE(exchange(board, hex("56")), QByteArray("1"));
        QVERIFY(board.IsUnplugged());
        QCOMPARE(board.UnplugGraceMs(), 0);
        board.Replug();
        QCOMPARE(exchange(board, hex("56")), QByteArray("1"));
        QCOMPARE(board.RequestCount(RequestKind::Version), 3);
    }

    // A board that names extensions in its tag carries them out; without
    // the tag their bytes are unknown requests that go unanswered.
    void aTagNamesTheExtensionsTheBoardCarriesOut_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("busKHz");

        QTest::newRow("version and tag") << QByteArray("KEFLS") << hex("56") << QByteArray("1KEFLS\n") << 100;
        QTest::newRow("bus at 400 kHz") << QByteArray("KF") << hex("4634") << hex("46") << 400;
        QTest::newRow("bus, other digit") << QByteArray("KF") << hex("4632") << hex("4E") << 100;
        QTest::newRow("long read") << QByteArray("KL") << hex("4C500005") << hex("0001020304") << 100;
        QTest::newRow("line speed, other digit") << QByteArray("KS") << hex("5334") << hex("4E") << 100;
        QTest::newRow("untagged: no bus speed") << QByteArray() << hex("4634") << QByteArray() << 100;
        QTest::newRow("untagged: no long read") << QByteArray("KEFS") << hex("4C") << QByteArray() << 100;
    }
    void aTagNamesTheExtensionsTheBoardCarriesOut()
    {
        QFETCH(QByteArray, tag);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(int, busKHz);
        SimulatedBoard board(QStringLiteral("24C16"));
        board.FillPattern();
        board.SetTag(tag);
        QCOMPARE(exchange(board, request).toHex(' '), answer.toHex(' '));
        QCOMPARE(board.BusKHz(), busKHz);
    }

    // A page write is taken whole and checked before anything is written:
    // its checksum, flags and count, then the device byte. It lands as a
    // bus write does, wrapping inside the part's page.
    void pageWritesAreCheckedBeforeTheyLand_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("at"); // where the memory changed
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("two address bytes") << "24C256" << hex("58025012400004DEADBEEF976B") << hex("41") << 0x1240
                                           << hex("DEADBEEF");
        QTest::newRow("one address byte, wrapping inside the page")
            << "24C02" << hex("5801500014000810111213141516176CA1") << hex("41") << 0x10 << hex("1415161710111213");
        QTest::newRow("the AT24C01's address as the device byte")
            << "AT24C01!" << hex("5800500000000401020304EF4B") << hex("41") << 0x50 << hex("01020304");
        QTest::newRow("another block") << "24C16" << hex("58015100100002AABBA6B0") << hex("41") << 0x110 << hex("AABB");
        QTest::newRow("bad checksum") << "24C02" << hex("58015000100001AA1044") << hex("43") << 0 << QByteArray();
        QTest::newRow("count 0") << "24C256" << hex("580250000000001686") << hex("43") << 0 << QByteArray();
        QTest::newRow("flags 3") << "24C02" << hex("58035000100001AA70A0") << hex("43") << 0 << QByteArray();
        QTest::newRow("device above 0x7F") << "24C02" << hex("5801E000100001AAEBEF") << hex("4E") << 0 << QByteArray();
        QTest::newRow("no chip") << "None" << hex("58015000100001AA1043") << hex("4E") << 0 << QByteArray();
    }
    void pageWritesAreCheckedBeforeTheyLand()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(int, at);
        QFETCH(QByteArray, bytes);
        SimulatedBoard board(chip);
        board.FillPattern();
        board.SetTag("KEP");
        QByteArray expected = board.Image();
        expected.replace(at, bytes.size(), bytes);
        QCOMPARE(exchange(board, request).toHex(' '), answer.toHex(' '));
        QCOMPARE(board.Image().toHex(), expected.toHex());
        QCOMPARE(board.RequestCount(RequestKind::PageWrite), 1);
        // A board whose tag does not name them takes the letter for an
        // unknown byte.
        board.SetTag("KEFLS");
        QCOMPARE(exchange(board, request.left(1)), QByteArray());
        QCOMPARE(board.RequestCount(RequestKind::Unknown), 1);
    }

    // Q, the family request, taken whole and checked as the page write is
    // (the CRCs here computed bit by bit, apart from the program's table);
    // tags I and O name the families it serves.
    void familyRequestsAreCheckedAndCarriedOut_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("protect"); // BP bits
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer"); // "image:A,N" for the image's bytes from A on
        QTest::addColumn<int>("at");            // where the memory changed, -1: erased to FF
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("SPI read, two address bytes") << "25LC256" << 0 << hex("5153520200010000040000966B")
                                                     << QByteArray("image:256,4") << 0 << QByteArray();
        QTest::newRow("SPI read, ninth bit") << "25LC040" << 0 << hex("515352050001F000020000DC85")
                                             << QByteArray("image:496,2") << 0 << QByteArray();
        QTest::newRow("SPI write wraps inside its page")
            << "25LC256" << 0 << hex("5153570200003E00000004DEADBEEFAEF5") << hex("41") << 0x3E << hex("DEAD");
        QTest::newRow("SPI write in a protected quarter")
            << "25LC256" << 1 << hex("51535702007FF0000000010184BB") << hex("57") << 0 << QByteArray();
        QTest::newRow("SPI write below the protected quarter")
            << "25LC256" << 1 << hex("5153570200003E00000004DEADBEEFAEF5") << hex("41") << 0x3E << hex("DEAD");
        QTest::newRow("SPI status, BP shown") << "25LC256" << 3 << hex("5153530200000000000000E428") << hex("0C") << 0
                                              << QByteArray();
        QTest::newRow("SPI detect on contents") << "25LC256" << 0 << hex("51535402000000000000005583")
                                                << hex("590F00") << 0 << QByteArray();
        QTest::newRow("SPI detect, Microwire wired") << "93C46" << 0 << hex("51535402000000000000005583")
                                                     << hex("4E0000") << 0 << QByteArray();
        QTest::newRow("SPI erase is no op") << "25LC256" << 0 << hex("5153450200000000000000ED5E") << hex("43") << 0
                                            << QByteArray();
        QTest::newRow("SPI clock 3") << "25LC256" << 0 << hex("51535732000010000000020102CFA8") << hex("43") << 0
                                     << QByteArray();
        QTest::newRow("Microwire read x8") << "93C66" << 0 << hex("514D52090000100003000029CC")
                                           << QByteArray("image:16,3") << 0 << QByteArray();
        QTest::newRow("Microwire read x16") << "93C66 x16" << 0 << hex("514D52280000100004000090E7")
                                            << QByteArray("image:16,4") << 0 << QByteArray();
        QTest::newRow("Microwire write a word") << "93C66 x16" << 0 << hex("514D572800001000000002AABB1F4F") << hex("41")
                                                << 0x10 << hex("AABB");
        QTest::newRow("Microwire word at an odd address")
            << "93C66 x16" << 0 << hex("514D572800001100000002AABBA72E") << hex("43") << 0 << QByteArray();
        QTest::newRow("Microwire write, no part") << "25LC256" << 0 << hex("514D570900001000000003AABBCCB099")
                                                  << hex("4E") << 0 << QByteArray();
        QTest::newRow("Microwire erase") << "93C66" << 0 << hex("514D4509000000000000009693") << hex("41") << -1
                                         << QByteArray();
        QTest::newRow("Microwire detect") << "93C66" << 0 << hex("514D5409000000000000002E4E") << hex("590900") << 0
                                          << QByteArray();
        QTest::newRow("Microwire detect, the half part") << "93C56" << 0 << hex("514D5409000000000000002E4E")
                                                         << hex("590800") << 0 << QByteArray();
        QTest::newRow("bad checksum") << "25LC256" << 0 << hex("5153520200010000040000966C") << hex("43") << 0
                                      << QByteArray();
    }
    void familyRequestsAreCheckedAndCarriedOut()
    {
        QFETCH(QString, chip);
        QFETCH(int, protect);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(int, at);
        QFETCH(QByteArray, bytes);
        SimulatedBoard board(chip);
        board.FillPattern();
        board.SetBlockProtect(protect);
        board.SetTag("KELSPIO");
        QByteArray expected = board.Image();
        if (at < 0)
            expected.fill(char(0xFF));
        else
            expected.replace(at, bytes.size(), bytes);
        if (answer.startsWith("image:")) {
            const QList<QByteArray> where = answer.mid(6).split(',');
            answer = board.Image().mid(where[0].toInt(), where[1].toInt());
        }
        if (request.startsWith(hex("5153570200003E"))) // the wrap: the rest at the page's start
            expected.replace(0, 2, hex("BEEF"));
        QCOMPARE(exchange(board, request).toHex(' '), answer.toHex(' '));
        QCOMPARE(board.Image().toHex(), expected.toHex());
        QCOMPARE(board.RequestCount(RequestKind::Family), 1);
    }

    void familyRequestsNeedTheirTagAndPart()
    {
        SimulatedBoard board(QStringLiteral("93C66"));
        board.FillPattern();
        const QByteArray detectMicrowire = hex("514D5409000000000000002E4E");
        // Without I or O, Q is an unknown byte; with I alone, Microwire is no family it serves.
        board.SetTag("KELSP");
        QCOMPARE(exchange(board, detectMicrowire.left(1)), QByteArray());
        QCOMPARE(board.RequestCount(RequestKind::Unknown), 1);
        board.SetTag("KELSPI");
        QCOMPARE(exchange(board, detectMicrowire).toHex(), QByteArray("43"));
        // A blank part answers, but cannot tell its size; the I2C side sees none.
        board.SetTag("KELSPO");
        board.Fill(0xFF);
        QCOMPARE(exchange(board, detectMicrowire).toHex(), QByteArray("420900"));
        QCOMPARE(exchange(board, hex("54")), QByteArray("000"));
        QCOMPARE(exchange(board, hex("5050")).toHex(), QByteArray("4e"));
        // WP low refuses every SPI write.
        SimulatedBoard spi(QStringLiteral("25LC256"));
        spi.SetTag("KEI");
        spi.SetWriteProtectPin(true);
        QCOMPARE(exchange(spi, hex("5153570200003E00000004DEADBEEFAEF5")).toHex(), QByteArray("57"));
        QCOMPARE(spi.ByteAt(0x3E), std::uint8_t(0xFF));
    }

    // M in the tag lets the bus speed request take 1000 kHz; a part driven
    // above its rating answers reads with each bit a clock late.
    void theBusSpeedsAndThePartsRating_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QByteArray>("speed");
        QTest::addColumn<QStringList>("rating"); // --bus-rating, if any
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("busKHz");
        QTest::addColumn<QByteArray>("read"); // of the pattern's first four bytes

        const QByteArray right = hex("00010203");
        QTest::newRow("1 MHz, the part rated for it")
            << QByteArray("KFM") << hex("464D") << QStringList{} << hex("46") << 1000 << right;
        QTest::newRow("1 MHz, the part rated 400 kHz")
            << QByteArray("KFM") << hex("464D") << QStringList{"--bus-rating", "400"} << hex("46") << 1000
            << hex("80008101");
        QTest::newRow("1 MHz without M")
            << QByteArray("KF") << hex("464D") << QStringList{} << hex("4E") << 100 << right;
        QTest::newRow("400 kHz, the part rated 100 kHz")
            << QByteArray("KF") << hex("4634") << QStringList{"--bus-rating", "100"} << hex("46") << 400
            << hex("80008101");
        QTest::newRow("back to 100 kHz") << QByteArray("KF") << hex("4631") << QStringList{"--bus-rating", "100"}
                                         << hex("46") << 100 << right;
    }
    void theBusSpeedsAndThePartsRating()
    {
        QFETCH(QByteArray, tag);
        QFETCH(QByteArray, speed);
        QFETCH(QStringList, rating);
        QFETCH(QByteArray, answer);
        QFETCH(int, busKHz);
        QFETCH(QByteArray, read);
        BoardOptions options;
        QString error;
        QCOMPARE(ParseBoardOptions(QStringList{"karvelin-boardsim", "--type", "24C256", "--pattern", "--tag",
                                               QString::fromLatin1(tag)}
                                       + rating,
                                   &options, &error),
                 ParseResult::Ok);
        SimulatedBoard board;
        QVERIFY(ApplyBoardOptions(options, board, &error));
        QCOMPARE(board.RatedBusKHz(), rating.isEmpty() ? 1000 : rating.last().toInt());
        QCOMPARE(exchange(board, speed).toHex(' '), answer.toHex(' '));
        QCOMPARE(board.BusKHz(), busKHz);
        QCOMPARE(exchange(board, hex("5A")), hex("5A"));
        QCOMPARE(exchange(board, hex("525004")).toHex(' '), read.toHex(' '));
    }

    void aLongReadOfCountZeroReads64KiB()
    {
        SimulatedBoard board(QStringLiteral("24C1024"));
        board.FillPattern();
        board.SetTag("KEL");
        board.Receive(hex("5A"), 0);
        board.TakeAnswer(0);
        QCOMPARE(exchange(board, hex("4C510000")), board.Image().left(0x10000));
        QCOMPARE(exchange(board, hex("4C510002")), board.Image().mid(0x10000, 2));
    }

    // The line speed exchange, step by step: "T send HEX RATE" (bytes from
    // the program at T, sent at RATE), "T take HEX RATE" (what a reader at
    // RATE gets by T; - for nothing), "T rate R" (the board's end at T).
    void theBoardsEndOfTheLineSwitchesAsItIsTold_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("framingErrors");

        const QString ask = QStringLiteral("0 send 5333 38400");
        const QString asked = QStringLiteral("0 take 53 38400");
        QTest::newRow("confirmed, then silent for a second")
            << QStringList{ask, asked, "1 rate 1000000", "2 send 55 1000000", "2 take 55 1000000",
                           "1002 rate 1000000", "1003 rate 38400"}
            << 0;
        QTest::newRow("no confirmation within 200 ms")
            << QStringList{ask, asked, "200 rate 1000000", "201 rate 38400"} << 0;
        QTest::newRow("confirmation at the old rate") << QStringList{ask, asked, "5 send 55 38400", "5 take - 38400",
                                                                     "5 rate 38400"}
                                                      << 1;
        QTest::newRow("another byte for the confirmation")
            << QStringList{ask, asked, "5 send 56 1000000", "5 take - 1000000", "5 rate 38400"} << 0;
        QTest::newRow("back on request")
            << QStringList{"0 send 5332 38400", asked, "1 send 55 500000", "1 take 55 500000", "2 send 5330 500000",
                           "2 take 53 500000", "3 rate 38400", "4 send 5050 38400", "4 take 59 38400"}
            << 0;
        QTest::newRow("a byte at 38400 on the faster line")
            << QStringList{ask, asked, "1 send 55 1000000", "1 take 55 1000000", "2 send 5050 38400",
                           "2 take - 38400", "2 rate 38400", "3 send 5050 38400", "3 take 59 38400"}
            << 1;
        QTest::newRow("read at another rate") << QStringList{ask, asked, "1 send 55 1000000", "1 take 00 38400"} << 0;
        QTest::newRow("250000") << QStringList{"0 send 5331 38400", asked, "1 rate 250000"} << 0;
    }
    void theBoardsEndOfTheLineSwitchesAsItIsTold()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, framingErrors);
        SimulatedBoard board(QStringLiteral("24C16"));
        board.SetTag("KEFLS");
        for (const QString& step : steps) {
            const QStringList parts = step.split(QLatin1Char(' '));
            const qint64 at = parts.at(0).toLongLong();
            if (parts.at(1) == QLatin1String("send")) {
                board.Receive(hex(qPrintable(parts.at(2))), at, parts.at(3).toInt());
            } else if (parts.at(1) == QLatin1String("take")) {
                const QByteArray expected = parts.at(2) == QLatin1String("-") ? QByteArray() : hex(qPrintable(parts.at(2)));
                QVERIFY2(board.TakeAnswer(at, parts.at(3).toInt()) == expected, qPrintable(step));
            } else {
                QVERIFY2(board.LineRate(at) == parts.at(2).toInt(), qPrintable(step));
            }
        }
        QCOMPARE(board.FramingErrors(), framingErrors);
    }

    void answersCarryTheirTime()
    {
        SimulatedBoard board(QStringLiteral("24C02"));
        board.SetAnswerLatencyMs(2);
        board.AddFault(*ParseFault(QStringLiteral("late,on=version,delay=40")));
        board.Receive(hex("56"), 100);
        board.Receive(hex("7A"), 101);
        // The echo is due at 103 but stays behind the late version answer.
        QCOMPARE(board.NextAnswerAt(), std::optional<qint64>(142));
        QCOMPARE(board.TakeAnswer(141), QByteArray());
        QCOMPARE(board.TakeAnswer(142), QByteArray("1z"));
        QVERIFY(!board.NextAnswerAt());

        // A slow last byte comes after the rest, and what follows after it.
        board.FillPattern();
        board.AddFault(*ParseFault(QStringLiteral("late-last,on=read,delay=25")));
        board.Receive(hex("525003"), 200);
        board.Receive(hex("7A"), 201);
        QCOMPARE(board.TakeAnswer(226).toHex(), QByteArray("0001"));
        QCOMPARE(board.TakeAnswer(227).toHex(), QByteArray("027a"));
    }

    void purgeDropsOnlyWhatHasArrived()
    {
        SimulatedBoard board(QStringLiteral("24C02"));
        board.AddFault(*ParseFault(QStringLiteral("late,on=begin-read,delay=50")));
        board.Receive(hex("56"), 0);
        board.Receive(hex("7A"), 0);
        board.DiscardArrived(10);
        QCOMPARE(board.TakeAnswer(100), QByteArray("z"));
    }

    void keepsALogAndCounters()
    {
        SimulatedBoard board(QStringLiteral("24C16"));
        board.Receive(hex("56 5050 7A 525320 57045310AABB 00 57"), 0);
        QCOMPARE(board.RequestLog(),
                 QStringList({"56", "50 50", "7A", "52 53 20", "57 04 53 10 AA BB", "00"}));
        QCOMPARE(board.RequestCount(), 6);
        QCOMPARE(board.RequestCount(RequestKind::Write), 1);
        QCOMPARE(board.RequestCount(RequestKind::Read), 1);
        QCOMPARE(board.RequestCount(RequestKind::Unknown), 1);
        QCOMPARE(board.RequestCount(RequestKind::Detect), 0);
        // The unfinished write is received but not yet a request.
        QCOMPARE(board.ReceivedBytes().size(), 15);
        board.ClearRecords();
        QCOMPARE(board.RequestCount(RequestKind::Write), 0);
        QVERIFY(board.RequestLog().isEmpty());
    }

    void contentsFromFillPatternOrImage()
    {
        SimulatedBoard board(QStringLiteral("24C04"));
        QCOMPARE(board.Image(), QByteArray(512, char(0xFF)));
        board.Fill(0x5A);
        QCOMPARE(board.Image(), QByteArray(512, char(0x5A)));
        board.FillPattern();
        QCOMPARE(board.ByteAt(0x0FF), std::uint8_t(0xFF));
        QCOMPARE(board.ByteAt(0x100), std::uint8_t(0x01));
        board.SetImage(QByteArray("abc"), 0x00);
        QCOMPARE(board.Image().left(4), QByteArray("abc\0", 4));
        board.SetImage(QByteArray(600, 'x'));
        QCOMPARE(board.Image(), QByteArray(512, 'x'));
    }
};

KARVELIN_TEST_MAIN(TestBoardsimBoard)
#include "tst_boardsim_board.moc"
