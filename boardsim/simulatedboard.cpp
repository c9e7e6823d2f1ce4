// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatedboard.h"

#include "boardshell/boardio.h"

#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

namespace boardsim {

namespace {

// Plays a programmer board with a memory part in its socket, driven by the bytes and times its
// caller passes in. Receive gathers bytes until ExpectedLength is reached; Complete records the
// request, has Carry work on the memory and gives the answer to Queue, which applies faults and
// delays. TakeAnswer hands out what is due. Carry's helpers pass a write delay or a new line rate
// back through members that Complete resets before each request. Rate changes and timeouts take
// effect only when Receive or LineRate calls SettleLine.
struct LetterKind {
    std::uint8_t letter;
    RequestKind kind;
};

// The kind of each request in the shape table.
constexpr LetterKind kKinds[] = {
    {CMD_VERSION, RequestKind::Version},      {CMD_DETECT, RequestKind::Detect},
    {CMD_PROBE, RequestKind::Probe},          {CMD_BEGIN_SHORT, RequestKind::BeginRead},
    {CMD_BEGIN_LONG, RequestKind::BeginRead}, {CMD_READ, RequestKind::Read},
    {CMD_WRITE, RequestKind::Write},          {CMD_BUS_SPEED, RequestKind::BusSpeed},
    {CMD_LONG_READ, RequestKind::LongRead},   {CMD_LINE_SPEED, RequestKind::LineSpeed},
    {CMD_PAGE_WRITE, RequestKind::PageWrite},
    {CMD_FAMILY, RequestKind::Family},
};

// Checks the two tables against each other at compile time, so a request added to the shape table
// without a kind here stops the build.
constexpr bool everyShapeHasAKind()
{
    for (const hardware::RequestShape& shape : hardware::kRequestShapes) {
        if (std::none_of(std::begin(kKinds), std::end(kKinds),
                         [&](const LetterKind& row) { return row.letter == shape.letter; }))
            return false;
    }
    // Every shape has a row by now; equal sizes then rule out extra rows, as long as no letter is
    // listed twice.
    return std::size(kKinds) == hardware::kRequestShapes.size();
}
static_assert(everyShapeHasAKind());

// What an I2C read gives when no part answers.
constexpr std::uint8_t kBusIdle = 0xFF;
// What a byte sent at another rate than the reader's comes out as.
constexpr char kMisread = 0x00;

// Line noise: none of these is a digit or an answer letter the program
// looks for, so noise is never taken for a good answer.
constexpr std::uint8_t kNoise[] = {0xF3, 0x8C, 0x00, 0xE1, 0x17, 0xBD, 0x6A, 0xC8};

// char may be signed, so without the cast a byte such as 0xE1 would turn negative in the shifts
// and comparisons below. i must lie inside bytes.
std::uint8_t at(const QByteArray& bytes, qsizetype i)
{
    return std::uint8_t(bytes.at(i));
}

} // namespace

// Decides from the first byte alone. ExpectedLength and Complete both ask here, so a request's
// length and its handling cannot disagree about whether the board knows it.
RequestKind SimulatedBoard::KindOf(std::uint8_t command) const
{
    const hardware::RequestShape* shape = hardware::FindRequestShape(command);
    // An extension the tag does not name is an unknown byte, as on a board
    // that knows nothing of it.
    if (!shape)
        return RequestKind::Unknown;
    // Q is named by either family's letter.
    if (command == CMD_FAMILY) {
        if (!Offers(char(TAG_SPI)) && !Offers(char(TAG_MICROWIRE)))
            return RequestKind::Unknown;
    } else if (shape->tag != 0 && !Offers(char(shape->tag))) {
        return RequestKind::Unknown;
    }
    // The static_assert above makes sure that a letter with a shape finds its row.
    for (const LetterKind& row : kKinds) {
        if (row.letter == command)
            return row.kind;
    }
    return RequestKind::Unknown;
}

SimulatedBoard::SimulatedBoard(const QString& chipName)
{
    SetChip(chipName);
}

// Sets the page size and the bus rating to the part's own values, so settings that differ from
// them have to be made after this call.
void SimulatedBoard::SetChip(const QString& chipName)
{
    const ChipType* chip = FindChipType(chipName);
    if (!chip)
        qWarning("SimulatedBoard: no memory type %s, the socket stays empty", qPrintable(chipName));
    // An unknown name gets the first entry, \"None\", so m_pChip is not null after this and the
    // other methods use it unchecked.
    m_pChip = chip ? chip : &kChipTypes[0];
    m_memory.resize(std::size_t(m_pChip->size), 0xFF);
    m_nPageSize = m_pChip->pageSize;
    m_nRatedKHz = m_pChip->busKHz;
    m_nReadPos = 0;
}

void SimulatedBoard::Fill(std::uint8_t value)
{
    std::fill(m_memory.begin(), m_memory.end(), value);
}

std::uint8_t SimulatedBoard::PatternByte(int address)
{
    return boardshell::PatternByte(address);
}

QByteArray SimulatedBoard::PatternImage(int size)
{
    return boardshell::PatternImage(size);
}

void SimulatedBoard::FillPattern()
{
    for (std::size_t a = 0; a < m_memory.size(); ++a)
        m_memory[a] = PatternByte(int(a));
}

// An image shorter than the part leaves the rest at fill, a longer one is cut: 100 bytes on a
// 256-byte part leave 156 bytes of fill.
void SimulatedBoard::SetImage(const QByteArray& image, std::uint8_t fill)
{
    Fill(fill);
    const std::size_t n = std::min(m_memory.size(), std::size_t(image.size()));
    std::copy_n(image.constData(), n, m_memory.begin());
}

QByteArray SimulatedBoard::Image() const
{
    return QByteArray(reinterpret_cast<const char*>(m_memory.data()), qsizetype(m_memory.size()));
}

// Outside the memory this gives 0, which a caller cannot tell from a stored 0.
std::uint8_t SimulatedBoard::ByteAt(int address) const
{
    if (address < 0 || address >= MemorySize())
        return 0;
    return m_memory[std::size_t(address)];
}

// Writes straight into the memory, past page wrap, protection and write cycle; an address outside
// is ignored.
void SimulatedBoard::SetByte(int address, std::uint8_t value)
{
    if (address >= 0 && address < MemorySize())
        m_memory[std::size_t(address)] = value;
}

// One character each for type, address bits and block mask: type 2 with 8 address bits and mask 0
// gives \"280\".
QByteArray SimulatedBoard::DetectDigits(const ChipType& chip)
{
    // The I2C detect finds nothing of the other families.
    if (chip.type > TYPE_WORD_ADDR)
        return QByteArrayLiteral("000");
    QByteArray digits;
    digits.append(char('0' + chip.type));
    digits.append(char('0' + chip.addrBits));
    digits.append(char('0' + chip.mask));
    return digits;
}

QByteArray SimulatedBoard::DetectAnswer() const
{
    // An answer set by hand wins even when it is empty; the board then stays silent on a detect.
    return m_detectAnswer ? *m_detectAnswer : DetectDigits(*m_pChip);
}

void SimulatedBoard::AddFault(const BoardFault& fault)
{
    // Each fault starts its own count of matching requests at 0, independent of the request
    // counts.
    m_faults.push_back(ActiveFault{fault, 0});
}

// Drops the half-received request, the waiting answers and any raised rate. The memory and the
// faults' counts stay, so an unplug fault meant for the first request does not strike again after
// the replug.
void SimulatedBoard::Replug()
{
    m_bUnplugged = false;
    m_bStalled = false;
    ResetLine();
    BackToBaseRate();
}

// Takes one byte that arrived at nowMs. The sender's rate matters only on a board whose tag offers
// line speed; other boards ignore it.
void SimulatedBoard::Receive(std::uint8_t byte, qint64 nowMs, int senderRate)
{
    if (m_bUnplugged || m_bStalled)
        return;
    if (Offers(char(TAG_LINE_SPEED))) {
        // A switch or timeout that fell due since the last byte has to take effect first, or this
        // byte would be compared with the old rate.
        SettleLine(nowMs);
        // A byte at the wrong rate is lost, takes the request begun so far with it and sends the
        // board back to the base rate.
        if (senderRate != m_nLineRate) {
            ++m_nFramingErrors;
            m_pending.clear();
            BackToBaseRate();
            return;
        }
        m_nLastLineMs = std::max(m_nLastLineMs, nowMs);
        // While a new rate awaits its confirmation, the next byte is that confirmation or a
        // failure; it does not begin a request.
        if (m_nConfirmByMs >= 0) {
            m_received.append(char(byte));
            Confirm(byte, nowMs);
            return;
        }
    }
    m_received.append(char(byte));
    m_pending.append(char(byte));
    // Asked again after every byte, because the length of some requests depends on count bytes
    // that come later in them.
    if (m_pending.size() >= ExpectedLength())
        Complete(nowMs);
}

void SimulatedBoard::Receive(const QByteArray& bytes, qint64 nowMs, int senderRate)
{
    for (char byte : bytes)
        Receive(std::uint8_t(byte), nowMs, senderRate);
}

// m_pending must hold at least one byte. An unknown one is complete by itself, so it is recorded,
// gets no answer of its own and the next byte starts a new request.
int SimulatedBoard::ExpectedLength() const
{
    if (KindOf(at(m_pending, 0)) == RequestKind::Unknown)
        return 1;
    // A write takes as many bytes as its count says, whatever the count:
    // unlike the firmware, this board takes no count for line noise.
    return hardware::RequestLength(
        std::span(reinterpret_cast<const std::uint8_t*>(m_pending.constData()), std::size_t(m_pending.size())));
}

void SimulatedBoard::Record(RequestKind kind, const QByteArray& request)
{
    m_requests.push_back(Request{kind, request});
    ++m_counts[std::size_t(kind)];
    // Every record counts twice, under its own kind and under Any, which therefore holds the
    // total, unknown bytes included.
    ++m_counts[std::size_t(RequestKind::Any)];
}

void SimulatedBoard::Complete(qint64 nowMs)
{
    const QByteArray request = m_pending;
    m_pending.clear();
    const RequestKind kind = KindOf(at(request, 0));
    Record(kind, request);
    // Carry reports through these members; left over from an earlier request, they would delay
    // this answer or switch the line again.
    m_nRequestedRate = 0;
    m_nCarryDelayMs = 0;
    m_nRequestBytes = int(request.size());
    QByteArray answer = Carry(kind, request);
    // The answer's time starts when the write cycle is over, so a program waiting for it sees the
    // part busy.
    Queue(kind, std::move(answer), nowMs + m_nCarryDelayMs);
    if (m_nRequestedRate != 0) {
        // The board switches once its answer has left, and drops what came
        // meanwhile.
        const qint64 left = m_answers.empty() ? nowMs : std::max(nowMs, m_answers.back().readyAtMs);
        // Only a switch away from the base rate has to be confirmed. If a fault swallowed the
        // answer and nothing else is queued, the switch is due at once.
        m_switch = RateSwitch{m_nRequestedRate, left, m_nRequestedRate != kBaseLineRate};
    }
}

// Runs the answer through the faults in the order they were added, each working on what the one
// before left, then works out when its bytes are due and appends them to m_answers.
void SimulatedBoard::Queue(RequestKind kind, QByteArray answer, qint64 nowMs)
{
    qint64 delay = m_nLatencyMs;
    qint64 lastByteDelay = 0;
    bool unplug = false;
    bool stall = false;
    for (ActiveFault& active : m_faults) {
        const BoardFault& fault = active.fault;
        if (fault.on != RequestKind::Any && fault.on != kind)
            continue;
        // Counted for each matching request, whether or not the fault strikes: with nth 3 it
        // strikes on the third match only, with nth 0 on every one.
        ++active.seen;
        if (fault.nth != 0 && active.seen != fault.nth)
            continue;
        switch (fault.what) {
        case FaultKind::NoAnswer:
            answer.clear();
            break;
        case FaultKind::WrongFirstByte:
            // A request without an answer gets one here, made of the wrong byte alone.
            if (answer.isEmpty())
                answer.append(char(fault.value));
            else
                answer[0] = char(fault.value);
            break;
        case FaultKind::ShortAnswer:
            // Cutting more bytes than there are leaves an empty answer, and nothing is sent.
            answer.chop(std::min<qsizetype>(fault.count, answer.size()));
            break;
        case FaultKind::LongAnswer:
            answer.append(qsizetype(fault.count), char(fault.value));
            break;
        case FaultKind::LateAnswer:
            delay += fault.delayMs;
            break;
        case FaultKind::LateLastByte:
            lastByteDelay += fault.delayMs;
            break;
        case FaultKind::Garbage:
            if (!fault.bytes.isEmpty()) {
                answer = fault.bytes;
            } else {
                answer.clear();
                // The noise table repeats when count exceeds its length: 10 bytes are the eight
                // noise bytes and then F3 8C again.
                for (int i = 0; i < fault.count; ++i)
                    answer.append(char(kNoise[std::size_t(i) % std::size(kNoise)]));
            }
            break;
        case FaultKind::NoChip:
            // Changes probe answers only, although a fault set for any request also counts the
            // others towards nth.
            if (kind == RequestKind::Probe)
                answer = QByteArray(1, char(fault.value));
            break;
        case FaultKind::Unplug:
            // Only noted here and raised after the answer is queued, so the request that triggers
            // the fault can still be answered.
            unplug = true;
            m_nUnplugGraceMs = fault.delayMs;
            break;
        case FaultKind::Stall:
            stall = true;
            break;
        }
    }

    // Delays act only on bytes: once a fault has emptied the answer, nothing is queued and they
    // have no effect.
    if (!answer.isEmpty()) {
        // The line keeps its order: an answer never overtakes a late one.
        qint64 readyAt = nowMs + delay;
        if (!m_answers.empty())
            readyAt = std::max(readyAt, m_answers.back().readyAtMs);
        if (m_bLinePaced && m_nLineRate > 0) {
            // The request's bytes, then the answer's in pieces of about a
            // millisecond, each as the line delivers it.
            const double msPerByte = 10.0 * 1000.0 / m_nLineRate;
            const qsizetype piece = std::max(1, m_nLineRate / 10000);
            double onLine = m_nRequestBytes;
            for (qsizetype at = 0; at < answer.size(); at += piece) {
                const QByteArray bytes = answer.mid(at, piece);
                onLine += double(bytes.size());
                qint64 ready = readyAt + qint64(std::ceil(onLine * msPerByte));
                if (at + piece >= answer.size())
                    ready += lastByteDelay;
                // Each answer keeps the rate it was queued at, so the reply to a speed request
                // still counts as sent at the old rate when it is read after the switch.
                m_answers.push_back(Answer{bytes, ready, m_nLineRate});
                m_nLastLineMs = std::max(m_nLastLineMs, ready);
            }
            // Everything is queued by now; emptying it keeps the common tail below from queueing
            // it again.
            answer.clear();
        } else if (lastByteDelay > 0 && answer.size() > 1) {
            // All but the last byte go out on time; the last becomes an entry of its own with the
            // extra delay.
            m_answers.push_back(Answer{answer.chopped(1), readyAt, m_nLineRate});
            answer = answer.right(1);
            readyAt += lastByteDelay;
        } else {
            // A single byte is also the last one, so the whole answer waits.
            readyAt += lastByteDelay;
        }
        if (!answer.isEmpty()) {
            m_answers.push_back(Answer{answer, readyAt, m_nLineRate});
            m_nLastLineMs = std::max(m_nLastLineMs, readyAt);
        }
    }
    // From here on Receive ignores input, while the answers already queued can still be taken.
    if (unplug)
        m_bUnplugged = true;
    if (stall)
        m_bStalled = true;
}

// Ends the wait for a confirmation with the first byte, right or wrong. A wrong one is recorded
// but not answered, and the line falls back; the right one is echoed through Queue, so faults can
// hit the echo as well.
void SimulatedBoard::Confirm(std::uint8_t byte, qint64 nowMs)
{
    m_nConfirmByMs = -1;
    Record(RequestKind::LineConfirm, QByteArray(1, char(byte)));
    if (byte != LINE_CONFIRM) {
        BackToBaseRate();
        return;
    }
    // Both ends are on the faster line now, also when the echo is lost.
    m_nRequestBytes = 1;
    Queue(RequestKind::LineConfirm, QByteArray(1, char(LINE_CONFIRM)), nowMs);
}

// Also cancels a planned switch and an open confirmation. Answers already queued keep the rate
// they were sent at.
void SimulatedBoard::BackToBaseRate()
{
    m_nLineRate = kBaseLineRate;
    m_switch.reset();
    m_nConfirmByMs = -1;
}

// Brings the line state up to nowMs, as no timer runs in the board. The order matters: a switch
// sets the deadline and the idle time that the two checks after it use.
void SimulatedBoard::SettleLine(qint64 nowMs)
{
    if (m_switch && nowMs >= m_switch->atMs) {
        m_nLineRate = m_switch->rate;
        m_nLastLineMs = std::max(m_nLastLineMs, m_switch->atMs);
        // Counted from the moment of the switch, not from this call. When the call comes late
        // enough, the confirmation has already run out and the next check undoes the switch at
        // once.
        m_nConfirmByMs = m_switch->confirm ? m_switch->atMs + LINKSPEED_CONFIRM_MS : -1;
        m_pending.clear();
        m_switch.reset();
    }
    // A confirmation exactly on the deadline still counts; one millisecond later does not.
    if (m_nConfirmByMs >= 0 && nowMs > m_nConfirmByMs)
        BackToBaseRate();
    // A raised rate lasts only while bytes keep moving in either direction; a planned switch holds
    // this check off.
    if (m_nLineRate != kBaseLineRate && !m_switch && nowMs - m_nLastLineMs > LINKSPEED_IDLE_MS)
        BackToBaseRate();
}

// Not const, because asking for the rate may first carry out a due switch or fallback.
int SimulatedBoard::LineRate(qint64 nowMs)
{
    SettleLine(nowMs);
    return m_nLineRate;
}

// Only notes the rate; Complete plans the switch after the answer, which still goes out at the old
// rate. An unknown rate is refused and changes nothing.
QByteArray SimulatedBoard::LineSpeed(const QByteArray& request)
{
    const int rate = hardware::LineSpeedBaud(at(request, 1));
    if (rate == 0)
        return QByteArray(1, char(REPLY_REFUSED));
    m_nRequestedRate = rate;
    return request.left(1);
}

// Does what the request asks and returns the answer before faults and delays. Its requests are
// complete, so the arguments are read without another length check in the simple cases.
QByteArray SimulatedBoard::Carry(RequestKind kind, const QByteArray& request)
{
    switch (kind) {
    case RequestKind::Version:
        // Asking for the version also puts the bus back to 100 kHz, so a program that starts over
        // begins at the slow speed.
        m_nBusKHz = 100;
        return m_tag.isEmpty() ? m_versionAnswer : m_versionAnswer + m_tag + char(TAG_END);
    case RequestKind::Detect:
        return DetectAnswer();
    case RequestKind::Probe: {
        const std::uint8_t address = at(request, 1);
        bool match = false;
        if (m_pChip->type == 1)
            match = address == PROBE_ADDR_AT24C01;
        else
            match = (address & 0xF8) == DEV_ADDR_BASE && ((address & 7) & ~m_pChip->mask) == 0;
        return QByteArray(1, char(I2cChipPresent() && match ? REPLY_PRESENT : REPLY_REFUSED));
    }
    case RequestKind::BeginRead:
        // Later reads go on from here, so a program that wants the contents from the start sends
        // this first.
        m_nReadPos = 0;
        return request.left(1);
    case RequestKind::Read:
        return ReadBytes(at(request, 1), at(request, 2));
    case RequestKind::Write:
        return WriteBytes(request);
    case RequestKind::BusSpeed:
        return BusSpeed(at(request, 1));
    case RequestKind::LongRead: {
        const int count = (at(request, 2) << 8) | at(request, 3);
        // Two count bytes reach only 65535, so 0 stands for 65536.
        return ReadBytes(at(request, 1), count == 0 ? 0x10000 : count);
    }
    case RequestKind::LineSpeed:
        return LineSpeed(request);
    case RequestKind::PageWrite:
        return PageWrite(request);
    case RequestKind::Family:
        return Family(request);
    // No answer comes from here for these kinds. A line confirmation is answered in Confirm,
    // before it could reach this switch.
    case RequestKind::Any:
    case RequestKind::Unknown:
    case RequestKind::LineConfirm:
        break;
    }
    return QByteArray();
}

// A speed that is unknown, or that the tag does not offer, is refused and the old one stays. The
// speed matters in ReadBytes, where it is compared with the part's rating.
QByteArray SimulatedBoard::BusSpeed(std::uint8_t digit)
{
    struct Speed {
        std::uint8_t digit;
        int kHz;
        char tag; // 0: always there
    };
    static constexpr Speed kSpeeds[] = {
        {BUS_SPEED_100KHZ, 100, 0},
        {BUS_SPEED_400KHZ, 400, 0},
        {BUS_SPEED_1MHZ, 1000, char(TAG_BUS_1MHZ)},
    };
    for (const Speed& speed : kSpeeds) {
        if (speed.digit == digit && (speed.tag == 0 || Offers(speed.tag))) {
            m_nBusKHz = speed.kHz;
            return QByteArray(1, char(CMD_BUS_SPEED));
        }
    }
    return QByteArray(1, char(REPLY_REFUSED));
}

QByteArray SimulatedBoard::PageWrite(const QByteArray& request)
{
    // 58, flags, device, address high and low, count high and low, the
    // data, CRC high and low: taken whole and checked before anything is
    // written, as the firmware does.
    constexpr int kHead = 1 + PAGE_WRITE_ARGS;
    // A request too short for its head gets -1, which the range check below turns away before the
    // other fields are used.
    const int count = request.size() >= kHead ? (at(request, 5) << 8) | at(request, 6) : -1;
    const int flags = request.size() >= kHead ? at(request, 1) : -1;
    if (count < PAGE_WRITE_COUNT_MIN || count > PAGE_WRITE_COUNT_MAX || request.size() != kHead + count + 2
        || (flags & ~int(PAGE_FLAGS_ADDRESS_BYTES)) != 0 || flags > PAGE_ADDRESS_BYTES_MAX)
        return QByteArray(1, char(REPLY_BAD_CHECK));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.constData());
    // The sum covers the head and the data but not its own two bytes, which follow high byte
    // first.
    const std::uint16_t crc = hardware::PageCrc(std::span(bytes, std::size_t(kHead + count)));
    if (crc != ((at(request, kHead + count) << 8) | at(request, kHead + count + 1)))
        return QByteArray(1, char(REPLY_BAD_CHECK));
    const std::uint8_t device = at(request, 2);
    // Tested after the sum, so a damaged device byte reports a bad check and only an intact one
    // can be refused.
    if (device > 0x7F)
        return QByteArray(1, char(REPLY_REFUSED));
    // On the bus it is the write of the device byte, the address bytes the
    // flags name and the data.
    QByteArray write = QByteArray(1, char(CMD_WRITE)) + '\0' + char(device);
    // With one address byte only the low one is sent, with none the data follows the device byte
    // directly.
    if (flags == 2)
        write += request.mid(3, 2);
    else if (flags == 1)
        write += request.mid(4, 1);
    return WriteBytes(write + request.mid(kHead, count));
}

