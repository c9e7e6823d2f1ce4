// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatedserialdevice.h"

#include "simulatedline.h"

#include "platform/clock.h"

#include <algorithm>

namespace boardsim {

// Plays a serial port in memory: Open takes a line from the lookup and marks it held, reads and
// writes go to that line's board with the current clock's time and the line's rate, and Close lets
// the line go. The line is shared, so its rate and counters outlast one opening. A line found dead
// during a read or write goes through Fail, which closes the device but keeps the bytes that had
// already arrived for later reads.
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
    // Its own line goes back first, so opening the same name again does not meet its own held
    // mark.
    Close();
    m_bFailed = false;
    m_arrived.clear();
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
    // The rate falls back to the base rate here, so a SetBaudRate counts only when it comes
    // afterwards.
    m_line->rate = kBaseLineRate;
    return true;
}

bool SimulatedSerialDevice::SetBaudRate(int baud)
{
    if (!Alive() || baud <= 0 || baud > m_line->fastestRate)
        return false;
    m_line->rate = baud;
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

void SimulatedSerialDevice::Fail(const QString& why)
{
    if (m_bFailed || !m_line)
        return;
    // Taken while the line is still there: Close drops the line and empties m_arrived.
    const QByteArray arrived =
        Alive() ? m_line->board.TakeAnswer(platform::CurrentClock().NowMs(), m_line->rate) : QByteArray();
    Close();
    m_arrived = arrived;
    m_bFailed = true;
    m_strError = why;
    // The handler runs last, so it finds the device closed, marked failed and with its error text
    // set.
    if (m_onFailure)
        m_onFailure();
}

int SimulatedSerialDevice::Read(std::uint8_t* buffer, int max)
{
    return ReadWithin(buffer, max, platform::kFirstByteWaitMs);
}

int SimulatedSerialDevice::ReadWithin(std::uint8_t* buffer, int max, int waitMs)
{
    if (max <= 0)
        return 0;
    // Bytes kept by Fail come out even though the line is gone, hence this test before the one for
    // m_line.
    if (!m_arrived.isEmpty())
        return platform::TakeBytes(m_arrived, buffer, max);
    if (!m_line)
        return 0;
    if (!Alive()) {
        Fail(QStringLiteral("the device went away"));
        return 0;
    }
    platform::Clock& clock = platform::CurrentClock();
    SimulatedBoard& board = m_line->board;
    const qint64 now = clock.NowMs();
    const int got = board.TakeAnswer(now, buffer, max, m_line->rate);
    if (got > 0)
        return got;
    const std::optional<qint64> next = board.NextAnswerAt();
    // A dead line fails at once.
    if (!next && board.IsUnplugged()) {
        Fail(QStringLiteral("the device went away"));
        return 0;
    }
    waitMs = std::max(waitMs, 0);
    // With now at 100 and a wait of 10, an answer due at 107 moves the clock by 7 and is taken;
    // one due at 111 costs the full 10 and gives 0.
    if (next && *next <= now + waitMs) {
        clock.Advance(int(*next - now));
        return board.TakeAnswer(clock.NowMs(), buffer, max, m_line->rate);
    }
    clock.Advance(waitMs);
    return 0;
}

bool SimulatedSerialDevice::WriteByte(std::uint8_t byte)
{
    if (!m_line)
        return false;
    if (!Alive() || m_line->board.IsUnplugged()) {
        Fail(QStringLiteral("the device went away"));
        return false;
    }
    if (m_line->board.IsStalled()) {
        platform::CurrentClock().Advance(platform::WriteTimeoutMs(1));
        Fail(QStringLiteral("the device takes no more bytes (the board stopped reading)"));
        return false;
    }
    m_line->board.Receive(byte, platform::CurrentClock().NowMs(), m_line->rate);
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
    m_arrived.clear();
    if (!m_line)
        return;
    m_line->held = false;
    ++m_line->closes;
    m_line.reset();
}

} // namespace boardsim
