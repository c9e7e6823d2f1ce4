// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "familyparts.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The firmware's logic on the PC: the bus, line and clock functions it calls
// are served here by a model of a 24Cxx part, a recording line and a clock
// that moves with every bus and line byte.
namespace fwhost {

// A 24Cxx part as the datasheets describe it, at the level of START, bytes
// and STOP.
struct Chip {
    int family = 2;     // 1: AT24C01 (address in the device byte); 2, 3: address bytes
    int size = 256;
    int blockMask = 0;  // device address bits the part takes as block bits
    int pageSize = 8;
    std::vector<std::uint8_t> memory;

    // Options where makers differ.
    bool anyDevice = false;        // no address pins: answers 0x50..0x57
    bool pointerPastDropped = false; // data bytes dropped by a repeated START still moved the pointer
    bool refusesData = false;      // does not acknowledge data bytes
    double writeCycleMs = 5.0;

    // What happened to it.
    int writeCycles = 0;

    static Chip Named(const QString& name); // "AT24C01!", "24C00" .. "24C4096"
    void FillPattern();                   // byte a = a + a/256 + a/65536
    void FillRandom(std::uint32_t seed);
    void Fill(std::uint8_t value);

    // The bus side.
    bool Start(std::uint8_t addressByte, double nowMs);
    bool Write(std::uint8_t byte);
    std::uint8_t Read();
    // A repeated START and a STOP with no byte between.
    void Restart();
    void Stop(double nowMs);

private:
    int blockSize() const { return size / (blockMask + 1); }
    void dropPending();

    enum class Mode { Idle, Writing, Reading } m_mode = Mode::Idle;
    int m_block = 0;
    int m_addressLeft = 0;
    int m_address = 0;
    int m_pointer = 0;
    int m_loaded = 0; // the pointer as the word address set it
    std::vector<std::pair<int, std::uint8_t>> m_pending;
    double m_busyUntilMs = -1;
};

// Everything the firmware touches, reset for each test.
class Host
{
public:
    Host();
    ~Host();

    // The part on the bus; none when null.
    void SetChip(std::unique_ptr<Chip> chip) { m_chip = std::move(chip); }
    Chip* chip() { return m_chip.get(); }
    // A part holding the clock low: the bus cannot be freed.
    void SetBusStuck(bool stuck) { m_busStuck = stuck; }
    // The parts on the SPI and the Microwire pins; none when null.
    void SetSpiPart(std::unique_ptr<SpiPart> part) { m_spiPart = std::move(part); }
    SpiPart* spiPart() { return m_spiPart.get(); }
    void SetMicrowirePart(std::unique_ptr<MicrowirePart> part) { m_mwPart = std::move(part); }
    MicrowirePart* microwirePart() { return m_mwPart.get(); }

    // Sends bytes at the line's pace, gapMs more between two bytes.
    void Send(const QByteArray& bytes, double gapMs = 0);
    // Lets time pass with no byte coming, as the main loop sees it.
    void Idle(double ms);
    void LineError();
    // The bytes the board sent since the last call.
    QByteArray Answer();
    // Sends a request and returns its answer once the board is quiet.
    QByteArray Exchange(const QByteArray& request);
    // When the last answer byte left and the last request byte came, in ms.
    double LastAnswerAt() const { return m_lastAnswerMs; }
    double LastSentAt() const { return m_lastSentMs; }
    double Now() const { return m_nowMs; }

    // Transactions since the last call: "S A0 00 Sr A1 [4] P", a refused
    // byte marked with "-".
    QString BusLog();
    int LineRate() const { return m_rate; }
    int BusSpeed() const { return m_speed; } // enum bus_speed
    bool BusFast() const { return m_speed != 0; }
    int SlowBusBytes() const { return m_slowBytes; }
    int FastBusBytes() const { return m_fastBytes; } // at 400 kHz or 1 MHz
    // What the families' pins saw: SPI bytes and their clock (SPI_CLOCK_),
    // Microwire clocks and the ORG level; whether each family's pins are
    // driven now, and whether the I2C bus let go of its lines for them.
    int SpiBytes() const { return m_spiBytes; }
    int SpiClock() const { return m_spiClock; }
    int MicrowireClocks() const { return m_mwClocks; }
    bool Org() const { return m_org; }
    bool SpiOpen() const { return m_spiOpen; }
    bool MicrowireOpen() const { return m_mwOpen; }
    bool BusReleased() const { return m_busReleased; }

    // Serving the firmware's calls.
    bool busFree();
    bool busStart(std::uint8_t addressByte);
    bool busWrite(std::uint8_t byte);
    void busSend(std::uint8_t byte);
    bool busSent();
    int busRead(bool more);
    void busStop();
    void busAbort();
    void busSetSpeed(int speed) { m_speed = speed; }
    void busRelease() { m_busReleased = true; m_active = false; }
    void spiOpen(int clock) { m_spiOpen = true; m_spiClock = clock; }
    void spiClose() { m_spiOpen = false; }
    void spiSelect(bool selected);
    std::uint8_t spiTransfer(std::uint8_t byte);
    void mwOpen(bool x16);
    void mwClose() { m_mwOpen = false; }
    void mwSelect(bool high);
    bool mwBit(bool di);
    bool mwDo();
    void linePut(std::uint8_t byte);
    void lineSetRate(int rate) { m_rate = rate; }
    std::uint16_t clockMs() const { return std::uint16_t(std::int64_t(m_nowMs) & 0xFFFF); }

    static Host* current;

private:
    void busByte();
    void log(const QString& item);
    double lineByteMs() const;

    std::unique_ptr<Chip> m_chip;
    std::unique_ptr<SpiPart> m_spiPart;
    std::unique_ptr<MicrowirePart> m_mwPart;
    bool m_spiOpen = false;
    bool m_mwOpen = false;
    bool m_org = false;
    bool m_busReleased = false;
    int m_spiClock = 0;
    int m_spiBytes = 0;
    int m_mwClocks = 0;
    bool m_busStuck = false;
    int m_speed = 0;
    bool m_active = false;
    bool m_sent = false; // the acknowledge of the byte bus_send started
    int m_rate = 0;
    double m_nowMs = 0;
    double m_lastAnswerMs = 0;
    double m_lastSentMs = 0;
    QByteArray m_answer;
    QString m_log;
    int m_readRun = 0;
    int m_slowBytes = 0;
    int m_fastBytes = 0;
};

// Hex bytes: Bytes("52 50 20").
QByteArray Bytes(const char* hex);

} // namespace fwhost
