// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmwarehost.h"

#include "hardware/parttable.h"

#include "bus.h"
#include "clock.h"
#include "commands.h"
#include "line.h"
#include "microwire.h"
#include "spi.h"

#include <algorithm>

namespace fwhost {

namespace {

// A bus byte is 9 clocks, at 100 kHz, 400 kHz or 1 MHz.
constexpr double kByteMs[] = {9 * 0.010, 9 * 0.0025, 9 * 0.001};
// Time charged for one START or STOP, in ms.
constexpr double kConditionMs = 0.005;

} // namespace

Chip Chip::Named(const QString& name)
{
    // The parts' own page sizes, not the program's write chunks.
    const hardware::Part* part = hardware::FindPart(name.toStdString());
    // TYPE_NONE entries are refused like unknown names, so every Chip made here has a real family.
    if (!part || part->family == TYPE_NONE)
        qFatal("no part named %s", qPrintable(name));
    Chip chip;
    chip.family = part->family;
    chip.size = int(part->size);
    chip.blockMask = part->mask;
    chip.pageSize = part->chip_page;
    chip.memory.assign(std::size_t(part->size), 0xFF);
    return chip;
}

void Chip::FillPattern()
{
    for (int a = 0; a < size; ++a)
        memory[std::size_t(a)] = std::uint8_t(a + (a >> 8) + (a >> 16));
}

void Chip::FillRandom(std::uint32_t seed)
{
    // A xorshift generator would stay at zero forever, so seed 0 is run as 1. The same seed always
    // gives the same contents.
    std::uint32_t x = seed ? seed : 1;
    for (std::uint8_t& byte : memory) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = std::uint8_t(x >> 24);
    }
}

void Chip::Fill(std::uint8_t value)
{
    std::fill(memory.begin(), memory.end(), value);
}

// Forgets data bytes that no STOP committed. Write moved the pointer for each of them: after word
// address 0x10 and two bytes, a read goes on from 0x10, or from 0x12 with pointerPastDropped. With
// nothing queued the pointer is left alone.
void Chip::dropPending()
{
    if (m_pending.empty())
        return;
    if (!pointerPastDropped)
        m_pointer = m_loaded;
    m_pending.clear();
}

bool Chip::Start(std::uint8_t addressByte, double nowMs)
{
    dropPending();
    m_mode = Mode::Idle;
    // No acknowledge during the write cycle, which is what lets a master poll for its end.
    if (nowMs < m_busyUntilMs)
        return false;
    const bool read = addressByte & 1;
    const int address = addressByte >> 1;
    // The device byte is itself the word address here: 0x0B means read from address 5. No address
    // bytes follow, so the next written byte is data.
    if (family == 1) {
        m_pointer = m_loaded = address % size;
        m_addressLeft = 0;
        m_mode = read ? Mode::Reading : Mode::Writing;
        return true;
    }
    if ((address & 0xF8) != 0x50)
        return false;
    const int block = address & 7;
    // Device bits that are not block bits must be zero unless anyDevice is set. With blockMask 1,
    // 0x51 answers and 0x52 does not; with anyDevice, 0x53 answers as block 1.
    if (!anyDevice && (block & ~blockMask))
        return false;
    m_block = block & blockMask;
    // A read carries no word address; it starts at the pointer left by the last address write or
    // read.
    if (read) {
        m_mode = Mode::Reading;
        return true;
    }
    m_mode = Mode::Writing;
    m_addressLeft = family == 2 ? 1 : 2;
    m_address = 0;
    return true;
}

