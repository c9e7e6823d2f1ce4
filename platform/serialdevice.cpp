#include "serialdevice.h"

#include <QSerialPort>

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
    bool Open(const QString& deviceName) override
    {
        m_port.close();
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
        const bool ok = m_port.setBaudRate(38400) && m_port.setDataBits(QSerialPort::Data8)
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
        if (!m_port.isOpen() || max <= 0)
            return 0;
        // Take what the driver holds now (also when earlier bytes are already
        // buffered here), then wait briefly only if that was nothing at all.
        m_port.waitForReadyRead(0);
        if (m_port.bytesAvailable() == 0)
            m_port.waitForReadyRead(kFirstByteWaitMs);
        const qint64 got = m_port.read(reinterpret_cast<char*>(buffer), max);
        return got > 0 ? int(got) : 0;
    }

    bool WriteByte(std::uint8_t byte) override
    {
        if (!m_port.isOpen())
            return false;
        const char c = char(byte);
        if (m_port.write(&c, 1) != 1)
            return false;
        while (m_port.bytesToWrite() > 0) {
            if (!m_port.waitForBytesWritten(-1))
                return false;
        }
        return true;
    }

    void Purge() override
    {
        if (m_port.isOpen())
            m_port.clear(QSerialPort::AllDirections);
    }

    void Close() override { m_port.close(); }

private:
    QSerialPort m_port;
    QString m_error;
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

SerialDeviceFactory SetSerialDeviceFactory(SerialDeviceFactory next)
{
    SerialDeviceFactory previous = std::move(factory());
    factory() = std::move(next);
    return previous;
}

} // namespace platform
