// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform {

// One serial line as the programmer link uses it. All calls block and run on
// the caller's thread.
//
// A device fails when its line hangs up, an I/O error occurs, the device goes
// away or a write is not taken in time (a board that stops reading). It then
// closes itself at once, so nothing keeps polling a dead line: IsOpen() is
// false, Failed() true, Read() still hands out the bytes that had arrived,
// and the failure handler runs once. Open() starts afresh.
class SerialDevice
{
public:
    using FailureHandler = std::function<void()>;

    virtual ~SerialDevice() = default;

    // Opens the device by name (a path such as /dev/ttyUSB0) for reading and
    // writing, exclusively: a device that someone else holds fails, under
    // whichever of its names either side opened it, and for root too.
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
    // As Read, but when nothing is waiting it waits up to waitMs for the
    // first byte (0: not at all). It blocks without spinning; in a program
    // with windows they stay painted meanwhile and user input is swallowed,
    // as in a pause.
    virtual int ReadWithin(std::uint8_t* buffer, int max, int waitMs) = 0;
    // Switches the open line to another rate, the other settings kept;
    // false when the device does not take it.
    virtual bool SetBaudRate(int baud) = 0;
    // Sends one byte; returns when it has been handed to the driver. A byte
    // the driver does not take within kWriteGraceMs beyond its line time
    // fails the device.
    virtual bool WriteByte(std::uint8_t byte) = 0;
    // Sends a whole request as WriteByte sends one byte, in one hand-over
    // where the device can: a USB adapter then carries it in one packet
    // rather than one a byte.
    virtual bool Write(std::span<const std::uint8_t> bytes)
    {
        for (const std::uint8_t byte : bytes) {
            if (!WriteByte(byte))
                return false;
        }
        return true;
    }
    // Discards everything queued in both directions.
    virtual void Purge() = 0;
    virtual void Close() = 0;

    // Since the last Open: the device failed and closed itself; ErrorString()
    // says why.
    virtual bool Failed() const = 0;
    // Runs when the device fails, possibly from inside Read or WriteByte or
    // from the event loop while the program waits.
    virtual void SetFailureHandler(FailureHandler handler) = 0;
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

// The line's rate after ApplyLineSettings.
constexpr int kBaseBaudRate = 38400;
// How long a read waits for the first byte when nothing is waiting.
constexpr int kFirstByteWaitMs = 10;
// How much longer than its line time at 38400 baud a write may take before
// the line counts as stalled.
constexpr int kWriteGraceMs = 300;
// A write's bound: the line time of that many bytes (10 bits each) plus the
// grace.
constexpr int WriteTimeoutMs(qint64 bytes)
{
    return int((bytes * 10 * 1000 + 38399) / 38400) + kWriteGraceMs;
}

// Moves up to max bytes from the front of bytes into buffer; returns how
// many. For devices that keep what had arrived when they failed.
int TakeBytes(QByteArray& bytes, std::uint8_t* buffer, int max);

// What tells the device now present under a path apart from an earlier one
// of the same name (a board plugged in again gets a new device node): empty
// when there is nothing there. Costs one stat.
QString SerialDeviceIdentity(const QString& deviceName);

} // namespace platform
