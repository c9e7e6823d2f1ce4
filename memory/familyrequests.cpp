// SPDX-License-Identifier: GPL-3.0-or-later
#include "familyrequests.h"

#include "hardware/parts.h"

#include <algorithm>

namespace memory {

namespace {

// Carries reads and writes of SPI and Microwire parts over the link as family requests addressed
// by a plain byte offset. FamilyPartOf packs the numbers of a memory state into the part
// description that goes with each request, and FamilyReads and FamilyWrites build the request
// objects around it. Count sizes the next piece, then Read or Write carries it out. Microwire
// writes wait for their answer one by one, while SPI writes run through WritesAhead, which calls
// back into Send and PauseMs.
class FamilyReadRequests final : public ReadRequests
{
public:
    FamilyReadRequests(CSerialLink& link, board::FamilyPart part, int maxCount, int progressMask)
        : m_link(link)
        , m_part(part)
        , m_nMaxCount(std::clamp(maxCount, 2, FAMILY_READ_MAX - 1))
        , m_nStepBytes(progressMask + 1)
    {
        // A x16 part is read in whole words.
        if (m_part.family == FAMILY_MICROWIRE && (m_part.flags & MICROWIRE_FLAG_X16))
            m_nMaxCount &= ~1;
    }

    int Count(int offset, int length, int left) const override { return std::min({m_nMaxCount, length - offset, left}); }

    std::optional<int> Read(std::uint8_t /*addressOrDevice*/, int offset, int count, const Take& take,
                            const Step& step) override
    {
        int handled = 0;
        // Runs for each portion of the answer as it arrives. When take refuses a portion, the
        // false goes back to the request and no progress is stepped for it.
        const auto hand = [&](int received) {
            if (!take(received))
                return false;
            const int before = offset + handled;
            // Held at count, so the padding byte of a rounded-up read never moves the progress.
            handled = std::min(handled + received, count);
            for (int n = passed(before, offset + handled); n > 0; --n)
                step();
            return true;
        };
        // Whole words of a x16 part: the last odd byte rounds up.
        const bool x16 = m_part.family == FAMILY_MICROWIRE && (m_part.flags & MICROWIRE_FLAG_X16);
        // A last piece of 5 bytes is asked for as 6.
        const int asked = x16 ? (count + 1) & ~1 : count;
        const std::optional<int> received = board::RequestFamilyRead(m_link, m_part, offset, asked, hand);
        // A complete answer is reported as the count the caller wanted, 5 and not 6; a short one
        // is passed on as it came.
        if (received && x16 && *received == asked)
            return count;
        return received;
    }

    // Nothing is left to step at the end, since Read steps while the bytes arrive.
    void Done(int /*end*/, const Step& /*step*/) const override {}

private:
    // Counts the multiples of the step in the range after from, up to and including to: with a
    // step of 32, going from 30 to 70 passes 32 and 64 and gives 2. A progress mask of -1 makes
    // the step 0, and the check avoids dividing by it.
    int passed(int from, int to) const { return m_nStepBytes > 0 ? to / m_nStepBytes - from / m_nStepBytes : 0; }

    CSerialLink& m_link;
    board::FamilyPart m_part;
    int m_nMaxCount;
    int m_nStepBytes;
};

class FamilyWriteRequests final : public WriteRequests
{
public:
    FamilyWriteRequests(CSerialLink& link, board::FamilyPart part, int chunk)
        : m_link(link)
        , m_part(part)
        , m_nChunk(std::clamp(chunk, 1, FAMILY_WRITE_MAX))
    {
    }

    int Count(int offset, int length, int left) const override
    {
        return CountInsideChunk(m_nChunk, offset, length, left);
    }