bool Chip::Write(std::uint8_t byte)
{
    if (m_mode != Mode::Writing)
        return false;
    if (m_addressLeft > 0) {
        m_address = (m_address << 8) | byte;
        // With size 2048 and blockMask 7 a block is 256 bytes, so block 3 and address 0x10 give
        // 784. Extra high address bits fall away in the modulo.
        if (--m_addressLeft == 0)
            m_pointer = m_loaded = m_block * blockSize() + m_address % blockSize();
        return true;
    }
    if (refusesData)
        return false;
    m_pending.emplace_back(m_pointer, byte);
    // The address counts up inside the page only.
    const int base = m_pointer - m_pointer % pageSize;
    // With pageSize 8, pointer 15 is followed by 8.
    m_pointer = base + (m_pointer + 1 - base) % pageSize;
    return true;
}

std::uint8_t Chip::Read()
{
    if (m_mode != Mode::Reading)
        return 0xFF;
    const std::uint8_t byte = memory[std::size_t(m_pointer)];
    m_pointer = (m_pointer + 1) % size;
    return byte;
}

// Unlike Stop, this drops the queued bytes, so neither memory changes nor a write cycle starts.
void Chip::Restart()
{
    dropPending();
    m_mode = Mode::Idle;
}

// Only a write with queued data starts a cycle; one that sent just the word address leaves the
// part ready, with its pointer set for a following read.
void Chip::Stop(double nowMs)
{
    if (m_mode == Mode::Writing && !m_pending.empty()) {
        for (const auto& [address, byte] : m_pending)
            memory[std::size_t(address)] = byte;
        m_pending.clear();
        ++writeCycles;
        m_busyUntilMs = nowMs + writeCycleMs;
    }
    m_mode = Mode::Idle;
}

Host* Host::current = nullptr;

Host::Host()
{
    // Set before the reset, since the C functions at the end reach the host through this pointer.
    // Only one Host can serve the firmware at a time.
    current = this;
    firmware_reset();
}

Host::~Host()
{
    current = nullptr;
}

double Host::lineByteMs() const
{
    static constexpr double kBaud[] = {38400, 250000, 500000, 1000000};
    // Ten bits a byte with start and stop bit: about 0.26 ms at 38400 baud, 0.01 ms at 1000000.
    return 10 * 1000.0 / kBaud[m_rate];
}

// Steps of at most 0.25 ms, so 1 ms gives the firmware up to four turns. Bus or line work done in
// a turn moves the same clock, which can use up the wait early or run past its end. Zero ms gives
// no turn.
void Host::Idle(double ms)
{
    const double end = m_nowMs + ms;
    while (m_nowMs < end) {
        m_nowMs = std::min(end, m_nowMs + 0.25);
        firmware_idle(clockMs());
    }
}

void Host::Send(const QByteArray& bytes, double gapMs)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            Idle(gapMs);
        // A byte is handed over only after its full time on the line, so m_lastSentMs marks its
        // arrival.
        Idle(lineByteMs());
        m_lastSentMs = m_nowMs;
        firmware_receive(std::uint8_t(bytes.at(i)), clockMs());
    }
}

void Host::LineError()
{
    firmware_line_error();
}

QByteArray Host::Answer()
{
    QByteArray answer = m_answer;
    m_answer.clear();
    return answer;
}

QByteArray Host::Exchange(const QByteArray& request)
{
    Send(request);
    Idle(1);
    return Answer();
}

// Reads are only counted in m_readRun and written as one item, such as [4], before whatever comes
// next. The count is cleared before the inner call, which would otherwise recurse without end.
void Host::log(const QString& item)
{
    if (m_readRun) {
        const int run = m_readRun;
        m_readRun = 0;
        log(QStringLiteral("[%1]").arg(run));
    }
    if (!m_log.isEmpty())
        m_log += QLatin1Char(' ');
    m_log += item;
}

QString Host::BusLog()
{
    // The empty item flushes a read run still being counted; trimmed() removes the space it may
    // leave.
    log(QString());
    QString text = m_log.trimmed();
    m_log.clear();
    return text;
}

void Host::busByte()
{
    m_nowMs += kByteMs[m_speed];
    if (m_speed != 0)
        ++m_fastBytes;
    else
        ++m_slowBytes;
}

