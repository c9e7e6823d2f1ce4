// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boardfault.h"
#include "chiptypes.h"

#include "hardware/protocoltable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace boardsim {

// The line's rate at reset, and the one the program's side starts at.
inline constexpr int kBaseLineRate = hardware::kBaseLineBaud;

// The programmer board's side of the serial line: takes the request bytes one
// at a time as the line delivers them, carries each request out on an EEPROM
// image and queues its answer with the time it becomes available.
class SimulatedBoard
{
public:
    // One request as the board received it.
    struct Request {
        RequestKind kind = RequestKind::Unknown;
        QByteArray bytes;
    };

    // Answer bytes on their way back, available from readyAtMs on, sent at
    // the line rate the board ran then.
    struct Answer {
        QByteArray bytes;
        qint64 readyAtMs = 0;
        int rate = kBaseLineRate;
    };

    // A board holding a part of that name (see kChipTypes); an unknown name
    // gives "None". The memory starts erased (0xFF).
    explicit SimulatedBoard(const QString& chipName = QStringLiteral("24C16"));

    // --- The part and its memory
    void SetChip(const QString& chipName); // keeps the contents that fit
    const ChipType& Chip() const { return *m_pChip; }
    int MemorySize() const { return int(m_memory.size()); }
    void Fill(std::uint8_t value);
    // Byte a of the memory is PatternByte(a): 00 01 02 ... in the first 256
    // bytes, each later block shifted by one, so misplaced bytes show.
    void FillPattern();
    static std::uint8_t PatternByte(int address);
    // The first size bytes of that pattern.
    static QByteArray PatternImage(int size);
    // The first bytes of the memory from image; the rest is filled with fill.
    void SetImage(const QByteArray& image, std::uint8_t fill = 0xFF);
    QByteArray Image() const;
    std::uint8_t ByteAt(int address) const;
    void SetByte(int address, std::uint8_t value);
    // A page write wraps inside the part's page, as the real parts do; off:
    // every byte lands at its own address.
    void SetPageWrap(bool on) { m_bPageWrap = on; }
    bool PageWrap() const { return m_bPageWrap; }
    void SetPageSize(int bytes) { m_nPageSize = bytes > 0 ? bytes : 1; }
    int PageSize() const { return m_nPageSize; }
    // The fastest bus the part keeps up with, kHz (the part table's rating
    // unless set here). Driven faster it answers reads a bit late: the board
    // reads each bit where the previous one was.
    void SetRatedBusKHz(int kHz) { m_nRatedKHz = kHz; }
    int RatedBusKHz() const { return m_nRatedKHz; }
    // Whether a part sits in the socket (probe answers Y, writes A).
    void SetChipPresent(bool present) { m_bChipPresent = present; }
    bool ChipPresent() const { return m_bChipPresent && m_pChip->type != 0; }
    // A 24Cxx part on the I2C pins (not an SPI or Microwire one).
    bool I2cChipPresent() const { return ChipPresent() && m_pChip->type <= TYPE_WORD_ADDR; }
    // An SPI part's block protection, its status register's BP1 BP0 (0: none,
    // 1: the upper quarter, 2: the upper half, 3: all of it).
    void SetBlockProtect(int bits) { m_nBlockProtect = bits & 3; }
    int BlockProtect() const { return m_nBlockProtect; }
    // An SPI part's WP pin held low: its writes are refused.
    void SetWriteProtectPin(bool low) { m_bWpLow = low; }
    // The write cycle of an SPI page or a Microwire word, which delays the
    // answer to a family write (0 by default, as the I2C writes here).
    void SetWriteCycleMs(int ms) { m_nWriteCycleMs = ms > 0 ? ms : 0; }
    // Every answer comes no sooner than its request's bytes and its own take
    // on the line at the board's rate, 10 bits a byte (off: at once, as a
    // pseudo-terminal passes them).
    void SetLinePaced(bool on) { m_bLinePaced = on; }

    // --- What the board answers
    // The answer to V; '1' by default. Several bytes can be given.
    void SetVersion(char version) { m_versionAnswer = QByteArray(1, version); }
    void SetVersionAnswer(const QByteArray& bytes) { m_versionAnswer = bytes; }
    // The answer to T: three digits from the part (24C08 gives "283", an SPI
    // or Microwire part "000") unless set here; any bytes, for bad answers.
    void SetDetectAnswer(const QByteArray& bytes) { m_detectAnswer = bytes; }
    void ClearDetectAnswer() { m_detectAnswer.reset(); }
    QByteArray DetectAnswer() const;
    static QByteArray DetectDigits(const ChipType& chip);
    // Time from a request's last byte to its answer.
    void SetAnswerLatencyMs(int ms) { m_nLatencyMs = ms > 0 ? ms : 0; }

    // --- The extensions
    // The capability tag that follows the version answer, with a line feed
    // ("KEFLSP"). Its letters F, L, S and P also make the board carry out the
    // bus speed, long read, line speed and page write requests, and M lets
    // the bus speed request take 1000 kHz; I and O the family request Q for
    // SPI and Microwire parts (a family it does not name answers C); without
    // them those bytes are unknown requests, as on a board that knows
    // nothing of them.
    void SetTag(const QByteArray& tag) { m_tag = tag; }
    const QByteArray& Tag() const { return m_tag; }
    // The bus rate in kHz that the last bus speed or version request left.
    int BusKHz() const { return m_nBusKHz; }
    // The rate the board's end of the line runs at nowMs. A board with S in
    // its tag takes a byte sent at another rate as a framing error and
    // drops it (on a faster line it goes back to 38400 then), and its
    // answers reach a reader at another rate as garbage.
    int LineRate(qint64 nowMs);
    int FramingErrors() const { return m_nFramingErrors; }

