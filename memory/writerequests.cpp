// SPDX-License-Identifier: GPL-3.0-or-later
#include "writerequests.h"

#include "hardware/parts.h"

#include <algorithm>
#include <vector>

namespace memory {

namespace {

// Splits a block's data into requests and turns the board's reply to each into a board::Answer.
// Table writes pass straight through board::RequestWrite, so each call returns its own answer.
// Page writes go through WritesAhead, which keeps the newest request in m_pending and returns the
// answer of the one before. The caller therefore has to end such a run with Finish, or the last
// answer stays untaken.
constexpr int kMaxWriteChunk = 16;
constexpr int kAt24c01WriteChunk = 4;

class TableWriteRequests final : public WriteRequests
{
public:
    TableWriteRequests(CSerialLink& link, int memType, int page)
        : m_link(link)
        // A page of 0 cannot be chosen; it must not stall the loop either.
        , m_nChunk(memType == TYPE_AT24C01 ? kAt24c01WriteChunk : std::clamp(page, 1, kMaxWriteChunk))
    {
    }

    // With a chunk of 16 and a block of 20 bytes, offset 0 gives min(16, 20, 20) = 16 and offset
    // 16 gives min(16, 4, 4) = 4.
    int Count(int offset, int length, int left) const override { return std::min({m_nChunk, length - offset, left}); }

    std::optional<board::Answer> Write(std::span<const std::uint8_t> address,
                                       std::span<const std::uint8_t> data) override
    {
        return board::RequestWrite(m_link, address, data);
    }

private:
    CSerialLink& m_link;
    int m_nChunk;
};

class PageWriteRequests final : public WritesAhead
{
public:
    PageWriteRequests(CSerialLink& link, int chipPage)
        : WritesAhead(link)
        , m_nPage(std::clamp(chipPage, PAGE_WRITE_COUNT_MIN, PAGE_WRITE_COUNT_MAX))
    {
    }

    // Up to the end of the page the offset lies in: a part wraps inside its
    // page, so a request never crosses one.
    int Count(int offset, int length, int left) const override
    {
        // The page size is a divisor here, so its lower clamp has to stay above zero. Page 16,
        // offset 10 and 54 bytes left give 16 - 10 = 6.
        return CountInsideChunk(m_nPage, offset, length, left);
    }

private:
    int Send(const Sent& request, bool dropWaiting) override
    {
        return board::SendPageWrite(m_link, request.address, request.data, dropWaiting);
    }
    int PauseMs(const Sent& /*request*/) const override { return PAUSE_PAGE_WRITE_MS; }

    int m_nPage;
};

} // namespace

std::optional<board::Answer> WritesAhead::Write(std::span<const std::uint8_t> address,
                                                std::span<const std::uint8_t> data)
{
    Sent next{{address.begin(), address.end()}, {data.begin(), data.end()}, 0};
    // Waiting bytes may be dropped only while nothing is pending; otherwise they could be the
    // answer of the request before.
    next.lineMs = Send(next, !m_pending);
    if (!m_pending) {
        m_answers.clear();
        m_pending = std::move(next);
        m_nUnanswered = 0;
        return std::nullopt;
    }
    const Sent before = std::move(*m_pending);
    m_pending = std::move(next);
    m_nUnanswered = int(m_pending->data.size());
    int answer = Await(before, before.lineMs + m_pending->lineMs);
    if (answer == REPLY_WRITTEN)
        return Judged(answer);
    // The older request failed, so the newer one's answer is taken before anything is resent:
    // Again clears m_answers and would lose it.
    const Sent after = std::move(*m_pending);
    m_pending.reset();
    int afterAnswer = Await(after, after.lineMs);
    if (answer == REPLY_BAD_CHECK) {
        answer = Again(before);
        if (answer == REPLY_WRITTEN) {
            // Both requests are settled now. With m_pending empty, the next Write acts as a first
            // one again and returns nothing.
            m_nUnanswered = 0;
            if (afterAnswer == REPLY_BAD_CHECK)
                afterAnswer = Again(after);
            return Judged(afterAnswer);
        }
    }
    return Judged(answer);
}

std::optional<board::Answer> WritesAhead::Finish()
{
    if (!m_pending)
        return std::nullopt;
    const Sent last = std::move(*m_pending);
    m_pending.reset();
    m_nUnanswered = 0;
    int answer = Await(last, last.lineMs);
    if (answer == REPLY_BAD_CHECK)
        answer = Again(last);
    return Judged(answer);
}

// The oldest answer not yet taken. It comes within the request's pause of
// its last byte, or of the answer before it; both requests may still be on
// the line when the wait starts.
int WritesAhead::Await(const Sent& request, int lineMs)
{
    // One take can bring in both answers; the second then stays in m_answers, and the next Await
    // returns it without touching the link.
    if (m_answers.empty() && !board::TakeWriteAnswers(m_link, PauseMs(request) + lineMs, m_answers))
        return kLost;
    if (m_answers.empty())
        return kNoAnswer;
    const int answer = m_answers.front();
    m_answers.erase(m_answers.begin());
    return answer;
}

int WritesAhead::Again(const Sent& request)
{
    m_answers.clear();
    // Send runs before Await is entered, because its line time is the argument.
    return Await(request, Send(request, true));
}

board::Answer WritesAhead::Judged(int answer)
{
    m_nLast = answer;
    if (answer == REPLY_WRITTEN)
        return board::Answer::Expected;
    if (answer == kNoAnswer)
        return board::Answer::None;
    if (answer == kLost)
        return board::Answer::Failed;
    return board::Answer::Other;
}

std::unique_ptr<WriteRequests> TableWrites(CSerialLink& link, int memType, int page)
{
    return std::make_unique<TableWriteRequests>(link, memType, page);
}

std::unique_ptr<WriteRequests> PageWrites(CSerialLink& link, int chipPage)
{
    return std::make_unique<PageWriteRequests>(link, chipPage);
}

} // namespace memory