    std::optional<board::Answer> Write(std::span<const std::uint8_t> address,
                                       std::span<const std::uint8_t> data) override
    {
        // High byte first: the address bytes 0x01 0x20 become 0x120, byte 288.
        int byteAddress = 0;
        for (const std::uint8_t byte : address)
            byteAddress = byteAddress << 8 | byte;
        board::FamilyAnswer answer = board::RequestFamilyWrite(m_link, m_part, byteAddress, data);
        // Damaged on the way, nothing written: once more, as a page write.
        if (answer == board::FamilyAnswer::BadCheck)
            answer = board::RequestFamilyWrite(m_link, m_part, byteAddress, data);
        // Set anew by each write, so Protected speaks only of the latest one.
        m_bProtected = answer == board::FamilyAnswer::Protected;
        switch (answer) {
        case board::FamilyAnswer::Written:
            return board::Answer::Expected;
        case board::FamilyAnswer::None:
            return board::Answer::None;
        case board::FamilyAnswer::Failed:
            return board::Answer::Failed;
        // A protected part and a checksum that was wrong twice both end up here; Protected tells
        // them apart.
        default:
            return board::Answer::Other;
        }
    }

    bool Protected() const override { return m_bProtected; }

private:
    CSerialLink& m_link;
    board::FamilyPart m_part;
    int m_nChunk;
    bool m_bProtected = false;
};

// An SPI part's writes, each page going out while the board still waits
// for the part's write cycle on the one before.
class SpiWriteRequests final : public WritesAhead
{
public:
    SpiWriteRequests(CSerialLink& link, board::FamilyPart part, int chunk)
        : WritesAhead(link)
        , m_part(part)
        , m_nChunk(std::clamp(chunk, 1, FAMILY_WRITE_MAX))
    {
    }

    int Count(int offset, int length, int left) const override
    {
        return CountInsideChunk(m_nChunk, offset, length, left);
    }

    // WritesAhead keeps the raw reply, so protection is read from it and needs no flag of its own.
    bool Protected() const override { return LastAnswer() == REPLY_PROTECTED; }

private:
    // Called by WritesAhead to put one request on the line; dropWaiting is handed through
    // unchanged.
    int Send(const Sent& request, bool dropWaiting) override
    {
        int byteAddress = 0;
        for (const std::uint8_t byte : request.address)
            byteAddress = byteAddress << 8 | byte;
        return board::SendFamilyWrite(m_link, m_part, byteAddress, request.data, dropWaiting);
    }
    int PauseMs(const Sent& /*request*/) const override { return PAUSE_PAGE_WRITE_MS; }

    board::FamilyPart m_part;
    int m_nChunk;
};

} // namespace

board::FamilyPart FamilyPartOf(const WorkingState& state)
{
    board::FamilyPart part;
    const int bits = state.m_nAddrBits;
    if (state.m_nMemType == TYPE_MICROWIRE) {
        part.family = FAMILY_MICROWIRE;
        // The address width shares one byte with the x16 flag, so it is clamped to the supported
        // range first. Of the mask, only the x16 bit is passed on.
        part.flags = std::uint8_t(std::clamp(bits, int(MICROWIRE_ADDRESS_BITS_MIN), int(MICROWIRE_ADDRESS_BITS_MAX))
                                  | ((state.m_nMask & MICROWIRE_MASK_X16) ? MICROWIRE_FLAG_X16 : 0));
        return part;
    }
    part.family = FAMILY_SPI;
    const int addressBytes = bits <= 9 ? 1 : bits <= 16 ? 2 : 3;
    // Exactly 9 bits go out as one address byte plus the ninth-bit flag; 10 bits already take two
    // bytes, and 17 take three.
    part.flags = std::uint8_t(addressBytes | (bits == 9 ? SPI_FLAG_NINTH_BIT : 0)
                              | (SPI_CLOCK_1MHZ << SPI_CLOCK_SHIFT));
    return part;
}

bool FamilyOffered(const board::Extensions& offered, int type)
{
    // Each family needs its own offer from the board; for types of neither family the result is
    // false.
    return (type == TYPE_SPI && offered.spi) || (type == TYPE_MICROWIRE && offered.microwire);
}

std::unique_ptr<ReadRequests> FamilyReads(CSerialLink& link, board::FamilyPart part, int maxCount, int progressMask)
{
    return std::make_unique<FamilyReadRequests>(link, part, maxCount, progressMask);
}

std::unique_ptr<WriteRequests> FamilyWrites(CSerialLink& link, board::FamilyPart part, int chunk)
{
    // A Microwire part writes word by word while the board takes in nothing.
    if (part.family == FAMILY_SPI)
        return std::make_unique<SpiWriteRequests>(link, part, chunk);
    return std::make_unique<FamilyWriteRequests>(link, part, chunk);
}

} // namespace memory