namespace {

// Q's fixed part: the letter and its ten arguments.
constexpr int kFamilyHead = 1 + FAMILY_ARGS;

// Reads a number with its high byte first: 01 02 03 gives 0x010203, or 66051. The bytes must lie
// inside the request.
int familyField(const QByteArray& request, int at, int bytes)
{
    int value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | std::uint8_t(request.at(at + i));
    return value;
}

} // namespace

bool SimulatedBoard::FamilyPresent(bool spi) const
{
    return ChipPresent() && m_pChip->type == (spi ? TYPE_SPI : TYPE_MICROWIRE);
}

// Tells whether a write of count bytes at address reaches the protected upper part. With 4096
// bytes and BP 1 that part begins at 3072, so 32 bytes at 3056 end at 3088 and count as protected,
// though they begin below it.
bool SimulatedBoard::Protected(int address, int count) const
{
    if (m_nBlockProtect == 0)
        return false;
    // BP 1: the upper quarter, 2: the upper half, 3: everything.
    const int size = MemorySize();
    const int from = m_nBlockProtect == 3 ? 0 : size - size / (m_nBlockProtect == 1 ? 4 : 2);
    return address + count > from;
}

// Answers three bytes: the result, the address width, and the status register for SPI or the word
// organisation for Microwire. Without a matching part the result is a refusal and the other two
// stay 0.
QByteArray SimulatedBoard::FamilyDetect(bool spi) const
{
    QByteArray answer(3, '\0');
    answer[0] = char(REPLY_REFUSED);
    if (!FamilyPresent(spi))
        return answer;
    const bool x16 = !spi && (m_pChip->mask & MICROWIRE_MASK_X16);
    answer[2] = char(spi ? SpiStatus() : (x16 ? 1 : 0));
    // Contents that are all the same cannot show where addresses wrap, so they give REPLY_BUSY in
    // the first byte.
    const bool alike = std::all_of(m_memory.begin(), m_memory.end(), [&](std::uint8_t b) { return b == m_memory[0]; });
    if (!spi) {
        // The dummy zero gives the address width; only contents that differ
        // between the halves tell a 93C66 from a 93C56, which ignores its top
        // address bit and so answers the width of the half it holds.
        const bool half = m_pChip->mask & MICROWIRE_MASK_HALF;
        answer[0] = char(alike ? REPLY_BUSY : REPLY_PRESENT);
        answer[1] = char(m_pChip->addrBits - (half && !alike ? 1 : 0));
        return answer;
    }
    if (alike) {
        answer[0] = char(REPLY_BUSY);
        return answer;
    }
    // Wrap-around: the smallest size whose bytes repeat through the part.
    const int size = MemorySize();
    // Works from the contents, as a program's own test would: a 256-byte part whose second 128
    // bytes equal the first answers 7, not 8. At a period equal to the full size nothing is left
    // to compare and the loop returns there.
    for (int bits = 7; bits <= m_pChip->addrBits; ++bits) {
        const int period = 1 << bits;
        bool repeats = true;
        for (int a = period; a < size && repeats; ++a)
            repeats = m_memory[std::size_t(a)] == m_memory[std::size_t(a % period)];
        if (repeats) {
            answer[0] = char(REPLY_PRESENT);
            answer[1] = char(bits);
            return answer;
        }
    }
    answer[0] = char(REPLY_PRESENT);
    answer[1] = char(m_pChip->addrBits);
    return answer;
}

