// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfers.h"

#include "blockorder.h"
#include "memorytype.h"
#include "transferui.h"

#include "link/requests.h"
#include "link/seriallink.h"
#include "platform/serialdevice.h"

#include <QString>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace memory {

namespace {

constexpr int kProgressSteps = 32;
constexpr int kMaxReadCount = 32;
constexpr int kMaxWriteChunk = 16;
constexpr int kAt24c01Requests = 4;       // reads of 32 bytes: 128 bytes
constexpr int kAt24c01WriteRequests = 32; // writes of 4 bytes: 128 bytes
constexpr int kAt24c01WriteChunk = 4;
// Long reads: an answer that lasts about a tenth of a second, so a verify
// that stops at a difference waits little for the rest of it.
constexpr int kLongReadBytes = 256;
constexpr int kFastLineLongReadBytes = 4096;

const QString kNoMemorySelected = QStringLiteral("No memory selected!");
const QString kNotReady = QStringLiteral("Programmer not ready!");
const QString kNoMemory = QStringLiteral("No memory!");
const QString kWriteError = QStringLiteral("Write error!");

int progressMaskOf(const WorkingState& state)
{
    return state.m_nMemSize / kProgressSteps - 1;
}

// Type 3 always shows the window; type 2 only when it has blocks.
bool showsProgress(const WorkingState& state)
{
    return state.m_nMemType == TYPE_WORD_ADDR || state.m_nMask != 0;
}

// The bytes of one block as the transfers visit it. Hand-made numbers can
// make it smaller than a standard block (a banked part); it is never larger
// than the memory.
int blockLengthOf(const WorkingState& state)
{
    return std::clamp(BlockSizeOf(state.m_nMemType, state.m_nAddrBits), 1, std::max(state.m_nMemSize, 1));
}

bool typeChosen(const WorkingState& state)
{
    return state.m_nMemType >= TYPE_AT24C01 && state.m_nMemType <= TYPE_WORD_ADDR;
}

// A board that answered, or a line that failed meanwhile: either way the
// request did not do what it should.
bool refused(board::Answer answer)
{
    return answer == board::Answer::Other || answer == board::Answer::Failed;
}

// The checks every transfer starts with; false when it must not go on (the
// message has been shown).
bool startTransfer(WorkingState& state, CSerialLink& link, TransferUi& ui)
{
    if (!typeChosen(state)) {
        ui.Message(kNoMemorySelected);
        state.m_bVerify = 0;
        return false;
    }
    // A closed or unconfigured port would swallow every request and the run
    // would still end with "Memory O.K." or a full byte count.
    if (!state.m_bLinkReady) {
        ui.Message(kNotReady);
        return false;
    }
    if (refused(board::RequestProbe(link, state.m_nMemType))) {
        ui.Message(kNoMemory);
        return false;
    }
    return true;
}

// The progress window of a run that shows one: open from the start, stepped
// as the run goes and closed once, where the run closes it (before its
// message) or else when the run ends (after its message).
class Progress
{
public:
    Progress(TransferUi& ui, bool shown)
        : m_ui(ui)
        , m_bOpen(shown)
    {
        if (m_bOpen)
            m_ui.OpenProgress();
    }
    ~Progress() { Close(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Step()
    {
        if (m_bOpen)
            m_ui.StepProgress();
    }
    void Close()
    {
        if (m_bOpen) {
            m_bOpen = false;
            m_ui.CloseProgress();
        }
    }

private:
    TransferUi& m_ui;
    bool m_bOpen;
};

// What a run uses of a board that offers it, from its probe to its end: the
// faster line, and the faster bus for the parts that all take it. Both go
// back before any message of the run, so a box left open never leaves the
// board fast, and the board outlasts no silence on the faster line.
class BoardSpeeds
{
public:
    BoardSpeeds(CSerialLink& link, const WorkingState& state)
        : m_link(link)
    {
        const board::Extensions offered = board::ExtensionsOf(link);
        if (offered.lineSpeed)
            m_bFastLine = board::StartFastLine(link) != platform::kBaseBaudRate;
        if (offered.busSpeed && state.m_nMemType == TYPE_WORD_ADDR)
            m_bFastBus = board::RequestBusSpeed(link, true) != board::Answer::Other;
        if (offered.longRead)
            m_nLongRead = m_bFastLine ? kFastLineLongReadBytes : kLongReadBytes;
    }
    ~BoardSpeeds() { End(); }
    BoardSpeeds(const BoardSpeeds&) = delete;
    BoardSpeeds& operator=(const BoardSpeeds&) = delete;

    void End()
    {
        m_nLongRead = 0;
        // A device that went away has nothing left to switch back.
        if (m_link.GetState() != LINK_READY)
            m_bFastBus = m_bFastLine = false;
        if (m_bFastBus) {
            m_bFastBus = false;
            board::RequestBusSpeed(m_link, false);
        }
        if (m_bFastLine) {
            m_bFastLine = false;
            board::EndFastLine(m_link);
        }
    }

    // The most bytes a long read may ask for; 0: reads of 32 bytes.
    int LongRead() const { return m_nLongRead; }

private:
    CSerialLink& m_link;
    bool m_bFastLine = false;
    bool m_bFastBus = false;
    int m_nLongRead = 0;
};

// What every run works with, and how far it has come: the bytes stored,
// compared or sent so far, which is also the next index of the buffer.
class TransferRun
{
protected:
    TransferRun(WorkingState& state, CSerialLink& link, TransferUi& ui)
        : m_state(state)
        , m_link(link)
        , m_ui(ui)
    {
    }

    // The checks every transfer starts with, then the board's speeds; false
    // when the run must not go on (the message has been shown).
    bool Start()
    {
        if (!startTransfer(m_state, m_link, m_ui))
            return false;
        m_speeds.emplace(m_link, m_state);
        return true;
    }

    // A message of the run, once the board is back at its own speeds.
    void Say(const QString& text)
    {
        if (m_speeds)
            m_speeds->End();
        m_ui.Message(text);
    }

    int LongReadLimit() const { return m_speeds ? m_speeds->LongRead() : 0; }

    // After every request: reports the position; true when the user asked
    // the run to stop there.
    bool StopAsked()
    {
        m_ui.Moved(m_position);
        return m_ui.StopRequested();
    }

    WorkingState& m_state;
    CSerialLink& m_link;
    TransferUi& m_ui;
    int m_position = 0;

private:
    std::optional<BoardSpeeds> m_speeds;
};

// One read or verify run.
class ReadRun : private TransferRun
{
public:
    // Reads the chip's first end bytes (whole requests: a few more may come),
    // at most the memory.
    ReadRun(WorkingState& state, std::uint8_t* buffer, int end, CSerialLink& link, TransferUi& ui)
        : TransferRun(state, link, ui)
        , m_buffer(buffer)
        , m_nEnd(std::clamp(end, 0, state.m_nMemSize))
    {
    }

    TransferEnd Run();

private:
    TransferEnd RunTypes();
    TransferEnd RunAt24c01();
    TransferEnd RunBlocks();
    // Stores or compares every received byte in order; the message of the
    // first difference when a verify finds one.
    std::optional<QString> HandleBytes(int received);
    // One long read of count bytes, handled piece by piece as it arrives;
    // stepped(n) is told how many of the request's bytes are in so far.
    // Returns the count received, and the difference when a verify found
    // one.
    std::optional<int> ReadLong(std::uint8_t addressOrDevice, int count, std::optional<QString>* difference,
                                const std::function<void(int handled)>& stepped = {});
    QString EndMessage() const;

    std::uint8_t* m_buffer;
    int m_nEnd;
};

std::optional<QString> ReadRun::HandleBytes(int received)
{
    const bool verify = m_state.m_bVerify != 0;
    for (int k = 0; k < received; ++k) {
        // A long answer at the end of the largest memory must not run past
        // the buffer.
        if (m_position >= kMemoryBufferSize)
            break;
        const std::uint8_t byte = m_link.GetByte(k);
        const std::uint8_t held = m_buffer[m_position++];
        if (!verify) {
            m_buffer[m_position - 1] = byte;
        } else if (held != byte) {
            return QString::asprintf("Error at %X Byte: Buffer %X - Memory %X!", unsigned(m_position - 1),
                                     unsigned(held), unsigned(byte));
        }
    }
    return std::nullopt;
}

QString ReadRun::EndMessage() const
{
    if (m_state.m_bVerify)
        return QStringLiteral("Memory O.K.");
    return QString::asprintf("%d Bytes read", m_position);
}

TransferEnd ReadRun::Run()
{
    const TransferEnd end = RunTypes();
    m_state.m_bVerify = 0;
    return end;
}

std::optional<int> ReadRun::ReadLong(std::uint8_t addressOrDevice, int count, std::optional<QString>* difference,
                                    const std::function<void(int handled)>& stepped)
{
    int handled = 0;
    return board::RequestLongRead(m_link, addressOrDevice, count, [&](int received) {
        *difference = HandleBytes(received);
        if (*difference)
            return false;
        handled += received;
        if (stepped)
            stepped(std::min(handled, count));
        return true;
    });
}

TransferEnd ReadRun::RunTypes()
{
    if (!Start())
        return TransferEnd::Stopped;
    if (m_state.m_nMemType == TYPE_AT24C01)
        return RunAt24c01();
    const int type = m_state.m_nMemType;
    if (refused(board::RequestBeginRead(m_link, type))) {
        Say(type == TYPE_WORD_ADDR ? QStringLiteral("No answer for 'Z'!")
                                            : QStringLiteral("No answer for 'z'!"));
        return TransferEnd::Stopped;
    }
    return RunBlocks();
}

TransferEnd ReadRun::RunAt24c01()
{
    const int count = std::min(m_state.m_nMemSize, kMaxReadCount);
    int total = 0;
    for (int request = 0; request < kAt24c01Requests && total < m_state.m_nMemSize; ++request)
        total += count;
    // With long reads the same bytes come in one answer from address 0.
    const int requests = LongReadLimit() > 0 ? 1 : kAt24c01Requests;
    const int asked = LongReadLimit() > 0 ? total : count;
    int offset = 0;
    for (int request = 0; request < requests && offset < m_nEnd; ++request) {
        std::optional<QString> difference;
        std::optional<int> received;
        if (LongReadLimit() > 0) {
            received = ReadLong(std::uint8_t(offset & 0xFF), asked, &difference);
        } else {
            received = board::RequestRead(m_link, std::uint8_t(offset & 0xFF), std::uint8_t(count));
            if (received)
                difference = HandleBytes(*received);
        }
        if (received) {
            if (difference) {
                Say(*difference);
                return TransferEnd::Stopped;
            }
            if (*received != asked) {
                Say(QStringLiteral("Read Error!"));
                return TransferEnd::Stopped;
            }
        }
        offset += asked;
        if (StopAsked())
            return TransferEnd::Interrupted;
    }
    Say(EndMessage());
    return TransferEnd::Finished;
}

TransferEnd ReadRun::RunBlocks()
{
    const bool wordAddressed = m_state.m_nMemType == TYPE_WORD_ADDR;
    const int blockLength = blockLengthOf(m_state);
    const int progressMask = progressMaskOf(m_state);
    const int longRead = LongReadLimit();
    const int count = std::min(blockLength, kMaxReadCount);

    Progress progress(m_ui, showsProgress(m_state));
    // A long answer steps the bar as it comes, once for every multiple of
    // the step it passes.
    const int stepBytes = progressMask + 1;
    const auto stepsPassed = [stepBytes](int from, int to) {
        return stepBytes > 0 ? to / stepBytes - from / stepBytes : 0;
    };
    // Bytes asked for over all blocks: a memory held at the buffer's size
    // ends before its last blocks, and a read of the first bytes only ends
    // where they do.
    int requested = 0;
    for (const std::uint8_t block : BlockOrder(m_state.m_nMask)) {
        for (int offset = 0; offset < blockLength && requested < m_nEnd;) {
            const std::uint8_t device = std::uint8_t(DEV_ADDR_BASE | block);
            const int asked = longRead > 0
                                  ? std::min({longRead, blockLength - offset, m_nEnd - requested})
                                  : count;
            std::optional<QString> difference;
            std::optional<int> received;
            if (longRead > 0) {
                int stepped = 0;
                received = ReadLong(device, asked, &difference, [&](int handled) {
                    for (int n = stepsPassed(offset + stepped, offset + handled); n > 0; --n)
                        progress.Step();
                    stepped = handled;
                });
            } else {
                received = board::RequestRead(m_link, device, std::uint8_t(asked));
                if (received)
                    difference = HandleBytes(*received);
            }
            if (received) {
                if (difference) {
                    // Type 3 takes its window away before it names the
                    // difference; type 2 after.
                    if (wordAddressed)
                        progress.Close();
                    Say(*difference);
                    return TransferEnd::Stopped;
                }
                if (*received != asked) {
                    Say(QString::asprintf("Error at %d Byte!", m_position));
                    return TransferEnd::Stopped;
                }
            }
            offset += asked;
            requested += asked;
            if (longRead == 0 && (offset & progressMask) == 0)
                progress.Step();
            if (StopAsked())
                return TransferEnd::Interrupted;
        }
    }
    progress.Close();
    Say(EndMessage());
    return TransferEnd::Finished;
}

// One write run, shaped as the read run: the buffer goes out request by
// request. With stretches given, only their bytes are sent; the rest of the
// memory keeps what it holds.
class WriteRun : private TransferRun
{
public:
    WriteRun(WorkingState& state, const std::uint8_t* buffer, CSerialLink& link, TransferUi& ui,
             std::span<const ByteRange> only)
        : TransferRun(state, link, ui)
        , m_buffer(buffer)
        , m_only(only)
        , m_bPartial(!only.empty())
    {
    }

    TransferEnd Run();

private:
    TransferEnd RunAt24c01();
    TransferEnd RunBlocks();
    // The request or requests for the n bytes from the position on: the
    // whole piece, or the stretches of it to be written; address(offset)
    // gives the address bytes of a piece that starts offset bytes further.
    // The position moves past the n bytes. Returns false when the run must
    // stop there (the answer refused the write).
    bool SendPiece(int n, const std::function<std::vector<std::uint8_t>(int offset)>& address);
    bool Judge(board::Answer answer);
    // How the run ends after its last request.
    TransferEnd Finish();

    const std::uint8_t* m_buffer;
    std::span<const ByteRange> m_only;
    bool m_bPartial;
    std::size_t m_nNextRange = 0;
    int m_nWritten = 0;
    bool m_bAnswered = false;
};

bool WriteRun::Judge(board::Answer answer)
{
    if (answer != board::Answer::None)
        m_bAnswered = true;
    if (refused(answer))
        return false;
    // A board that answers every write it makes has not made this one.
    return !(answer == board::Answer::None && board::IsKarvelinFirmware(m_link));
}

bool WriteRun::SendPiece(int n, const std::function<std::vector<std::uint8_t>(int offset)>& address)
{
    const int start = m_position;
    const int end = start + n;
    m_position = end;
    if (!m_bPartial) {
        const std::vector<std::uint8_t> bytes = address(0);
        m_nWritten += n;
        return Judge(board::RequestWrite(m_link, bytes, std::span<const std::uint8_t>(m_buffer + start, std::size_t(n))));
    }
    while (m_nNextRange < m_only.size() && m_only[m_nNextRange].end <= start)
        ++m_nNextRange;
    for (std::size_t r = m_nNextRange; r < m_only.size() && m_only[r].begin < end; ++r) {
        const int from = std::max(start, m_only[r].begin);
        const int to = std::min(end, m_only[r].end);
        const std::vector<std::uint8_t> bytes = address(from - start);
        m_nWritten += to - from;
        if (!Judge(board::RequestWrite(m_link, bytes,
                                       std::span<const std::uint8_t>(m_buffer + from, std::size_t(to - from)))))
            return false;
    }
    return true;
}

TransferEnd WriteRun::Run()
{
    if (!Start())
        return TransferEnd::Stopped;
    return m_state.m_nMemType == TYPE_AT24C01 ? RunAt24c01() : RunBlocks();
}

TransferEnd WriteRun::Finish()
{
    // Not one request got an answer: nothing says a byte reached the chip
    // (a silent line, or no board at all).
    if (!m_bAnswered && m_nWritten > 0) {
        Say(kWriteError);
        return TransferEnd::Stopped;
    }
    Say(QString::asprintf("%d Bytes written", m_nWritten));
    return TransferEnd::Finished;
}

TransferEnd WriteRun::RunAt24c01()
{
    for (int request = 0; request < kAt24c01WriteRequests; ++request) {
        const int base = m_position;
        const bool written = SendPiece(kAt24c01WriteChunk, [base](int offset) {
            return std::vector<std::uint8_t>{std::uint8_t((base + offset) & 0xFF)};
        });
        if (!written) {
            Say(kWriteError);
            return TransferEnd::Stopped;
        }
        if (StopAsked())
            return TransferEnd::Interrupted;
    }
    return Finish();
}

TransferEnd WriteRun::RunBlocks()
{
    const bool wordAddressed = m_state.m_nMemType == TYPE_WORD_ADDR;
    // A page of 0 cannot be chosen; it must not stall the loop either.
    const int chunk = std::clamp(m_state.m_nPage, 1, kMaxWriteChunk);
    const int blockLength = blockLengthOf(m_state);
    const int progressMask = progressMaskOf(m_state);

    Progress progress(m_ui, showsProgress(m_state));
    for (const std::uint8_t block : BlockOrder(m_state.m_nMask)) {
        // A page that does not divide the block ends it with a shorter
        // request, so every byte still goes to its own address. The address
        // is the offset inside the block; the block byte carries the rest.
        for (int offset = 0; offset < blockLength && m_position < m_state.m_nMemSize;) {
            const int n = std::min({chunk, blockLength - offset, m_state.m_nMemSize - m_position});
            const std::uint8_t device = std::uint8_t(DEV_ADDR_BASE | block);
            const int base = offset;
            const bool written = SendPiece(n, [=](int delta) {
                const int address = base + delta;
                if (wordAddressed)
                    return std::vector<std::uint8_t>{device, std::uint8_t((address >> 8) & 0xFF),
                                                     std::uint8_t(address & 0xFF)};
                return std::vector<std::uint8_t>{device, std::uint8_t(address & 0xFF)};
            });
            offset += n;
            if (!written) {
                Say(kWriteError);
                return TransferEnd::Stopped;
            }
            if ((m_position & progressMask) == 0)
                progress.Step();
            if (StopAsked())
                return TransferEnd::Interrupted;
        }
    }
    progress.Close();
    return Finish();
}

} // namespace

TransferEnd OnReadMemory(WorkingState& state, std::uint8_t* buffer, CSerialLink& link, TransferUi& ui)
{
    ReadRun run(state, buffer, state.m_nMemSize, link, ui);
    return run.Run();
}

TransferEnd ReadMemoryUpTo(WorkingState& state, std::uint8_t* buffer, int end, CSerialLink& link, TransferUi& ui)
{
    state.m_bVerify = 0;
    ReadRun run(state, buffer, end, link, ui);
    return run.Run();
}

TransferEnd OnVerify(WorkingState& state, std::uint8_t* buffer, CSerialLink& link, TransferUi& ui)
{
    state.m_bVerify = 1;
    return OnReadMemory(state, buffer, link, ui);
}

TransferEnd OnWriteMemory(WorkingState& state, const std::uint8_t* buffer, CSerialLink& link,
                          TransferUi& ui)
{
    WriteRun run(state, buffer, link, ui, {});
    return run.Run();
}

TransferEnd WriteMemoryRanges(WorkingState& state, const std::uint8_t* buffer, std::span<const ByteRange> only,
                              CSerialLink& link, TransferUi& ui)
{
    WriteRun run(state, buffer, link, ui, only);
    return run.Run();
}

bool DetectMemoryType(WorkingState& state, CSerialLink& link)
{
    state.m_nMemType = 0;
    state.m_nAddrBits = 0;
    state.m_nMask = 0;
    if (!state.m_bLinkReady)
        return false;
    const board::DetectAnswer answer = board::RequestDetect(link);
    state.m_nMemType = answer.type;
    state.m_nAddrBits = answer.addrBits;
    state.m_nMask = answer.mask;
    return answer.bDigits;
}

} // namespace memory

namespace memory {

bool ChipAnswersProbe(const WorkingState& state, CSerialLink& link)
{
    // Any part answers at 0x50; the AT24C01 answers at every address.
    return state.m_bLinkReady && board::RequestProbe(link, TYPE_BYTE_ADDR) == board::Answer::Expected;
}

std::optional<DetectedType> OtherTypeInSocket(const WorkingState& chosen, CSerialLink& link)
{
    if (chosen.m_nMemType == TYPE_NONE || !chosen.m_bLinkReady || !board::IsKarvelinFirmware(link))
        return std::nullopt;
    WorkingState found = chosen;
    DetectMemoryType(found, link);
    if (found.m_nMemType == TYPE_NONE)
        return std::nullopt;
    if (found.m_nMemType == chosen.m_nMemType && found.m_nAddrBits == chosen.m_nAddrBits
        && found.m_nMask == chosen.m_nMask)
        return std::nullopt;
    const DerivedType derived = DeriveMemoryType(found.m_nMemType, found.m_nAddrBits, found.m_nMask, chosen.m_nMemSize);
    return DetectedType{found.m_nMemType, found.m_nAddrBits, found.m_nMask, derived.size, derived.nameIndex};
}

} // namespace memory
