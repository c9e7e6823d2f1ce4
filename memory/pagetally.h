// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transfers.h"

#include <cstdint>
#include <span>
#include <vector>

namespace memory {

// A write that reads the chip first: which of its pages the chip holds
// already, and whether reading on still pays. The bytes come in address
// order; pages lie inside blocks of blockBytes, each pageBytes long (the
// last one of a block shorter where the page does not divide it).
class PageTally
{
public:
    PageTally(std::span<const ByteRange> wanted, int blockBytes, int pageBytes);

    // Whether reading is worth starting: the bytes between the wanted ones,
    // which a read must pass, cost less than the write cycles it could save,
    // a byte taking msPerByte and a write cycle cycleMs.
    bool WorthReading(double msPerByte, double cycleMs) const;
    // The chip's byte at the next position, and the image's.
    void Compare(std::uint8_t chip, std::uint8_t image);
    // Whether reading on has paid so far: the write cycles that the pages
    // found alike save outweigh the wanted bytes read for nothing. (A page
    // found alike costs its reading, which its writing would have cost too.)
    bool Paying(double msPerByte, double cycleMs) const;

    // Ends the comparison where the bytes stopped: what is still to be
    // written, in order. A page not read whole is written as it is wanted.
    std::vector<ByteRange> Finish();

    int Compared() const { return m_nPosition; }
    int PagesAlike() const { return m_nPagesAlike; }
    int BytesAlike() const { return m_nBytesAlike; }

private:
    // The page that holds position: where it starts and ends.
    ByteRange PageAt(int position) const;
    void ClosePage();
    // The wanted bytes from begin to end, added to what is to be written.
    void Send(int begin, int end);
    bool Wanted(int position);

    std::span<const ByteRange> m_wanted;
    int m_nBlockBytes;
    int m_nPageBytes;
    std::size_t m_nNextRange = 0;
    std::size_t m_nSendRange = 0;
    int m_nPosition = 0;
    ByteRange m_page;
    int m_nPageWanted = 0; // wanted bytes of the page so far
    bool m_bPageDiffers = false;
    int m_nPagesAlike = 0;
    int m_nBytesAlike = 0;
    int m_nWantedCompared = 0;
    int m_nWantedPages = 0;
    int m_nWantedBytes = 0;
    std::vector<ByteRange> m_send;
};

} // namespace memory
