// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "messagerecorder.h"

#include "boardsim/boardoptions.h"
#include "boardsim/simulatedports.h"
#include "link/requests.h"
#include "link/seriallink.h"
#include "platform/clock.h"
#include "platform/settings.h"

using namespace boardsim;

namespace {

// Checks the bytes, waiting time and result of each request a CSerialLink makes of a simulated
// board, on a virtual clock. A data row names a request, the board's options and what is expected;
// run() turns the name into a call and its result into text, so one test body serves many rows.
// Plain tests build clock, ports, board and link in that order, while TaggedBoard does it for a
// link that already knows the board's tag. This name ties them together: initTestCase maps port 1
// to it, and Open(1) then reaches the board added under it.
const QString kBoard = QStringLiteral("sim-com1");

// Results are compared as text, so a failing row prints the judgement's name. There is no default
// branch, which lets a compiler warn when an enumerator is added; a value outside the four gives a
// null string, which equals none of the expected names.
QString answerName(board::Answer answer)
{
    switch (answer) {
    case board::Answer::Expected:
        return QStringLiteral("Expected");
    case board::Answer::Other:
        return QStringLiteral("Other");
    case board::Answer::None:
        return QStringLiteral("None");
    case board::Answer::Failed:
        return QStringLiteral("Failed");
    }
    return QString();
}

// fromHex passes over characters that are not hex digits, so a space inside a literal changes
// nothing: "57045112 34CC" is the six bytes 57 04 51 12 34 CC.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Runs one request by its name and gives its result as text.
QString run(const QString& request, CSerialLink& link)
{
    // Makes the byte vectors for the write requests. Each is held in a named local below, so its
    // bytes live until the request has returned.
    auto bytes = [](std::initializer_list<std::uint8_t> list) { return std::vector<std::uint8_t>(list); };
    if (request == QLatin1String("version")) {
        const char version = board::RequestVersion(link);
        // A zero char stands for no version and is spelled out as "0"; put straight into a QString
        // it would be a string holding one NUL character.
        return version ? QString(QLatin1Char(version)) : QStringLiteral("0");
    }
    if (request == QLatin1String("detect")) {
        const board::DetectAnswer d = board::RequestDetect(link);
        // The three fields are joined in a fixed order, type, address bits, mask, so one text
        // column can check them together: a 24C08 board gives "2,8,3" and an unusable answer
        // "0,0,0".
        return QStringLiteral("%1,%2,%3").arg(d.type).arg(d.addrBits).arg(d.mask);
    }
    // The number is the chip type, and it decides the request's second byte: type 1 is probed with
    // 50 78, type 2 with 50 50.
    if (request == QLatin1String("probe type 1"))
        return answerName(board::RequestProbe(link, 1));
    if (request == QLatin1String("probe"))
        return answerName(board::RequestProbe(link, 2));
    // The letter in the request's name is the byte sent: type 2 begins a read with z (7A), type 3
    // with Z (5A).
    if (request == QLatin1String("begin z"))
        return answerName(board::RequestBeginRead(link, 2));
    if (request == QLatin1String("begin Z"))
        return answerName(board::RequestBeginRead(link, 3));
    // Matches "read" and "read type 1". "long read" starts otherwise and falls through to its own
    // branch further down.
    if (request.startsWith(QLatin1String("read"))) {
        const bool type1 = request == QLatin1String("read type 1");
        // The request is R, the device byte and the count: 52 50 20 asks for 32 bytes, 52 10 04
        // for four. For type 1 the first argument is the memory address itself, which is why the
        // pattern read there starts at 10.
        const std::optional<int> count = board::RequestRead(link, type1 ? 0x10 : 0x50, type1 ? 4 : 32);
        // No value and a count of zero are different results: "not read" is a link that could not
        // read at all, "0:" one that read and got nothing.
        if (!count)
            return QStringLiteral("not read");
        QByteArray first;
        // The bytes are fetched from the link by index after the request, so the loop stops at the
        // count received. Up to four are shown: 32 patterned bytes become "32:00010203", an empty
        // answer just "0:".
        for (int i = 0; i < std::min(*count, 4); ++i)
            first.append(char(link.GetByte(i)));
        return QStringLiteral("%1:%2").arg(*count).arg(QString::fromLatin1(first.toHex().toUpper()));
    }
    // The byte after W counts address and data together. One address byte and four data bytes make
    // 57 05 04 01 02 03 04; the two other writes, 2 + 2 and 3 + 1 bytes, both carry 04.
    if (request == QLatin1String("write type 1")) {
        const auto address = bytes({0x04});
        const auto data = bytes({1, 2, 3, 4});
        return answerName(board::RequestWrite(link, address, data));
    }
    if (request == QLatin1String("write type 2")) {
        const auto address = bytes({0x53, 0x10});
        const auto data = bytes({0xAA, 0xBB});
        return answerName(board::RequestWrite(link, address, data));
    }
    if (request == QLatin1String("write type 3")) {
        const auto address = bytes({0x51, 0x12, 0x34});
        const auto data = bytes({0xCC});
        return answerName(board::RequestWrite(link, address, data));
    }
    if (request == QLatin1String("bus speed"))
        return answerName(board::RequestBusSpeed(link, 400));
    if (request == QLatin1String("long read")) {
        // The callback takes each piece and asks for more, so this gives the total count without
        // looking at the bytes. Handing over and stopping early are tested in
        // aLongReadComesInPieces.
        const std::optional<int> count = board::RequestLongRead(link, 0x50, 32, [](int) { return true; });
        return count ? QStringLiteral("%1").arg(*count) : QStringLiteral("not read");
    }
    // A mistyped request name in a data row ends the whole test program here, so it cannot pass as
    // some empty result. qFatal does not return, which is why no value follows.
    qFatal("no such request: %s", qPrintable(request));
}

// The board behind COM1, set up by karvelin-boardsim's own options.
void setUp(SimulatedBoard& board, const QStringList& arguments)
{
    BoardOptions options;
    QString error;
    // The parser gets a full argument list, so the program's name goes in front of the row's
    // options. Parsing and applying are checked apart: an unknown option fails here, one the board
    // will not take on the next line.
    QCOMPARE(ParseBoardOptions(QStringList{"karvelin-boardsim"} + arguments, &options, &error), ParseResult::Ok);
    QVERIFY(ApplyBoardOptions(options, board, &error));
}

// The letters of what the program may use of the board.
QString extensionLetters(const CSerialLink& link)
{
    const board::Extensions offered = board::ExtensionsOf(link);
    QString letters;
    if (offered.earlyAnswers)
        letters += QLatin1Char('E');
    if (offered.busSpeed)
        letters += QLatin1Char('F');
    if (offered.longRead)
        letters += QLatin1Char('L');
    if (offered.lineSpeed)
        letters += QLatin1Char('S');
    if (offered.pageWrite)
        letters += QLatin1Char('P');
    if (offered.bus1MHz)
        letters += QLatin1Char('M');
    return letters;
}

// A board of Karvelin's firmware behind COM1, its tag known to the link from
// a version request; the clock's records start afresh after it.
struct TaggedBoard {
    // Member order matters: sim refers to a board owned by ports, so ports must be built first.
    // The clock comes before both, so that virtual time is in force when they are made, and link
    // is destroyed before the ports and clock it runs on.
    explicit TaggedBoard(const QStringList& arguments)
        : sim(ports.AddBoard(kBoard))
    {
        // The caller's options come after the default tag. The page write and bus speed tests rely
        // on this by passing a second --tag, which is the one that counts.
        setUp(sim, QStringList{"--tag", "KEFLS"} + arguments);
        link.Open(1);
        board::RequestVersion(link);
        // Removes the version request from the board's records, so RequestCount, ReceivedBytes and
        // RequestLog begin with the test's own first request. The clock's records are reset for
        // the same reason, before start is taken.
        sim.ClearRecords();
        clock.clock().Reset();
        start = clock.clock().NowMs();
    }
    // Counts all virtual time that has passed, waits for bytes included, whereas SleptMs counts
    // fixed sleeps. An unanswered probe with early answers shows 60 ms here and no sleep at all.
    qint64 ElapsedMs() { return clock.clock().NowMs() - start; }

