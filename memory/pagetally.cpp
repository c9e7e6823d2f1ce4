// SPDX-License-Identifier: GPL-3.0-or-later
#include "pagetally.h"

#include <algorithm>

namespace memory {

// Compares a chip's bytes with an image page by page and works out which wanted stretches still
// need writing. The constructor counts the wanted bytes and the pages they touch, which
// WorthReading weighs before a read begins. Compare takes bytes from position 0 on without gaps;
// at each page end ClosePage counts the page as alike or passes its wanted bytes to Send. Finish
// adds the rest. The stretches must be sorted and outlive the object, which keeps only a view of
// them.
PageTally::PageTally(std::span<const ByteRange> wanted, int blockBytes, int pageBytes)
    : m_wanted(wanted)
    , m_nBlockBytes(std::max(blockBytes, 1))
    , m_nPageBytes(std::max(pageBytes, 1))
{
    m_page = PageAt(0);
    int lastPage = -1;
    for (const ByteRange& range : m_wanted) {
        m_nWantedBytes += range.end - range.begin;
        for (int page = PageAt(range.begin).begin; page < range.end; page = PageAt(page).end) {
            // Two short stretches can share a page, which costs one write cycle.
            if (page != lastPage)
                ++m_nWantedPages;
            lastPage = page;
        }
    }
}

bool PageTally::WorthReading(double msPerByte, double cycleMs) const
{
    const int end = m_wanted.empty() ? 0 : m_wanted.back().end;
    // Reading starts at 0, so bytes before the first stretch count as passed over: wanted 16..32
    // and 48..64 give 64 - 32 = 32.
    return (end - m_nWantedBytes) * msPerByte <= m_nWantedPages * cycleMs;
}

ByteRange PageTally::PageAt(int position) const
{
    const int block = position - position % m_nBlockBytes;
    // Pages count from the block's start: with blocks of 10 and pages of 4, position 19 gives
    // 18..20.
    const int begin = block + (position - block) / m_nPageBytes * m_nPageBytes;
    return {begin, std::min(begin + m_nPageBytes, block + m_nBlockBytes)};
}

bool PageTally::Wanted(int position)
{
    // Positions come in order, so the stretches are walked once.
    while (m_nNextRange < m_wanted.size() && m_wanted[m_nNextRange].end <= position)
        ++m_nNextRange;
    return m_nNextRange < m_wanted.size() && m_wanted[m_nNextRange].begin <= position;
}

void PageTally::Send(int begin, int end)
{
    // Pages come in order too.
    while (m_nSendRange < m_wanted.size() && m_wanted[m_nSendRange].end <= begin)
        ++m_nSendRange;
    // m_nSendRange stays put here, as a stretch may run on into the next page.
    for (std::size_t r = m_nSendRange; r < m_wanted.size() && m_wanted[r].begin < end; ++r) {
        const int from = std::max(begin, m_wanted[r].begin);
        const int to = std::min(end, m_wanted[r].end);
        if (!m_send.empty() && m_send.back().end == from)
            m_send.back().end = to;
        else
            m_send.push_back({from, to});
    }
}

void PageTally::ClosePage()
{
    if (m_nPageWanted > 0) {
        if (m_bPageDiffers) {
            Send(m_page.begin, m_page.end);
        } else {
            ++m_nPagesAlike;
            m_nBytesAlike += m_nPageWanted;
        }
    }
    m_page = PageAt(m_page.end);
    m_nPageWanted = 0;
    m_bPageDiffers = false;
}

void PageTally::Compare(std::uint8_t chip, std::uint8_t image)
{
    const int position = m_nPosition++;
    if (Wanted(position)) {
        ++m_nPageWanted;
        ++m_nWantedCompared;
        m_bPageDiffers = m_bPageDiffers || chip != image;
    }
    if (m_nPosition >= m_page.end)
        ClosePage();
}

bool PageTally::Paying(double msPerByte, double cycleMs) const
{
    const double saved = m_nPagesAlike * cycleMs;
    // Bytes of the page under way count as spent until it closes alike.
    const double spent = (m_nWantedCompared - m_nBytesAlike) * msPerByte;
    return saved >= spent;
}

std::vector<ByteRange> PageTally::Finish()
{
    // A page under way whose wanted bytes have all been compared is as good
    // as read whole.
    if (!Wanted(m_nPosition) && (m_nNextRange == m_wanted.size() || m_wanted[m_nNextRange].begin >= m_page.end))
        ClosePage();
    // The page under way and everything after it, as far as it is wanted.
    if (!m_wanted.empty())
        Send(m_page.begin, std::max(m_page.begin, m_wanted.back().end));
    return std::move(m_send);
}

} // namespace memory