QByteArray SimulatedBoard::FamilyWrite(bool spi, int address, const QByteArray& data)
{
    if (!FamilyPresent(spi))
        return QByteArray(1, char(REPLY_REFUSED));
    // Checked before anything is stored, so a write that touches the protected area is refused
    // whole. The max keeps the division valid for an empty memory.
    if (spi && (m_bWpLow || Protected(address % std::max(MemorySize(), 1), int(data.size()))))
        return QByteArray(1, char(REPLY_PROTECTED));
    if (spi) {
        // Inside one page: the part wraps there.
        StoreWrite(address, data);
        m_nCarryDelayMs = m_nWriteCycleMs;
    } else {
        // No page here: the bytes run on and wrap only at the end of the part.
        for (qsizetype i = 0; i < data.size(); ++i)
            m_memory[std::size_t(Wrap(address + int(i)))] = at(data, i);
        const int words = (m_pChip->mask & MICROWIRE_MASK_X16) ? int(data.size()) / 2 : int(data.size());
        // Each word costs a write cycle, while an SPI page costs one in all. Eight bytes in 16-bit
        // words at 5 ms a cycle delay the answer by 20 ms.
        m_nCarryDelayMs = m_nWriteCycleMs * words;
    }
    return QByteArray(1, char(REPLY_WRITTEN));
}

