// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfers.h"

#include "blockorder.h"
#include "busspeed.h"
#include "familyrequests.h"
#include "memorytype.h"
#include "pagetally.h"
#include "readrequests.h"
#include "transferui.h"
#include "writerequests.h"

#include "link/requests.h"
#include "link/seriallink.h"
#include "platform/serialdevice.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace memory {

namespace {

constexpr int kProgressSteps = 32;
// The AT24C01 has no blocks: its 128 bytes are addressed by the byte that
// takes a device byte's place.
constexpr int kAt24c01Bytes = 128;
// Long reads: an answer that lasts about a tenth of a second, so a verify
// that stops at a difference waits little for the rest of it.
constexpr int kLongReadBytes = 256;
constexpr int kFastLineLongReadBytes = 4096;

int progressMaskOf(const WorkingState& state)
{
    return state.m_nMemSize / kProgressSteps - 1;
}

// Type 3 and the SPI and Microwire parts always show the window; type 2
// only when it has blocks.
bool showsProgress(const WorkingState& state)
{
    return state.m_nMemType == TYPE_WORD_ADDR || IsFamilyType(state.m_nMemType) || state.m_nMask != 0;
}

// The types whose reads go on from where a read session stands, which the
// begin-read request starts.
bool readsInSession(int type)
{
    return type == TYPE_BYTE_ADDR || type == TYPE_WORD_ADDR;
}

// The bytes of one block as the transfers visit it. Hand-made numbers can
// make it smaller than a standard block (a banked part); it is never larger
// than the memory.
int blockLengthOf(const WorkingState& state)
{
    // An SPI or Microwire part is one stretch of bytes.
    if (IsFamilyType(state.m_nMemType))
        return std::max(state.m_nMemSize, 1);
    return std::clamp(BlockSizeOf(state.m_nMemType, state.m_nAddrBits), 1, std::max(state.m_nMemSize, 1));
}

bool typeChosen(const WorkingState& state)
{
    return state.m_nMemType >= TYPE_AT24C01 && state.m_nMemType <= TYPE_MICROWIRE;
}

// A board that answered, or a line that failed meanwhile: either way the
// request did not do what it should.
bool refused(board::Answer answer)
{
    return answer == board::Answer::Other || answer == board::Answer::Failed;
}

// The stretches a run visits, one after the other: the blocks of types 2 and
// 3, each with its device byte, or the AT24C01's one stretch, whose address
// byte takes the device byte's place.
struct Stretch {
    std::uint8_t device = 0; // 0: the AT24C01 or a family part, addressed by the offset alone
    int length = 0;
};

std::vector<Stretch> stretchesOf(const WorkingState& state)
{
    if (state.m_nMemType == TYPE_AT24C01)
        return {{0, kAt24c01Bytes}};
    if (IsFamilyType(state.m_nMemType))
        return {{0, blockLengthOf(state)}};
    std::vector<Stretch> stretches;
    const int length = blockLengthOf(state);
    for (const std::uint8_t block : BlockOrder(state.m_nMask))
        stretches.push_back({std::uint8_t(DEV_ADDR_BASE | block), length});
    return stretches;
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
// faster line, the bus speed chosen for the part, and long reads. Line and
// bus go back before any message of the run, so a box left open never
// leaves the board fast, and the board outlasts no silence on the faster
// line. A bus faster than the part's default, which only the user asks for,
// must first read the memory's first bytes as the default does.
class BoardSpeeds final : public BusFallback
{
public:
    BoardSpeeds(CSerialLink& link, const WorkingState& state)
        : m_link(link)
        , m_nMemType(state.m_nMemType)
        , m_offered(board::ExtensionsOf(link))
    {
        if (m_offered.lineSpeed)
            m_bFastLine = board::StartFastLine(link) != platform::kBaseBaudRate;
        if (IsFamilyType(m_nMemType)) {
            // No I2C bus: the family request reads as a long read does, at
            // the board's own clock (SPI 1 MHz; Microwire bit-banged, about
            // half that), which the bus speed request does not touch.
            m_nLongRead = m_bFastLine ? kFastLineLongReadBytes : kLongReadBytes;
            m_nRunKHz = m_nMemType == TYPE_SPI ? kSpiClockKHz : kMicrowireClockKHz;
            return;
        }
        const BusChoice choice = ChooseBusSpeed(state, m_offered, link.BusSpeed(), link.BusSpeedLimit());
        m_nDefaultKHz = choice.defaultKHz;
        if (m_offered.longRead)
            m_nLongRead = m_bFastLine ? kFastLineLongReadBytes : kLongReadBytes;
        if (choice.kHz > choice.defaultKHz)
            TryFaster(choice.kHz, std::min({kBusCheckBytes, blockLengthOf(state), state.m_nMemSize}));
        else
            SetBus(choice.kHz);
    }
    ~BoardSpeeds() override { End(); }
    BoardSpeeds(const BoardSpeeds&) = delete;
    BoardSpeeds& operator=(const BoardSpeeds&) = delete;

    void End()
    {
        // A device that went away has nothing left to switch back.
        if (m_link.GetState() != LINK_READY) {
            m_nBoardKHz = kBoardBusKHz;
            m_bFastLine = false;
        }
        if (!IsFamilyType(m_nMemType))
            SetBus(kBoardBusKHz);
        if (m_bFastLine) {
            m_bFastLine = false;
            board::EndFastLine(m_link);
        }
    }

    const board::Extensions& Offered() const { return m_offered; }
    // The most bytes a long read may ask for; 0: the table's reads.
    int LongRead() const { return m_nLongRead; }
    int RunKHz() const { return m_nRunKHz; }
    int FellBackFromKHz() const { return m_nFellFromKHz; }
    // What a byte of an answer costs at the least: on the line, 10 bits at
    // its rate, or on the bus, 9 bits at its speed.
    double MsPerByte() const
    {
        return std::max(10.0 * 1000.0 / std::max(m_link.LineRate(), 1), 9.0 / std::max(m_nRunKHz, 1));
    }

    bool Faster() const override { return m_nRunKHz > m_nDefaultKHz; }

    bool FallBack(int position) override
    {
        LeaveFaster();
        // The AT24C01 names its addresses; the others read on from where
        // the session stands, which a new one must first be moved to.
        if (m_nMemType == TYPE_AT24C01)
            return true;
        if (refused(board::RequestBeginRead(m_link, m_nMemType)))
            return false;
        for (int left = position; left > 0;) {
            const int count = std::min(left, kLongestRead);
            const std::optional<int> received =
                board::RequestLongRead(m_link, DEV_ADDR_BASE, count, [](int) { return true; });
            if (received != count)
                return false;
            left -= count;
        }
        return true;
    }

private:
    // The board's own speed after the version request.
    static constexpr int kBoardBusKHz = 100;
    static constexpr int kSpiClockKHz = 1000;
    static constexpr int kMicrowireClockKHz = 500;
    // Enough of the memory's start to tell a part that cannot keep up, and
    // short enough to cost next to nothing.
    static constexpr int kBusCheckBytes = 256;
    static constexpr int kLongestRead = 0x10000;

    void SetBus(int kHz)
    {
        if (kHz != m_nBoardKHz && board::RequestBusSpeed(m_link, kHz) != board::Answer::Other)
            m_nBoardKHz = kHz;
        m_nRunKHz = m_nBoardKHz;
    }

    void LeaveFaster()
    {
        m_nFellFromKHz = m_nRunKHz;
        SetBus(m_nDefaultKHz);
        m_link.LimitBusSpeed(m_nDefaultKHz);
    }

    // The first bytes of the memory as the bus at kHz reads them; nothing
    // when the answer came up short.
    std::optional<std::vector<std::uint8_t>> FirstBytes(int count)
    {
        if (m_nMemType != TYPE_AT24C01 && refused(board::RequestBeginRead(m_link, m_nMemType)))
            return std::nullopt;
        std::vector<std::uint8_t> bytes;
        const std::uint8_t address = m_nMemType == TYPE_AT24C01 ? 0 : DEV_ADDR_BASE;
        const std::optional<int> received = board::RequestLongRead(m_link, address, count, [&](int got) {
            for (int k = 0; k < got; ++k)
                bytes.push_back(m_link.GetByte(k));
            return true;
        });
        if (received != count)
            return std::nullopt;
        return bytes;
    }

    // The faster bus only when it reads the memory's first bytes as the
    // default does: a part driven beyond its rating answers short, or with
    // bits it could not drive in time.
    void TryFaster(int kHz, int checkBytes)
    {
        SetBus(m_nDefaultKHz);
        const std::optional<std::vector<std::uint8_t>> expected = FirstBytes(checkBytes);
        if (!expected)
            return;
        SetBus(kHz);
        // A board that refused the speed stays at the default.
        if (m_nRunKHz == kHz && FirstBytes(checkBytes) != expected)
            LeaveFaster();
    }

    CSerialLink& m_link;
    int m_nMemType;
    board::Extensions m_offered;
    bool m_bFastLine = false;
    int m_nLongRead = 0;
    int m_nDefaultKHz = kBoardBusKHz;
    int m_nBoardKHz = kBoardBusKHz; // as far as the program knows
    int m_nRunKHz = kBoardBusKHz;
    int m_nFellFromKHz = 0;
};

// What every run works with, and how far it has come: the bytes stored,
// compared or sent so far, which is also the next index of the buffer.
class TransferRun
{
protected:
    TransferRun(WorkingState& state, CSerialLink& link, TransferUi& ui, TransferKind kind)
        : m_state(state)
        , m_link(link)
        , m_ui(ui)
    {
        m_result.kind = kind;
        m_result.memType = state.m_nMemType;
    }

    // The checks every transfer starts with, then the board's speeds; false
    // when the run must not go on (it has ended).
    bool Start()
    {
        if (!typeChosen(m_state)) {
            m_state.m_bVerify = 0;
            End(TransferStatus::NoMemorySelected);
            return false;
        }
        // A closed or unconfigured port would swallow every request and the
        // run would still end with "Memory O.K." or a full byte count.
        if (!m_state.m_bLinkReady) {
            End(TransferStatus::NotReady);
            return false;
        }
        if (!IsFamilyType(m_state.m_nMemType)) {
            if (refused(board::RequestProbe(m_link, m_state.m_nMemType))) {
                End(TransferStatus::NoMemory);
                return false;
            }
            m_speeds.emplace(m_link, m_state);
            return true;
        }
        // A board without the family's request is never asked it. A line
        // lost since the board named its tag tells nothing of the firmware:
        // the detect below finds no part there, as a 24Cxx's probe does.
        if (m_link.GetState() == LINK_READY && !FamilyOffered(board::ExtensionsOf(m_link), m_state.m_nMemType)) {
            End(TransferStatus::FamilyNotOffered);
            return false;
        }
        // The family's detect says whether a part of it answers at all:
        // nothing on its pins (or a part of another family) is no memory.
        // It is asked on the faster line, where its request takes a
        // twenty-fifth of the time.
        m_speeds.emplace(m_link, m_state);
        const board::FamilyDetectAnswer present = board::RequestFamilyDetect(m_link, FamilyPartOf(m_state).family);
        if (!present.found && !present.blank) {
            End(TransferStatus::NoMemory);
            return false;
        }
        return true;
    }

    // The reads of this run: the family's, the long reads of a board that
    // offers them, or the table's.
    std::unique_ptr<ReadRequests> Reads(int progressMask)
    {
        if (IsFamilyType(m_state.m_nMemType))
            return FamilyReads(m_link, FamilyPartOf(m_state), LongReadLimit(), progressMask);
        return LongReadLimit() > 0 ? LongReads(m_link, LongReadLimit(), progressMask, Speeds())
                                   : TableReads(m_link, progressMask);
    }

    // Starts the read session where the type reads in one; false when the
    // board did not echo it.
    bool BeginSession()
    {
        return !readsInSession(m_state.m_nMemType) || !refused(board::RequestBeginRead(m_link, m_state.m_nMemType));
    }

    // The run's end, once the board is back at its own speeds.
    TransferResult End(TransferStatus status)
    {
        Conclude(status);
        if (m_speeds)
            m_speeds->End();
        m_ui.Ended(m_result);
        return m_result;
    }

    // Stopped at the user's wish: no message, the window closed as the run
    // unwinds.
    TransferResult Interrupted()
    {
        Conclude(TransferStatus::Interrupted);
        return m_result;
    }

    int LongReadLimit() const { return m_speeds ? m_speeds->LongRead() : 0; }
    BoardSpeeds* Speeds() { return m_speeds ? &*m_speeds : nullptr; }

    // After every request: reports how far the run has come; true when the
    // user asked the run to stop there.
    bool StopAsked()
    {
        m_ui.Moved(std::max(m_position, m_nSettled));
        return m_ui.StopRequested();
    }

    WorkingState& m_state;
    CSerialLink& m_link;
    TransferUi& m_ui;
    int m_position = 0;
    // Where the bar stands when it is ahead of the position: a write that
    // compared the chip first has settled the bytes up to here.
    int m_nSettled = 0;
    TransferResult m_result;

private:
    void Conclude(TransferStatus status)
    {
        m_result.status = status;
        m_result.position = m_position;
        if (m_speeds) {
            m_result.busKHz = m_speeds->RunKHz();
            m_result.busFellBackFromKHz = m_speeds->FellBackFromKHz();
        }
    }

    std::optional<BoardSpeeds> m_speeds;
};

// What a read run does with the bytes: store them, or compare them with the
// buffer (all of them or only some stretches), stopping at the first
// difference or reading on to count them all.
struct ReadPlan {
    std::uint8_t* store = nullptr;          // read: the bytes go here
    const std::uint8_t* expected = nullptr; // verify: compared with these
    int end = 0;                            // the chip's first bytes up to here
    std::span<const ByteRange> only;        // verify: these stretches (none: every byte)
    bool readOn = false;                    // verify: past differences
    int listed = 0;                         // verify reading on: differences kept
};

// One read or verify run.
class ReadRun : private TransferRun
{
public:
    ReadRun(WorkingState& state, CSerialLink& link, TransferUi& ui, const ReadPlan& plan)
        : TransferRun(state, link, ui, plan.store ? TransferKind::Read : TransferKind::Verify)
        , m_plan(plan)
    {
        m_plan.end = std::clamp(plan.end, 0, state.m_nMemSize);
    }

    TransferResult Run();

private:
    TransferResult RunStretches();
    // Stores or compares every received byte in order; false when a verify
    // that stops at a difference has found one.
    bool HandleBytes(int received);
    bool Compared(int address);

    ReadPlan m_plan;
    std::size_t m_nNextRange = 0;
};

bool ReadRun::Compared(int address)
{
    if (m_plan.only.empty())
        return true;
    // Bytes arrive in address order, so the stretches are walked once.
    while (m_nNextRange < m_plan.only.size() && m_plan.only[m_nNextRange].end <= address)
        ++m_nNextRange;
    return m_nNextRange < m_plan.only.size() && m_plan.only[m_nNextRange].begin <= address;
}

bool ReadRun::HandleBytes(int received)
{
    for (int k = 0; k < received; ++k) {
        // A long answer at the end of the largest memory must not run past
        // the buffer.
        if (m_position >= kMemoryBufferSize)
            break;
        const std::uint8_t byte = m_link.GetByte(k);
        const int address = m_position++;
        if (m_plan.store) {
            m_plan.store[address] = byte;
            continue;
        }
        const std::uint8_t held = m_plan.expected[address];
        if (held == byte || address >= m_plan.end || !Compared(address))
            continue;
        if (m_result.differences == 0)
            m_result.first = {address, held, byte};
        ++m_result.differences;
        if (!m_plan.readOn)
            return false;
        if (int(m_result.listed.size()) < m_plan.listed)
            m_result.listed.push_back({address, held, byte});
    }
    return true;
}

TransferResult ReadRun::Run()
{
    TransferResult result;
    if (Start()) {
        if (!BeginSession())
            result = End(TransferStatus::NoBeginEcho);
        else
            result = RunStretches();
    } else {
        result = m_result;
    }
    m_state.m_bVerify = 0;
    return result;
}

TransferResult ReadRun::RunStretches()
{
    const int progressMask = progressMaskOf(m_state);
    const std::unique_ptr<ReadRequests> reads = Reads(progressMask);
    Progress progress(m_ui, m_state.m_nMemType != TYPE_AT24C01 && showsProgress(m_state));
    const ReadRequests::Step step = [&progress] { progress.Step(); };
    const bool stopsAtDifference = !m_plan.store && !m_plan.readOn;

    // Bytes asked for over all stretches: a memory held at the buffer's size
    // ends before its last blocks, and a read of the first bytes only ends
    // where they do.
    int requested = 0;
    for (const Stretch& stretch : stretchesOf(m_state)) {
        for (int offset = 0; offset < stretch.length && requested < m_plan.end;) {
            const int asked = reads->Count(offset, stretch.length, m_plan.end - requested);
            const std::uint8_t address = stretch.device ? stretch.device : std::uint8_t(offset & 0xFF);
            bool differs = false;
            const std::optional<int> received = reads->Read(address, offset, asked, [&](int got) {
                differs = !HandleBytes(got);
                return !differs;
            }, step);
            if (received) {
                if (differs && stopsAtDifference) {
                    // Type 3 (and the families) take the window away
                    // before they name the difference; type 2 after.
                    if (m_state.m_nMemType == TYPE_WORD_ADDR || IsFamilyType(m_state.m_nMemType))
                        progress.Close();
                    return End(TransferStatus::Difference);
                }
                if (*received != asked)
                    return End(TransferStatus::ShortRead);
            }
            offset += asked;
            requested += asked;
            reads->Done(offset, step);
            if (StopAsked())
                return Interrupted();
        }
    }
    progress.Close();
    return End(m_result.differences > 0 ? TransferStatus::Difference : TransferStatus::Done);
}

// One write run, shaped as the read run: the buffer goes out request by
// request. With stretches given, only their bytes are sent; the rest of the
// memory keeps what it holds. On a board with long reads the chip is read
// first, and pages that hold their bytes already are left alone.
class WriteRun : private TransferRun
{
public:
    WriteRun(WorkingState& state, const std::uint8_t* buffer, CSerialLink& link, TransferUi& ui,
             std::span<const ByteRange> only)
        : TransferRun(state, link, ui, TransferKind::Write)
        , m_buffer(buffer)
    {
        const int size = state.m_nMemSize;
        if (only.empty()) {
            m_ranges.push_back({0, size});
            return;
        }
        // A x16 part takes whole words: a stretch that starts or ends
        // inside one takes the word's other byte from the chip (see
        // KeepTheWordsOtherBytes).
        const int word = state.m_nMemType == TYPE_MICROWIRE && (state.m_nMask & MICROWIRE_MASK_X16) ? 2 : 1;
        for (const ByteRange& range : only) {
            const int begin = range.begin - range.begin % word;
            const int end = std::min((range.end + word - 1) / word * word, size);
            if (begin >= end)
                continue;
            for (const int edge : {begin, end - word}) {
                for (int byte = edge; byte < edge + word; ++byte) {
                    const bool covered = std::any_of(only.begin(), only.end(), [&](const ByteRange& r) {
                        return r.begin <= byte && byte < r.end;
                    });
                    if (!covered && std::find(m_foreign.begin(), m_foreign.end(), byte) == m_foreign.end())
                        m_foreign.push_back(byte);
                }
            }
            if (!m_ranges.empty() && m_ranges.back().end >= begin)
                m_ranges.back().end = std::max(m_ranges.back().end, end);
            else
                m_ranges.push_back({begin, end});
        }
    }

    TransferResult Run();

private:
    // The bytes of whole words that no stretch holds take what the chip
    // holds there, so that writing the word leaves them as they are. False
    // when the chip could not be read.
    bool KeepTheWordsOtherBytes();
    // The part whose own pages the write may use: the one of the type's
    // numbers, with the page Select Memory Type and Detect give it. Any
    // other page was chosen by hand and is kept.
    const hardware::Part* OwnPart() const;
    // Reads the chip up to the last byte to write, as long as that pays,
    // and keeps to be written only what differs. False when the user asked
    // the run to stop meanwhile.
    bool LeaveWhatIsThere(Progress& progress);
    // The request or requests for the n bytes of a stretch from offset on:
    // the whole piece, or the parts of it to be written. The position moves
    // past the n bytes. False when the run must stop there.
    bool SendPiece(WriteRequests& writes, const Stretch& stretch, int offset, int n);
    bool Send(WriteRequests& writes, const Stretch& stretch, int offset, int from, int to);
    bool Judge(board::Answer answer);
    // A run that ends at a refused request: the bytes and pages it and the
    // one still unanswered behind it counted, taken back, as nothing says
    // they reached the chip. The position is what was written then.
    void TakeBackRefused(int unanswered);
    std::unique_ptr<WriteRequests> chooseWrites(const hardware::Part* part);

    const std::uint8_t* m_buffer;
    // Bytes a write of whole words sends that no stretch holds, and the
    // buffer with the chip's bytes there.
    std::vector<int> m_foreign;
    std::vector<std::uint8_t> m_withChipBytes;
    // What is to be written, increasing.
    std::vector<ByteRange> m_ranges;
    std::size_t m_nNextRange = 0;
    int m_nPageBytes = 1;
    int m_nSent = 0;
    int m_nAlike = 0; // bytes left as they were, the chip holding them already
    int m_nLastPage = -1;
    bool m_bAnswered = false;
    // The last two requests sent: their data bytes and the pages first
    // counted with them. At most the last one goes unanswered.
    struct Counted {
        int bytes = 0;
        int pages = 0;
    };
    Counted m_lastSent;
    Counted m_sentBefore;
};

std::unique_ptr<WriteRequests> WriteRun::chooseWrites(const hardware::Part* part)
{
    const int type = m_state.m_nMemType;
    if (type == TYPE_SPI)
        return FamilyWrites(m_link, FamilyPartOf(m_state), m_nPageBytes);
    // One word per write cycle: a request carries as many as it may.
    if (type == TYPE_MICROWIRE)
        return FamilyWrites(m_link, FamilyPartOf(m_state), MICROWIRE_WRITE_MAX);
    if (part && Speeds()->Offered().pageWrite)
        return PageWrites(m_link, part->chip_page);
    return TableWrites(m_link, type, m_state.m_nPage);
}

const hardware::Part* WriteRun::OwnPart() const
{
    const hardware::Part* part = PartWithNumbers(m_state.m_nMemType, m_state.m_nAddrBits, m_state.m_nMask);
    if (part && m_state.m_nMemType != TYPE_AT24C01 && m_state.m_nPage != part->page)
        return nullptr;
    return part;
}

bool WriteRun::Judge(board::Answer answer)
{
    if (answer != board::Answer::None)
        m_bAnswered = true;
    if (refused(answer))
        return false;
    // A board that answers every write it makes has not made this one.
    return !(answer == board::Answer::None && board::IsKarvelinFirmware(m_link));
}

// The bytes from..to of the buffer (positions) at the stretch's offset for
// from.
bool WriteRun::Send(WriteRequests& writes, const Stretch& stretch, int offset, int from, int to)
{
    std::array<std::uint8_t, 3> bytes{};
    std::size_t count = 0;
    // The address is the offset inside the block; the block byte carries the
    // rest. The AT24C01's address byte takes the device byte's place.
    if (stretch.device)
        bytes[count++] = stretch.device;
    // A family part's byte address, high byte first.
    if (IsFamilyType(m_state.m_nMemType))
        bytes[count++] = std::uint8_t((offset >> 16) & 0xFF);
    if (m_state.m_nMemType == TYPE_WORD_ADDR || IsFamilyType(m_state.m_nMemType))
        bytes[count++] = std::uint8_t((offset >> 8) & 0xFF);
    bytes[count++] = std::uint8_t(offset & 0xFF);
    // The pages the request reaches, each counted once.
    const int firstPage = from - offset % m_nPageBytes;
    const int lastPage = (to - 1) - (offset + (to - 1 - from)) % m_nPageBytes;
    const int pages = (lastPage - firstPage) / m_nPageBytes + (firstPage == m_nLastPage ? 0 : 1);
    m_result.pagesWritten += pages;
    m_nLastPage = lastPage;
    m_nSent += to - from;
    m_sentBefore = m_lastSent;
    m_lastSent = {to - from, pages};
    const std::optional<board::Answer> answer = writes.Write(
        std::span<const std::uint8_t>(bytes.data(), count), std::span<const std::uint8_t>(m_buffer + from, std::size_t(to - from)));
    return !answer || Judge(*answer);
}

void WriteRun::TakeBackRefused(int unanswered)
{
    const Counted refused = unanswered > 0 ? m_sentBefore : m_lastSent;
    const int pages = refused.pages + (unanswered > 0 ? m_lastSent.pages : 0);
    m_result.pagesWritten = std::max(0, m_result.pagesWritten - pages);
    m_position = m_nSent - unanswered - refused.bytes + m_nAlike;
}

bool WriteRun::SendPiece(WriteRequests& writes, const Stretch& stretch, int offset, int n)
{
    const int start = m_position;
    const int end = start + n;
    m_position = end;
    while (m_nNextRange < m_ranges.size() && m_ranges[m_nNextRange].end <= start)
        ++m_nNextRange;
    for (std::size_t r = m_nNextRange; r < m_ranges.size() && m_ranges[r].begin < end; ++r) {
        const int from = std::max(start, m_ranges[r].begin);
        const int to = std::min(end, m_ranges[r].end);
        if (!Send(writes, stretch, offset + (from - start), from, to))
            return false;
    }
    return true;
}

bool WriteRun::LeaveWhatIsThere(Progress& progress)
{
    // A write cycle is over within 5 ms on every part of the table.
    constexpr double kWriteCycleMs = 5;
    // Nothing to write, or no way to know what the chip holds.
    if (m_ranges.empty() || LongReadLimit() <= 0)
        return true;
    BoardSpeeds& speeds = *Speeds();
    PageTally tally(m_ranges, blockLengthOf(m_state), m_nPageBytes);
    if (!tally.WorthReading(speeds.MsPerByte(), kWriteCycleMs))
        return true;
    if (!BeginSession())
        return true;

    const std::unique_ptr<ReadRequests> reads = Reads(progressMaskOf(m_state));
    const ReadRequests::Step step = [&progress] { progress.Step(); };
    const int end = m_ranges.back().end;
    int requested = 0;
    bool reading = true;
    for (const Stretch& stretch : stretchesOf(m_state)) {
        for (int offset = 0; reading && offset < stretch.length && requested < end;) {
            const int asked = reads->Count(offset, stretch.length, end - requested);
            const std::uint8_t address = stretch.device ? stretch.device : std::uint8_t(offset & 0xFF);
            const std::optional<int> received = reads->Read(address, offset, asked, [&](int got) {
                for (int k = 0; k < got && tally.Compared() < end; ++k)
                    tally.Compare(m_link.GetByte(k), m_buffer[tally.Compared()]);
                return true;
            }, step);
            offset += asked;
            requested += asked;
            reads->Done(offset, step);
            m_nSettled = tally.Compared();
            if (StopAsked())
                return false;
            // A read that came up short tells nothing more; what it did not
            // bring is written.
            reading = received == asked && tally.Paying(speeds.MsPerByte(), kWriteCycleMs);
        }
    }
    m_ranges = tally.Finish();
    m_nAlike = tally.BytesAlike();
    m_result.pagesSkipped = tally.PagesAlike();
    return true;
}

bool WriteRun::KeepTheWordsOtherBytes()
{
    if (m_foreign.empty())
        return true;
    m_withChipBytes.assign(m_buffer, m_buffer + m_state.m_nMemSize);
    const board::FamilyPart familyPart = FamilyPartOf(m_state);
    for (const int byte : m_foreign) {
        const int word = byte & ~1;
        bool read = false;
        const std::optional<int> received = board::RequestFamilyRead(m_link, familyPart, word, 2, [&](int got) {
            if (got >= 2) {
                m_withChipBytes[std::size_t(byte)] = m_link.GetByte(byte - word);
                read = true;
            } else if (got == 1 && byte == word) {
                m_withChipBytes[std::size_t(byte)] = m_link.GetByte(0);
                read = true;
            }
            return true;
        });
        if (received != 2 || !read)
            return false;
    }
    m_buffer = m_withChipBytes.data();
    return true;
}

TransferResult WriteRun::Run()
{
    if (!Start())
        return m_result;
    if (!KeepTheWordsOtherBytes())
        return End(TransferStatus::ShortRead);
    const hardware::Part* part = OwnPart();
    m_nPageBytes = part ? part->chip_page : std::max(m_state.m_nPage, 1);
    const std::unique_ptr<WriteRequests> writes = chooseWrites(part);
    const int progressMask = progressMaskOf(m_state);
    Progress progress(m_ui, m_state.m_nMemType != TYPE_AT24C01 && showsProgress(m_state));
    if (!LeaveWhatIsThere(progress))
        return Interrupted();
    for (const Stretch& stretch : stretchesOf(m_state)) {
        // A chunk that does not divide the block ends it with a shorter
        // request, so every byte still goes to its own address.
        for (int offset = 0; offset < stretch.length && m_position < m_state.m_nMemSize;) {
            const int n = writes->Count(offset, stretch.length, m_state.m_nMemSize - m_position);
            const bool written = SendPiece(*writes, stretch, offset, n);
            offset += n;
            if (!written) {
                TakeBackRefused(writes->Unanswered());
                return End(writes->Protected() ? TransferStatus::WriteProtected : TransferStatus::WriteFailed);
            }
            // The bar has passed what the comparison settled already.
            if ((m_position & progressMask) == 0 && m_position > m_nSettled)
                progress.Step();
            if (StopAsked()) {
                writes->Finish();
                return Interrupted();
            }
        }
    }
    if (const std::optional<board::Answer> last = writes->Finish(); last && !Judge(*last)) {
        TakeBackRefused(0);
        return End(writes->Protected() ? TransferStatus::WriteProtected : TransferStatus::WriteFailed);
    }
    progress.Close();
    // Not one request got an answer: nothing says a byte reached the chip
    // (a silent line, or no board at all).
    m_position = m_nSent + m_nAlike;
    if (!m_bAnswered && m_nSent > 0)
        return End(TransferStatus::WriteFailed);
    return End(TransferStatus::Done);
}

// The erase of a whole Microwire part in one request (ERAL), shaped as a
// write run of the whole memory.
class EraseRun : private TransferRun
{
public:
    EraseRun(WorkingState& state, CSerialLink& link, TransferUi& ui)
        : TransferRun(state, link, ui, TransferKind::Write)
    {
    }

    TransferResult Run()
    {
        if (m_state.m_nMemType != TYPE_MICROWIRE) {
            End(TransferStatus::WriteFailed);
            return m_result;
        }
        if (!Start())
            return m_result;
        const board::FamilyAnswer answer = board::RequestFamilyErase(m_link, FamilyPartOf(m_state));
        switch (answer) {
        case board::FamilyAnswer::Written:
            m_position = m_state.m_nMemSize;
            m_result.pagesWritten = 1;
            return End(TransferStatus::Done);
        case board::FamilyAnswer::NoPart:
            return End(TransferStatus::NoMemory);
        case board::FamilyAnswer::Protected:
            return End(TransferStatus::WriteProtected);
        default:
            return End(TransferStatus::WriteFailed);
        }
    }
};

TransferResult runRead(WorkingState& state, CSerialLink& link, TransferUi& ui, const ReadPlan& plan)
{
    ReadRun run(state, link, ui, plan);
    return run.Run();
}

} // namespace

TransferResult OnReadMemory(WorkingState& state, std::uint8_t* buffer, CSerialLink& link, TransferUi& ui)
{
    ReadPlan plan;
    plan.end = state.m_nMemSize;
    if (state.m_bVerify)
        plan.expected = buffer;
    else
        plan.store = buffer;
    return runRead(state, link, ui, plan);
}

TransferResult OnVerify(WorkingState& state, std::uint8_t* buffer, CSerialLink& link, TransferUi& ui)
{
    state.m_bVerify = 1;
    return OnReadMemory(state, buffer, link, ui);
}

TransferResult ReadMemoryUpTo(WorkingState& state, std::uint8_t* buffer, int end, CSerialLink& link, TransferUi& ui)
{
    state.m_bVerify = 0;
    ReadPlan plan;
    plan.store = buffer;
    plan.end = end;
    return runRead(state, link, ui, plan);
}

TransferResult VerifyAll(WorkingState& state, const std::uint8_t* buffer, std::span<const ByteRange> only, int listed,
                         CSerialLink& link, TransferUi& ui)
{
    state.m_bVerify = 1;
    ReadPlan plan;
    plan.expected = buffer;
    plan.only = only;
    plan.end = only.empty() ? state.m_nMemSize : only.back().end;
    plan.readOn = true;
    plan.listed = listed;
    return runRead(state, link, ui, plan);
}

TransferResult OnWriteMemory(WorkingState& state, const std::uint8_t* buffer, CSerialLink& link, TransferUi& ui)
{
    WriteRun run(state, buffer, link, ui, {});
    return run.Run();
}

TransferResult WriteMemoryRanges(WorkingState& state, const std::uint8_t* buffer, std::span<const ByteRange> only,
                                 CSerialLink& link, TransferUi& ui)
{
    WriteRun run(state, buffer, link, ui, only);
    return run.Run();
}

namespace {

// The part of the part table a family's detect answer names: the address
// bits and organisation it found, or the half-address part whose width is
// one bit more (a 93C56 or 93C76 that the board told from its contents).
void applyFamilyFound(WorkingState& state, int type, const board::FamilyDetectAnswer& answer)
{
    state.m_nMemType = type;
    state.m_nAddrBits = answer.addrBits;
    state.m_nMask = 0;
    if (type != TYPE_MICROWIRE)
        return;
    const int organisation = answer.extra ? MICROWIRE_MASK_X16 : 0;
    state.m_nMask = organisation;
    if (PartWithNumbers(type, answer.addrBits, organisation))
        return;
    if (PartWithNumbers(type, answer.addrBits + 1, organisation | MICROWIRE_MASK_HALF)) {
        state.m_nAddrBits = answer.addrBits + 1;
        state.m_nMask = organisation | MICROWIRE_MASK_HALF;
    }
}

// probeBlank: an I2C part that the detect cannot size is looked for with
// the probe, and stops the search as a part found.
DetectReport detectIn(WorkingState& state, CSerialLink& link, bool probeBlank)
{
    // A Microwire part the board drives the ORG pin of is taken in the
    // organisation chosen before, x8 when none was.
    const bool x16 = state.m_nMemType == TYPE_MICROWIRE && (state.m_nMask & MICROWIRE_MASK_X16);
    DetectReport report;
    state.m_nMemType = 0;
    state.m_nAddrBits = 0;
    state.m_nMask = 0;
    if (!state.m_bLinkReady)
        return report;
    const board::DetectAnswer answer = board::RequestDetect(link);
    state.m_nMemType = answer.type;
    state.m_nAddrBits = answer.addrBits;
    state.m_nMask = answer.mask;
    report.told = answer.bDigits;
    // An I2C part found, or one that answers its probe though blank: the
    // other families are not asked.
    if (state.m_nMemType != TYPE_NONE || (probeBlank && report.told && ChipAnswersProbe(state, link))) {
        report.family = state.m_nMemType != TYPE_NONE ? state.m_nMemType : TYPE_BYTE_ADDR;
        report.blank = state.m_nMemType == TYPE_NONE;
        return report;
    }
    const board::Extensions offered = board::ExtensionsOf(link);
    struct FamilyRow {
        int type;
        std::uint8_t letter;
        bool offered;
    };
    const FamilyRow families[] = {{TYPE_SPI, FAMILY_SPI, offered.spi}, {TYPE_MICROWIRE, FAMILY_MICROWIRE, offered.microwire}};
    for (const FamilyRow& family : families) {
        if (!family.offered)
            continue;
        const board::FamilyDetectAnswer found = board::RequestFamilyDetect(link, family.letter, x16);
        report.told = report.told || found.answered;
        // BP1 BP0 are the status register's bits 3 and 2.
        if (family.type == TYPE_SPI && (found.found || found.blank))
            report.blockProtect = (found.extra >> 2) & 3;
        if (found.found && found.addrBits > 0) {
            applyFamilyFound(state, family.type, found);
            report.family = family.type;
            return report;
        }
        if (found.found || found.blank) {
            report.family = family.type;
            report.blank = true;
            return report;
        }
    }
    return report;
}

} // namespace

DetectReport DetectMemory(WorkingState& state, CSerialLink& link)
{
    return detectIn(state, link, true);
}

bool DetectMemoryType(WorkingState& state, CSerialLink& link)
{
    return DetectMemory(state, link).told;
}

TransferResult EraseMemory(WorkingState& state, CSerialLink& link, TransferUi& ui)
{
    return EraseRun(state, link, ui).Run();
}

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
    detectIn(found, link, false);
    if (found.m_nMemType == TYPE_NONE)
        return std::nullopt;
    if (found.m_nMemType == chosen.m_nMemType && found.m_nAddrBits == chosen.m_nAddrBits
        && found.m_nMask == chosen.m_nMask)
        return std::nullopt;
    const DerivedType derived = DeriveMemoryType(found.m_nMemType, found.m_nAddrBits, found.m_nMask, chosen.m_nMemSize);
    return DetectedType{found.m_nMemType, found.m_nAddrBits, found.m_nMask, derived.size, derived.nameIndex};
}

} // namespace memory
