// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>

namespace avrboard {

// The ATmega328P's SPI unit as the master, at the pins: its registers as
// the firmware sees them (SPCR, SPSR, SPDR) and the SCK and MOSI levels it
// sets, edge by edge in processor cycles. simavr's own SPI hands whole
// bytes to modelled peers and moves no pin, so a part decoding the levels
// would see nothing of it; this one takes its place.
//
// A byte written to SPDR goes out at F_CPU / 4, 16, 64 or 128 (SPR1:SPR0),
// twice as fast with SPI2X: with CPHA 0 its first bit is on MOSI at once,
// MISO is sampled on each leading edge of SCK and the next bit set on each
// trailing one (CPHA 1 the other way round); CPOL sets SCK's idle level,
// DORD the bit order. SPIF is set when the eighth bit is in, and cleared by
// reading SPSR with SPIF set and then reading or writing SPDR; a write to
// SPDR during a transfer is lost and sets WCOL. In master mode an SS pin
// that is an input and low drops the unit to slave mode (MSTR cleared, SPIF
// set), as the datasheet says. The unit drives SCK and MOSI only where
// their DDRB bits make them outputs (the machine decides). Not modelled:
// slave mode transfers, the SPI interrupt (SPIE is kept but raises nothing).
class SpiUnit
{
public:
    // SPCR bits.
    static constexpr std::uint8_t kInterruptEnable = 0x80; // SPIE
    static constexpr std::uint8_t kEnable = 0x40;          // SPE
    static constexpr std::uint8_t kLsbFirst = 0x20;        // DORD
    static constexpr std::uint8_t kMaster = 0x10;          // MSTR
    static constexpr std::uint8_t kPolarity = 0x08;        // CPOL
    static constexpr std::uint8_t kPhase = 0x04;           // CPHA
    static constexpr std::uint8_t kRate = 0x03;            // SPR1:SPR0
    // SPSR bits.
    static constexpr std::uint8_t kDone = 0x80;      // SPIF
    static constexpr std::uint8_t kCollision = 0x40; // WCOL
    static constexpr std::uint8_t kDoubleSpeed = 0x01;

    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    // Its SCK or MOSI changed at cycle.
    using PinSink = std::function<void(std::uint64_t cycle)>;
    // MISO's level at cycle.
    using MisoSource = std::function<bool(std::uint64_t cycle)>;

    void SetPinSink(PinSink sink) { m_pins = std::move(sink); }
    void SetMisoSource(MisoSource source) { m_miso = std::move(source); }
    // Power-on: every register 0, nothing under way.
    void Reset(std::uint64_t cycle);

    // The registers as the processor writes them, at cycle.
    void WriteControl(std::uint8_t value, std::uint64_t cycle);
    void WriteStatus(std::uint8_t value);
    void WriteData(std::uint8_t value, std::uint64_t cycle);
    // As the processor reads them; reading SPSR and SPDR has its effect.
    std::uint8_t ReadStatus();
    std::uint8_t ReadData();
    std::uint8_t Control() const { return m_control; }
    std::uint8_t StatusRegister() const { return m_status; }
    std::uint8_t Data() const { return m_received; }

    bool Enabled() const { return (m_control & kEnable) != 0; }
    bool Master() const { return Enabled() && (m_control & kMaster) != 0; }
    bool Sck() const { return m_bSck; }
    bool Mosi() const { return m_bMosi; }
    // SS as an input at a low level: the master mode's fault.
    void SelectInputLow(std::uint64_t cycle);
    // Cycles of one half of SCK.
    std::uint64_t HalfCycles() const;

    std::uint64_t NextEventCycle() const { return m_edges.empty() ? kNever : m_edges.front().cycle; }
    // Carries out every edge due by cycle, each at its own time.
    void RunUntil(std::uint64_t cycle);

private:
    struct Edge {
        enum class Kind { Sck, Mosi, Sample, Finish } kind;
        std::uint64_t cycle;
        bool high = false;
    };

    void Start(std::uint8_t byte, std::uint64_t cycle);
    void Abort(std::uint64_t cycle);
    void Idle(std::uint64_t cycle);
    bool BitOf(std::uint8_t byte, int index) const;
    void SetLines(bool sck, bool mosi, std::uint64_t cycle);

    PinSink m_pins;
    MisoSource m_miso;
    std::uint8_t m_control = 0;
    std::uint8_t m_status = 0;
    std::uint8_t m_received = 0;
    bool m_bSeenDone = false; // SPSR read with SPIF set
    bool m_bSck = false;
    bool m_bMosi = false;
    std::deque<Edge> m_edges;
    std::uint8_t m_shift = 0;
};

} // namespace avrboard
