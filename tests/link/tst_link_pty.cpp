// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "boardsimprocess.h"
#include "messagerecorder.h"

#include "boardsim/simulatedports.h"
#include "link/requests.h"
#include "link/seriallink.h"
#include "platform/clock.h"
#include "platform/serialdevice.h"
#include "platform/settings.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <ctime>

using testsupport::BoardSimProcess;

namespace {

class KeyCounter final : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

} // namespace

// The serial channel over a real pseudo-terminal served by karvelin-boardsim,
// through the real QSerialPort device, in real time.
class TestLinkPty : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        platform::SetRegistryKey(QStringLiteral("Oldrevant"));
        platform::SetSerialDeviceFactory({});
    }

    void aBusyPortStaysClosedUntilItsHolderLetsGo()
    {
        BoardSimProcess sim;
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        boardsim::SimulatedPorts::MapPort(1, sim.DevicePath());
        testsupport::MessageRecorder messages;

        CSerialLink holder;
        holder.Open(1);
        QCOMPARE(holder.GetState(), LINK_READY);
        CSerialLink second;
        second.Open(1);
        QCOMPARE(second.GetState(), LINK_CLOSED);
        QVERIFY(!second.FailureReason().isEmpty());

        holder.Open(0);
        QCOMPARE(holder.GetState(), LINK_CLOSED);
        second.Open(1);
        QCOMPARE(second.GetState(), LINK_READY);
        QCOMPARE(board::RequestVersion(second), '1');
        QCOMPARE(messages.count(), 0);
    }

    void reopeningTheOpenPortKeepsTheLine()
    {
        BoardSimProcess sim({"--version", "1xy"});
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        boardsim::SimulatedPorts::MapPort(1, sim.DevicePath());
        CSerialLink link;
        link.Open(1);
        QCOMPARE(board::RequestVersion(link), '1');
        link.Open(1);
        QCOMPARE(link.GetState(), LINK_READY);
        QCOMPARE(board::RequestVersion(link), '1');
        QCOMPARE(link.GetByte(2), std::uint8_t('y'));
    }

    void readWaitsNoLongerThanTheBound()
    {
        BoardSimProcess sim;
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        boardsim::SimulatedPorts::MapPort(1, sim.DevicePath());
        CSerialLink link;
        link.Open(1);
        QCOMPARE(link.GetState(), LINK_READY);

        QList<qint64> waits;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer elapsed;
            elapsed.start();
            QCOMPARE(link.Read(), 0);
            waits << elapsed.elapsed();
        }
        std::sort(waits.begin(), waits.end());
        const QString shown = QStringLiteral("%1 ms").arg(waits.last());
        // 10 ms, with a little for the scheduler; a busy machine may delay
        // one read, not the typical one.
        QVERIFY2(waits.at(2) <= 13, qPrintable(shown));
        QVERIFY2(waits.last() <= 50, qPrintable(shown));

        // What has arrived is taken at once.
        link.WriteByte('V');
        platform::Sleep(20);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(link.Read(), 1);
        QVERIFY2(elapsed.elapsed() <= 3, qPrintable(QString::number(elapsed.elapsed())));
    }

    // Waiting for an early answer is a pause that ends with the answer: the
    // windows' timers run, input is swallowed, nothing spins, and the answer
    // is taken when it comes, 25 ms into the probe's 50.
    void anEarlyAnswerIsAwaitedAsAPause()
    {
        BoardSimProcess sim({"--tag", "KEFLS", "--fault", "late,on=probe,delay=25"});
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        boardsim::SimulatedPorts::MapPort(1, sim.DevicePath());
        CSerialLink link;
        link.Open(1);
        QCOMPARE(board::RequestVersion(link), '1');
        QVERIFY(board::ExtensionsOf(link).earlyAnswers);

        KeyCounter target;
        target.show();
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(5);
        QTimer::singleShot(10, &target, [&target] {
            QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        });
        QElapsedTimer elapsed;
        elapsed.start();
        const double cpuStart = cpuMs();
        QCOMPARE(board::RequestProbe(link, 2), board::Answer::Expected);
        const qint64 took = elapsed.elapsed();
        const double cpu = cpuMs() - cpuStart;
        QCoreApplication::processEvents();
        QVERIFY2(took >= 25 && took < 50, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QVERIFY2(cpu < took / 2.0, qPrintable(QStringLiteral("%1 ms of CPU in %2 ms").arg(cpu).arg(took)));
        QVERIFY(ticks >= 3);
        QCOMPARE(target.keys, 0);
    }

    // Bytes that came while the program slept and bytes that came after it
    // stopped looking are all waiting in the driver: one read takes them all.
    void readTakesEverythingWaiting()
    {
        BoardSimProcess sim;
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        boardsim::SimulatedPorts::MapPort(1, sim.DevicePath());
        CSerialLink link;
        link.Open(1);
        link.WriteByte('V');
        platform::Sleep(20);
        link.WriteByte('V');
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QCOMPARE(link.Read(), 2);
    }

    // The line hangs up: the device closes itself, the link is lost and
    // its requests go nowhere at once.
    void anUnpluggedBoardLosesTheLink()
    {
        BoardSimProcess sim({"--fault", "unplug,nth=1"});
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        boardsim::SimulatedPorts::MapPort(1, sim.DevicePath());
        CSerialLink link;
        int losses = 0;
        link.SetLostHandler([&] { ++losses; });
        link.Open(1);
        const QString identity = link.OpenedIdentity();
        QVERIFY(!identity.isEmpty());
        QCOMPARE(board::RequestVersion(link), '1');
        platform::Sleep(200);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(board::RequestVersion(link), char(0));
        QCOMPARE(board::RequestProbe(link, 2), board::Answer::Failed);
        QVERIFY2(elapsed.elapsed() < 100, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(link.GetState(), LINK_CLOSED);
        QVERIFY(link.Lost());
        QCOMPARE(losses, 1);
        QVERIFY2(link.FailureReason().contains(QLatin1String("went away")), qPrintable(link.FailureReason()));
        // The pseudo-terminal is gone with its line (another may have taken
        // its number since).
        QVERIFY(platform::SerialDeviceIdentity(link.DeviceName()) != identity);
    }

    // A board whose line is full: every write is bounded, the first one
    // that is not taken in time loses the link.
    void aBoardThatStopsReadingLosesTheLink()
    {
        BoardSimProcess sim({"--fault", "stall,on=version,nth=1"});
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        boardsim::SimulatedPorts::MapPort(1, sim.DevicePath());
        CSerialLink link;
        link.Open(1);
        QCOMPARE(board::RequestVersion(link), '1');
        platform::Sleep(100);
        QElapsedTimer elapsed;
        elapsed.start();
        const std::vector<std::uint8_t> data(16, 0xA5);
        const std::uint8_t address[] = {0x50, 0x00};
        QCOMPARE(board::RequestWrite(link, address, data), board::Answer::Failed);
        QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(link.Lost());
        QVERIFY2(link.FailureReason().contains(QLatin1String("stopped reading")), qPrintable(link.FailureReason()));
        // The device itself is still there.
        QVERIFY(!platform::SerialDeviceIdentity(link.DeviceName()).isEmpty());
    }
};

KARVELIN_TEST_MAIN(TestLinkPty)
#include "tst_link_pty.moc"
