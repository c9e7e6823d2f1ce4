// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/serialdevice.h"

#include <functional>
#include <memory>

namespace boardsim {

struct SimulatedLine;

// A serial device in the test's own process: bytes written reach the board
// at once; a read takes the answer bytes whose time has come on
// platform::CurrentClock(), else lets the clock run up to 10 ms for the
// first byte. Its rate goes with every byte, so a board that switches its
// line speed hears and answers only a device at its rate. It fails as a
// real one does when the program next touches a
// line that went dead: unplugged (once its last answer is taken), removed,
// or stalled (a write then takes its whole time-out first).
class SimulatedSerialDevice final : public platform::SerialDevice
{
public:
    using Lookup = std::function<std::shared_ptr<SimulatedLine>(const QString& deviceName)>;

    explicit SimulatedSerialDevice(Lookup lookup);
    ~SimulatedSerialDevice() override;

    bool Open(const QString& deviceName) override;
    bool IsOpen() const override { return bool(m_line); }
    QString ErrorString() const override { return m_strError; }
    bool ApplyLineSettings() override;
    bool ApplyReadTimeouts() override;
    void SetQueueSizes(int input, int output) override;
    int Read(std::uint8_t* buffer, int max) override;
    int ReadWithin(std::uint8_t* buffer, int max, int waitMs) override;
    bool SetBaudRate(int baud) override;
    bool WriteByte(std::uint8_t byte) override;
    void Purge() override;
    void Close() override;
    bool Failed() const override { return m_bFailed; }
    void SetFailureHandler(FailureHandler handler) override { m_onFailure = std::move(handler); }

private:
    bool Alive() const;
    void Fail(const QString& why);

    Lookup m_lookup;
    std::shared_ptr<SimulatedLine> m_line;
    QString m_strError;
    bool m_bFailed = false;
    QByteArray m_arrived; // what had come when the device failed
    FailureHandler m_onFailure;
};

} // namespace boardsim
