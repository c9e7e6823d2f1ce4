/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "detect.h"

#include "bus.h"
#include "chip.h"
#include "noinit.h"

#include <stddef.h>
#include <string.h>

#define SAMPLE 64  /* bytes read at each place the family test tries */
#define WINDOW 8   /* bytes the family test compares */
#define SPAN 32    /* bytes compared to find the size of a two-byte part */
#define PERIODS 512 /* bytes read to find the size of a one-byte part */

/* Pages (address bits 15..8, or the one address byte) where the family test
 * looks for bytes that differ, so a chip blank at its start still tells. */
static const uint8_t family_pages[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

static uint8_t sample[SAMPLE] FIRMWARE_NOINIT;
static uint8_t window[SPAN] FIRMWARE_NOINIT;
static uint8_t history[256] FIRMWARE_NOINIT;

static void answer(char digits[3], char type, char bits, char mask)
{
    digits[0] = type;
    digits[1] = bits;
    digits[2] = mask;
}

static bool read_bytes(uint8_t *out, uint8_t count, const uint8_t *word, uint8_t width)
{
    if (!chip_read_start(DEV_ADDR_BASE, word, width))
        return false;
    for (uint8_t i = 0; i < count; ++i) {
        const int byte = bus_read(i + 1 < count);
        if (byte < 0) {
            bus_stop();
            return false;
        }
        out[i] = (uint8_t)byte;
    }
    bus_stop();
    return true;
}

static bool read_two_byte(uint8_t *out, uint8_t count, uint16_t address)
{
    const uint8_t word[2] = {(uint8_t)(address >> 8), (uint8_t)address};
    return read_bytes(out, count, word, 2);
}

/* The mask digit of the device addresses that answered (bit b: 0x50 + b),
 * 0 when they make no block set. */
static char mask_digit(uint8_t blocks)
{
    switch (blocks) {
    case 0x01: return '0';
    case 0x03: return '1';
    case 0x0F: return '3';
    case 0xFF: return '7';
    default: return 0;
    }
}

/* The smallest m with sample[m..] unlike sample[0..], 0 when the sample is
 * all one byte. */
static uint8_t first_unlike(void)
{
    for (uint8_t m = 1; m + WINDOW <= SAMPLE; ++m) {
        if (memcmp(sample + m, sample, WINDOW) != 0)
            return m;
    }
    return 0;
}

/* 1 or 2 address bytes, 0 when the contents cannot tell; *page is where the
 * sample was taken. Two address bytes H, m read from H*256 + m on a
 * two-byte part; a one-byte part takes H as its address and drops m as
 * data, so m changes nothing. */
static uint8_t find_width(uint8_t *page)
{
    for (uint8_t i = 0; i < sizeof family_pages; ++i) {
        const uint8_t h = family_pages[i];
        if (!read_two_byte(sample, SAMPLE, (uint16_t)(h << 8)))
            return 0;
        const uint8_t m = first_unlike();
        if (m == 0)
            continue;
        uint8_t probe[WINDOW];
        if (!read_two_byte(probe, WINDOW, (uint16_t)((h << 8) | m)))
            return 0;
        *page = h;
        if (memcmp(probe, sample + m, WINDOW) == 0)
            return 2;
        if (memcmp(probe, sample, WINDOW) == 0)
            return 1;
        return 0;
    }
    return 0;
}

/* A one-byte part: a sequential read rolls over at the part's end, so a
 * part below 512 bytes repeats within the first 512. */
static void size_one_byte(char digits[3], uint8_t blocks)
{
    static const uint8_t word[1] = {0};
    if (!chip_read_start(DEV_ADDR_BASE, word, 1))
        return;
    bool every16 = true, every128 = true, every256 = true;
    for (uint16_t i = 0; i < PERIODS; ++i) {
        const int got = bus_read(i + 1 < PERIODS);
        if (got < 0) {
            bus_stop();
            return;
        }
        const uint8_t byte = (uint8_t)got;
        if (i >= 16 && byte != history[(uint8_t)(i - 16)])
            every16 = false;
        if (i >= 128 && byte != history[(uint8_t)(i - 128)])
            every128 = false;
        if (i >= 256 && byte != history[(uint8_t)i])
            every256 = false;
        history[(uint8_t)i] = byte;
    }
    bus_stop();

    if (every16)
        answer(digits, '2', '4', '0');
    else if (every128)
        answer(digits, '2', '7', '0');
    else if (every256)
        answer(digits, '2', '8', '0');
    else if (blocks != 0x01 && mask_digit(blocks))
        answer(digits, '2', '8', mask_digit(blocks));
}

/* A two-byte part: the address bits above its size are ignored, so the
 * bytes at R + size are those at R. R is a window of the sample that
 * holds a change, so blank stretches do not match each other. */
static void size_two_byte(char digits[3], uint8_t page, uint8_t blocks)
{
    uint8_t change = 1;
    while (sample[change] == sample[change - 1])
        ++change;
    uint8_t start = change - 1;
    if (start > SAMPLE - SPAN)
        start = SAMPLE - SPAN;
    const uint16_t base = (uint16_t)((page << 8) | start);

    if (!read_two_byte(window, SPAN, base) || memcmp(window, sample + start, SPAN) != 0)
        return;
    for (uint8_t bits = 4; bits < 8; ++bits) {
        uint8_t other[SPAN];
        const uint16_t size = (uint16_t)(0x100u << bits);
        if (!read_two_byte(other, SPAN, (uint16_t)(base + size)))
            return;
        if (memcmp(other, window, SPAN) == 0) {
            answer(digits, '3', (char)('0' + bits), '0');
            return;
        }
    }
    if (mask_digit(blocks))
        answer(digits, '3', '8', mask_digit(blocks));
}

void detect(char digits[3])
{
    answer(digits, '0', '0', '0');
    const enum bus_speed speed = bus_speed();
    bus_set_speed(BUS_100KHZ);

    /* The AT24C01 takes any address byte; no 24Cxx part answers this one. */
    if (chip_probe(PROBE_ADDR_AT24C01)) {
        answer(digits, '1', '8', '0');
    } else {
        uint8_t blocks = 0;
        for (uint8_t b = 0; b < 8; ++b) {
            if (chip_probe((uint8_t)(DEV_ADDR_BASE | b)))
                blocks |= (uint8_t)(1u << b);
        }
        uint8_t page = 0;
        const uint8_t width = (blocks & 1) ? find_width(&page) : 0;
        if (width == 1)
            size_one_byte(digits, blocks);
        else if (width == 2)
            size_two_byte(digits, page, blocks);
    }
    bus_set_speed(speed);
}
