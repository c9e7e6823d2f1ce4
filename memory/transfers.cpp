#include "transfers.h"

#include "blockorder.h"
#include "memorytype.h"
#include "transferui.h"

#include "link/requests.h"
#include "link/seriallink.h"

#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <span>

namespace memory {

namespace {

constexpr int kProgressSteps = 32;
constexpr int kMaxReadCount = 32;
constexpr int kMaxWriteChunk = 16;
constexpr int kAt24c01Requests = 4;          // reads of 32 bytes: 128 bytes
constexpr int kAt24c01WriteRequests = 32;    // writes of 4 bytes: 128 bytes
constexpr int kAt24c01WriteChunk = 4;
constexpr int kByteAddrRequestsPerBlock = 8; // 8 x 32 bytes: a 256-byte block
constexpr int kWordAddrRequestsPerBlock = 2048; // 2048 x 32 bytes: a 64 KiB block

const QString kNoMemorySelected = QStringLiteral("No memory selected!");
const QString kNotReady = QStringLiteral("Programmer not ready!");
const QString kNoMemory = QStringLiteral("No memory!");
const QString kWriteError = QStringLiteral("Write error!");

int progressMaskOf(const WorkingState& state)
{
    return state.m_nMemSize / kProgressSteps - 1;
}

bool typeChosen(const WorkingState& state)
{
    return state.m_nMemType >= TYPE_AT24C01 && state.m_nMemType <= TYPE_WORD_ADDR;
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
        state.m_bVerify = 0;
        return false;
    }
    if (board::RequestProbe(link, state.m_nMemType) == board::Answer::Other) {
        ui.Message(kNoMemory);
        state.m_bVerify = 0;
        return false;
    }
    return true;
}

// One read or verify run: where it stands in the buffer and how it reports.
class ReadRun
{
public:
    ReadRun(WorkingState& state, std::uint8_t* buffer, CSerialLink& link, TransferUi& ui)
        : m_state(state)
        , m_buffer(buffer)
        , m_link(link)
        , m_ui(ui)
    {
    }

    TransferEnd Run();

private:
    TransferEnd RunAt24c01();
    TransferEnd RunBlocks(int requestsPerBlock);
    // Stores or compares every received byte in order; the message of the
    // first difference when a verify finds one.
    std::optional<QString> HandleBytes(int received);
    QString EndMessage() const;
    TransferEnd Stop()
    {
        m_state.m_bVerify = 0;
        return TransferEnd::Stopped;
    }
    // Reports the position; true when the user asked the run to stop, which
    // then ends with the progress window closed.
    bool Interrupted(bool progress)
    {
        m_ui.Moved(m_position);
        if (!m_ui.StopRequested())
            return false;
        if (progress)
            m_ui.CloseProgress();
        m_state.m_bVerify = 0;
        return true;
    }

    WorkingState& m_state;
    std::uint8_t* m_buffer;
    CSerialLink& m_link;
    TransferUi& m_ui;
    int m_position = 0;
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
    if (!startTransfer(m_state, m_link, m_ui))
        return TransferEnd::Stopped;

    TransferEnd end = TransferEnd::Stopped;
    if (m_state.m_nMemType == TYPE_AT24C01) {
        end = RunAt24c01();
    } else {
        const int type = m_state.m_nMemType;
        if (board::RequestBeginRead(m_link, type) == board::Answer::Other) {
            m_ui.Message(type == TYPE_WORD_ADDR ? QStringLiteral("No answer for 'Z'!")
                                                : QStringLiteral("No answer for 'z'!"));
            return Stop();
        }
        end = RunBlocks(type == TYPE_WORD_ADDR ? kWordAddrRequestsPerBlock : kByteAddrRequestsPerBlock);
    }
    if (end == TransferEnd::Finished)
        m_state.m_bVerify = 0;
    return end;
}

TransferEnd ReadRun::RunAt24c01()
{
    const int count = std::min(m_state.m_nMemSize, kMaxReadCount);
    int offset = 0;
    for (int request = 0; request < kAt24c01Requests; ++request) {
        if (offset >= m_state.m_nMemSize)
            break;
        const std::optional<int> received =
            board::RequestRead(m_link, std::uint8_t(offset & 0xFF), std::uint8_t(count));
        if (received) {
            if (const std::optional<QString> difference = HandleBytes(*received)) {
                m_ui.Message(*difference);
                return Stop();
            }
            if (*received != count) {
                m_ui.Message(QStringLiteral("Read Error!"));
                return Stop();
            }
        }
        offset += count;
        if (Interrupted(false))
            return TransferEnd::Interrupted;
    }
    m_ui.Message(EndMessage());
    return TransferEnd::Finished;
}

TransferEnd ReadRun::RunBlocks(int requestsPerBlock)
{
    const bool wordAddressed = m_state.m_nMemType == TYPE_WORD_ADDR;
    // Type 3 always shows the window; type 2 only when it has blocks.
    const bool progress = wordAddressed || m_state.m_nMask != 0;
    const int progressMask = progressMaskOf(m_state);
    const int count = wordAddressed ? kMaxReadCount : std::min(m_state.m_nMemSize, kMaxReadCount);

    // Bytes asked for over all blocks. Hand-made numbers can give blocks
    // smaller than the requests count in; the run then ends at the memory's
    // end instead of reading the size again for every block.
    int requested = 0;
    if (progress)
        m_ui.OpenProgress();
    for (const std::uint8_t block : BlockOrder(m_state.m_nMask)) {
        int offset = 0;
        for (int request = 0; request < requestsPerBlock; ++request) {
            if (offset >= m_state.m_nMemSize || requested >= m_state.m_nMemSize)
                break;
            const std::optional<int> received = board::RequestRead(
                m_link, std::uint8_t(DEV_ADDR_BASE | block), std::uint8_t(count));
            if (received) {
                if (const std::optional<QString> difference = HandleBytes(*received)) {
                    // Type 3 takes its window away before it names the
                    // difference; type 2 after.
                    if (wordAddressed) {
                        m_ui.CloseProgress();
                        m_ui.Message(*difference);
                    } else {
                        m_ui.Message(*difference);
                        if (progress)
                            m_ui.CloseProgress();
                    }
                    return Stop();
                }
                if (*received != count) {
                    m_ui.Message(QString::asprintf("Error at %d Byte!", m_position));
                    if (progress)
                        m_ui.CloseProgress();
                    return Stop();
                }
            }
            offset += count;
            requested += count;
            if (progress && (offset & progressMask) == 0)
                m_ui.StepProgress();
            if (Interrupted(progress))
                return TransferEnd::Interrupted;
        }
    }
    if (progress)
        m_ui.CloseProgress();
    m_ui.Message(EndMessage());
    return TransferEnd::Finished;
}

} // namespace