QByteArray SimulatedBoard::Family(const QByteArray& request)
{
    // Q, family, op, flags, address (3), length (2), count (2), the data,
    // CRC: taken whole and checked before anything is done.
    const QByteArray bad(1, char(REPLY_BAD_CHECK));
    // The fixed fields and the sum must be there before count can be read and the exact length
    // checked.
    if (request.size() < kFamilyHead + 2)
        return bad;
    const int count = familyField(request, 9, 2);
    if (request.size() != kFamilyHead + count + 2)
        return bad;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.constData());
    if (hardware::PageCrc(std::span(bytes, std::size_t(kFamilyHead + count))) != familyField(request, kFamilyHead + count, 2))
        return bad;
    const std::uint8_t family = at(request, 1);
    const std::uint8_t op = at(request, 2);
    const int flags = at(request, 3);
    const int address = familyField(request, 4, 3);
    const int length = familyField(request, 7, 2);
    const bool spi = family == FAMILY_SPI;
    // KindOf lets Q through when either family is offered, so the one actually named is checked
    // here.
    if (!(spi && Offers(char(TAG_SPI))) && !(family == FAMILY_MICROWIRE && Offers(char(TAG_MICROWIRE))))
        return bad;
    bool x16 = false;
    if (spi) {
        const int addressBytes = flags & SPI_FLAGS_ADDRESS_BYTES;
        const int clock = (flags & SPI_FLAGS_CLOCK) >> SPI_CLOCK_SHIFT;
        // Flag bits without a meaning here fail the request, as does a missing address width or a
        // clock setting above the highest.
        if (addressBytes < 1 || (flags & ~int(SPI_FLAGS_ADDRESS_BYTES | SPI_FLAG_NINTH_BIT | SPI_FLAGS_CLOCK)) != 0
            || clock > SPI_CLOCK_4MHZ)
            return bad;
    } else {
        const int width = flags & MICROWIRE_FLAGS_ADDRESS_BITS;
        x16 = flags & MICROWIRE_FLAG_X16;
        if (width < MICROWIRE_ADDRESS_BITS_MIN || width > MICROWIRE_ADDRESS_BITS_MAX
            || (flags & ~int(MICROWIRE_FLAGS_ADDRESS_BITS | MICROWIRE_FLAG_X16)) != 0)
            return bad;
    }
    const QByteArray data = request.mid(kFamilyHead, count);
    switch (op) {
    case FAMILY_OP_READ: {
        // 16-bit words can only be read whole, so length and address must be even; the same holds
        // for count and address in a write.
        if (count != 0 || length < 1 || (x16 && (length % 2 || address % 2)))
            return bad;
        // No part: MISO or DO pulled up, all ones.
        QByteArray answer;
        answer.reserve(length);
        const bool present = FamilyPresent(spi);
        // A read past the end goes on at the start of the memory.
        for (int i = 0; i < length; ++i)
            answer.append(char(present ? m_memory[std::size_t(Wrap(address + i))] : 0xFF));
        return answer;
    }
    case FAMILY_OP_WRITE:
        if (length != 0 || count < 1 || (!spi && count > MICROWIRE_WRITE_MAX) || (x16 && (count % 2 || address % 2)))
            return bad;
        return FamilyWrite(spi, address, data);
    case FAMILY_OP_ERASE:
        // Only Microwire has this operation, and it takes no address, length or data.
        if (spi || length != 0 || count != 0 || address != 0)
            return bad;
        if (!FamilyPresent(false))
            return QByteArray(1, char(REPLY_REFUSED));
        Fill(0xFF);
        // Erasing the whole part costs one write cycle, not one for each word.
        m_nCarryDelayMs = m_nWriteCycleMs;
        return QByteArray(1, char(REPLY_WRITTEN));
    case FAMILY_OP_DETECT:
        if (length != 0 || count != 0 || address != 0)
            return bad;
        return FamilyDetect(spi);
    case FAMILY_OP_STATUS:
        if (!spi || length != 0 || count != 0)
            return bad;
        // No part: MISO pulled up.
        return QByteArray(1, char(FamilyPresent(true) ? SpiStatus() : 0xFF));
    default:
        return bad;
    }
}

