/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "mwpart.h"

#include "clock.h"
#include "microwire.h"

#include "hardware/protocol.h"

#include <stdbool.h>
#include <string.h>

/* The two op bits after the start bit; op 00 takes its own two bits at the
 * top of the address field. */
enum {
    OP_EXTENDED = 0,
    OP_WRITE = 1,
    OP_READ = 2,
    EXT_EWDS = 0,
    EXT_ERAL = 2,
    EXT_EWEN = 3,
};

/* An address field longer than any part's: detection's bound. */
#define WIDTH_LIMIT 12

static uint8_t width_of(uint8_t flags)
{
    return flags & MICROWIRE_FLAGS_ADDRESS_BITS;
}

static bool x16_of(uint8_t flags)
{
    return (flags & MICROWIRE_FLAG_X16) != 0;
}

void mwpart_open(uint8_t flags)
{
    mw_open(x16_of(flags));
}

void mwpart_close(void)
{
    mw_close();
}

/* CS high, the start bit, the op, the address field. CS stays high.
 * Returns the address bit (1 to width) at whose clock DO first read low,
 * 0 when it never did: a READ's dummy zero comes with the last one, so a
 * part of a narrower width shows it early and one of a wider width not at
 * all. */
static uint8_t instruction(uint8_t op, uint16_t field, uint8_t width)
{
    mw_select(true);
    mw_bit(true);
    mw_bit(op & 2);
    mw_bit(op & 1);
    uint8_t low_at = 0;
    for (uint8_t i = width; i-- > 0;) {
        if (!mw_bit((field >> i) & 1) && !low_at)
            low_at = (uint8_t)(width - i);
    }
    return low_at;
}

static void extended(uint8_t code, uint8_t width)
{
    instruction(OP_EXTENDED, (uint16_t)(code << (width - 2)), width);
    mw_select(false);
}

/* A READ of word 0 whose dummy zero comes with the last address bit: a
 * part of the width the flags give is there. */
static bool present(uint8_t width)
{
    const bool there = instruction(OP_READ, 0, width) == width;
    mw_select(false);
    return there;
}

void mwpart_read(uint8_t flags, uint32_t address, uint16_t count,
                 void (*stream)(uint16_t count, uint8_t (*next)(void)))
{
    const uint8_t width = width_of(flags);
    const uint16_t unit = (uint16_t)(x16_of(flags) ? address >> 1 : address);
    /* The words come one after the other, high byte first, for as long as
     * SK runs. */
    if (instruction(OP_READ, unit, width) == width)
        stream(count, mw_read_byte);
    mw_select(false);
}

/* CS low then high again: the part shows BUSY on DO, then READY. A part
 * that never shows BUSY started no cycle. */
static uint8_t wait_ready(uint16_t limit_ms)
{
    mw_select(false);
    mw_select(true);
    uint8_t answer = REPLY_PROTECTED;
    if (!mw_do()) {
        const uint16_t since = clock_ms();
        answer = REPLY_BUSY;
        /* As for acknowledge polling: the last look starts more than the
         * limit after since. */
        for (;;) {
            const bool last = (uint16_t)(clock_ms() - since) > limit_ms;
            if (mw_do()) {
                answer = REPLY_WRITTEN;
                break;
            }
            if (last)
                break;
        }
    }
    mw_select(false);
    return answer;
}

uint8_t mwpart_write(uint8_t flags, uint32_t address, const uint8_t *data, uint16_t count)
{
    const uint8_t width = width_of(flags);
    const bool x16 = x16_of(flags);
    if (!present(width))
        return REPLY_REFUSED;
    extended(EXT_EWEN, width);
    uint8_t answer = REPLY_WRITTEN;
    uint16_t unit = (uint16_t)(x16 ? address >> 1 : address);
    for (uint16_t i = 0; i < count && answer == REPLY_WRITTEN; ++unit) {
        instruction(OP_WRITE, unit, width);
        for (uint8_t b = x16 ? 2 : 1; b > 0; --b, ++i) {
            for (uint8_t bit = 8; bit-- > 0;)
                mw_bit((data[i] >> bit) & 1);
        }
        answer = wait_ready(MW_WORD_WAIT_MS);
    }
    extended(EXT_EWDS, width);
    return answer;
}

