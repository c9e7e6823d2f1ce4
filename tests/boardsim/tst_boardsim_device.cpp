#include "testmain.h"

#include "boardsim/simulatedports.h"
#include "boardsim/simulatedserialdevice.h"
#include "platform/clock.h"
#include "platform/portnames.h"
#include "platform/serialdevice.h"
#include "platform/settings.h"

using namespace boardsim;

namespace {

const QString kBoard = QStringLiteral("sim-board");

QByteArray readOnce(platform::SerialDevice& device)
{
    std::uint8_t buffer[950];
    const int n = device.Read(buffer, 950);
    return QByteArray(reinterpret_cast<const char*>(buffer), n);
}

} // namespace

class TestBoardsimDevice : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::newRow("after 15 ms") << 15 << QByteArray() << 10 << QByteArray("1");
        QTest::newRow("never") << -1 << QByteArray() << 10 << QByteArray();
    }

    void readWaitsAtMostTenMillisecondsForTheFirstByte()
    {
        QFETCH(int, late);
        QFETCH(QByteArray, first);
        QFETCH(int, waited);
        QFETCH(QByteArray, second);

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
        QCOMPARE(board.RequestLog(), QStringList{"56"});

        QCOMPARE(readOnce(*device), first);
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
        for (char byte : QByteArray::fromHex("7A52501052500856"))
            device->WriteByte(std::uint8_t(byte));
        platform::Sleep(30);
        QCOMPARE(readOnce(*device).toHex(), QByteArray::fromHex("7A000102030405060708090A0B0C0D0E0F1011121314151617").toHex() + QByteArray("31"));
        QCOMPARE(clock.clock().NowMs(), qint64(30));
    }

    void purgeDropsWhatHasArrived()
    {
        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& board = ports.AddBoard(kBoard);
        board.AddFault(BoardFault::LateAnswer(RequestKind::BeginRead, 50));
        std::unique_ptr<platform::SerialDevice> device = platform::CreateSerialDevice();
        QVERIFY(device->Open(kBoard));
        device->WriteByte('V');
        device->WriteByte('z');
        device->Purge();
        platform::Sleep(50);
        QCOMPARE(readOnce(*device), QByteArray("z"));
        QCOMPARE(ports.PurgeCount(kBoard), 1);
    }

    void anUnpluggedLineIsDead()
    {
        platform::ScopedVirtualClock clock;
        SimulatedPorts ports;
        SimulatedBoard& board = ports.AddBoard(kBoard);
        board.AddFault(BoardFault::Unplug(1, RequestKind::Version));
        std::unique_ptr<platform::SerialDevice> device = platform::CreateSerialDevice();
        QVERIFY(device->Open(kBoard));
        QVERIFY(device->WriteByte('V'));
        QCOMPARE(readOnce(*device), QByteArray("1"));
        QVERIFY(!device->WriteByte('V'));
        QCOMPARE(readOnce(*device), QByteArray());
        QCOMPARE(clock.clock().NowMs(), qint64(0));
        QCOMPARE(board.RequestCount(), 1);
    }

    void portsAreExclusiveAndNamed()
    {
        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        std::unique_ptr<platform::SerialDevice> first = platform::CreateSerialDevice();
        std::unique_ptr<platform::SerialDevice> second = ports.CreateDevice();
        QVERIFY(!first->Open(QStringLiteral("sim-other")));
        QCOMPARE(first->ErrorString(), QStringLiteral("no such device"));
        QVERIFY(first->Open(kBoard));
        QVERIFY(ports.IsOpen(kBoard));
        QVERIFY(!second->Open(kBoard));
        QCOMPARE(second->ErrorString(), QStringLiteral("the port is in use by another program"));
        first->Close();
        QVERIFY(!ports.IsOpen(kBoard));
        QVERIFY(second->Open(kBoard));
        QCOMPARE(ports.OpenCount(kBoard), 2);
        QCOMPARE(ports.CloseCount(kBoard), 1);
    }

    void refusalsAreSetPerPort()
    {
        SimulatedPorts ports;
        ports.AddBoard(kBoard);
        ports.RefuseLineSettings(kBoard);
        std::unique_ptr<platform::SerialDevice> device = platform::CreateSerialDevice();
        QVERIFY(device->Open(kBoard));
        QVERIFY(!device->ApplyLineSettings());
        QVERIFY(device->ApplyReadTimeouts());
        ports.RefuseLineSettings(kBoard, false);
        ports.RefuseReadTimeouts(kBoard);
        QVERIFY(device->ApplyLineSettings());
        QVERIFY(!device->ApplyReadTimeouts());
    }

    void portsAreMappedThroughTheSettings()
    {
        SimulatedPorts::MapPort(4, kBoard);
        QCOMPARE(platform::GetProfileString(QStringLiteral("Ports"), QStringLiteral("COM4")), kBoard);
        QCOMPARE(platform::PortDevice(QStringLiteral("COM4")), kBoard);
    }

    void aDeviceOutlivingTheRegistryGoesDead()
    {
        std::unique_ptr<platform::SerialDevice> device;
        {
            SimulatedPorts ports;
            ports.AddBoard(kBoard);
            device = platform::CreateSerialDevice();
            QVERIFY(device->Open(kBoard));
        }
        QVERIFY(!device->WriteByte('V'));
        QCOMPARE(readOnce(*device), QByteArray());
        QVERIFY(!device->Open(kBoard));
        device.reset();
        // The real devices are back.
        std::unique_ptr<platform::SerialDevice> real = platform::CreateSerialDevice();
        QVERIFY(!dynamic_cast<SimulatedSerialDevice*>(real.get()));
    }
};

KARVELIN_TEST_MAIN(TestBoardsimDevice)
#include "tst_boardsim_device.moc"