// Address 300 in a 256-byte part gives 44. The address must not be negative, and the 0 for an
// empty memory is no valid index, so callers make sure there is a part first.
int SimulatedBoard::Wrap(int address) const
{
    const int size = MemorySize();
    return size > 0 ? address % size : 0;
}

// Gives the memory offset of the bank a device byte selects, or nothing when no bank answers to
// it.
std::optional<int> SimulatedBoard::BankStart(std::uint8_t device) const
{
    const int block = device & 7;
    if ((device & 0xF8) != DEV_ADDR_BASE || (block & ~m_pChip->mask) != 0)
        return std::nullopt;
    // The bank's number: the block's bits inside the mask, packed.
    int bank = 0;
    int bit = 0;
    for (int b = 0; b < 3; ++b) {
        // Mask bits need not be neighbours. With mask 5, block 4 sets the second mask bit and
        // selects bank 2; block 2 lies outside the mask and was turned away above.
        if (m_pChip->mask & (1 << b)) {
            if (block & (1 << b))
                bank |= 1 << bit;
            ++bit;
        }
    }
    return bank * m_pChip->bankSize;
}

QByteArray SimulatedBoard::ReadBytes(std::uint8_t addressOrDevice, int count)
{
    QByteArray bytes = MemoryBytes(addressOrDevice, count);
    // A part driven beyond its rating drives each bit a clock late: the
    // board reads the one before it, and a released line (1) first.
    if (m_nBusKHz > m_nRatedKHz && I2cChipPresent()) {
        int carry = 1;
        // The last bit of a byte moves into the next one: 01 80 is read as 80 C0. Every read
        // starts again with a released line.
        for (char& byte : bytes) {
            const int value = std::uint8_t(byte);
            byte = char((value >> 1) | (carry << 7));
            carry = value & 1;
        }
    }
    return bytes;
}

