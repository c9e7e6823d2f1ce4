// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The request table for C++: where a request ends, what a speed digit means.
namespace hardware {

using RequestShape = request_shape;

inline constexpr std::span<const RequestShape> kRequestShapes{request_shapes};
inline constexpr std::span<const line_speed> kLineSpeeds{line_speeds};

// The row of the request that this letter starts; -1 for a byte that starts
// none.
constexpr int RequestShapeIndex(std::uint8_t letter)
{
    for (std::size_t i = 0; i < kRequestShapes.size(); ++i) {
        if (kRequestShapes[i].letter == letter)
            return int(i);
    }
    return -1;
}

// The shape of the request that this letter starts; nullptr for a byte that
// starts none.
constexpr const RequestShape* FindRequestShape(std::uint8_t letter)
{
    const int index = RequestShapeIndex(letter);
    return index < 0 ? nullptr : &kRequestShapes[std::size_t(index)];
}

// How many bytes the request that starts with these bytes takes, as far as
// they tell: a byte that starts no request stands alone; a counted request
// takes its letter and arguments until its count has come, and then as many
// more as the count says, whatever it is, and its trailer, so that a reader
// of the line finds where the next request starts. 0 for no bytes.
constexpr int RequestLength(std::span<const std::uint8_t> start)
{
    if (start.empty())
        return 0;
    const int index = RequestShapeIndex(start[0]);
    if (index < 0)
        return 1;
    const RequestShape& shape = kRequestShapes[std::size_t(index)];
    const int fixed = 1 + shape.args;
    if (shape.count_max == 0 || start.size() < std::size_t(fixed))
        return fixed;
    int count = 0;
    for (int i = fixed - shape.count_bytes; i < fixed; ++i)
        count = count << 8 | start[std::size_t(i)];
    return fixed + count + shape.trailer;
}

// The page write's checksum over these bytes, from its start.
constexpr std::uint16_t PageCrc(std::span<const std::uint8_t> bytes)
{
    std::uint16_t crc = PAGE_CRC_INIT;
    for (const std::uint8_t byte : bytes)
        crc = page_crc_update(crc, byte);
    return crc;
}

// The rate a line speed digit names; 0 for a digit of no rate.
constexpr int LineSpeedBaud(std::uint8_t digit)
{
    for (const line_speed& speed : kLineSpeeds) {
        if (speed.digit == digit)
            return int(speed.baud);
    }
    return 0;
}

inline constexpr int kBaseLineBaud = LineSpeedBaud(LINE_SPEED_38400);

namespace detail {

constexpr bool LettersAreDistinct()
{
    for (std::size_t i = 0; i < kRequestShapes.size(); ++i) {
        if (RequestShapeIndex(kRequestShapes[i].letter) != int(i))
            return false;
    }
    return true;
}

// The parser's buffer holds every request's fixed arguments, a counted
// request's count among them, and a count range lies inside its count
// bytes; only a counted request has a trailer.
constexpr bool ShapesFitTheParser()
{
    for (const RequestShape& shape : kRequestShapes) {
        if (shape.args > REQUEST_MAX_ARGS)
            return false;
        if (shape.count_max == 0) {
            if (shape.count_bytes != 0 || shape.count_min != 0 || shape.trailer != 0)
                return false;
            continue;
        }
        if (shape.count_bytes < 1 || shape.count_bytes > 2 || shape.count_bytes > shape.args
            || shape.count_min > shape.count_max || shape.count_max >= 1 << (8 * shape.count_bytes))
            return false;
    }
    return true;
}

// An extension is named by a letter of its own; the tag's own letters name
// none.
constexpr bool TagsAreDistinct()
{
    for (std::size_t i = 0; i < kRequestShapes.size(); ++i) {
        const std::uint8_t tag = kRequestShapes[i].tag;
        if (tag == TAG_KARVELIN || tag == TAG_EARLY_ANSWERS || tag == TAG_BUS_1MHZ || tag == TAG_END)
            return false;
        for (std::size_t j = i + 1; j < kRequestShapes.size() && tag != 0; ++j) {
            if (kRequestShapes[j].tag == tag)
                return false;
        }
    }
    return true;
}

} // namespace detail

static_assert(detail::LettersAreDistinct());
static_assert(detail::ShapesFitTheParser());
static_assert(detail::TagsAreDistinct());
// The confirmation is no request: the board takes it only after a switch.
static_assert(RequestShapeIndex(LINE_CONFIRM) < 0);
// The longest write request: the letter, the count and 19 bytes.
static_assert(RequestLength(std::array<std::uint8_t, 2>{CMD_WRITE, WRITE_COUNT_MAX}) == 21);
// The longest page write: the letter, six arguments, 256 bytes and the CRC;
// a count of 0 still takes its CRC.
static_assert(RequestLength(std::array<std::uint8_t, 7>{CMD_PAGE_WRITE, 2, 0x50, 0, 0, 1, 0}) == 265);
static_assert(RequestLength(std::array<std::uint8_t, 7>{CMD_PAGE_WRITE, 2, 0x50, 0, 0, 0, 0}) == 9);
// A family read: the letter, ten arguments and the CRC; a write of a page
// of 256 bytes: 269.
static_assert(RequestLength(std::array<std::uint8_t, 11>{CMD_FAMILY, FAMILY_SPI, FAMILY_OP_READ, 2, 0, 0, 0, 0x80, 0, 0, 0}) == 13);
static_assert(RequestLength(std::array<std::uint8_t, 11>{CMD_FAMILY, FAMILY_SPI, FAMILY_OP_WRITE, 2, 0, 0, 0, 0, 0, 1, 0}) == 269);
static_assert(RequestLength(std::array<std::uint8_t, 3>{CMD_PAGE_WRITE, 2, 0x50}) == 7);
// The standard check value of CRC-16/CCITT-FALSE: "123456789" gives 0x29B1.
static_assert(PageCrc(std::array<std::uint8_t, 9>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}) == 0x29B1);
// The page write example of docs/protocol.md: eight bytes to a 24C02 at 0x10.
static_assert(PageCrc(std::array<std::uint8_t, 15>{CMD_PAGE_WRITE, 1, 0x50, 0x00, 0x10, 0x00, 0x08, 0x00, 0x11, 0x22,
                                                   0x33, 0x44, 0x55, 0x66, 0x77})
              == 0x2B03);
// The speed digits are distinct, the 1 MHz one among them.
static_assert(BUS_SPEED_1MHZ != BUS_SPEED_100KHZ && BUS_SPEED_1MHZ != BUS_SPEED_400KHZ);
// A request cut short is dropped before the program's shortest pause ends.
static_assert(REQUEST_GAP_MS < PAUSE_VERSION_MS && REQUEST_GAP_MS < PAUSE_BEGIN_READ_MS
              && REQUEST_GAP_MS < PAUSE_SPEED_MS && REQUEST_GAP_MS < PAUSE_PAGE_WRITE_MS);

} // namespace hardware