uint8_t mwpart_erase(uint8_t flags)
{
    const uint8_t width = width_of(flags);
    if (!present(width))
        return REPLY_REFUSED;
    extended(EXT_EWEN, width);
    instruction(OP_EXTENDED, (uint16_t)(EXT_ERAL << (width - 2)), width);
    const uint8_t answer = wait_ready(MW_ERASE_WAIT_MS);
    extended(EXT_EWDS, width);
    return answer;
}

/* Detection. */

#define WINDOW 32

/* A READ's address bits clocked one at a time until DO brings the dummy
 * zero: the part's address width; 0 when DO never goes low, or is low
 * before the address began. */
static uint8_t find_width(void)
{
    mw_select(true);
    mw_bit(true);
    mw_bit(true);
    uint8_t width = 0;
    if (mw_bit(false)) {
        for (uint8_t bits = 1; bits <= WIDTH_LIMIT; ++bits) {
            if (!mw_bit(false)) {
                width = bits;
                break;
            }
        }
    }
    mw_select(false);
    return width;
}

static void read_window(uint8_t *out, uint8_t width, uint16_t unit)
{
    instruction(OP_READ, unit, width);
    for (uint8_t i = 0; i < WINDOW; ++i)
        out[i] = mw_read_byte();
    mw_select(false);
}

static bool alike(const uint8_t *bytes)
{
    for (uint8_t i = 1; i < WINDOW; ++i) {
        if (bytes[i] != bytes[0])
            return false;
    }
    return true;
}

/* Where the width leaves two parts (the 93C56 and 93C66, the 93C76 and
 * 93C86): a window that holds a change, and the one half the address space
 * further on. The smaller part ignores the top bit and reads the same
 * there. 1 half, 0 whole, -1 when the contents cannot tell. */
static int8_t find_half(uint8_t width, bool x16, uint8_t *scratch)
{
    uint8_t *window = scratch, *other = scratch + WINDOW;
    const uint16_t half = (uint16_t)(1u << (width - 1));
    /* Places in the lower half, in units (bytes or words), a window apart. */
    const uint16_t step = x16 ? WINDOW / 2 : WINDOW;
    for (uint16_t unit = 0; unit < half; unit = unit ? (uint16_t)(unit * 2) : step) {
        read_window(window, width, unit);
        if (alike(window))
            continue;
        read_window(other, width, (uint16_t)(unit + half));
        return memcmp(window, other, WINDOW) == 0 ? 1 : 0;
    }
    return -1;
}

static bool is_width(uint8_t width, bool x16)
{
    const uint8_t low = x16 ? 6 : 7;
    return width == low || width == low + 2 || width == low + 4;
}

void mwpart_detect(uint8_t flags, uint8_t answer[3], uint8_t *scratch)
{
    answer[0] = REPLY_REFUSED;
    answer[1] = 0;
    answer[2] = 0;
    /* ORG low, then high: a part that follows its ORG pin answers in the
     * organisation the flags ask for, one whose organisation is fixed (or
     * whose ORG is tied) as it is. */
    mw_open(false);
    const uint8_t narrow = find_width();
    mw_open(true);
    const uint8_t wide = find_width();
    bool x16;
    uint8_t width;
    if (x16_of(flags) && is_width(wide, true)) {
        x16 = true;
        width = wide;
    } else if (is_width(narrow, false)) {
        x16 = false;
        width = narrow;
    } else if (is_width(wide, true)) {
        x16 = true;
        width = wide;
    } else {
        if (narrow || wide) {
            answer[0] = REPLY_BUSY;
            answer[1] = narrow ? narrow : wide;
            answer[2] = narrow ? 0 : 1;
        }
        return;
    }
    mw_open(x16);
    answer[0] = REPLY_PRESENT;
    answer[1] = width;
    answer[2] = x16 ? 1 : 0;
    if (width == (x16 ? 6 : 7))
        return;
    /* A part that ignores its top address bit holds what one bit less
     * addresses: that is the width it answers. */
    const int8_t half = find_half(width, x16, scratch);
    if (half < 0)
        answer[0] = REPLY_BUSY;
    else if (half)
        --answer[1];
}
