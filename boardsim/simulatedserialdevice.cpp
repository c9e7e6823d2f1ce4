#include "simulatedserialdevice.h"

#include "simulatedline.h"

#include "platform/clock.h"

namespace boardsim {

SimulatedSerialDevice::SimulatedSerialDevice(Lookup lookup)
    : m_lookup(std::move(lookup))
{
}

SimulatedSerialDevice::~SimulatedSerialDevice()
{
    Close();
}

bool SimulatedSerialDevice::Open(const QString& deviceName)
{
    Close();
    std::shared_ptr<SimulatedLine> line = m_lookup ? m_lookup(deviceName) : nullptr;
    if (!line || line->removed) {
        m_strError = QStringLiteral("no such device");
        return false;
    }
    if (line->held) {
        m_strError = QStringLiteral("the port is in use by another program");
        return false;
    }
    line->held = true;
    ++line->opens;
    m_line = std::move(line);
    m_strError.clear();
    return true;
}

bool SimulatedSerialDevice::Alive() const
{
    return m_line && !m_line->removed;
}

bool SimulatedSerialDevice::ApplyLineSettings()
{
    if (!Alive() || m_line->refuseLineSettings) {
        m_strError = QStringLiteral("line settings refused");
        return false;
    }
    return true;
}

bool SimulatedSerialDevice::ApplyReadTimeouts()
{
    if (!Alive() || m_line->refuseReadTimeouts) {
        m_strError = QStringLiteral("read time-outs refused");
        return false;
    }
    return true;
}

void SimulatedSerialDevice::SetQueueSizes(int /*input*/, int /*output*/) {}

int SimulatedSerialDevice::Read(std::uint8_t* buffer, int max)
{
    if (!Alive() || max <= 0)
        return 0;
    platform::Clock& clock = platform::CurrentClock();
    SimulatedBoard& board = m_line->board;
    const qint64 now = clock.NowMs();
    const int got = board.TakeAnswer(now, buffer, max);
    if (got > 0)
        return got;
    const std::optional<qint64> next = board.NextAnswerAt();
    // A dead line fails at once.
    if (!next && board.IsUnplugged())
        return 0;
    if (next && *next <= now + platform::kFirstByteWaitMs) {
        clock.Advance(int(*next - now));
        return board.TakeAnswer(clock.NowMs(), buffer, max);
    }
    clock.Advance(platform::kFirstByteWaitMs);
    return 0;
}

bool SimulatedSerialDevice::WriteByte(std::uint8_t byte)
{
    if (!Alive() || m_line->board.IsUnplugged())
        return false;
    m_line->board.Receive(byte, platform::CurrentClock().NowMs());
    return true;
}

void SimulatedSerialDevice::Purge()
{
    if (!Alive())
        return;
    ++m_line->purges;
    m_line->board.DiscardArrived(platform::CurrentClock().NowMs());
}

void SimulatedSerialDevice::Close()
{
    if (!m_line)
        return;
    m_line->held = false;
    ++m_line->closes;
    m_line.reset();
}

} // namespace boardsim