TransferEnd OnReadMemory(WorkingState& state, std::uint8_t* buffer, CSerialLink& link, TransferUi& ui)
{
    ReadRun run(state, buffer, link, ui);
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
    const int progressMask = progressMaskOf(state);
    if (!startTransfer(state, link, ui))
        return TransferEnd::Stopped;

    int position = 0;
    auto data = [&](int n) { return std::span<const std::uint8_t>(buffer + position, std::size_t(n)); };

    if (state.m_nMemType == TYPE_AT24C01) {
        for (int request = 0; request < kAt24c01WriteRequests; ++request) {
            const std::array<std::uint8_t, 1> address = {std::uint8_t(position & 0xFF)};
            const board::Answer answer = board::RequestWrite(link, address, data(kAt24c01WriteChunk));
            position += kAt24c01WriteChunk;
            if (answer == board::Answer::Other) {
                ui.Message(kWriteError);
                return TransferEnd::Stopped;
            }
            ui.Moved(position);
            if (ui.StopRequested())
                return TransferEnd::Interrupted;
        }
        ui.Message(QString::asprintf("%d Bytes written", position));
        return TransferEnd::Finished;
    }

    const bool wordAddressed = state.m_nMemType == TYPE_WORD_ADDR;
    const bool progress = wordAddressed || state.m_nMask != 0;
    // A page of 0 cannot be chosen; it must not stall the loop either.
    const int chunk = std::clamp(state.m_nPage, 1, kMaxWriteChunk);
    // One block, or the whole memory where it is smaller than a block.
    const int blockLength = wordAddressed ? (state.m_nMemSize > 65000 ? 65536 : state.m_nMemSize)
                                          : (state.m_nMemSize > 250 ? 256 : state.m_nMemSize);

    if (progress)
        ui.OpenProgress();
    for (const std::uint8_t block : BlockOrder(state.m_nMask)) {
        // A page that does not divide the block ends it with a shorter
        // request, so every byte still goes to its own address. Blocks
        // smaller than blockLength (hand-made numbers) end the write at the
        // memory's end: nothing from beyond it reaches the chip.
        for (int offset = 0; offset < blockLength && position < state.m_nMemSize;) {
            const int n = std::min(chunk, blockLength - offset);
            std::array<std::uint8_t, 3> address = {std::uint8_t(DEV_ADDR_BASE | block), 0, 0};
            std::size_t addressBytes = 0;
            if (wordAddressed) {
                address[1] = std::uint8_t((position >> 8) & 0xFF);
                address[2] = std::uint8_t(position & 0xFF);
                addressBytes = 3;
            } else {
                address[1] = std::uint8_t(position & 0xFF);
                addressBytes = 2;
            }
            const board::Answer answer =
                board::RequestWrite(link, std::span(address.data(), addressBytes), data(n));
            position += n;
            offset += n;
            if (answer == board::Answer::Other) {
                ui.Message(kWriteError);
                if (progress)
                    ui.CloseProgress();
                return TransferEnd::Stopped;
            }
            if (progress && (position & progressMask) == 0)
                ui.StepProgress();
            ui.Moved(position);
            if (ui.StopRequested()) {
                if (progress)
                    ui.CloseProgress();
                return TransferEnd::Interrupted;
            }
        }
    }
    if (progress)
        ui.CloseProgress();
    ui.Message(QString::asprintf("%d Bytes written", position));
    return TransferEnd::Finished;
}

void DetectMemoryType(WorkingState& state, CSerialLink& link)
{
    state.m_nMemType = 0;
    state.m_nAddrBits = 0;
    state.m_nMask = 0;
    if (!state.m_bLinkReady)
        return;
    const board::DetectAnswer answer = board::RequestDetect(link);
    state.m_nMemType = answer.type;
    state.m_nAddrBits = answer.addrBits;
    state.m_nMask = answer.mask;
}

} // namespace memory
