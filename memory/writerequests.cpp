// SPDX-License-Identifier: GPL-3.0-or-later
#include "writerequests.h"

#include "hardware/parts.h"

#include <algorithm>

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

    board::Answer Write(std::span<const std::uint8_t> address, std::span<const std::uint8_t> data) override
    {
        return board::RequestWrite(m_link, address, data);
    }

private:
    CSerialLink& m_link;
    int m_nChunk;
};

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

    board::Answer Write(std::span<const std::uint8_t> address, std::span<const std::uint8_t> data) override
    {
        // A C means the board wrote nothing: the request was damaged on the
        // way, which line noise does now and then, so it goes once more. A
        // second C is no chance any more: the line is bad.
        board::PageAnswer answer = board::RequestPageWrite(m_link, address, data);
        if (answer == board::PageAnswer::BadCheck)
            answer = board::RequestPageWrite(m_link, address, data);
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

private:
    CSerialLink& m_link;
    int m_nPage;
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
