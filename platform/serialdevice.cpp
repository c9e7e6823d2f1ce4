// SPDX-License-Identifier: GPL-3.0-or-later
#include "serialdevice.h"

#include "clock.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSerialPort>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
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

QString describe(QSerialPort::SerialPortError error, const QString& text)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("no such device");
    case QSerialPort::PermissionError:
        // Qt reports a device held by someone else as a locking failure.
        if (text.contains(QLatin1String("lock"), Qt::CaseInsensitive))
            return QStringLiteral("the port is in use by another program");
        return QStringLiteral("permission denied; is your user in the dialout group?");
    case QSerialPort::OpenError:
        return QStringLiteral("the port is already open");
    default:
        return text;
    }
}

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
        m_port.close();
        m_bFailed = false;
        m_arrived.clear();
        m_port.setPortName(deviceName);
        if (!m_port.open(QIODevice::ReadWrite)) {
            m_error = describe(m_port.error(), m_port.errorString());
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

    bool WriteByte(std::uint8_t byte) override
    {
        if (!m_port.isOpen())
            return false;
        const char c = char(byte);
        if (m_port.write(&c, 1) != 1)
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
        if (m_onFailure)
            m_onFailure();
    }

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
