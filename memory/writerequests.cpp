// SPDX-License-Identifier: GPL-3.0-or-later
#include "writerequests.h"

#include "hardware/parts.h"

#include <algorithm>
#include <vector>

namespace memory {

namespace {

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

board::Answer answerOf(board::PageAnswer answer)
{
    switch (answer) {
    case board::PageAnswer::Written:
        return board::Answer::Expected;
    case board::PageAnswer::None:
        return board::Answer::None;
    case board::PageAnswer::Failed:
        return board::Answer::Failed;
    case board::PageAnswer::BadCheck:
    case board::PageAnswer::Refused:
        break;
    }
    return board::Answer::Other;
}

class PageWriteRequests final : public WriteRequests
{
public:
    PageWriteRequests(CSerialLink& link, int chipPage)
        : m_link(link)
        , m_nPage(std::clamp(chipPage, PAGE_WRITE_COUNT_MIN, PAGE_WRITE_COUNT_MAX))
    {
    }

    // Up to the end of the page the offset lies in: a part wraps inside its
    // page, so a request never crosses one.
    int Count(int offset, int length, int left) const override
    {
        return std::min({m_nPage - offset % m_nPage, length - offset, left});
    }

    // At most two requests unanswered: the board's receive buffer holds one
    // whole request while it runs the one before.
    std::optional<board::Answer> Write(std::span<const std::uint8_t> address,
                                       std::span<const std::uint8_t> data) override
    {
        Sent next{{address.begin(), address.end()}, {data.begin(), data.end()}, 0};
        next.lineMs = board::SendPageWrite(m_link, address, data, !m_pending);
        if (!m_pending) {
            m_answers.clear();
            m_pending = std::move(next);
            m_nUnanswered = 0;
            return std::nullopt;
        }
        const Sent before = std::move(*m_pending);
        m_pending = std::move(next);
        m_nUnanswered = int(m_pending->data.size());
        board::PageAnswer answer = Await(before.lineMs + m_pending->lineMs);
        if (answer == board::PageAnswer::Written)
            return board::Answer::Expected;
        // The request on the way is answered before anything else goes out.
        const Sent after = std::move(*m_pending);
        m_pending.reset();
        board::PageAnswer afterAnswer = Await(after.lineMs);
        // A C means the board wrote nothing: the request was damaged on the
        // way, which line noise does now and then, so it goes once more. A
        // second C is no chance any more: the line is bad.
        if (answer == board::PageAnswer::BadCheck) {
            answer = board::RequestPageWrite(m_link, before.address, before.data);
            if (answer == board::PageAnswer::Written) {
                m_nUnanswered = 0;
                if (afterAnswer == board::PageAnswer::BadCheck)
                    afterAnswer = board::RequestPageWrite(m_link, after.address, after.data);
                return answerOf(afterAnswer);
            }
        }
        return answerOf(answer);
    }

    std::optional<board::Answer> Finish() override
    {
        if (!m_pending)
            return std::nullopt;
        const Sent last = std::move(*m_pending);
        m_pending.reset();
        m_nUnanswered = 0;
        board::PageAnswer answer = Await(last.lineMs);
        if (answer == board::PageAnswer::BadCheck)
            answer = board::RequestPageWrite(m_link, last.address, last.data);
        return answerOf(answer);
    }

    int Unanswered() const override { return m_nUnanswered; }

private:
    struct Sent {
        std::vector<std::uint8_t> address;
        std::vector<std::uint8_t> data;
        int lineMs;
    };

    // The oldest answer not yet taken. It comes within the page write's
    // pause of its request's last byte, or of the answer before it; both
    // requests may still be on the line when the wait starts.
    board::PageAnswer Await(int lineMs)
    {
        if (m_answers.empty() && !board::TakePageAnswers(m_link, PAUSE_PAGE_WRITE_MS + lineMs, m_answers))
            return board::PageAnswer::Failed;
        if (m_answers.empty())
            return board::PageAnswer::None;
        const std::uint8_t answer = m_answers.front();
        m_answers.erase(m_answers.begin());
        return board::PageAnswerOf(answer);
    }

    CSerialLink& m_link;
    int m_nPage;
    std::optional<Sent> m_pending;
    std::vector<std::uint8_t> m_answers;
    int m_nUnanswered = 0;
};

} // namespace

std::unique_ptr<WriteRequests> TableWrites(CSerialLink& link, int memType, int page)
{
    return std::make_unique<TableWriteRequests>(link, memType, page);
}

std::unique_ptr<WriteRequests> PageWrites(CSerialLink& link, int chipPage)
{
    return std::make_unique<PageWriteRequests>(link, chipPage);
}

} // namespace memory