QByteArray SimulatedBoard::MemoryBytes(std::uint8_t addressOrDevice, int count)
{
    QByteArray bytes;
    bytes.reserve(count);
    if (m_pChip->bankSize > 0) {
        // The device byte picks the bank; the address counter rolls over
        // inside it.
        const std::optional<int> start = BankStart(addressOrDevice);
        // A device byte without a bank reads as an idle bus and leaves the position alone.
        // Otherwise the position is an offset inside the bank and is shared by all banks.
        for (int i = 0; i < count; ++i) {
            if (!start || !I2cChipPresent()) {
                bytes.append(char(kBusIdle));
                continue;
            }
            bytes.append(char(m_memory[std::size_t(*start + m_nReadPos)]));
            m_nReadPos = (m_nReadPos + 1) % m_pChip->bankSize;
        }
        return bytes;
    }
    // The AT24C01 part names its start address; the others go on where the
    // previous read ended, whatever the block byte says.
    int address = m_pChip->type == 1 ? addressOrDevice : m_nReadPos;
    for (int i = 0; i < count; ++i) {
        bytes.append(char(I2cChipPresent() ? m_memory[std::size_t(Wrap(address))] : kBusIdle));
        address = Wrap(address + 1);
    }
    // The next read continues here; a part of type 1 gets its address anew each time, so nothing
    // is kept for it.
    if (m_pChip->type != 1)
        m_nReadPos = address;
    return bytes;
}

