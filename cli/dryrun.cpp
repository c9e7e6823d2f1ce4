// SPDX-License-Identifier: GPL-3.0-or-later
#include "dryrun.h"

#include "hardware/protocoltable.h"
#include "platform/clock.h"

#include <QByteArray>

namespace cli {

namespace {

int s_nWrites = 0;

class StandInDevice final : public platform::SerialDevice
{
public:
    bool Open(const QString&) override
    {
        m_bOpen = true;
        return true;
    }
    bool IsOpen() const override { return m_bOpen; }
    QString ErrorString() const override { return QString(); }
    bool ApplyLineSettings() override { return true; }
    bool ApplyReadTimeouts() override { return true; }
    void SetQueueSizes(int, int) override {}
    int Read(std::uint8_t* buffer, int max) override { return platform::TakeBytes(m_answer, buffer, max); }
    // The time limit can be ignored: a reply is queued by the write of the request's last byte, so
    // waiting would bring nothing more.
    int ReadWithin(std::uint8_t* buffer, int max, int) override { return Read(buffer, max); }
    bool SetBaudRate(int) override { return false; }
    // Only the probe and the write are answered, as a present memory and a
    // write made; the version, detect and everything else get nothing.
    bool WriteByte(std::uint8_t byte) override
    {
        m_request += byte;
        const auto* start = reinterpret_cast<const std::uint8_t*>(m_request.constData());
        // Bytes arrive one at a time, so nothing is answered until the request is as long as its
        // own bytes call for.
        if (m_request.size() < hardware::RequestLength({start, std::size_t(m_request.size())}))
            return true;
        if (std::uint8_t(m_request.at(0)) == CMD_PROBE)
            m_answer += char(REPLY_PRESENT);
        else if (std::uint8_t(m_request.at(0)) == CMD_WRITE) {
            m_answer += char(REPLY_WRITTEN);
            ++s_nWrites;
        }
        m_request.clear();
        return true;
    }
    void Purge() override { m_answer.clear(); }
    void Close() override { m_bOpen = false; }
    bool Failed() const override { return false; }
    void SetFailureHandler(FailureHandler) override {}

private:
    bool m_bOpen = false;
    QByteArray m_request;
    QByteArray m_answer;
};

} // namespace

class DryRunClock
{
public:
    platform::ScopedVirtualClock clock;
};

DryRunBoard::DryRunBoard()
    : m_previous(platform::SetSerialDeviceFactory([] { return std::make_unique<StandInDevice>(); }))
    , m_clock(std::make_unique<DryRunClock>())
{
    s_nWrites = 0;
}

int DryRunBoard::Writes() const
{
    return s_nWrites;
}

DryRunBoard::~DryRunBoard()
{
    // Undone in the reverse order of the constructor: the clock first, then the factory.
    m_clock.reset();
    platform::SetSerialDeviceFactory(m_previous);
}

QString DryRunBoard::DeviceName()
{
    return QStringLiteral("dry-run");
}

} // namespace cli