    // --- Faults
    void AddFault(const BoardFault& fault);
    void ClearFaults() { m_faults.clear(); }
    // The line is dead: an Unplug fault fired. Bytes sent are lost.
    bool IsUnplugged() const { return m_bUnplugged; }
    // How long the line of a pseudo-terminal stays up after the unplug.
    int UnplugGraceMs() const { return m_nUnplugGraceMs; }
    // The board stopped reading: a Stall fault fired. Its line takes no
    // more bytes.
    bool IsStalled() const { return m_bStalled; }
    // Plugged in again: a live line that reads, with nothing pending on it.
    void Replug();

    // --- The line
    // One byte from the program, received at nowMs, sent at senderRate.
    void Receive(std::uint8_t byte, qint64 nowMs, int senderRate = kBaseLineRate);
    void Receive(const QByteArray& bytes, qint64 nowMs, int senderRate = kBaseLineRate);
    // Moves up to max answer bytes whose time has come into buffer, as a
    // reader at readerRate gets them.
    int TakeAnswer(qint64 nowMs, std::uint8_t* buffer, int max, int readerRate = kBaseLineRate);
    QByteArray TakeAnswer(qint64 nowMs, int readerRate = kBaseLineRate);
    // When the next answer byte becomes available; nothing when none is due.
    std::optional<qint64> NextAnswerAt() const;
    // Drops the answer bytes that have arrived by nowMs (a purge of the
    // receiving side); later ones still come.
    void DiscardArrived(qint64 nowMs);
    // Drops a partly received request and every pending answer.
    void ResetLine();

    // --- Records
    const std::vector<Request>& Requests() const { return m_requests; }
    // One line per request: its bytes in hex, "57 04 50 10 AA BB".
    QStringList RequestLog() const;
    static QString LogLine(const QByteArray& bytes);
    int RequestCount() const { return int(m_requests.size()); }
    int RequestCount(RequestKind kind) const;
    // Every byte received, in order, also those of unfinished requests.
    const QByteArray& ReceivedBytes() const { return m_received; }
    void ClearRecords();

private:
    struct ActiveFault {
        BoardFault fault;
        int seen = 0;
    };

    RequestKind KindOf(std::uint8_t command) const;
    bool Offers(char letter) const { return m_tag.contains(letter); }
    int ExpectedLength() const;
    void Record(RequestKind kind, const QByteArray& request);
    void Complete(qint64 nowMs);
    // Puts the answer on the line with the faults for its kind applied.
    void Queue(RequestKind kind, QByteArray answer, qint64 nowMs);
    QByteArray Carry(RequestKind kind, const QByteArray& request);
    QByteArray LineSpeed(const QByteArray& request);
    // The line's own clock: a switch whose answer has left, a confirmation
    // that did not come, a faster line that fell silent.
    void SettleLine(qint64 nowMs);
    void Confirm(std::uint8_t byte, qint64 nowMs);
    void BackToBaseRate();
    QByteArray ReadBytes(std::uint8_t addressOrDevice, int count);
    QByteArray MemoryBytes(std::uint8_t addressOrDevice, int count);
    QByteArray WriteBytes(const QByteArray& request);
    QByteArray PageWrite(const QByteArray& request);
    QByteArray BusSpeed(std::uint8_t digit);
    QByteArray Family(const QByteArray& request);
    QByteArray FamilyWrite(bool spi, int address, const QByteArray& data);
    QByteArray FamilyDetect(bool spi) const;
    bool FamilyPresent(bool spi) const;
    std::uint8_t SpiStatus() const { return std::uint8_t(m_nBlockProtect << 2); }
    // Whether the bytes from address on lie in the SPI part's protected blocks.
    bool Protected(int address, int count) const;
    void StoreWrite(int address, const QByteArray& data);
    int Wrap(int address) const;
    // Where the bank that a device byte selects starts; nothing when that
    // byte selects no bank of a banked part.
    std::optional<int> BankStart(std::uint8_t device) const;

    const ChipType* m_pChip = nullptr;
    std::vector<std::uint8_t> m_memory;
    int m_nPageSize = 1;
    int m_nRatedKHz = 100;
    bool m_bPageWrap = true;
    bool m_bChipPresent = true;
    int m_nReadPos = 0; // inside the bank on a banked part
    int m_nBlockProtect = 0;
    bool m_bWpLow = false;
    int m_nWriteCycleMs = 0;
    int m_nCarryDelayMs = 0; // the write cycles of the request just carried out
    bool m_bLinePaced = false;
    int m_nRequestBytes = 0; // of the request just completed, for the paced line

    QByteArray m_versionAnswer = QByteArrayLiteral("1");
    std::optional<QByteArray> m_detectAnswer;
    int m_nLatencyMs = 0;

    QByteArray m_tag;
    int m_nBusKHz = 100;
    int m_nLineRate = kBaseLineRate;
    // A line speed request asks for this rate once its answer has left.
    int m_nRequestedRate = 0;
    struct RateSwitch {
        int rate = kBaseLineRate;
        qint64 atMs = 0;
        bool confirm = false; // a faster line waits for its U
    };
    std::optional<RateSwitch> m_switch;
    qint64 m_nConfirmByMs = -1; // waiting for the U until then
    qint64 m_nLastLineMs = 0;   // the last byte received or answered
    int m_nFramingErrors = 0;

    std::vector<ActiveFault> m_faults;
    bool m_bUnplugged = false;
    int m_nUnplugGraceMs = kUnplugGraceMs;
    bool m_bStalled = false;

    QByteArray m_pending;        // the request being received
    std::deque<Answer> m_answers;

    std::vector<Request> m_requests;
    std::array<int, kRequestKindCount> m_counts = {};
    QByteArray m_received;
};

} // namespace boardsim
