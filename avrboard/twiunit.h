// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>

namespace avrboard {

class I2cBus;

// The ATmega328P's TWI unit as the bus master, at the pins: its registers
// as the firmware sees them (TWBR, TWSR, TWDR, TWCR) and the SCL and SDA
// levels it pulls, edge by edge in processor cycles. simavr's own TWI
// passes whole bytes to modelled peers at a fixed pace of a microsecond a
// bit, whatever TWBR says, and never moves the pins, so the parts on this
// bus would see nothing of it; this one takes its place.
//
// The clock follows the bit rate formula, SCL = F_CPU / (16 + 2 TWBR 4^TWPS),
// with a low and a high half of (8 + TWBR 4^TWPS) cycles each: a START holds
// SDA low for a half before SCL falls, a repeated START and a STOP set up
// for a half with SCL high, and SDA changes a few cycles after SCL falls.
// SDA is read in the middle of SCL high. After each action but a STOP the
// unit sets TWINT and holds SCL low until the firmware clears it. Master
// modes only: no slave addressing, no arbitration (it is the only master),
// no clock stretching (no 24Cxx stretches), no interrupt (TWIE is kept but
// raises nothing).
class TwiUnit
{
public:
    // TWCR bits.
    static constexpr std::uint8_t kInterrupt = 0x80; // TWINT
    static constexpr std::uint8_t kAck = 0x40;       // TWEA
    static constexpr std::uint8_t kStart = 0x20;     // TWSTA
    static constexpr std::uint8_t kStop = 0x10;      // TWSTO
    static constexpr std::uint8_t kCollision = 0x08; // TWWC
    static constexpr std::uint8_t kEnable = 0x04;    // TWEN
    static constexpr std::uint8_t kInterruptEnable = 0x01;

    // TWSR status codes of the master modes (bits 7..3).
    enum Status : std::uint8_t {
        kStarted = 0x08,
        kRestarted = 0x10,
        kAddressWriteAck = 0x18,
        kAddressWriteNack = 0x20,
        kDataSentAck = 0x28,
        kDataSentNack = 0x30,
        kAddressReadAck = 0x40,
        kAddressReadNack = 0x48,
        kDataReceivedAck = 0x50,
        kDataReceivedNack = 0x58,
        kNoState = 0xF8,
    };

    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    // Cycles from SCL falling to SDA changing (at most half a half).
    static constexpr std::uint64_t kDataHoldCycles = 4;

    // Its pulls on the lines changed at timeNs.
    using PinSink = std::function<void(std::int64_t timeNs)>;

    explicit TwiUnit(I2cBus& bus) : m_bus(bus) {}
    void SetPinSink(PinSink sink) { m_pins = std::move(sink); }
    // Power-on: every register 0 (TWSR 0xF8), the lines released.
    void Reset(std::uint64_t cycle);

    // The registers as the processor writes them, at cycle.
    void WriteBitRate(std::uint8_t value) { m_bitRate = value; }
    void WriteStatus(std::uint8_t value) { m_prescaler = value & 3; }
    void WriteData(std::uint8_t value);
    void WriteControl(std::uint8_t value, std::uint64_t cycle);
    // As the processor reads them.
    std::uint8_t BitRate() const { return m_bitRate; }
    std::uint8_t StatusRegister() const { return std::uint8_t(m_status | m_prescaler); }
    std::uint8_t Data() const { return m_data; }
    std::uint8_t Control() const { return m_control; }

    bool Enabled() const { return (m_control & kEnable) != 0; }
    bool PullsScl() const { return Enabled() && m_bSclLow; }
    bool PullsSda() const { return Enabled() && m_bSdaLow; }
    // Cycles of one half of SCL at the present bit rate.
    std::uint64_t HalfCycles() const;

    // When the next edge is due; kNever when the unit waits for the firmware.
    std::uint64_t NextEventCycle() const { return m_edges.empty() ? kNever : m_edges.front().cycle; }
    // Carries out every edge due by cycle, each at its own time.
    void RunUntil(std::uint64_t cycle);

private:
    enum class Mode {
        Idle,       // no START sent, or after a STOP
        Addressing, // after a START: TWDR is the address byte
        Sending,    // master transmitter
        Receiving,  // master receiver
        Done,       // after an address or a byte not acknowledged in receive mode
    };
    struct Edge {
        enum class Kind { Scl, Sda, Sample, Finish } kind;
        std::uint64_t cycle;
        bool low = false; // Scl, Sda: pulled low
    };

    void Begin(std::uint64_t cycle);
    void QueueStart(std::uint64_t at, bool repeated);
    void QueueStop(std::uint64_t at);
    void QueueByteOut(std::uint64_t at, std::uint8_t byte);
    void QueueByteIn(std::uint64_t at, bool ack);
    void Queue(Edge::Kind kind, std::uint64_t cycle, bool low = false);
    void Apply(const Edge& edge);
    void Finish(std::uint64_t cycle);
    void Release(std::uint64_t cycle);
    void SetLines(bool sclLow, bool sdaLow, std::uint64_t cycle);

    I2cBus& m_bus;
    PinSink m_pins;
    std::uint8_t m_bitRate = 0;
    std::uint8_t m_prescaler = 0;
    std::uint8_t m_status = kNoState;
    std::uint8_t m_data = 0;
    std::uint8_t m_control = 0;

    Mode m_mode = Mode::Idle;
    bool m_bSclLow = false;
    bool m_bSdaLow = false;
    std::deque<Edge> m_edges;
    // What the action under way makes of the samples.
    enum class Action { None, Start, Restart, Stop, StopStart, Address, Send, Receive } m_action = Action::None;
    std::uint8_t m_shift = 0;
    int m_nSamples = 0;
    bool m_bAcked = false;
    std::uint64_t m_nFreeFrom = 0; // the bus is free for a START from this cycle
    std::uint64_t m_nLastFall = 0; // when the unit last pulled SCL low
};

} // namespace avrboard
