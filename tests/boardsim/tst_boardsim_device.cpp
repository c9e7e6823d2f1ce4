// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "boardsim/simulatedports.h"
#include "boardsim/simulatedserialdevice.h"
#include "platform/clock.h"
#include "platform/portnames.h"
#include "platform/serialdevice.h"
#include "platform/settings.h"

using namespace boardsim;

namespace {

// Port name under which the tests add their board and open it; the registry looks ports up by this
// text, so AddBoard and Open must be given the same one.
const QString kBoard = QStringLiteral("sim-board");

// Makes a single Read call, so the result shows what one call delivers and how long it waits; a
// loop would hide both.
QByteArray readOnce(platform::SerialDevice& device)
{
    std::uint8_t buffer[950];
    const int n = device.Read(buffer, 950);
    return QByteArray(reinterpret_cast<const char*>(buffer), n);
}

} // namespace

// Tests run without hardware: while a SimulatedPorts object lives, platform::CreateSerialDevice
// hands out devices that talk to its boards. Where timing matters, a ScopedVirtualClock stands in
// for real time, so waits can be checked to the exact millisecond.
class TestBoardsimDevice : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the other slots, so the key is in place before
    // portsAreMappedThroughTheSettings writes and reads a setting.
    void initTestCase() { platform::SetRegistryKey(QStringLiteral("Oldrevant")); }

    // An answer due `late` ms after the request: what one read right after
    // the request gives, and how far it moved the clock.
    void readWaitsAtMostTenMillisecondsForTheFirstByte_data()
    {
        QTest::addColumn<int>("late");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("waited");
        QTest::addColumn<QByteArray>("second");

        QTest::newRow("at once") << 0 << QByteArray("1") << 0 << QByteArray();
        QTest::newRow("after 4 ms") << 4 << QByteArray("1") << 4 << QByteArray();
        QTest::newRow("after 10 ms") << 10 << QByteArray("1") << 10 << QByteArray();
        // The first read gives up at 10 ms with nothing. The second starts there with a wait of
        // its own, and the answer due at 15 ms falls inside it.
        QTest::newRow("after 15 ms") << 15 << QByteArray() << 10 << QByteArray("1");
        // A negative delay is not passed on as a time; the test turns it into the NoAnswer fault.
        QTest::newRow("never") << -1 << QByteArray() << 10 << QByteArray();
    }

    void readWaitsAtMostTenMillisecondsForTheFirstByte()
    {
        QFETCH(int, late);
        QFETCH(QByteArray, first);
        QFETCH(int, waited);
        QFETCH(QByteArray, second);

        // Must exist before the requests are sent. The checks below compare absolute clock values,
        // which works because virtual time starts at 0.
        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& board = ports.AddBoard(kBoard);
        if (late < 0)
            board.AddFault(BoardFault::NoAnswer());
        else
            board.AddFault(BoardFault::LateAnswer(RequestKind::Any, late));
        std::unique_ptr<platform::SerialDevice> device = platform::CreateSerialDevice();
        QVERIFY(device->Open(kBoard));
        QVERIFY(device->WriteByte('V'));
        // The log keeps requests as hex text: 'V' is 0x56, hence "56".
        QCOMPARE(board.RequestLog(), QStringList{"56"});

        QCOMPARE(readOnce(*device), first);
        // Checked between the two reads, because the second one may move the clock as well.
        QCOMPARE(clock.clock().NowMs(), qint64(waited));
        QCOMPARE(readOnce(*device), second);
        // Waiting for input is not one of the program's pauses.
        QCOMPARE(clock.clock().SleptMs(), qint64(0));
    }

    void readTakesEverythingThatHasArrived()
    {
        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        ports.AddBoard(kBoard).FillPattern();
        std::unique_ptr<platform::SerialDevice> device = platform::CreateSerialDevice();
        QVERIFY(device->Open(kBoard));
        // Four requests back to back: 7A, 52 50 10, 52 50 08 and 56. Their answers are 7A, 16
        // pattern bytes, 8 more that carry on at 0x10, and '1' (0x31), so one read must return 1 +
        // 16 + 8 + 1 = 26 bytes.
        for (char byte : QByteArray::fromHex("7A52501052500856"))
            device->WriteByte(std::uint8_t(byte));
        platform::Sleep(30);
        QCOMPARE(readOnce(*device).toHex(), QByteArray::fromHex("7A000102030405060708090A0B0C0D0E0F1011121314151617").toHex() + QByteArray("31"));
        // Still 30, the time slept above: a read that finds bytes ready returns without waiting
        // for more.
        QCOMPARE(clock.clock().NowMs(), qint64(30));
    }

    void purgeDropsWhatHasArrived()
    {
        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& board = ports.AddBoard(kBoard);
        // Delays only the answer to 'z'. The answer to 'V' is there at once, so at the purge one
        // answer has arrived and the other is still on its way.
        board.AddFault(BoardFault::LateAnswer(RequestKind::BeginRead, 50));
        std::unique_ptr<platform::SerialDevice> device = platform::CreateSerialDevice();
        QVERIFY(device->Open(kBoard));
        device->WriteByte('V');
        device->WriteByte('z');
        device->Purge();
        // Brings the clock to the moment the delayed answer is due. It must survive the purge,
        // since only bytes already received are dropped.
        platform::Sleep(50);
        QCOMPARE(readOnce(*device), QByteArray("z"));
        QCOMPARE(ports.PurgeCount(kBoard), 1);
    }

    // A dead line fails the device the next time the program touches it:
    // it closes itself, once, at once, or after a write's whole time-out
    // when the board stopped reading.
    void aDeadLineFailsTheDevice_data()
    {
        QTest::addColumn<bool>("stall");
        QTest::addColumn<qint64>("waited");
        QTest::addColumn<QString>("why");
        QTest::newRow("unplugged") << false << qint64(0) << "the device went away";
        // The expected wait comes from the same function for a one-byte write, so the row follows
        // a change of the time-out.
        QTest::newRow("stalled") << true << qint64(platform::WriteTimeoutMs(1))
                                 << "the device takes no more bytes (the board stopped reading)";
    }
    void aDeadLineFailsTheDevice()
    {
        QFETCH(bool, stall);
        QFETCH(qint64, waited);
        QFETCH(QString, why);
        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& board = ports.AddBoard(kBoard);
        // Both faults let the first version request through and act after it, so the first 'V' is
        // still answered and the second write meets the dead line.
        board.AddFault(stall ? BoardFault::Stall(1, RequestKind::Version) : BoardFault::Unplug(1, RequestKind::Version));
        std::unique_ptr<platform::SerialDevice> device = platform::CreateSerialDevice();
        int failures = 0;
        device->SetFailureHandler([&] { ++failures; });
        QVERIFY(device->Open(kBoard));
        QVERIFY(device->WriteByte('V'));
        QCOMPARE(readOnce(*device), QByteArray("1"));
        // The answer has been read and the device has not failed yet; it is the next write that
        // finds the line dead.
        QVERIFY(!device->Failed());
        QVERIFY(!device->WriteByte('V'));
        QCOMPARE(clock.clock().NowMs(), waited);
        QVERIFY(device->Failed());
        QVERIFY(!device->IsOpen());
        QCOMPARE(device->ErrorString(), why);
        QVERIFY(!ports.IsOpen(kBoard));
        // Further calls on the failed device are refused or return nothing, and must not run the
        // failure handler again: the count below stays at 1.
        QVERIFY(!device->WriteByte('V'));
        QCOMPARE(readOnce(*device), QByteArray());
        QCOMPARE(failures, 1);
        // The board saw only the first 'V'; neither failed write reached it as a request.
        QCOMPARE(board.RequestCount(), 1);
        // In the stalled row the clock moved by the write time-out, yet that does not count as
        // sleeping.
        QCOMPARE(clock.clock().SleptMs(), qint64(0));
    }

    void portsAreExclusiveAndNamed()
    {
        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        std::unique_ptr<platform::SerialDevice> first = platform::CreateSerialDevice();
        // Made by the registry directly, while the first came from the platform factory; both must
        // compete for the same port.
        std::unique_ptr<platform::SerialDevice> second = ports.CreateDevice();
        QVERIFY(!first->Open(QStringLiteral("sim-other")));
        QCOMPARE(first->ErrorString(), QStringLiteral("no such device"));
        // The same object opens after a refused attempt, so a failed Open leaves it usable.
        QVERIFY(first->Open(kBoard));
        QVERIFY(ports.IsOpen(kBoard));
        QVERIFY(!second->Open(kBoard));
        QCOMPARE(second->ErrorString(), QStringLiteral("the port is in use by another program"));
        first->Close();
        QVERIFY(!ports.IsOpen(kBoard));
        QVERIFY(second->Open(kBoard));
        // Only successful opens count: one by each device. The unknown name and the refusal while
        // the port was in use add nothing.
        QCOMPARE(ports.OpenCount(kBoard), 2);
        QCOMPARE(ports.CloseCount(kBoard), 1);
    }

    void refusalsAreSetPerPort()
    {
        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        // Open still succeeds with this set; only the later ApplyLineSettings call reports the
        // refusal.
        ports.RefuseLineSettings(kBoard);
        std::unique_ptr<platform::SerialDevice> device = platform::CreateSerialDevice();
        QVERIFY(device->Open(kBoard));
        QVERIFY(!device->ApplyLineSettings());
        QVERIFY(device->ApplyReadTimeouts());
        // Changed while the device is open, so the refusals are looked up at each call and not
        // fixed at Open. The two kinds are independent of each other.
        ports.RefuseLineSettings(kBoard, false);
        ports.RefuseReadTimeouts(kBoard);
        QVERIFY(device->ApplyLineSettings());
        QVERIFY(!device->ApplyReadTimeouts());
    }

    void portsAreMappedThroughTheSettings()
    {
        // Needs no SimulatedPorts object: the mapping is a setting, section "Ports" with key
        // "COM4" for port 4, and PortDevice resolves the name through it.
        SimulatedPorts::MapPort(4, kBoard);
        QCOMPARE(platform::GetProfileString(QStringLiteral("Ports"), QStringLiteral("COM4")), kBoard);
        QCOMPARE(platform::PortDevice(QStringLiteral("COM4")), kBoard);
    }

    void aDeviceOutlivingTheRegistryGoesDead()
    {
        // Declared outside the block so that it is still open when the registry is destroyed at
        // the closing brace.
        std::unique_ptr<platform::SerialDevice> device;
        {
            SimulatedPorts ports;
            ports.AddBoard(kBoard);
            device = platform::CreateSerialDevice();
            QVERIFY(device->Open(kBoard));
        }
        QVERIFY(!device->WriteByte('V'));
        QVERIFY(device->Failed());
        QCOMPARE(readOnce(*device), QByteArray());
        // Opening again fails too, as the registry that knew this port is gone.
        QVERIFY(!device->Open(kBoard));
        device.reset();
        // The real devices are back.
        std::unique_ptr<platform::SerialDevice> real = platform::CreateSerialDevice();
        // The cast gives null for a device of another class, which shows that the factory stopped
        // making simulated ones when the registry ended.
        QVERIFY(!dynamic_cast<SimulatedSerialDevice*>(real.get()));
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so the generated .moc has to be included
// here for its meta-object code to be built.
KARVELIN_TEST_MAIN(TestBoardsimDevice)
#include "tst_boardsim_device.moc"
