// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialdevice.h"

#include "clock.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSerialPort>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QDateTime>
#include <QFileInfo>
#endif

namespace platform {

namespace {

SerialDeviceFactory& factory()
{
    static SerialDeviceFactory current;
    return current;
}

// Why a device did not open, in the words the user sees.
enum class Refusal { NoDevice, InUse, NoPermission };

QString wordsFor(Refusal refusal)
{
    switch (refusal) {
    case Refusal::NoDevice:
        return QStringLiteral("no such device");
    case Refusal::InUse:
        return QStringLiteral("the port is in use by another program");
    case Refusal::NoPermission:
        return QStringLiteral("permission denied; is your user in the dialout group?");
    }
    return QString();
}

struct SystemRefusal {
    int error;
    Refusal refusal;
};
// A port that someone else holds is busy (its holder asked for exclusive
// use) or locked; only a refused access is a matter of the user's groups.
constexpr SystemRefusal kSystemRefusals[] = {
    {EBUSY, Refusal::InUse},
    {EACCES, Refusal::NoPermission},
    {EPERM, Refusal::NoPermission},
    {ENOENT, Refusal::NoDevice},
    {ENODEV, Refusal::NoDevice},
    {ENXIO, Refusal::NoDevice},
};

// Qt passes a system error on as its text, under one of its own codes (EBUSY
// and EACCES alike as a permission error, EPERM as an unknown one).
QString describe(QSerialPort::SerialPortError error, const QString& text)
{
    if (error == QSerialPort::DeviceNotFoundError)
        return wordsFor(Refusal::NoDevice);
    for (const SystemRefusal& row : kSystemRefusals) {
        if (text == qt_error_string(row.error))
            return wordsFor(row.refusal);
    }
    switch (error) {
    case QSerialPort::PermissionError:
        // Its lock file, held by another program.
        return wordsFor(Refusal::InUse);
    case QSerialPort::OpenError:
        return QStringLiteral("the port is already open");
    default:
        return text;
    }
}

#ifdef Q_OS_UNIX
QString describeSystemError(int error)
{
    for (const SystemRefusal& row : kSystemRefusals) {
        if (row.error == error)
            return wordsFor(row.refusal);
    }
    return qt_error_string(error);
}

// The node Qt opens for a port name: a name that is no path lies in /dev.
QString systemLocation(const QString& deviceName)
{
    if (deviceName.startsWith(QLatin1Char('/')) || deviceName.startsWith(QLatin1String("./"))
        || deviceName.startsWith(QLatin1String("../")))
        return deviceName;
    return QStringLiteral("/dev/") + deviceName;
}

// The device node itself, locked for as long as the port is open. Qt's lock
// file goes by the name the port is opened under and the tty's exclusive
// mode lets root in; the lock holds under every name of the node and for
// every user. It is taken on a descriptor of its own before Qt opens the
// port, because a QSerialPort that opens puts its own line settings on the
// device and, closing, lifts the exclusive mode: a refused opener must not
// touch the holder's line.
class DeviceLock
{
public:
    DeviceLock() = default;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock() { Release(); }

    // Empty when the device is now held here; else why not.
    QString Take(const QString& deviceName)
    {
        Release();
        const int fd = ::open(QFile::encodeName(systemLocation(deviceName)).constData(),
                              O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return describeSystemError(errno);
        // A file system without locks cannot tell: the port opens as before.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return wordsFor(Refusal::InUse);
        }
#ifdef TIOCGEXCL
        // A program that does not lock the node may still have asked for the
        // tty alone, which only keeps out users other than root.
        int exclusive = 0;
        if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
            ::close(fd);
            return wordsFor(Refusal::InUse);
        }
#endif
        m_fd = fd;
        return QString();
    }

    void Release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};
#endif

class QtSerialDevice final : public SerialDevice
{
public:
    QtSerialDevice()
    {
        // A hung-up tty stays readable: QSerialPort reads nothing, reports a
        // read error and polls again at once, for as long as it stays open.
        // So a failure closes the port.
        QObject::connect(&m_port, &QSerialPort::errorOccurred, &m_port,
                         [this](QSerialPort::SerialPortError error) {
                             switch (error) {
                             case QSerialPort::ResourceError:
                             case QSerialPort::ReadError:
                             case QSerialPort::WriteError:
                                 Fail(QStringLiteral("the device went away"));
                                 break;
                             default:
                                 break;
                             }
                         });
    }

    bool Open(const QString& deviceName) override
    {
        Close();
        m_bFailed = false;
        m_port.setPortName(deviceName);
#ifdef Q_OS_UNIX
        if (const QString refused = m_lock.Take(deviceName); !refused.isEmpty()) {
            m_error = refused;
            return false;
        }
#endif
        if (!m_port.open(QIODevice::ReadWrite)) {
            m_error = describe(m_port.error(), m_port.errorString());
            Unlock();
            return false;
        }
        m_error.clear();
        return true;
    }

    bool IsOpen() const override { return m_port.isOpen(); }

    QString ErrorString() const override { return m_error; }

    bool ApplyLineSettings() override
    {
        const bool ok = m_port.setBaudRate(kBaseBaudRate) && m_port.setDataBits(QSerialPort::Data8)
                        && m_port.setParity(QSerialPort::NoParity)
                        && m_port.setStopBits(QSerialPort::OneStop)
                        && m_port.setFlowControl(QSerialPort::NoFlowControl);
        if (!ok) {
            m_error = m_port.errorString();
            return false;
        }
        // A pseudo-terminal or a bare UART has no modem lines; that is fine.
        m_port.setDataTerminalReady(false);
        m_port.setRequestToSend(false);
        m_port.clearError();
        return true;
    }