// Takes the request's letter and count as read and treats the rest as what goes over the bus:
// address bytes first, then data.
QByteArray SimulatedBoard::WriteBytes(const QByteArray& request)
{
    if (!I2cChipPresent())
        return QByteArray(1, char(REPLY_REFUSED));
    const QByteArray body = request.mid(2);
    int addressBytes = 1;
    int address = 0;
    if (m_pChip->type == 1) {
        if (!body.isEmpty())
            address = at(body, 0);
    } else {
        // The device byte is included: device, high and low for word addresses, device and low for
        // byte addresses.
        addressBytes = m_pChip->type == 3 ? 3 : 2;
        if (body.size() >= addressBytes) {
            const std::uint8_t device = at(body, 0);
            if ((device & 0xF8) != DEV_ADDR_BASE)
                return QByteArray(1, char(REPLY_REFUSED));
            const int block = device & 7;
            const int word = m_pChip->type == 3 ? (at(body, 1) << 8) | at(body, 2) : at(body, 1);
            if (m_pChip->bankSize > 0) {
                const std::optional<int> start = BankStart(device);
                if (!start)
                    return QByteArray(1, char(REPLY_REFUSED));
                // The address wraps inside the bank, so a write cannot start in the next one.
                address = *start + word % m_pChip->bankSize;
            } else {
                // The block bits are the high address bits: with byte addresses, block 3 and word
                // 0x10 give 0x310, or 784.
                address = m_pChip->type == 3 ? (block << 16) | word : (block << 8) | word;
            }
        }
    }
    // A body with nothing after its address stores nothing and is still answered as written.
    if (body.size() > addressBytes)
        StoreWrite(address, body.mid(addressBytes));
    return QByteArray(1, char(REPLY_WRITTEN));
}

