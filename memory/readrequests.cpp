// SPDX-License-Identifier: GPL-3.0-or-later
#include "readrequests.h"

#include "link/requests.h"
#include "link/seriallink.h"

#include <algorithm>

namespace memory {

namespace {

constexpr int kMaxReadCount = 32;

class TableReadRequests final : public ReadRequests
{
public:
    TableReadRequests(CSerialLink& link, int progressMask)
        : m_link(link)
        , m_nProgressMask(progressMask)
    {
    }

    // Always the whole 32 where the stretch holds them: the last request of
    // a shorter read still asks for a whole one.
    int Count(int /*offset*/, int length, int /*left*/) const override { return std::min(length, kMaxReadCount); }

    std::optional<int> Read(std::uint8_t addressOrDevice, int /*offset*/, int count, const Take& take,
                            const Step& /*step*/) override
    {
        const std::optional<int> received = board::RequestRead(m_link, addressOrDevice, std::uint8_t(count));
        if (received && *received > 0)
            take(*received);
        return received;
    }

    void Done(int end, const Step& step) const override
    {
        if ((end & m_nProgressMask) == 0)
            step();
    }

private:
    CSerialLink& m_link;
    int m_nProgressMask;
};

class LongReadRequests final : public ReadRequests
{
public:
    LongReadRequests(CSerialLink& link, int maxCount, int progressMask, BusFallback* fallback)
        : m_link(link)
        , m_nMaxCount(maxCount)
        , m_nStepBytes(progressMask + 1)
        , m_pFallback(fallback)
    {
    }

    int Count(int offset, int length, int left) const override { return std::min({m_nMaxCount, length - offset, left}); }

    std::optional<int> Read(std::uint8_t addressOrDevice, int offset, int count, const Take& take,
                            const Step& step) override
    {
        int handled = 0;
        bool taking = true;
        const auto hand = [&](int received) {
            if (!take(received)) {
                taking = false;
                return false;
            }
            const int before = offset + handled;
            handled = std::min(handled + received, count);
            for (int n = passed(before, offset + handled); n > 0; --n)
                step();
            return true;
        };
        const bool faster = m_pFallback && m_pFallback->Faster();
        std::optional<int> received = board::RequestLongRead(m_link, addressOrDevice, count, hand);
        // The session's position moved on by the whole count whatever came;
        // the rest is read again from where the answer broke off.
        if (faster && taking && received && *received < count && m_link.GetState() == LINK_READY
            && m_pFallback->FallBack(m_nSessionBytes + *received)) {
            const int got = *received;
            const std::optional<int> rest = board::RequestLongRead(m_link, addressOrDevice, count - got, hand);
            received = got + rest.value_or(0);
        }
        m_nSessionBytes += count;
        return received;
    }

    void Done(int /*end*/, const Step& /*step*/) const override {}

private:
    int passed(int from, int to) const { return m_nStepBytes > 0 ? to / m_nStepBytes - from / m_nStepBytes : 0; }

    CSerialLink& m_link;
    int m_nMaxCount;
    int m_nStepBytes;
    BusFallback* m_pFallback;
    // What the read session has been asked for so far: where it stands.
    int m_nSessionBytes = 0;
};

} // namespace

std::unique_ptr<ReadRequests> TableReads(CSerialLink& link, int progressMask)
{
    return std::make_unique<TableReadRequests>(link, progressMask);
}

std::unique_ptr<ReadRequests> LongReads(CSerialLink& link, int maxCount, int progressMask, BusFallback* fallback)
{
    return std::make_unique<LongReadRequests>(link, maxCount, progressMask, fallback);
}

} // namespace memory