// Ends the transaction for the log even when the bus is stuck, so the next START shows as S and
// not Sr.
bool Host::busFree()
{
    m_active = false;
    return !m_busStuck;
}

// m_active tells a first START from a repeated one and stays set after a refused address, until a
// stop, abort, free or release. The part sees the time before the address byte, so its busy test
// uses the moment of the START.
bool Host::busStart(std::uint8_t addressByte)
{
    m_nowMs += kConditionMs;
    log(QLatin1String(m_active ? "Sr" : "S"));
    m_active = true;
    const bool ack = !m_busStuck && m_chip && m_chip->Start(addressByte, m_nowMs);
    log(QStringLiteral("%1%2").arg(addressByte, 2, 16, QLatin1Char('0')).toUpper().arg(ack ? "" : "-"));
    busByte();
    return ack;
}

bool Host::busWrite(std::uint8_t byte)
{
    const bool ack = !m_busStuck && m_chip && m_chip->Write(byte);
    log(QStringLiteral("%1%2").arg(byte, 2, 16, QLatin1Char('0')).toUpper().arg(ack ? "" : "-"));
    busByte();
    return ack;
}

// The byte is done at once and its acknowledge kept for busSent, which hands it out one time and
// then answers false until the next busSend.
void Host::busSend(std::uint8_t byte)
{
    m_sent = busWrite(byte);
}

bool Host::busSent()
{
    const bool sent = m_sent;
    m_sent = false;
    return sent;
}

// Returns -1 only for a stuck bus, which costs no time and is not logged. With no part, the bus
// reads as 0xFF.
int Host::busRead(bool more)
{
    Q_UNUSED(more);
    if (m_busStuck)
        return -1;
    ++m_readRun;
    busByte();
    return m_chip ? m_chip->Read() : 0xFF;
}

void Host::busStop()
{
    m_nowMs += kConditionMs;
    log(QStringLiteral("P"));
    if (m_chip)
        m_chip->Stop(m_nowMs);
    m_active = false;
}

void Host::busAbort()
{
    // Nothing to abort outside a transaction. Inside one, both conditions cost time, and Restart
    // makes the part forget its unwritten bytes.
    if (m_active) {
        m_nowMs += 2 * kConditionMs;
        log(QStringLiteral("Sr P"));
        if (m_chip)
            m_chip->Restart();
    }
    m_active = false;
}

void Host::spiSelect(bool selected)
{
    m_nowMs += 0.0005;
    // Time passes even with no part or closed pins, but the part sees CS only while the pins are
    // driven.
    if (!m_spiPart || !m_spiOpen)
        return;
    if (selected)
        m_spiPart->Select();
    else
        m_spiPart->Deselect(m_nowMs);
}

std::uint8_t Host::spiTransfer(std::uint8_t byte)
{
    // 8 clocks at 1, 2 or 4 MHz and the firmware's turn.
    m_nowMs += 0.008 / (1 << m_spiClock) + 0.0005;
    ++m_spiBytes;
    return m_spiPart && m_spiOpen ? m_spiPart->Transfer(byte, m_nowMs) : 0xFF;
}

void Host::mwOpen(bool x16)
{
    m_mwOpen = true;
    m_org = x16;
    // The part takes its ORG level at this moment, so it has to be set on the host before the
    // firmware opens the pins.
    if (m_mwPart)
        m_mwPart->SetOrg(x16);
}

void Host::mwSelect(bool high)
{
    m_nowMs += 0.001;
    if (m_mwPart && m_mwOpen)
        m_mwPart->Select(high, m_nowMs);
}

bool Host::mwBit(bool di)
{
    m_nowMs += 0.001;
    ++m_mwClocks;
    // Without a driven part DO reads high, as its pull-up would make it.
    return m_mwPart && m_mwOpen ? m_mwPart->Clock(di, m_nowMs) : true;
}