// Shared by the I2C and SPI writes. A part with memory needs a page size above 0, as the address
// is divided by it.
void SimulatedBoard::StoreWrite(int address, const QByteArray& data)
{
    if (MemorySize() == 0)
        return;
    // A real part only counts up the address bits inside its page: a write
    // that runs over the page's end goes on at the page's start.
    const int page = m_nPageSize;
    const int base = address - address % page;
    for (qsizetype i = 0; i < data.size(); ++i) {
        // Four bytes at address 6 with pages of 8 go to 6, 7, 0 and 1; without page wrap they go
        // to 6, 7, 8 and 9. Data longer than a page overwrites its own beginning.
        const int target = m_bPageWrap ? base + int((address % page + i) % page) : address + int(i);
        m_memory[std::size_t(Wrap(target))] = at(data, i);
    }
}

// Copies at most max due bytes and returns how many. An entry that does not fit stays at the front
// with its remaining bytes for the next call.
int SimulatedBoard::TakeAnswer(qint64 nowMs, std::uint8_t* buffer, int max, int readerRate)
{
    int taken = 0;
    while (taken < max && !m_answers.empty() && m_answers.front().readyAtMs <= nowMs) {
        Answer& front = m_answers.front();
        const int n = std::min(max - taken, int(front.bytes.size()));
        // A reader at another rate gets the same number of bytes, all misread, so its timing stays
        // true while the contents are lost.
        if (front.rate == readerRate)
            std::copy_n(front.bytes.constData(), n, buffer + taken);
        else
            std::fill_n(buffer + taken, n, std::uint8_t(kMisread));
        taken += n;
        front.bytes.remove(0, n);
        if (front.bytes.isEmpty())
            m_answers.pop_front();
    }
    return taken;
}

QByteArray SimulatedBoard::TakeAnswer(qint64 nowMs, int readerRate)
{
    QByteArray bytes;
    while (!m_answers.empty() && m_answers.front().readyAtMs <= nowMs) {
        const Answer& front = m_answers.front();
        bytes += front.rate == readerRate ? front.bytes : QByteArray(front.bytes.size(), kMisread);
        m_answers.pop_front();
    }
    return bytes;
}

std::optional<qint64> SimulatedBoard::NextAnswerAt() const
{
    if (m_answers.empty())
        return std::nullopt;
    // The front is also the earliest, because Queue never gives an entry an earlier time than the
    // one before it.
    return m_answers.front().readyAtMs;
}

// Drops only what has arrived by nowMs, like clearing a serial port's input; later answers still
// come.
void SimulatedBoard::DiscardArrived(qint64 nowMs)
{
    while (!m_answers.empty() && m_answers.front().readyAtMs <= nowMs)
        m_answers.pop_front();
}

// Leaves the line rate and a planned switch alone; Replug resets those separately.
void SimulatedBoard::ResetLine()
{
    m_pending.clear();
    m_answers.clear();
}

QString SimulatedBoard::LogLine(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QStringList SimulatedBoard::RequestLog() const
{
    QStringList lines;
    for (const Request& request : m_requests)
        lines << LogLine(request.bytes);
    return lines;
}

int SimulatedBoard::RequestCount(RequestKind kind) const
{
    return m_counts[std::size_t(kind)];
}

// The faults' own counts are not touched, so a fault set for the nth request still strikes when
// the server clears the records after every read.
void SimulatedBoard::ClearRecords()
{
    m_requests.clear();
    m_counts.fill(0);
    m_received.clear();
}

} // namespace boardsim
