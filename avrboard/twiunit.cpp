// SPDX-License-Identifier: GPL-3.0-or-later
#include "twiunit.h"

#include "i2cbus.h"

#include <algorithm>

namespace avrboard {

namespace {

// The board's 16 MHz: 62.5 ns a cycle.
std::int64_t nsOf(std::uint64_t cycle)
{
    // Multiplying before dividing loses at most half a nanosecond: 3 cycles give 375 / 2 = 187 ns.
    return std::int64_t(cycle * 125 / 2);
}

} // namespace

void TwiUnit::Reset(std::uint64_t cycle)
{
    m_bitRate = 0;
    m_prescaler = 0;
    m_status = kNoState;
    m_data = 0xFF;
    m_control = 0;
    m_mode = Mode::Idle;
    m_edges.clear();
    m_action = Action::None;
    m_nFreeFrom = cycle;
    m_nLastFall = 0;
    Release(cycle);
}

std::uint64_t TwiUnit::HalfCycles() const
{
    // TWBR 72 with prescaler bits 0 gives 8 + 72 = 80 cycles, so 160 a period: 100 kHz at 16 MHz.
    // Prescaler bits 3 multiply TWBR by 64.
    return 8 + std::uint64_t(m_bitRate) * (std::uint64_t(1) << (2 * m_prescaler));
}

void TwiUnit::WriteData(std::uint8_t value)
{
    // TWDR takes a byte only while TWINT is set; otherwise the write is lost
    // and TWWC says so.
    if (!(m_control & kInterrupt)) {
        m_control |= kCollision;
        return;
    }
    m_data = value;
    m_control &= std::uint8_t(~kCollision);
}

void TwiUnit::WriteControl(std::uint8_t value, std::uint64_t cycle)
{
    const bool wasEnabled = Enabled();
    const bool clear = (value & kInterrupt) != 0;
    // TWINT and TWWC keep their old values here, the other bits are the firmware's. With 0xA4 in
    // the register, writing 0x84 gives 0x84, and the cleared TWINT then makes it 0x04.
    std::uint8_t control = std::uint8_t((value & (kAck | kStart | kStop | kEnable | kInterruptEnable))
                                        | (m_control & (kInterrupt | kCollision)));
    if (clear)
        control &= std::uint8_t(~kInterrupt);
    m_control = control;

    if (!Enabled()) {
        // Switched off: the transfer ends where it is and the port has the
        // pins again.
        m_edges.clear();
        m_action = Action::None;
        m_mode = Mode::Idle;
        m_status = kNoState;
        m_control &= std::uint8_t(~(kInterrupt | kStop));
        m_bSclLow = false;
        m_bSdaLow = false;
        if (wasEnabled && m_pins)
            m_pins(cycle);
        return;
    }
    if (!wasEnabled) {
        // Switched on: the unit takes the pins, both released, the bus taken
        // for free.
        m_mode = Mode::Idle;
        m_status = kNoState;
        m_nFreeFrom = cycle;
        m_bSclLow = false;
        m_bSdaLow = false;
        if (m_pins)
            m_pins(cycle);
    }
    // Writing TWINT starts the next action; while one is under way the unit
    // does not listen.
    if (clear && m_edges.empty() && m_action == Action::None)
        Begin(cycle);
}

// Chooses the next action from TWSTO, then TWSTA, then the mode, and queues its edges; Finish
// later sets the status and the mode from which the following action is chosen.
void TwiUnit::Begin(std::uint64_t cycle)
{
    const bool start = (m_control & kStart) != 0;
    const bool stop = (m_control & kStop) != 0;
    const bool active = m_mode != Mode::Idle;
    if (stop && active) {
        m_action = start ? Action::StopStart : Action::Stop;
        QueueStop(cycle);
        return;
    }
    // With no transfer to end, a STOP puts nothing on the bus; a START asked for along with it
    // still goes ahead.
    if (stop)
        m_control &= std::uint8_t(~kStop);
    if (start) {
        m_action = active ? Action::Restart : Action::Start;
        QueueStart(active ? cycle : std::max(cycle, m_nFreeFrom), active);
        return;
    }
    switch (m_mode) {
    case Mode::Addressing:
        m_action = Action::Address;
        QueueByteOut(cycle, m_data);
        break;
    case Mode::Sending:
        m_action = Action::Send;
        QueueByteOut(cycle, m_data);
        break;
    case Mode::Receiving:
        m_action = Action::Receive;
        QueueByteIn(cycle, (m_control & kAck) != 0);
        break;
    // Without a START or STOP these modes have nothing to do: no edge is queued, so TWINT stays
    // clear.
    case Mode::Idle:
    case Mode::Done:
        break;
    }
}

// Edges must be appended in time order, since RunUntil and NextEventCycle look only at the front;
// those of the same cycle are applied in the order queued.
void TwiUnit::Queue(Edge::Kind kind, std::uint64_t cycle, bool low)
{
    m_edges.push_back({kind, cycle, low});
}

void TwiUnit::QueueStart(std::uint64_t at, bool repeated)
{
    const std::uint64_t half = HalfCycles();
    if (repeated) {
        // From SCL held low: SDA up, SCL up, then the START itself.
        const std::uint64_t hold = std::min(kDataHoldCycles, half / 2);
        const std::uint64_t release = std::max(at, m_nLastFall + hold);
        Queue(Edge::Kind::Sda, release, false);
        // SCL stays low for at least a half after its last fall. With a half of 80, a hold of 4
        // and a fall at 1000, a call at 1000 releases SDA at 1004 and SCL at 1080, then pulls SDA
        // at 1160 and SCL at 1240.
        at = std::max(release + half - hold, m_nLastFall + half);
        Queue(Edge::Kind::Scl, at, false);
        at += half;
    }
    Queue(Edge::Kind::Sda, at, true);
    Queue(Edge::Kind::Scl, at + half, true);
    // Queued after the fall of the same cycle, so SCL is already low when TWINT appears.
    Queue(Edge::Kind::Finish, at + half);
}

// Pulls SDA while SCL is low, lets SCL rise, and releases SDA a half later: that rise of SDA under
// a high SCL is the STOP.
void TwiUnit::QueueStop(std::uint64_t at)
{
    const std::uint64_t half = HalfCycles();
    const std::uint64_t hold = std::min(kDataHoldCycles, half / 2);
    const std::uint64_t sda = std::max(at, m_nLastFall + hold);
    Queue(Edge::Kind::Sda, sda, true);
    const std::uint64_t rise = std::max(sda + half - hold, m_nLastFall + half);
    Queue(Edge::Kind::Scl, rise, false);
    Queue(Edge::Kind::Sda, rise + half, false);
    Queue(Edge::Kind::Finish, rise + half);
}

// Queues nine clocks, the high bit first. With a half of 80 and the last fall at 1000, a call at
// 1000 sets SDA at 1004 and SCL rises at 1080; the ninth clock rises at 2360, is sampled at 2400
// and falls at 2440, where Finish is due.
void TwiUnit::QueueByteOut(std::uint64_t at, std::uint8_t byte)
{
    const std::uint64_t half = HalfCycles();
    const std::uint64_t hold = std::min(kDataHoldCycles, half / 2);
    std::uint64_t sda = std::max(at, m_nLastFall + hold);
    std::uint64_t rise = std::max(sda + half - hold, m_nLastFall + half);
    m_bAcked = false;
    for (int bit = 7; bit >= -1; --bit) {
        // Bit -1 is the acknowledge's clock, with SDA released for the part.
        const bool low = bit >= 0 && !((byte >> bit) & 1);
        Queue(Edge::Kind::Sda, sda, low);
        Queue(Edge::Kind::Scl, rise, false);
        if (bit < 0)
            Queue(Edge::Kind::Sample, rise + half / 2);
        Queue(Edge::Kind::Scl, rise + half, true);
        sda = rise + half + hold;
        rise += 2 * half;
    }
    Queue(Edge::Kind::Finish, rise - half);
}

void TwiUnit::QueueByteIn(std::uint64_t at, bool ack)
{
    const std::uint64_t half = HalfCycles();
    const std::uint64_t hold = std::min(kDataHoldCycles, half / 2);
    const std::uint64_t sda = std::max(at, m_nLastFall + hold);
    std::uint64_t rise = std::max(sda + half - hold, m_nLastFall + half);
    m_shift = 0;
    m_nSamples = 0;
    // SDA must be let go before the first clock, or the unit's own pull would hide the part's
    // bits.
    Queue(Edge::Kind::Sda, sda, false);
    for (int bit = 0; bit < 8; ++bit) {
        Queue(Edge::Kind::Scl, rise, false);
        Queue(Edge::Kind::Sample, rise + half / 2);
        Queue(Edge::Kind::Scl, rise + half, true);
        rise += 2 * half;
    }
    // The acknowledge: SDA pulled for more, released for the last byte,
    // and let go again after its clock for the part's next bit.
    Queue(Edge::Kind::Sda, rise - half + hold, ack);
    Queue(Edge::Kind::Scl, rise, false);
    Queue(Edge::Kind::Scl, rise + half, true);
    Queue(Edge::Kind::Sda, rise + half + hold, false);
    // No sample is queued for the ninth clock, as the unit sets the acknowledge itself.
    Queue(Edge::Kind::Finish, rise + half + hold);
}

void TwiUnit::RunUntil(std::uint64_t cycle)
{
    while (!m_edges.empty() && m_edges.front().cycle <= cycle) {
        // Copied and removed before it is applied, because Finish may queue a START behind a STOP;
        // the loop carries out those new edges too if they are due.
        const Edge edge = m_edges.front();
        m_edges.pop_front();
        Apply(edge);
    }
}

void TwiUnit::Apply(const Edge& edge)
{
    switch (edge.kind) {
    case Edge::Kind::Scl:
        if (edge.low)
            m_nLastFall = edge.cycle;
        SetLines(edge.low, m_bSdaLow, edge.cycle);
        break;
    case Edge::Kind::Sda:
        SetLines(m_bSclLow, edge.low, edge.cycle);
        break;
    case Edge::Kind::Sample: {
        m_bus.Advance(nsOf(edge.cycle));
        const bool high = m_bus.Sda();
        // When receiving, eight samples fill the shift register, high bit first; in a byte sent,
        // the one sample is the acknowledge, where low means accepted.
        if (m_action == Action::Receive && m_nSamples < 8) {
            m_shift = std::uint8_t(m_shift << 1 | (high ? 1 : 0));
            ++m_nSamples;
        } else {
            m_bAcked = !high;
        }
        break;
    }
    case Edge::Kind::Finish:
        Finish(edge.cycle);
        break;
    }
}

void TwiUnit::Finish(std::uint64_t cycle)
{
    const Action action = m_action;
    // Cleared first so that WriteControl can begin the next action; only a STOP followed by a
    // START sets it again below.
    m_action = Action::None;
    switch (action) {
    case Action::None:
        return;
    case Action::Start:
    case Action::Restart:
        m_status = action == Action::Start ? kStarted : kRestarted;
        m_mode = Mode::Addressing;
        break;
    case Action::Address:
        // Bit 0 of the address byte is the direction: 0xA1 reads, 0xA0 writes. TWDR still holds
        // the byte sent, since WriteData refuses changes while TWINT is clear.
        if (m_data & 1) {
            m_status = m_bAcked ? kAddressReadAck : kAddressReadNack;
            m_mode = m_bAcked ? Mode::Receiving : Mode::Done;
        } else {
            // Data may still be sent after a refused address, as the
            // datasheet's status table allows.
            m_status = m_bAcked ? kAddressWriteAck : kAddressWriteNack;
            m_mode = Mode::Sending;
        }
        break;
    case Action::Send:
        m_status = m_bAcked ? kDataSentAck : kDataSentNack;
        break;
    case Action::Receive: {
        const bool acked = (m_control & kAck) != 0;
        m_data = m_shift;
        m_status = acked ? kDataReceivedAck : kDataReceivedNack;
        m_mode = acked ? Mode::Receiving : Mode::Done;
        break;
    }
    case Action::Stop:
    case Action::StopStart:
        // No TWINT after a STOP: TWSTO clears when it is on the bus.
        m_control &= std::uint8_t(~kStop);
        m_mode = Mode::Idle;
        m_status = kNoState;
        m_nFreeFrom = cycle + HalfCycles();
        if (action == Action::StopStart) {
            m_action = Action::Start;
            QueueStart(m_nFreeFrom, false);
        }
        return;
    }
    m_control |= kInterrupt;
}

void TwiUnit::Release(std::uint64_t cycle)
{
    if (!m_bSclLow && !m_bSdaLow)
        return;
    m_bSclLow = false;
    m_bSdaLow = false;
    if (m_pins)
        m_pins(cycle);
}

void TwiUnit::SetLines(bool sclLow, bool sdaLow, std::uint64_t cycle)
{
    // Edges may repeat a level, as equal data bits do, so the sink is called only on a real
    // change, after the new levels are stored for it to read.
    if (sclLow == m_bSclLow && sdaLow == m_bSdaLow)
        return;
    m_bSclLow = sclLow;
    m_bSdaLow = sdaLow;
    if (m_pins)
        m_pins(cycle);
}

} // namespace avrboard
