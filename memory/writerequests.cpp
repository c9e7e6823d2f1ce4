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

} // namespace

std::unique_ptr<WriteRequests> TableWrites(CSerialLink& link, int memType, int page)
{
    return std::make_unique<TableWriteRequests>(link, memType, page);
}

} // namespace memory
