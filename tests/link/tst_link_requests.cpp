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

const QString kBoard = QStringLiteral("sim-com1");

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

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Runs one request by its name and gives its result as text.
QString run(const QString& request, CSerialLink& link)
{
    auto bytes = [](std::initializer_list<std::uint8_t> list) { return std::vector<std::uint8_t>(list); };
    if (request == QLatin1String("version")) {
        const char version = board::RequestVersion(link);
        return version ? QString(QLatin1Char(version)) : QStringLiteral("0");
    }
    if (request == QLatin1String("detect")) {
        const board::DetectAnswer d = board::RequestDetect(link);
        return QStringLiteral("%1,%2,%3").arg(d.type).arg(d.addrBits).arg(d.mask);
    }
    if (request == QLatin1String("probe type 1"))
        return answerName(board::RequestProbe(link, 1));
    if (request == QLatin1String("probe"))
        return answerName(board::RequestProbe(link, 2));
    if (request == QLatin1String("begin z"))
        return answerName(board::RequestBeginRead(link, 2));
    if (request == QLatin1String("begin Z"))
        return answerName(board::RequestBeginRead(link, 3));
    if (request.startsWith(QLatin1String("read"))) {
        const bool type1 = request == QLatin1String("read type 1");
        const std::optional<int> count = board::RequestRead(link, type1 ? 0x10 : 0x50, type1 ? 4 : 32);
        if (!count)
            return QStringLiteral("not read");
        QByteArray first;
        for (int i = 0; i < std::min(*count, 4); ++i)
            first.append(char(link.GetByte(i)));
        return QStringLiteral("%1:%2").arg(*count).arg(QString::fromLatin1(first.toHex().toUpper()));
    }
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
    qFatal("no such request: %s", qPrintable(request));
}

// The board behind COM1, set up by karvelin-boardsim's own options.
void setUp(SimulatedBoard& board, const QStringList& arguments)
{
    BoardOptions options;
    QString error;
    QCOMPARE(ParseBoardOptions(QStringList{"karvelin-boardsim"} + arguments, &options, &error), ParseResult::Ok);
    QVERIFY(ApplyBoardOptions(options, board, &error));
}

} // namespace

// The board's requests on the in-process board and the virtual clock: the
// bytes each sends, the one pause it takes, and how it judges the answer.
class TestLinkRequests : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::addColumn<int>("pause");

        const QStringList none{"--fault", "no-answer"};
        QTest::newRow("version 1 then more") << "version" << QStringList{"--version", "1xy"} << hex("56") << "1" << 20;
        QTest::newRow("version 3") << "version" << QStringList{"--version", "3"} << hex("56") << "3" << 20;
        QTest::newRow("version letter") << "version" << QStringList{"--version", "x"} << hex("56") << "0" << 20;
        QTest::newRow("version none") << "version" << none << hex("56") << "0" << 20;

        QTest::newRow("detect 2,8,3") << "detect" << QStringList{"--type", "24C08"} << hex("54") << "2,8,3" << 300;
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
        QTest::newRow("begin other") << "begin z" << QStringList{"--fault", "wrong-byte,on=begin-read,value=Z"}
                                     << hex("7A") << "Other" << 20;
        QTest::newRow("begin none") << "begin z" << none << hex("7A") << "None" << 20;

        QTest::newRow("read 32") << "read" << QStringList{"--pattern"} << hex("525020") << "32:00010203" << 30;
        QTest::newRow("read type 1") << "read type 1" << QStringList{"--type", "AT24C01!", "--pattern"}
                                     << hex("521004") << "4:10111213" << 30;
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
        testsupport::MessageRecorder messages;
        CSerialLink link;
        link.Open(1);
        QCOMPARE(link.GetState(), LINK_READY);

        QCOMPARE(run(request, link), result);
        QCOMPARE(sim.ReceivedBytes().toHex(' '), sent.toHex(' '));
        QCOMPARE(sim.RequestCount(), 1);
        QCOMPARE(clock.clock().SleepCount(), 1);
        QCOMPARE(clock.clock().SleptMs(), qint64(pause));
        QCOMPARE(messages.count(), 0);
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
        setUp(sim, {"--fault", "no-answer", "--fault", "unplug"});
        CSerialLink link;
        int losses = 0;
        link.SetLostHandler([&] { ++losses; });
        link.Open(1);

        QCOMPARE(run(request, link), result);
        QCOMPARE(sim.RequestCount(), 1);
        QCOMPARE(clock.clock().SleepCount(), 1);
        QVERIFY(link.Lost());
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

    // An answer that comes after its pause is read by the next request:
    // version and detect drain it first, the others take it as theirs.
    void aLateAnswerIsTakenByTheNextRequest_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("result");

        QTest::newRow("version drains") << "version" << "1";
        QTest::newRow("detect drains") << "detect" << "2,8,7";
        QTest::newRow("begin-read does not") << "begin z" << "Other";
        QTest::newRow("write does not") << "write type 2" << "Other";
        QTest::newRow("read does not") << "read" << "33:59000102";
    }

    void aLateAnswerIsTakenByTheNextRequest()
    {
        QFETCH(QString, next);
        QFETCH(QString, result);

        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& sim = ports.AddBoard(kBoard);
        sim.FillPattern();
        sim.AddFault(BoardFault::LateAnswer(RequestKind::Probe, 70));
        CSerialLink link;
        link.Open(1);
        // Y comes 70 ms after the probe: not within its 50 ms pause and the
        // 10 ms the read waits.
        QCOMPARE(answerName(board::RequestProbe(link, 2)), QStringLiteral("None"));
        clock.clock().Sleep(20);
        QCOMPARE(run(next, link), result);
    }
};

KARVELIN_TEST_MAIN(TestLinkRequests)
#include "tst_link_requests.moc"
