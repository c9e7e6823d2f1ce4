// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "messagerecorder.h"

#include "boardsim/simulatedports.h"
#include "link/seriallink.h"
#include "platform/clock.h"
#include "platform/settings.h"

using namespace boardsim;

namespace {

// Drives CSerialLink against simulated ports and checks its state, its messages and the bytes it
// hands over when a port is opened, reopened, refused or read. The port mapping is set once before
// the cases. Each case then builds its own SimulatedPorts ahead of the link, so the counters start
// at zero and the ports outlive the link that uses them. Port counters show what reached the
// device, and a MessageRecorder shows what the user would be told. The read cases run on a virtual
// clock, so waits are measured exactly.
const QString kBoard = QStringLiteral("sim-com1");

} // namespace

// The serial channel over the in-process board: COM1 is mapped to it, as a
// user maps a real port.
class TestLinkSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        platform::SetRegistryKey(QStringLiteral("Oldrevant"));
        SimulatedPorts::MapPort(1, kBoard);
        // Number 2 is mapped to a device that no case adds to its ports, so opening it fails
        // although the mapping exists.
        SimulatedPorts::MapPort(2, QStringLiteral("sim-nothing"));
    }

    void opensAMappedPort()
    {
        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        testsupport::MessageRecorder messages;
        CSerialLink link;
        QCOMPARE(link.GetState(), LINK_CLOSED);
        link.Open(1);
        QCOMPARE(link.GetState(), LINK_READY);
        QVERIFY(ports.IsOpen(kBoard));
        QCOMPARE(link.DeviceName(), kBoard);
        QCOMPARE(messages.count(), 0);
    }

    void openOutsideOneToNineClosesAndOpensNothing_data()
    {
        QTest::addColumn<int>("port");
        QTest::newRow("0") << 0;
        QTest::newRow("10") << 10;
        QTest::newRow("-1") << -1;
    }

    void openOutsideOneToNineClosesAndOpensNothing()
    {
        QFETCH(int, port);
        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        testsupport::MessageRecorder messages;
        CSerialLink link;
        link.Open(1);
        QCOMPARE(link.GetState(), LINK_READY);
        // The open port is given up even though the new number is out of range: one purge is
        // counted and the board ends closed, while the open count stays at 1 from the first call.
        link.Open(port);
        QCOMPARE(link.GetState(), LINK_CLOSED);
        QVERIFY(!ports.IsOpen(kBoard));
        QCOMPARE(ports.PurgeCount(kBoard), 1);
        QCOMPARE(ports.OpenCount(kBoard), 1);
        QCOMPARE(messages.count(), 0);
        // Nothing to read or write now.
        QCOMPARE(link.Read(), 0);
        // A write on a closed channel is dropped, and the board's request count of 0 proves it.
        link.WriteByte('V');
        QCOMPARE(ports.Board(kBoard).RequestCount(), 0);
    }

    void reopeningTheOpenPortPurgesClosesAndOpensIt()
    {
        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        CSerialLink link;
        link.Open(1);
        // Asking for the port that is already open is not a shortcut: the old handle is purged and
        // closed first, which gives one purge, one close and two opens in total.
        link.Open(1);
        QCOMPARE(link.GetState(), LINK_READY);
        QCOMPARE(ports.PurgeCount(kBoard), 1);
        QCOMPARE(ports.CloseCount(kBoard), 1);
        QCOMPARE(ports.OpenCount(kBoard), 2);
        QVERIFY(ports.IsOpen(kBoard));
    }

    void aFailedReopenLeavesTheChannelClosed()
    {
        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        testsupport::MessageRecorder messages;
        CSerialLink link;
        link.Open(1);
        // COM1 is closed before COM2 is tried, so a failure does not fall back to the old port.
        // The cause is kept in FailureReason() and no message is shown.
        link.Open(2);
        QCOMPARE(link.GetState(), LINK_CLOSED);
        QVERIFY(!ports.IsOpen(kBoard));
        QVERIFY(!link.FailureReason().isEmpty());
        QCOMPARE(messages.count(), 0);
    }

    void aBusyPortStaysClosed()
    {
        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        testsupport::MessageRecorder messages;
        // The holder must stay alive until the checks are done, since it keeps the port busy. It
        // also accounts for the single open counted at the end.
        std::unique_ptr<platform::SerialDevice> holder = ports.CreateDevice();
        QVERIFY(holder->Open(kBoard));
        CSerialLink link;
        link.Open(1);
        QCOMPARE(link.GetState(), LINK_CLOSED);
        QCOMPARE(link.FailureReason(), QStringLiteral("the port is in use by another program"));
        QCOMPARE(messages.count(), 0);
        QCOMPARE(ports.OpenCount(kBoard), 1);
    }

    void refusalsGiveWarningsAndBadSettings_data()
    {
        QTest::addColumn<bool>("refuseSettings");
        QTest::addColumn<bool>("refuseTimeouts");
        QTest::addColumn<QStringList>("warnings");

        QTest::newRow("line settings") << true << false << QStringList{"Not able to set COM parameters"};
        QTest::newRow("time-outs") << false << true << QStringList{"Not able to set Timeouts"};
        QTest::newRow("both, settings first")
            << true << true << QStringList{"Not able to set COM parameters", "Not able to set Timeouts"};
    }

    void refusalsGiveWarningsAndBadSettings()
    {
        QFETCH(bool, refuseSettings);
        QFETCH(bool, refuseTimeouts);
        QFETCH(QStringList, warnings);

        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        ports.RefuseLineSettings(kBoard, refuseSettings);
        ports.RefuseReadTimeouts(kBoard, refuseTimeouts);
        testsupport::MessageRecorder messages;
        CSerialLink link;
        link.Open(1);
        QCOMPARE(link.GetState(), LINK_BAD_SETTINGS);
        // A refusal of the line settings does not skip the time-outs, so the last row expects both
        // warnings, in that order.
        QCOMPARE(messages.texts(), warnings);
        for (const auto& message : messages.messages())
            QCOMPARE(message.caption, QStringLiteral("Warning!"));
        // The port stays open: bytes still go out.
        QVERIFY(ports.IsOpen(kBoard));
        link.WriteByte('V');
        QCOMPARE(ports.Board(kBoard).RequestCount(), 1);
    }

    void readFillsTheBufferFromTheStartAndKeepsTheRest()
    {
        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& board = ports.AddBoard(kBoard);
        CSerialLink link;
        link.Open(1);

        // 960 bytes are waiting: one read takes 950, the next the other 10.
        QByteArray answer;
        // The values repeat every 251 bytes, so positions 256 apart differ. Byte 949 holds 949 - 3
        // * 251 = 196 and byte 959 holds 206.
        for (int i = 0; i < 960; ++i)
            answer.append(char(i % 251));
        board.SetVersionAnswer(answer);
        link.WriteByte('V');
        QCOMPARE(link.Read(), 950);
        QCOMPARE(link.GetByte(0), std::uint8_t(0));
        QCOMPARE(link.GetByte(949), std::uint8_t(949 % 251));
        // Beyond what any read fills: as built.
        QCOMPARE(link.GetByte(999), std::uint8_t(0));
        QCOMPARE(link.GetByte(1000), std::uint8_t(0));
        QCOMPARE(link.GetByte(-1), std::uint8_t(0));
        // The second read starts again at index 0, so bytes 950 to 959 of the answer land at
        // indexes 0 to 9.
        QCOMPARE(link.Read(), 10);
        QCOMPARE(link.GetByte(9), std::uint8_t(959 % 251));

        board.SetVersionAnswer(QByteArray("abc"));
        link.WriteByte('V');
        QCOMPARE(link.Read(), 3);
        QCOMPARE(link.GetByte(0), std::uint8_t('a'));
        QCOMPARE(link.GetByte(2), std::uint8_t('c'));
        // Bytes 3.. are what the earlier reads left there.
        QCOMPARE(link.GetByte(3), std::uint8_t(953 % 251));
        QCOMPARE(link.GetByte(9), std::uint8_t(959 % 251));
        // Indexes 3 to 9 still hold 200 to 206 from the second read. From index 10 on the first
        // read's bytes remain, because the second brought only 10.
        QCOMPARE(link.GetByte(10), std::uint8_t(10));
        QCOMPARE(link.GetByte(949), std::uint8_t(949 % 251));
        // Bytes were already waiting at each read, so no virtual time went by.
        QCOMPARE(clock.clock().NowMs(), qint64(0));
    }

    void readWaitsNoLongerThanTheBound()
    {
        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        CSerialLink link;
        link.Open(1);
        // No request was sent, so the full bound of 10 ms passes before the read gives up with 0.
        QCOMPARE(link.Read(), 0);
        QCOMPARE(clock.clock().NowMs(), qint64(10));
        // A first byte that comes within the bound ends the wait at once.
        ports.Board(kBoard).AddFault(BoardFault::LateAnswer(RequestKind::Version, 3));
        link.WriteByte('V');
        QCOMPARE(link.Read(), 1);
        // 10 ms from the empty read plus the 3 ms the answer was late. Waiting for bytes is not
        // counted as sleeping, so SleptMs() stays 0.
        QCOMPARE(clock.clock().NowMs(), qint64(13));
        QCOMPARE(clock.clock().SleptMs(), qint64(0));
    }
};

KARVELIN_TEST_MAIN(TestLinkSerialLink)
#include "tst_link_seriallink.moc"
