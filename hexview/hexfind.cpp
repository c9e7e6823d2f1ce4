// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexfind.h"

#include "hextext.h"

#include <algorithm>
#include <functional>

namespace {

// Turns typed input into a byte pattern and finds that pattern in a buffer, wrapping round at most
// once. Parsing yields either a pattern or an error with its position. A search splits the
// possible start offsets at nFrom into two ranges, tries the one in the search direction first and
// reports a hit in the other as wrapped. Both directions share one search routine; going backward
// runs it over reversed iterators. Nothing is kept between calls.
HexPatternParse Failed(HexPatternError error, int at)
{
    HexPatternParse parse;
    parse.error = error;
    parse.nAt = at;
    return parse;
}

HexPatternParse ParseBytes(const QString& input)
{
    HexPatternParse parse;
    int groupStart = -1;
    int high = -1; // the first digit of a byte still waiting for its second
    // The extra pass at i == size closes the last group as a blank would; end is tested first, so
    // input[i] is not read there.
    for (int i = 0; i <= input.size(); ++i) {
        const bool end = i == input.size();
        if (end || input[i].isSpace()) {
            // A byte cannot span a blank. The error points at the start of the group, not at the
            // lone digit: "12 ABC" gives nAt 3.
            if (high >= 0)
                return Failed(HexPatternError::OddDigits, groupStart);
            groupStart = -1;
            continue;
        }
        const int value = HexDigitValue(input[i].unicode());
        if (value < 0)
            return Failed(HexPatternError::NotHexDigit, i);
        if (groupStart < 0)
            groupStart = i;
        if (high < 0) {
            high = value;
        } else {
            parse.pattern.bytes.push_back(std::uint8_t(high << 4 | value));
            high = -1;
        }
    }
    if (parse.pattern.bytes.empty())
        return Failed(HexPatternError::Empty, 0);
    return parse;
}

HexPatternParse ParseText(const QString& input, bool bCaseSensitive)
{
    if (input.isEmpty())
        return Failed(HexPatternError::Empty, 0);
    HexPatternParse parse;
    parse.pattern.bCaseSensitive = bCaseSensitive;
    parse.pattern.bytes.reserve(std::size_t(input.size()));
    for (int i = 0; i < input.size(); ++i) {
        const char16_t u = input[i].unicode();
        if (u > 0xFF)
            return Failed(HexPatternError::NotAByte, i);
        parse.pattern.bytes.push_back(std::uint8_t(u));
    }
    return parse;
}

std::uint8_t Folded(std::uint8_t b)
{
    return b >= 'A' && b <= 'Z' ? std::uint8_t(b - 'A' + 'a') : b;
}

struct FoldedEqual {
    bool operator()(std::uint8_t a, std::uint8_t b) const { return Folded(a) == Folded(b); }
};
// Bytes that FoldedEqual treats as equal must hash alike, because the searcher looks up its skip
// distances by hash; otherwise it could jump over a match.
struct FoldedHash {
    std::size_t operator()(std::uint8_t b) const { return Folded(b); }
};

using Bytes = std::span<const std::uint8_t>;

// Where the pattern first occurs in first..last, as an index, or -1.
template <typename It, typename PIt>
std::int64_t Search(It first, It last, PIt pFirst, PIt pLast, bool bCaseSensitive)
{
    // Horspool keeps a long pattern from costing its length at every byte.
    It found;
    if (bCaseSensitive)
        found = std::search(first, last, std::boyer_moore_horspool_searcher(pFirst, pLast));
    else
        found = std::search(first, last, std::boyer_moore_horspool_searcher(pFirst, pLast, FoldedHash(), FoldedEqual()));
    return found == last ? -1 : std::int64_t(found - first);
}

// The first occurrence that starts within lo..hi - 1.
std::optional<std::uint32_t> FirstStartingIn(Bytes data, const HexPattern& p, std::uint64_t lo, std::uint64_t hi)
{
    const std::uint64_t m = p.bytes.size();
    // A match starting at hi - 1 reaches m - 1 bytes past hi, so end may exceed hi but not the
    // data. With 10 bytes, hi 4 and m 3, end is 6 and the last start tried is 3. The caller rules
    // out m == 0.
    const std::uint64_t end = std::min<std::uint64_t>(data.size(), hi + m - 1);
    if (lo >= hi || lo + m > end)
        return std::nullopt;
    const std::int64_t at =
        Search(data.begin() + std::ptrdiff_t(lo), data.begin() + std::ptrdiff_t(end), p.bytes.begin(), p.bytes.end(),
               p.bCaseSensitive);
    if (at < 0)
        return std::nullopt;
    return std::uint32_t(lo + std::uint64_t(at));
}

// The last occurrence that starts within lo..hi - 1.
std::optional<std::uint32_t> LastStartingIn(Bytes data, const HexPattern& p, std::uint64_t lo, std::uint64_t hi)
{
    const std::uint64_t m = p.bytes.size();
    const std::uint64_t end = std::min<std::uint64_t>(data.size(), hi + m - 1);
    if (lo >= hi || lo + m > end)
        return std::nullopt;
    // Backwards through the bytes with the pattern reversed: its first
    // occurrence there is the last one here.
    const auto rfirst = std::make_reverse_iterator(data.begin() + std::ptrdiff_t(end));
    const auto rlast = std::make_reverse_iterator(data.begin() + std::ptrdiff_t(lo));
    const std::int64_t at = Search(rfirst, rlast, p.bytes.rbegin(), p.bytes.rend(), p.bCaseSensitive);
    if (at < 0)
        return std::nullopt;
    // The reversed index counts back from end to the match's last byte. With end 6, m 3 and a
    // match on bytes 2 to 4, at is 1 and the start is 6 - 1 - 3 = 2.
    return std::uint32_t(end - std::uint64_t(at) - m);
}

} // namespace

HexPatternParse ParseHexPattern(const QString& input, HexFindInput kind, bool bCaseSensitive)
{
    return kind == HexFindInput::Bytes ? ParseBytes(input) : ParseText(input, bCaseSensitive);
}

std::optional<HexMatch> HexFind(std::span<const std::uint8_t> data, const HexPattern& pattern, std::uint32_t nFrom,
                                HexFindDirection direction)
{
    if (pattern.bytes.empty() || pattern.bytes.size() > data.size())
        return std::nullopt;
    const std::uint64_t length = data.size();
    // An nFrom beyond the data becomes its length: forward then has an empty first range and goes
    // straight to the wrapped one, while backward covers everything unwrapped.
    const std::uint64_t from = std::min<std::uint64_t>(nFrom, length);
    std::optional<std::uint32_t> at;
    if (direction == HexFindDirection::Forward) {
        if ((at = FirstStartingIn(data, pattern, from, length)))
            return HexMatch{*at, false};
        if ((at = FirstStartingIn(data, pattern, 0, from)))
            return HexMatch{*at, true};
    } else {
        if ((at = LastStartingIn(data, pattern, 0, from)))
            return HexMatch{*at, false};
        if ((at = LastStartingIn(data, pattern, from, length)))
            return HexMatch{*at, true};
    }
    return std::nullopt;
}