    bool ApplyReadTimeouts() override
    {
        // Read() below gives the required behaviour itself.
        return m_port.isOpen();
    }

    // QSerialPort's own buffer grows as needed, which more than meets the
    // request.
    void SetQueueSizes(int /*input*/, int /*output*/) override {}

    int Read(std::uint8_t* buffer, int max) override
    {
        return Take(buffer, max, [this] { m_port.waitForReadyRead(kFirstByteWaitMs); });
    }

    int ReadWithin(std::uint8_t* buffer, int max, int waitMs) override
    {
        return Take(buffer, max, [this, waitMs] {
            if (waitMs <= 0)
                return;
            // Windows keep being painted while the answer comes; the port's
            // own notifier ends the wait as soon as a byte is in.
            QEventLoop loop;
            QObject::connect(&m_port, &QIODevice::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&m_port, &QIODevice::aboutToClose, &loop, &QEventLoop::quit);
            if (!RunPauseLoop(loop, waitMs))
                m_port.waitForReadyRead(waitMs);
        });
    }

    bool SetBaudRate(int baud) override
    {
        if (!m_port.isOpen())
            return false;
        if (m_port.setBaudRate(baud))
            return true;
        m_port.clearError();
        return false;
    }

    bool WriteByte(std::uint8_t byte) override { return Write({&byte, 1}); }

    bool Write(std::span<const std::uint8_t> bytes) override
    {
        if (!m_port.isOpen())
            return false;
        const qint64 size = qint64(bytes.size());
        if (m_port.write(reinterpret_cast<const char*>(bytes.data()), size) != size)
            return false;
        const QDeadlineTimer deadline(WriteTimeoutMs(m_port.bytesToWrite()));
        while (m_port.isOpen() && m_port.bytesToWrite() > 0) {
            if (!m_port.waitForBytesWritten(int(deadline.remainingTime())) && deadline.hasExpired()) {
                Fail(QStringLiteral("the device takes no more bytes (the board stopped reading)"));
                return false;
            }
        }
        return m_port.isOpen();
    }

    void Purge() override
    {
        if (m_port.isOpen())
            m_port.clear(QSerialPort::AllDirections);
    }

    void Close() override
    {
        m_port.close();
        Unlock();
        m_arrived.clear();
    }

    bool Failed() const override { return m_bFailed; }

    void SetFailureHandler(FailureHandler handler) override { m_onFailure = std::move(handler); }

private:
    // What is waiting, or else what comes while wait() waits for the first
    // byte.
    template <typename Wait>
    int Take(std::uint8_t* buffer, int max, Wait wait)
    {
        if (max <= 0)
            return 0;
        if (!m_arrived.isEmpty())
            return TakeBytes(m_arrived, buffer, max);
        if (!m_port.isOpen())
            return 0;
        // Take what the driver holds now (also when earlier bytes are already
        // buffered here), then wait only if that was nothing at all.
        m_port.waitForReadyRead(0);
        if (m_port.isOpen() && m_port.bytesAvailable() == 0)
            wait();
        // A line that failed meanwhile has kept what had come.
        if (!m_port.isOpen())
            return TakeBytes(m_arrived, buffer, max);
        const qint64 got = m_port.read(reinterpret_cast<char*>(buffer), max);
        return got > 0 ? int(got) : 0;
    }

    void Fail(const QString& why)
    {
        if (m_bFailed || !m_port.isOpen())
            return;
        m_bFailed = true;
        m_error = why;
        m_arrived += m_port.read(m_port.bytesAvailable());
        // Unsent bytes would make closing a real port wait for a line that
        // does not drain.
        m_port.clear(QSerialPort::AllDirections);
        m_port.close();
        Unlock();
        if (m_onFailure)
            m_onFailure();
    }

    void Unlock()
    {
#ifdef Q_OS_UNIX
        m_lock.Release();
#endif
    }

#ifdef Q_OS_UNIX
    DeviceLock m_lock; // released after the port has closed
#endif
    QSerialPort m_port;
    QString m_error;
    bool m_bFailed = false;
    QByteArray m_arrived; // what had come when the device failed
    FailureHandler m_onFailure;
};

} // namespace

std::unique_ptr<SerialDevice> CreateQtSerialDevice()
{
    return std::make_unique<QtSerialDevice>();
}

std::unique_ptr<SerialDevice> CreateSerialDevice()
{
    if (factory())
        return factory()();
    return CreateQtSerialDevice();
}

int TakeBytes(QByteArray& bytes, std::uint8_t* buffer, int max)
{
    const int n = int(std::clamp<qsizetype>(bytes.size(), 0, std::max(max, 0)));
    std::copy_n(bytes.constData(), n, buffer);
    bytes.remove(0, n);
    return n;
}

QString SerialDeviceIdentity(const QString& deviceName)
{
    if (deviceName.isEmpty())
        return QString();
#ifdef Q_OS_UNIX
    struct stat info = {};
    if (::stat(QFile::encodeName(deviceName).constData(), &info) != 0)
        return QString();
    // A new node of the same name has another inode or at least a newer
    // change time.
    return QStringLiteral("%1:%2:%3.%4")
        .arg(info.st_rdev)
        .arg(info.st_ino)
        .arg(info.st_ctim.tv_sec)
        .arg(info.st_ctim.tv_nsec);
#else
    const QFileInfo info(deviceName);
    if (!info.exists())
        return QString();
    return info.fileTime(QFileDevice::FileMetadataChangeTime).toString(Qt::ISODateWithMs);
#endif
}

SerialDeviceFactory SetSerialDeviceFactory(SerialDeviceFactory next)
{
    SerialDeviceFactory previous = std::move(factory());
    factory() = std::move(next);
    return previous;
}

} // namespace platform
