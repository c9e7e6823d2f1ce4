// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "i2cbus.h"
#include "serialline.h"
#include "spiunit.h"
#include "twiunit.h"
#include "wiredchip.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct avr_t;
struct avr_uart_t;
struct avr_irq_t;

namespace avrboard {

// An ATmega328P at 16 MHz on simavr with the board's wiring: USART0 on a
// timed serial line, PC4 (SDA) and PC5 (SCL) as open-drain lines of an I2C
// bus with pull-ups. The processor pulls a line low with its DDRC bit set
// and its PORTC bit clear, and reads the bus level back in PINC; while its
// TWI unit is on (TWEN), the unit has the two pins instead (TwiUnit, in
// place of simavr's, which moves no pins).
//
// The SPI and Microwire parts are wired to their own pins: an SPI part on
// PB2 (CS), PB3 (MOSI), PB4 (MISO) and PB5 (SCK), driven by the SPI unit
// (SpiUnit, in place of simavr's, for the same reason) or by the port; a
// Microwire part on PD4 (CS), PD5 (SK), PD6 (DI), PD7 (DO) and PB0 (ORG).
// A pin the processor does not drive is high with its pull-up on and low
// without, but ORG, which the part pulls up itself; a part's output pin
// reads what the part drives, else the same.
//
// Time is the processor's cycle count, which runs on while the processor is
// held in reset; simavr's own cycle counter does not, so the two differ by
// the cycles spent held.
class AvrMachine
{
public:
    static constexpr std::uint32_t kFrequency = 16'000'000;

    using NoteSink = std::function<void(const std::string& text)>;

    AvrMachine();
    ~AvrMachine();
    AvrMachine(const AvrMachine&) = delete;
    AvrMachine& operator=(const AvrMachine&) = delete;

    // Loads an ELF or Intel HEX file into flash and resets.
    bool Load(const QString& path, QString* error);
    // Pulls RESET: the processor starts over after holdCycles (a
    // bootloader's wait); bytes reaching it meanwhile are lost.
    void Reset(std::uint64_t holdCycles = 0);

    std::uint64_t Cycle() const;
    static std::int64_t CyclesToNs(std::uint64_t cycles) { return std::int64_t(cycles * 125 / 2); }
    static std::uint64_t MsToCycles(double ms) { return std::uint64_t(ms * (kFrequency / 1000)); }

    // Runs the processor until the cycle count reaches cycle.
    void RunUntil(std::uint64_t cycle);

    // The far end sends a byte at atCycle (not before Cycle()). Returns its
    // timing on the wire.
    SerialLine::Byte Send(std::uint8_t byte, std::uint64_t atCycle);
    // The next byte the processor sent whose frame is over by Cycle().
    std::optional<SerialLine::Byte> TakeSent();
    // Held in reset at cycle: what reaches the processor then is lost.
    bool Held(std::uint64_t cycle) const { return cycle < m_nHoldUntil; }

    I2cBus& Bus() { return m_bus; }
    const TwiUnit& Twi() const { return m_twi; }
    const SpiUnit& Spi() const { return m_spi; }
    // The part on the SPI pins, the part on the Microwire pins (not owned).
    void AttachSpi(WiredChip* chip);
    void AttachMicrowire(WiredChip* chip);
    // What the processor does that a real board would not survive: a crash,
    // lost input, a line that is not 8N1, SDA driven high against a part.
    void SetNoteSink(NoteSink sink) { m_note = std::move(sink); }
    bool Running() const;

private:
    static void onUartOutput(avr_irq_t* irq, std::uint32_t value, void* param);
    static void onDirection(avr_irq_t* irq, std::uint32_t value, void* param);
    static void onPort(avr_irq_t* irq, std::uint32_t value, void* param);
    static std::uint64_t onInputDue(avr_t* avr, std::uint64_t when, void* param);
    static void onTwiWrite(avr_t* avr, std::uint16_t address, std::uint8_t value, void* param);
    static void onSpiWrite(avr_t* avr, std::uint16_t address, std::uint8_t value, void* param);
    static std::uint8_t onSpiRead(avr_t* avr, std::uint16_t address, void* param);
    static std::uint8_t onPinRead(avr_t* avr, std::uint16_t address, void* param);
    static std::uint8_t onLineStatusRead(avr_t* avr, std::uint16_t address, void* param);
    static void onLineStatusWrite(avr_t* avr, std::uint16_t address, std::uint8_t value, void* param);
    static void onDirectionB(avr_irq_t* irq, std::uint32_t value, void* param);
    static void onPortB(avr_irq_t* irq, std::uint32_t value, void* param);
    static void onDirectionD(avr_irq_t* irq, std::uint32_t value, void* param);
    static void onPortD(avr_irq_t* irq, std::uint32_t value, void* param);

