// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CSerialLink;

namespace memory {

// How a run's reads reach the board: the request table's reads of up to 32
// bytes, or the long reads of a board that offers them. A read hands its
// bytes over as they come and tells the bar how far it got by its own rule.
class ReadRequests
{
public:
    // Each piece that arrived (the link's GetByte(0) .. GetByte(n - 1));
    // false: take no more of this answer.
    using Take = std::function<bool(int received)>;
    // One step of the bar.
    using Step = std::function<void()>;

    virtual ~ReadRequests() = default;

    // The bytes the next request asks for, offset bytes into a stretch of
    // length bytes of which left are still wanted.
    virtual int Count(int offset, int length, int left) const = 0;
    // One request for count bytes; nothing when the link is not ready and
    // nothing was read. Steps the bar for the bytes from offset on as they
    // come, where the rule is to step as bytes come.
    virtual std::optional<int> Read(std::uint8_t addressOrDevice, int offset, int count, const Take& take,
                                    const Step& step) = 0;
    // After a request that was complete: steps the bar where the rule is to
    // step per request. end is the offset after it.
    virtual void Done(int end, const Step& step) const = 0;
};

// A run on a faster bus than the part's default, which the user asked
// for: a read there that comes up short may go back to the default.
class BusFallback
{
public:
    virtual ~BusFallback() = default;
    // The bus runs faster than the part's default now.
    virtual bool Faster() const = 0;
    // Back to the default for the rest of the run, with the read session
    // started again and moved on to position bytes from the memory's start;
    // false when that did not work out.
    virtual bool FallBack(int position) = 0;
};

// Reads of up to 32 bytes, the bar stepped after a request that ends on a
// multiple of the step.
std::unique_ptr<ReadRequests> TableReads(CSerialLink& link, int progressMask);
// Long reads of up to maxCount bytes, the bar stepped for every multiple of
// the step the answer passes. With a fallback, an answer that comes up short
// on the faster bus is completed at the default one. Inside a read session:
// the AT24C01, which names its addresses, never runs faster than its default.
std::unique_ptr<ReadRequests> LongReads(CSerialLink& link, int maxCount, int progressMask,
                                        BusFallback* fallback = nullptr);

} // namespace memory
