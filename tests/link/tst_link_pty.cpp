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
#include <QFile>
#include <QKeyEvent>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <ctime>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using testsupport::BoardSimProcess;

namespace {

class KeyCounter final : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

// While it lives, the calling thread opens devices as a user other than
// root: without the capabilities that let root past a tty held alone and
// past a node's permissions. A user without them keeps what he has.
class AsAUser
{
public:
    explicit AsAUser(bool active)
    {
        if (!active || syscall(SYS_capget, &m_header, m_held) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_held[0], m_held[1]};
        for (const int capability : {CAP_SYS_ADMIN, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        m_bLowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~AsAUser()
    {
        if (m_bLowered)
            syscall(SYS_capset, &m_header, m_held);
    }
    AsAUser(const AsAUser&) = delete;
    AsAUser& operator=(const AsAUser&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_held[2] = {};
    bool m_bLowered = false;
};

// What keeps a device from another opener.
enum class Holder {
    Link,        // this program, through the device's own path
    Exclusive,   // a program that asked for the tty alone, and locks nothing
    Locked,      // a program that locks the device node
    QtLockFile,  // a Qt program whose lock file is all that holds it
    NoAccess,    // nobody: the node lets nobody read or write it
};

// Holds the device at path in one of those ways while it lives.
class DeviceHolder
{
public:
    DeviceHolder(Holder how, const QString& path)
        : m_path(QFile::encodeName(path))
    {
        switch (how) {
        case Holder::Link:
            link.OpenDevice(path);
            m_bHeld = link.GetState() == LINK_READY;
            break;
        case Holder::Exclusive:
            m_fd = ::open(m_path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            m_bHeld = m_fd >= 0 && ::ioctl(m_fd, TIOCEXCL) == 0;
            break;
        case Holder::Locked:
            m_fd = ::open(m_path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            m_bHeld = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
            break;
        case Holder::QtLockFile:
            m_port.setPortName(path);
            // Qt asks for the tty alone as well; this holder does not.
            m_bHeld = m_port.open(QIODevice::ReadWrite) && ::ioctl(m_port.handle(), TIOCNXCL) == 0;
            break;
        case Holder::NoAccess: {
            struct stat info = {};
            m_bHeld = ::stat(m_path.constData(), &info) == 0 && ::chmod(m_path.constData(), 0) == 0;
            m_mode = info.st_mode & 07777;
            break;
        }
        }
    }
    ~DeviceHolder() { LetGo(); }
    DeviceHolder(const DeviceHolder&) = delete;
    DeviceHolder& operator=(const DeviceHolder&) = delete;

    bool Held() const { return m_bHeld; }
    void LetGo()
    {
        link.Open(0);
        m_port.close();
        // The simulated board keeps the tty open, so its exclusive mode
        // would outlast this holder.
        if (m_fd >= 0) {
            ::ioctl(m_fd, TIOCNXCL);
            ::close(m_fd);
        }
        m_fd = -1;
        if (m_mode)
            ::chmod(m_path.constData(), *m_mode);
        m_mode.reset();
    }

    CSerialLink link;

private:
    QByteArray m_path;
    bool m_bHeld = false;
    int m_fd = -1;
    QSerialPort m_port;
    std::optional<mode_t> m_mode;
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

    // A device that is held otherwise does not open, whichever of its names
    // either side uses, and for root as for any other user; the holder's
    // line goes on. Once it lets go the device opens. A busy device is told
    // apart from one the user may not open.
    void aHeldDeviceDoesNotOpen_data()
    {
        QTest::addColumn<int>("holder");
        QTest::addColumn<bool>("byAnotherName");
        QTest::addColumn<bool>("asAUser"); // not as root
        QTest::addColumn<QString>("reason");

        const QString inUse = QStringLiteral("the port is in use by another program");
        QTest::newRow("this program, the same name") << int(Holder::Link) << false << false << inUse;
        QTest::newRow("this program, another name") << int(Holder::Link) << true << false << inUse;
        QTest::newRow("this program, another name, as a user") << int(Holder::Link) << true << true << inUse;
        QTest::newRow("alone, as root") << int(Holder::Exclusive) << false << false << inUse;
        QTest::newRow("alone, as a user") << int(Holder::Exclusive) << false << true << inUse;
        QTest::newRow("locked") << int(Holder::Locked) << true << false << inUse;
        QTest::newRow("Qt's lock file") << int(Holder::QtLockFile) << false << false << inUse;
        QTest::newRow("no access, as a user") << int(Holder::NoAccess) << false << true
                                              << "permission denied; is your user in the dialout group?";
    }

    void aHeldDeviceDoesNotOpen()
    {
        QFETCH(int, holder);
        QFETCH(bool, byAnotherName);
        QFETCH(bool, asAUser);
        QFETCH(QString, reason);

        BoardSimProcess sim;
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        QTemporaryDir folder;
        const QString alias = folder.filePath(QStringLiteral("karvelin-board"));
        QVERIFY(QFile::link(sim.DevicePath(), alias));
        const QString name = byAnotherName ? alias : sim.DevicePath();
        testsupport::MessageRecorder messages;

        // Sees the tty's state as the holder leaves it.
        const int watcher =
            ::open(QFile::encodeName(sim.DevicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(watcher >= 0);
        const auto aloneForItsHolder = [watcher] {
            int exclusive = 0;
            return ::ioctl(watcher, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
        };
        DeviceHolder held(Holder(holder), sim.DevicePath());
        QVERIFY(held.Held());
        CSerialLink second;
        {
            const AsAUser user(asAUser);
            second.OpenDevice(name);
        }
        QCOMPARE(second.GetState(), LINK_CLOSED);
        QCOMPARE(second.FailureReason(), reason);
        if (Holder(holder) == Holder::Link) {
            // The refused opener left the holder's line as it was.
            QVERIFY(aloneForItsHolder());
            QCOMPARE(board::RequestVersion(held.link), '1');
        }
        ::close(watcher);

        held.LetGo();
        second.OpenDevice(name);
        QCOMPARE(second.GetState(), LINK_READY);
        QCOMPARE(board::RequestVersion(second), '1');
        QCOMPARE(messages.count(), 0);
    }

    void aMissingDeviceIsNoSuchDevice()
    {
        QTemporaryDir folder;
        CSerialLink link;
        link.OpenDevice(folder.filePath(QStringLiteral("ttyUSB0")));
        QCOMPARE(link.GetState(), LINK_CLOSED);
        QCOMPARE(link.FailureReason(), QStringLiteral("no such device"));
    }

    // A name that is no path is a device in /dev.
    void aNameOfADeviceInDevOpens()
    {
        BoardSimProcess sim;
        QVERIFY2(sim.IsRunning(), qPrintable(sim.ErrorText()));
        QVERIFY(sim.DevicePath().startsWith(QLatin1String("/dev/")));
        CSerialLink link;
        link.OpenDevice(sim.DevicePath().mid(5));
        QCOMPARE(link.GetState(), LINK_READY);
        QCOMPARE(board::RequestVersion(link), '1');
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
        // The board counts whole milliseconds from the request's arrival,
        // and so does this timer: a millisecond either way.
        QVERIFY2(took >= 24 && took < 50, qPrintable(QStringLiteral("%1 ms").arg(took)));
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