bool Host::mwDo()
{
    m_nowMs += 0.0005;
    return m_mwPart && m_mwOpen ? m_mwPart->Do(m_nowMs) : true;
}

void Host::linePut(std::uint8_t byte)
{
    m_answer.append(char(byte));
    // The clock moves while the firmware is sending, so m_lastAnswerMs is the end of the byte, not
    // its start.
    m_nowMs += lineByteMs();
    m_lastAnswerMs = m_nowMs;
}

QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

} // namespace fwhost

using fwhost::Host;

extern "C" {

void bus_init(void) {}
void bus_release(void) { Host::current->busRelease(); }
void bus_set_speed(enum bus_speed speed) { Host::current->busSetSpeed(int(speed)); }
enum bus_speed bus_speed(void) { return static_cast<enum bus_speed>(Host::current->BusSpeed()); }
bool bus_free(void) { return Host::current->busFree(); }
bool bus_start(uint8_t address_byte) { return Host::current->busStart(address_byte); }
bool bus_write(uint8_t byte) { return Host::current->busWrite(byte); }
void bus_send(uint8_t byte) { Host::current->busSend(byte); }
bool bus_sent(void) { return Host::current->busSent(); }
// Stops at the first refused byte; a count of 0 succeeds.
bool bus_write_out(const uint8_t* bytes, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        if (!Host::current->busWrite(bytes[i]))
            return false;
    }
    return true;
}
int bus_read(bool more) { return Host::current->busRead(more); }
// Returns how many bytes reached put, fewer than count if the bus got stuck. The more flag is
// false for the last byte only.
uint32_t bus_read_out(uint32_t count, void (*put)(uint8_t byte))
{
    for (uint32_t done = 0; done < count; ++done) {
        const int byte = Host::current->busRead(done + 1 < count);
        if (byte < 0)
            return done;
        put(uint8_t(byte));
    }
    return count;
}
void bus_stop(void) { Host::current->busStop(); }
void bus_abort(void) { Host::current->busAbort(); }

void spi_open(uint8_t clock) { Host::current->spiOpen(clock); }
void spi_close(void) { Host::current->spiClose(); }
void spi_select(void) { Host::current->spiSelect(true); }
void spi_deselect(void) { Host::current->spiSelect(false); }
uint8_t spi_transfer(uint8_t byte) { return Host::current->spiTransfer(byte); }
void spi_read_out(uint16_t count, void (*put)(uint8_t byte))
{
    for (uint16_t i = 0; i < count; ++i)
        put(Host::current->spiTransfer(0xFF));
}

void mw_open(bool x16) { Host::current->mwOpen(x16); }
void mw_close(void) { Host::current->mwClose(); }
void mw_select(bool high) { Host::current->mwSelect(high); }
bool mw_bit(bool di) { return Host::current->mwBit(di); }
uint8_t mw_read_byte(void)
{
    uint8_t byte = 0;
    // The first clock gives the top bit. DI stays low, which a part in its read phase ignores.
    for (int i = 0; i < 8; ++i)
        byte = uint8_t(byte << 1 | (Host::current->mwBit(false) ? 1 : 0));
    return byte;
}
bool mw_do(void) { return Host::current->mwDo(); }

void line_init(void) {}
void line_put(uint8_t byte) { Host::current->linePut(byte); }
void line_stream(uint16_t count, uint8_t (*next)(void))
{
    for (uint16_t i = 0; i < count; ++i)
        Host::current->linePut(next());
}
// Received bytes do not come through here: Send passes them to firmware_receive, and LineError
// reports errors to firmware_line_error.
int line_get(void) { return -1; }
bool line_take_error(void) { return false; }
void line_drain(void) {}
void line_set_rate(enum line_rate rate) { Host::current->lineSetRate(int(rate)); }
void line_clear(void) {}

void clock_init(void) {}
uint16_t clock_ms(void) { return Host::current->clockMs(); }

}
