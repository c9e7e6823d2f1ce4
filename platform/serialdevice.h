#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// One serial line as the programmer link uses it. All calls block and run on
// the caller's thread.
class SerialDevice
{
public:
    virtual ~SerialDevice() = default;

    // Opens the device by name (a path such as /dev/ttyUSB0) for reading and
    // writing, exclusively: a device that someone else holds fails.
    virtual bool Open(const QString& deviceName) = 0;
    virtual bool IsOpen() const = 0;
    // Why the last call failed, in words for the user.
    virtual QString ErrorString() const = 0;

    // 38400 baud, 8 data bits, no parity, one stop bit, raw bytes, no flow
    // control of any kind, DTR and RTS held inactive where the device has
    // those lines (a device without modem lines is not refused for that).
    virtual bool ApplyLineSettings() = 0;
    // Read behaviour: a read returns at once with what is waiting; when
    // nothing is, it waits at most 10 ms for the first byte.
    virtual bool ApplyReadTimeouts() = 0;
    // Requests driver queue sizes; may be ignored.
    virtual void SetQueueSizes(int input, int output) = 0;

    // Up to max bytes into buffer; returns the count (0 on failure or when
    // nothing came in time).
    virtual int Read(std::uint8_t* buffer, int max) = 0;
    // Sends one byte; returns when it has been handed to the driver.
    virtual bool WriteByte(std::uint8_t byte) = 0;
    // Discards everything queued in both directions.
    virtual void Purge() = 0;
    virtual void Close() = 0;
};

using SerialDeviceFactory = std::function<std::unique_ptr<SerialDevice>()>;

// A new, closed device of the installed kind (QSerialPort unless a test has
// installed another factory).
std::unique_ptr<SerialDevice> CreateSerialDevice();
// Installs a factory; an empty one restores the real devices. Returns the
// previous factory (empty when that was the real one).
SerialDeviceFactory SetSerialDeviceFactory(SerialDeviceFactory factory);

// The real device on top of QSerialPort.
std::unique_ptr<SerialDevice> CreateQtSerialDevice();

// How long a read waits for the first byte when nothing is waiting.
constexpr int kFirstByteWaitMs = 10;

} // namespace platform