    platform::ScopedVirtualClock clock;
    SimulatedPorts ports;
    SimulatedBoard& sim;
    CSerialLink link;
    qint64 start = 0;
};

} // namespace

// The board's requests on the in-process board and the virtual clock: the
// bytes each sends, the one pause it takes, and how it judges the answer.
class TestLinkRequests : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. The port mapping is static and outlives each
    // test's SimulatedPorts, so each new set of ports is reached through port 1 without mapping it
    // again.
    void initTestCase()
    {
        platform::SetRegistryKey(QStringLiteral("Oldrevant"));
        SimulatedPorts::MapPort(1, kBoard);
    }

    void requests_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("result");
        // The milliseconds the request must sleep, as one single sleep. No board here offers a tag
        // and no version was asked for beforehand, so the fixed pauses apply even when the answer
        // is ready at once.
        QTest::addColumn<int>("pause");

        // Without an on= part the fault applies whatever the request is, so the same options serve
        // the unanswered row of each kind.
        const QStringList none{"--fault", "no-answer"};
        // The first character decides the version and the rest of the answer does not disturb it:
        // "1xy" is version 1, while "x" in the first place counts as none.
        QTest::newRow("version 1 then more") << "version" << QStringList{"--version", "1xy"} << hex("56") << "1" << 20;
        QTest::newRow("version 3") << "version" << QStringList{"--version", "3"} << hex("56") << "3" << 20;
        QTest::newRow("version letter") << "version" << QStringList{"--version", "x"} << hex("56") << "0" << 20;
        QTest::newRow("version none") << "version" << none << hex("56") << "0" << 20;

        QTest::newRow("detect 2,8,3") << "detect" << QStringList{"--type", "24C08"} << hex("54") << "2,8,3" << 300;
        // The fields are judged one by one: 3 is a type but 9 is no address size, so "390" keeps
        // the type and gives 3,0,0; "480" loses the type and keeps the 8. An answer that is not
        // three characters long gives nothing at all.
        QTest::newRow("detect 3,9,0") << "detect" << QStringList{"--detect", "390"} << hex("54") << "3,0,0" << 300;
        QTest::newRow("detect 4,8,0") << "detect" << QStringList{"--detect", "480"} << hex("54") << "0,8,0" << 300;
        QTest::newRow("detect two bytes") << "detect" << QStringList{"--detect", "28"} << hex("54") << "0,0,0" << 300;
        QTest::newRow("detect four bytes") << "detect" << QStringList{"--detect", "2830"} << hex("54") << "0,0,0"
                                           << 300;
        QTest::newRow("detect none") << "detect" << none << hex("54") << "0,0,0" << 300;

        QTest::newRow("probe Y") << "probe" << QStringList{} << hex("5050") << "Expected" << 50;
        QTest::newRow("probe AT24C01!") << "probe type 1" << QStringList{"--type", "AT24C01!"} << hex("5078")
                                        << "Expected" << 50;
        QTest::newRow("probe other") << "probe" << QStringList{"--fault", "no-chip"} << hex("5050") << "Other" << 50;
        QTest::newRow("probe none") << "probe" << none << hex("5050") << "None" << 50;

        QTest::newRow("begin z") << "begin z" << QStringList{"--type", "24C02"} << hex("7A") << "Expected" << 20;
        QTest::newRow("begin Z") << "begin Z" << QStringList{"--type", "24C256"} << hex("5A") << "Expected" << 20;
        // The expected echo is the very letter sent. Z would be right for a type 3 chip, but here
        // z was sent, so it is judged Other.
        QTest::newRow("begin other") << "begin z" << QStringList{"--fault", "wrong-byte,on=begin-read,value=Z"}
                                     << hex("7A") << "Other" << 20;
        QTest::newRow("begin none") << "begin z" << none << hex("7A") << "None" << 20;

        QTest::newRow("read 32") << "read" << QStringList{"--pattern"} << hex("525020") << "32:00010203" << 30;
        QTest::newRow("read type 1") << "read type 1" << QStringList{"--type", "AT24C01!", "--pattern"}
                                     << hex("521004") << "4:10111213" << 30;
        // A read reports the count that really came: one byte short of 32 gives 31, two too many
        // give 34, none gives 0. The bytes that did come are still there to fetch in each case.
        QTest::newRow("read short") << "read" << QStringList{"--pattern", "--fault", "short,on=read"}
                                    << hex("525020") << "31:00010203" << 30;
        QTest::newRow("read long") << "read" << QStringList{"--pattern", "--fault", "long,on=read,count=2"}
                                   << hex("525020") << "34:00010203" << 30;
        QTest::newRow("read none") << "read" << none << hex("525020") << "0:" << 30;

        QTest::newRow("write type 1") << "write type 1" << QStringList{"--type", "AT24C01!"}
                                      << hex("57050401020304") << "Expected" << 30;
        QTest::newRow("write type 2") << "write type 2" << QStringList{} << hex("57045310AABB") << "Expected" << 30;
        QTest::newRow("write type 3") << "write type 3" << QStringList{"--type", "24C1024"} << hex("57045112 34CC")
                                      << "Expected" << 30;
        QTest::newRow("write other") << "write type 2" << QStringList{"--fault", "wrong-byte,on=write,value=E"}
                                     << hex("57045310AABB") << "Other" << 30;
        QTest::newRow("write none") << "write type 2" << none << hex("57045310AABB") << "None" << 30;
    }

    void requests()
    {
        QFETCH(QString, request);
        QFETCH(QStringList, board);
        QFETCH(QByteArray, sent);
        QFETCH(QString, result);
        QFETCH(int, pause);

        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& sim = ports.AddBoard(kBoard);
        setUp(sim, board);
        // Installed before the link is made, so that a message shown while opening the port would
        // be counted too; the last check wants none.
        testsupport::MessageRecorder messages;
        CSerialLink link;
        link.Open(1);
        QCOMPARE(link.GetState(), LINK_READY);

        QCOMPARE(run(request, link), result);
        QCOMPARE(sim.ReceivedBytes().toHex(' '), sent.toHex(' '));
        // One request and one sleep: together with the total below, this rules out a second
        // attempt and a pause taken in parts, which the total alone would not show.
        QCOMPARE(sim.RequestCount(), 1);
        QCOMPARE(clock.clock().SleepCount(), 1);
        QCOMPARE(clock.clock().SleptMs(), qint64(pause));
        QCOMPARE(messages.count(), 0);
    }

    // The tag after the version digit, up to its line feed, names what the
    // board offers; the program takes only a tag of letters that starts
    // with K, and none at all when the user keeps to the fixed pauses.
    void theVersionAnswerNamesTheExtensions_data()
    {
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("version");
        // The tag as the link keeps it, apart from what is used of it in the next column. With
        // extensions not allowed "KEFLS" is still kept while nothing is used, and "K E" is kept
        // too although it is not all letters.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("used");

        QTest::newRow("Karvelin's firmware") << QStringList{"--tag", "KEFLSPM"} << true << "1" << "KEFLSPM"
                                             << "EFLSPM";
        // Some letters need another: P and L count only beside E, and M only beside F. So "KPF"
        // leaves F, "KEM" leaves E, and "KLF" leaves F.
        QTest::newRow("page writes only with early answers") << QStringList{"--tag", "KPF"} << true << "1" << "KPF"
                                                             << "F";
        QTest::newRow("1 MHz only with the bus speed request") << QStringList{"--tag", "KEM"} << true << "1" << "KEM"
                                                               << "E";
        QTest::newRow("fixed pauses") << QStringList{"--tag", "KEFLS"} << false << "1" << "KEFLS" << "";
        QTest::newRow("no tag") << QStringList{} << true << "1" << "" << "";
        QTest::newRow("unknown letters are passed over") << QStringList{"--tag", "KXSQ"} << true << "1" << "KXSQ"
                                                         << "S";
        QTest::newRow("long reads only with early answers") << QStringList{"--tag", "KLF"} << true << "1" << "KLF"
                                                            << "F";
        QTest::newRow("no K") << QStringList{"--tag", "EFLS"} << true << "1" << "EFLS" << "";
        QTest::newRow("not letters") << QStringList{"--tag", "K E"} << true << "1" << "K E" << "";
        // Here the letters are part of the version answer with no line feed after them. The digit
        // is still taken, but without its end the tag is not.
        QTest::newRow("no line feed") << QStringList{"--version", "1KEFLS"} << true << "1" << "" << "";
        QTest::newRow("no version digit") << QStringList{"--version", "x", "--tag", "KEFLS"} << true << "0" << ""
                                          << "";
    }
    void theVersionAnswerNamesTheExtensions()
    {
        QFETCH(QStringList, board);
        QFETCH(bool, allowed);
        QFETCH(QString, version);
        QFETCH(QString, tag);
        QFETCH(QString, used);

        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        setUp(ports.AddBoard(kBoard), board);
        CSerialLink link;
        // Set before the port is opened, so the choice is in force when the version answer and its
        // tag arrive.
        link.AllowExtensions(allowed);
        link.Open(1);
        QCOMPARE(run(QStringLiteral("version"), link), version);
        QCOMPARE(QString::fromLatin1(link.BoardTag()), tag);
        QCOMPARE(extensionLetters(link), used);
        // The version keeps its pause whatever the board says.
        QCOMPARE(clock.clock().SleptMs(), qint64(PAUSE_VERSION_MS));
        // Another port, or the same one opened again, is another board.
        link.Open(1);
        QCOMPARE(link.BoardTag(), QByteArray());
        QCOMPARE(extensionLetters(link), QString());
    }

    // With early answers a request's answer is taken as soon as it is
    // complete; its pause is its time-out, after which the answer is judged
    // as it would be after the pause (a read still waiting up to 10 ms for a
    // first byte). Nothing is slept.
    void earlyAnswersEndTheWait_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<QString>("result");
        // Virtual milliseconds until the request returns, where the pause is now an upper limit. A
        // read has 30 ms plus 10 ms for a first byte: a delay of 20 or 38 is met at 20 or 38, one
        // of 45 is given up at 40.
        QTest::addColumn<int>("elapsed");

        const QStringList pattern{"--pattern"};
        QTest::newRow("probe") << "probe" << QStringList{} << "Expected" << 0;
        QTest::newRow("begin z") << "begin z" << QStringList{"--type", "24C02"} << "Expected" << 0;
        QTest::newRow("read 32") << "read" << pattern << "32:00010203" << 0;
        QTest::newRow("write") << "write type 2" << QStringList{} << "Expected" << 0;
        // Emptying the line first waits for nothing.
        QTest::newRow("detect") << "detect" << QStringList{"--type", "24C08"} << "2,8,3" << 0;
        QTest::newRow("late, inside the pause") << "read" << pattern + QStringList{"--fault", "late,on=read,delay=20"}
                                                << "32:00010203" << 20;
        QTest::newRow("late, inside the wait for a first byte")
            << "read" << pattern + QStringList{"--fault", "late,on=read,delay=38"} << "32:00010203" << 38;
        QTest::newRow("too late") << "read" << pattern + QStringList{"--fault", "late,on=read,delay=45"} << "0:"
                                  << 40;
        QTest::newRow("slow last byte, inside the pause")
            << "read" << pattern + QStringList{"--fault", "late-last,on=read,delay=25"} << "32:00010203" << 25;
        // The extra 10 ms are for a first byte only. Here 31 bytes are already in when the 30 ms
        // run out, so the read ends at 30 with 31 bytes and does not wait for the last one at 35.
        QTest::newRow("slow last byte, after it")
            << "read" << pattern + QStringList{"--fault", "late-last,on=read,delay=35"} << "31:00010203" << 30;
        QTest::newRow("long answer") << "read" << pattern + QStringList{"--fault", "long,on=read,count=2"}
                                     << "34:00010203" << 0;
        // A probe has a pause of 50 ms, and with nothing received the 10 ms for a first byte come
        // on top: 60.
        QTest::newRow("no answer") << "probe" << QStringList{"--fault", "no-answer,on=probe"} << "None" << 60;
        QTest::newRow("another echo") << "begin z" << QStringList{"--fault", "wrong-byte,on=begin-read,value=Z"}
                                      << "Other" << 0;
        // Two digits are not a complete detect answer, so the whole 300 ms pass. The 10 ms are not
        // added, since something has come.
        QTest::newRow("detect, two digits") << "detect" << QStringList{"--detect", "28"} << "0,0,0" << 300;
    }
    void earlyAnswersEndTheWait()
    {
        QFETCH(QString, request);
        QFETCH(QStringList, board);
        QFETCH(QString, result);
        QFETCH(int, elapsed);

        TaggedBoard tagged(board);
        QCOMPARE(run(request, tagged.link), result);
        QCOMPARE(tagged.sim.RequestCount(), 1);
        QCOMPARE(tagged.ElapsedMs(), qint64(elapsed));
        // The elapsed time has to come from waiting for bytes. A fixed pause of the same length
        // would pass the check above but be counted here.
        QCOMPARE(tagged.clock.clock().SleepCount(), 0);
    }

    // The faster line: S with the fastest rate the port takes, U at that
    // rate and its echo; S 0 at the end. Whatever goes missing, both ends
    // are at 38400 again after 1.1 s of silence, and the next request is
    // heard.
    void theFasterLineAndItsFallBacks_data()
    {
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<int>("fastest"); // what the port takes
        QTest::addColumn<int>("rate");    // both ends after the switch
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<int>("slept");

        // S is 53 and its digit picks the rate: 33 for 1000000, 32 for 500000, 31 for 250000, and
        // 30 to go back. 55 is the U sent to confirm the new rate.
        const QStringList up{"53 33", "55"};
        const QStringList down{"53 30"};
        QTest::newRow("1000000") << QStringList{} << 1000000 << 1000000 << up + down << 0;
        QTest::newRow("the port takes 500000") << QStringList{} << 500000 << 500000
                                               << QStringList{"53 32", "55", "53 30"} << 0;
        QTest::newRow("the port takes 250000") << QStringList{} << 250000 << 250000
                                               << QStringList{"53 31", "55", "53 30"} << 0;
        QTest::newRow("the port takes none") << QStringList{} << 38400 << 38400 << QStringList{} << 0;
        // nth counts the line speed requests: 1 is the S that raises the rate, 2 the S 0 that ends
        // it. When the first fails no U follows, and since the line never got faster no S 0 is
        // sent either; what remains is the 1100 ms of silence.
        QTest::newRow("S not answered") << QStringList{"--fault", "no-answer,on=line-speed,nth=1"} << 1000000
                                        << 38400 << QStringList{"53 33"} << 1100;
        QTest::newRow("S refused") << QStringList{"--fault", "wrong-byte,on=line-speed,nth=1,value=N"} << 1000000
                                   << 38400 << QStringList{"53 33"} << 1100;
        QTest::newRow("no echo") << QStringList{"--fault", "no-answer,on=line-confirm"} << 1000000 << 38400 << up
                                 << 1100;
        QTest::newRow("another echo") << QStringList{"--fault", "wrong-byte,on=line-confirm,value=X"} << 1000000
                                      << 38400 << up << 1100;
        QTest::newRow("a late echo") << QStringList{"--fault", "late,on=line-confirm,delay=25"} << 1000000 << 38400
                                     << up << 1100;
        // The rate was reached, so it is still 1000000 when checked, and both steps are in the
        // log. The silence comes in EndFastLine and brings both ends back to 38400 without the
        // board's answer.
        QTest::newRow("S 0 not answered") << QStringList{"--fault", "no-answer,on=line-speed,nth=2"} << 1000000
                                          << 1000000 << up + down << 1100;
    }
    void theFasterLineAndItsFallBacks()
    {
        QFETCH(QStringList, board);
        QFETCH(int, fastest);
        QFETCH(int, rate);
        QFETCH(QStringList, requests);
        QFETCH(int, slept);

        TaggedBoard tagged(board);
        // The limit must be set before StartFastLine, which picks its digit by what the port
        // takes.
        tagged.ports.LimitRate(kBoard, fastest);
        QCOMPARE(board::StartFastLine(tagged.link), rate);
        QCOMPARE(tagged.ports.Rate(kBoard), rate);
        // The returned rate, the port's and the link's own record must agree, or a fallback would
        // leave one of them at the faster rate.
        QCOMPARE(tagged.link.LineRate(), rate);
        board::EndFastLine(tagged.link);
        QCOMPARE(tagged.ports.Rate(kBoard), 38400);
        QCOMPARE(tagged.sim.RequestLog(), requests);
        QCOMPARE(tagged.clock.clock().SleptMs(), qint64(slept));
        // Comes after the log and sleep checks because it adds a request and a wait of its own. It
        // is answered only if both ends run at the same rate again.
        QCOMPARE(run(QStringLiteral("probe"), tagged.link), QStringLiteral("Expected"));
        QCOMPARE(tagged.sim.FramingErrors(), 0);
    }

    // Opening the port again starts it at 38400, whatever the last one ran.
    void aReopenedPortStartsAt38400()
    {
        TaggedBoard tagged({});
        QCOMPARE(board::StartFastLine(tagged.link), 1000000);
        // Opened again without EndFastLine, so the port is still at 1000000 at this moment.
        tagged.link.Open(1);
        QCOMPARE(tagged.link.LineRate(), 38400);
        QCOMPARE(tagged.ports.Rate(kBoard), 38400);
    }

    // A long read is handed over piece by piece as it comes; one that is
    // not wanted any more is read to its end all the same, so nothing of it
    // is left for the next request.
    void aLongReadComesInPieces_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("pieces"); // taken before saying stop; 0: all
        // The count returned, which includes bytes read after the taker said stop: the row stopped
        // after one piece still expects all 0x10000.
        QTest::addColumn<int>("received");
        QTest::addColumn<int>("elapsed");

        QTest::newRow("whole") << QStringList{} << 0 << 0x10000 << 0;
        QTest::newRow("stopped after one piece") << QStringList{} << 1 << 0x10000 << 0;
        QTest::newRow("short") << QStringList{"--fault", "short,on=long-read"} << 0 << 0xFFFF << 30;
        // 29 ms is just inside the 30 ms the read waits, so the last byte is still taken. With
        // nothing received the wait is 30 + 10 = 40, as in the next row.
        QTest::newRow("slow last byte") << QStringList{"--fault", "late-last,on=long-read,delay=29"} << 0 << 0x10000
                                        << 29;
        QTest::newRow("no answer") << QStringList{"--fault", "no-answer,on=long-read"} << 0 << 0 << 40;
    }
    void aLongReadComesInPieces()
    {
        QFETCH(QStringList, faults);
        QFETCH(int, pieces);
        QFETCH(int, received);
        QFETCH(int, elapsed);

        TaggedBoard tagged(QStringList{"--type", "24C1024", "--pattern"} + faults);
        // The long read carries no memory address, so the read is first begun at the start of the
        // memory. The time is taken after this, to leave the begin request out of the measure.
        QCOMPARE(run(QStringLiteral("begin Z"), tagged.link), QStringLiteral("Expected"));
        const qint64 start = tagged.ElapsedMs();
        QByteArray handed;
        int taken = 0;
        int largest = 0;
        const std::optional<int> count = board::RequestLongRead(tagged.link, 0x50, 0x10000, [&](int n) {
            largest = std::max(largest, n);
            for (int i = 0; i < n; ++i)
                handed.append(char(tagged.link.GetByte(i)));
            // taken is raised before it is compared, so it is at least 1 and never equals a pieces
            // of 0: that row never says stop. With pieces 1 the first call already returns false.
            return ++taken != pieces;
        });
        QCOMPARE(count, std::optional<int>(received));
        QVERIFY(largest <= CSerialLink::kReadChunk);
        QCOMPARE(tagged.ElapsedMs() - start, qint64(elapsed));
        const QByteArray image = tagged.sim.Image().left(received);
        // A stopped read is compared with as much of the image as was handed over, so the test
        // does not fix the size of a piece, only that the bytes are right and in order.
        QVERIFY(handed == (pieces == 0 ? image : image.left(handed.size())));
        // Entry 0 is the begin request. The count goes out in two bytes, where 0x10000 leaves its
        // low 16 bits, 00 00.
        QCOMPARE(tagged.sim.RequestLog().at(1), QStringLiteral("4C 50 00 00"));
        // Any byte of the long read still in the line would be in the way of this probe's answer.
        QCOMPARE(run(QStringLiteral("probe"), tagged.link), QStringLiteral("Expected"));
    }

    // X carries a whole page with its checksum; its answer says whether the
    // board wrote it. Its time-out counts from the request's last byte
    // leaving the line. Examples from the board's description of the
    // request, with the checksum it gives them.
    void aPageWriteAndItsAnswers_data()
    {
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("answer");
        // The answered rows expect 0, so sending the bytes moves no virtual time by itself; the
        // sending time shows in the time-out alone.
        QTest::addColumn<int>("elapsed");

        const QByteArray eight = hex("0011223344556677");
        const QByteArray c02 = hex("5010");
        // X (58), then 01 for one address byte after the device byte, 50 the device, 0010 the
        // address, 0008 the length, the eight data bytes and the checksum 2B03: 17 bytes. With
        // 501240 the second byte is 02, with a lone 10 it is 00 and the address field stays 0000.
        const QByteArray c02sent = hex("5801500010000800112233445566772B03");
        QTest::newRow("24C02, eight bytes at 0x10") << QStringList{"--type", "24C02"} << c02 << eight << c02sent
                                                    << "written" << 0;
        QTest::newRow("24C256, four bytes at 0x1240") << QStringList{"--type", "24C256"} << hex("501240")
                                                      << hex("DEADBEEF") << hex("58025012400004DEADBEEF976B")
                                                      << "written" << 0;
        QTest::newRow("AT24C01!: the address as the device byte")
            << QStringList{"--type", "AT24C01!"} << hex("10") << hex("01020304")
            << hex("5800100000000401020304B092") << "written" << 0;
        QTest::newRow("bad checksum") << QStringList{"--fault", "wrong-byte,on=page-write,value=C"} << c02 << eight
                                      << c02sent << "bad check" << 0;
        // B from the board and a board without a chip both end as refused; C is kept apart as a
        // bad checksum.
        QTest::newRow("busy") << QStringList{"--fault", "wrong-byte,on=page-write,value=B"} << c02 << eight << c02sent
                              << "refused" << 0;
        QTest::newRow("no chip") << QStringList{"--type", "None"} << c02 << eight << c02sent << "refused" << 0;
        // 17 bytes take 4.4 ms at 38400 baud.
        QTest::newRow("no answer") << QStringList{"--fault", "no-answer,on=page-write"} << c02 << eight << c02sent
                                   << "none" << 65;
    }
    void aPageWriteAndItsAnswers()
    {
        QFETCH(QStringList, board);
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, sent);
        QFETCH(QString, answer);
        QFETCH(int, elapsed);

        // Replaces the default tag, which has no P. The E is needed as well, since page writes are
        // offered only together with early answers.
        TaggedBoard tagged(QStringList{"--tag", "KEP"} + board);
        // Gives a view of the array's bytes without copying, so the array must outlive the call;
        // address and data are locals of this test and do.
        const auto span = [](const QByteArray& bytes) {
            return std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
        };
        const board::PageAnswer got = board::RequestPageWrite(tagged.link, span(address), span(data));
        static const QMap<board::PageAnswer, QString> kNames{{board::PageAnswer::Written, "written"},
                                                             {board::PageAnswer::BadCheck, "bad check"},
                                                             {board::PageAnswer::Refused, "refused"},
                                                             {board::PageAnswer::None, "none"},
                                                             {board::PageAnswer::Failed, "failed"}};
        // A judgement not in the map would give an empty string, which matches no row.
        QCOMPARE(kNames.value(got), answer);
        QCOMPARE(tagged.sim.ReceivedBytes().toHex(' '), sent.toHex(' '));
        QCOMPARE(tagged.ElapsedMs(), qint64(elapsed));
    }

    // The bus speed request names 1000 kHz with its own digit.
    void theBusSpeedDigits_data()
    {
        QTest::addColumn<int>("kHz");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("100") << 100 << hex("4631");
        QTest::newRow("400") << 400 << hex("4634");
        // 100 and 400 are sent as their first digit, 31 and 34. 1000 would share the 1 with 100,
        // so it goes out as M, 4D.
        QTest::newRow("1000") << 1000 << hex("464D");
    }
    void theBusSpeedDigits()
    {
        QFETCH(int, kHz);
        QFETCH(QByteArray, sent);
        // M counts only beside F, so both are in the tag for the 1000 kHz row.
        TaggedBoard tagged({"--tag", "KEFM"});
        QCOMPARE(board::RequestBusSpeed(tagged.link, kHz), board::Answer::Expected);
        QCOMPARE(tagged.sim.ReceivedBytes().toHex(' '), sent.toHex(' '));
        QCOMPARE(tagged.sim.BusKHz(), kHz);
    }

    // A link that opened with a refused setting reads and judges nothing,
    // but the bytes still go out and the pause is still taken.
    void aLinkNotReadyReadsNothing_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("result");

        QTest::newRow("version") << "version" << hex("56") << "0";
        QTest::newRow("detect") << "detect" << hex("54") << "0,0,0";
        QTest::newRow("probe") << "probe" << hex("5050") << "None";
        QTest::newRow("begin") << "begin z" << hex("7A") << "None";
        // The read is the one request here whose result tells an unreadable link from a silent
        // board: no value at all, where silence would give "0:".
        QTest::newRow("read") << "read" << hex("525020") << "not read";
        QTest::newRow("write") << "write type 2" << hex("57045310AABB") << "None";
    }

    void aLinkNotReadyReadsNothing()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, sent);
        QFETCH(QString, result);

        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& sim = ports.AddBoard(kBoard);
        // Must come after the board is added and before Open, since it is the opening that meets
        // the refused setting and leaves the link in LINK_BAD_SETTINGS.
        ports.RefuseReadTimeouts(kBoard);
        testsupport::MessageRecorder messages;
        CSerialLink link;
        link.Open(1);
        QCOMPARE(link.GetState(), LINK_BAD_SETTINGS);

        QCOMPARE(run(request, link), result);
        QCOMPARE(sim.ReceivedBytes().toHex(' '), sent.toHex(' '));
        QVERIFY(sim.NextAnswerAt().has_value()); // the answer is still waiting
        QCOMPARE(clock.clock().SleepCount(), 1);
    }

    // The line dies with the request: every request still sends its bytes
    // and takes its pause, and none takes what comes after for an answer.
    void aFailedDeviceEndsEachRequest_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("result");

        QTest::newRow("version") << "version" << "0";
        QTest::newRow("detect") << "detect" << "0,0,0";
        QTest::newRow("probe") << "probe" << "Failed";
        QTest::newRow("begin") << "begin z" << "Failed";
        // A read has no Failed of its own: a line that died shows as zero bytes received, the same
        // text as a board that stays silent.
        QTest::newRow("read: a short answer") << "read" << "0:";
        QTest::newRow("write") << "write type 2" << "Failed";
    }

    void aFailedDeviceEndsEachRequest()
    {
        QFETCH(QString, request);
        QFETCH(QString, result);

        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& sim = ports.AddBoard(kBoard);
        // Two faults at once: the board gives no answer and the device goes away, so nothing can
        // arrive that might be judged in place of the failure.
        setUp(sim, {"--fault", "no-answer", "--fault", "unplug"});
        CSerialLink link;
        int losses = 0;
        link.SetLostHandler([&] { ++losses; });
        link.Open(1);

        QCOMPARE(run(request, link), result);
        QCOMPARE(sim.RequestCount(), 1);
        QCOMPARE(clock.clock().SleepCount(), 1);
        QVERIFY(link.Lost());
        // The handler runs once for the loss, though the request still goes through its pause and
        // its reading afterwards.
        QCOMPARE(losses, 1);
        QCOMPARE(link.GetState(), LINK_CLOSED);
        QCOMPARE(link.FailureReason(), QStringLiteral("the device went away"));
        QVERIFY(!ports.IsOpen(kBoard));
        // A new Open starts afresh.
        sim.Replug();
        link.Open(1);
        QVERIFY(!link.Lost());
        QCOMPARE(link.GetState(), LINK_READY);
    }

    // An answer that comes after its request's pause and the wait for a
    // first byte is waiting when the next request starts: it is dropped, not
    // taken for that request's answer or the start of it, and dropping it
    // waits for nothing.
    void aLateAnswerIsNotTakenByTheNextRequest_data()
    {
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<QString>("late");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("took"); // the next request, on the virtual clock

        // Each answer comes past its pause and the 10 ms for a first byte.
        const auto board = [](std::initializer_list<const char*> faults, bool earlyAnswers = false) {
            QStringList arguments{"--pattern"};
            for (const char* fault : faults)
                arguments << "--fault" << QString::fromLatin1(fault) + QStringLiteral(",nth=1");
            if (earlyAnswers)
                arguments << "--tag" << "KEFLS";
            return arguments;
        };
        QTest::newRow("version, then detect") << board({"late,on=version,delay=40"}) << "version" << "detect"
                                              << "2,8,7" << 300;
        QTest::newRow("detect, then probe") << board({"late,on=detect,delay=320"}) << "detect" << "probe"
                                            << "Expected" << 50;
        QTest::newRow("probe, then begin-read") << board({"late,on=probe,delay=70"}) << "probe" << "begin z"
                                                << "Expected" << 20;
        // The board starts a read from address 0 again after z.
        QTest::newRow("begin-read, then read") << board({"late,on=begin-read,delay=40"}) << "begin z" << "read"
                                               << "32:00010203" << 30;
        // The late bytes were the memory's first 32: the next read goes on
        // from there.
        QTest::newRow("read, then read") << board({"late,on=read,delay=50"}) << "read" << "read" << "32:20212223"
                                         << 30;
        QTest::newRow("read, then write") << board({"late,on=read,delay=50"}) << "read" << "write type 2"
                                          << "Expected" << 30;
        // The late answer is 32 + 1000 = 1032 bytes, more than one read of the line takes, so
        // dropping it has to go on until nothing is left.
        QTest::newRow("more than one read holds, then probe")
            << board({"late,on=read,delay=50", "long,on=read,count=1000"}) << "read" << "probe" << "Expected" << 50;
        QTest::newRow("write, then read") << board({"late,on=write,delay=50"}) << "write type 2" << "read"
                                          << "32:00010203" << 30;
        QTest::newRow("write, then version") << board({"late,on=write,delay=50"}) << "write type 2" << "version"
                                             << "1" << 20;
        // With early answers each request takes its own answer at once.
        QTest::newRow("early answers: bus speed, then probe")
            << board({"late,on=bus-speed,delay=40"}, true) << "bus speed" << "probe" << "Expected" << 0;
        QTest::newRow("early answers: long read, then probe")
            << board({"late,on=long-read,delay=50"}, true) << "long read" << "probe" << "Expected" << 0;
        QTest::newRow("early answers: write, then read")
            << board({"late,on=write,delay=50"}, true) << "write type 2" << "read" << "32:00010203" << 0;
    }

    void aLateAnswerIsNotTakenByTheNextRequest()
    {
        QFETCH(QStringList, board);
        QFETCH(QString, late);
        QFETCH(QString, next);
        QFETCH(QString, result);
        QFETCH(int, took);

        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& sim = ports.AddBoard(kBoard);
        setUp(sim, board);
        CSerialLink link;
        link.Open(1);
        // What the board offers, from its tag.
        if (late != QLatin1String("version"))
            QCOMPARE(run(QStringLiteral("version"), link), QStringLiteral("1"));

        run(late, link);
        // Long enough for every late answer to be in.
        clock.clock().Sleep(400);
        const std::optional<qint64> waiting = sim.NextAnswerAt();
        // Makes sure the row tests what it says: a late answer must be waiting in the line now. If
        // the request before had taken it, the checks below would pass without proving anything.
        QVERIFY(waiting && *waiting <= clock.clock().NowMs());
        sim.ClearRecords();

        const qint64 start = clock.clock().NowMs();
        QCOMPARE(run(next, link), result);
        // Just the next request's own pause, or 0 with early answers; any wait spent on dropping
        // the old bytes would show up as more.
        QCOMPARE(clock.clock().NowMs() - start, qint64(took));
        QCOMPARE(sim.RequestCount(), 1);
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc file is included here at the end, where
// the class is already defined.
KARVELIN_TEST_MAIN(TestLinkRequests)
#include "tst_link_requests.moc"