    void Configure();
    void ArmInput();
    void InjectDue();
    void UpdateLineTiming();
    void UpdateMaster(std::uint8_t ddr, std::uint8_t port);
    // The lines as the port or the TWI unit pull them, from cycle on.
    void ApplyMaster(std::uint64_t cycle);
    void InstallTwi();
    void SyncTwiRegisters();
    void InstallSpi();
    void InstallPinReads();
    void InstallLineStatus();
    void SyncSpiRegisters();
    // The family parts' inputs as ports B and D and the SPI unit set them,
    // from cycle on.
    void ApplyPins(std::uint64_t cycle);
    void UpdatePins(std::uint64_t cycle);
    bool PinLevel(std::uint8_t ddr, std::uint8_t port, std::uint8_t bit, bool undrivenHigh = false) const;
    bool OutputPinLevel(std::uint8_t ddr, std::uint8_t port, std::uint8_t bit, const WiredChip* chip,
                        std::int64_t ns, bool byFirmware) const;
    bool MisoLevel(std::int64_t ns) const;
    bool DoLevel(std::int64_t ns) const;
    // Fresh levels of the modelled inputs of ports B and D for the processor.
    void RefreshPins();

    // simavr's own reads and writes of the registers ours come before:
    // PINB, PIND and UCSR0A.
    struct IoRead {
        std::uint8_t (*read)(avr_t*, std::uint16_t, void*) = nullptr;
        void* param = nullptr;
    };
    struct IoWrite {
        void (*write)(avr_t*, std::uint16_t, std::uint8_t, void*) = nullptr;
        void* param = nullptr;
    };
    IoRead m_pinBRead;
    IoRead m_pinDRead;
    IoRead m_statusRead;
    IoWrite m_statusWrite;
    // The transmitter as UCSR0A shows it: the last byte written to UDR0
    // enters the shift register at its start and leaves at its end.
    std::uint64_t m_nSentStart = 0;
    std::uint64_t m_nSentEnd = 0;
    std::uint64_t m_nTxcClearedAt = 0;
    bool m_bSentAny = false;
    void Note(const std::string& text);

    avr_t* m_avr = nullptr;
    avr_uart_t* m_uart = nullptr;
    avr_irq_t* m_uartInput = nullptr;
    std::uint64_t m_nHeldCycles = 0; // total cycles spent held in reset
    std::uint64_t m_nHoldUntil = 0;
    std::uint8_t m_ddr = 0;
    std::uint8_t m_port = 0;
    bool m_bInputArmed = false;
    bool m_bReportedStop = false;
    bool m_bReportedFrame = false;
    std::uint8_t m_ddrB = 0;
    std::uint8_t m_portB = 0;
    std::uint8_t m_ddrD = 0;
    std::uint8_t m_portD = 0;
    std::uint8_t m_pinB = 0; // the levels of the modelled pins the processor drives
    std::uint8_t m_pinD = 0;
    I2cBus m_bus;
    TwiUnit m_twi{m_bus};
    SpiUnit m_spi;
    WiredChip* m_spiChip = nullptr;
    WiredChip* m_microwireChip = nullptr;
    SerialLine m_line;
    NoteSink m_note;
};

} // namespace avrboard
