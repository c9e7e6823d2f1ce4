/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "spipart.h"

#include "clock.h"
#include "spi.h"

#include "hardware/protocol.h"

#include <string.h>

enum {
    INSTR_WRITE = 0x02,
    INSTR_READ = 0x03,
    INSTR_RDSR = 0x05,
    INSTR_WREN = 0x06,
    INSTR_NINTH_BIT = 0x08, /* the 25xx040's address bit 8 */
};

void spipart_open(uint8_t flags)
{
    spi_open((uint8_t)((flags & SPI_FLAGS_CLOCK) >> SPI_CLOCK_SHIFT));
}

void spipart_close(void)
{
    spi_close();
}

/* CS low, the instruction (with bit 8 of the address where the flags put it
 * there), the address bytes; CS stays low. */
static void command(uint8_t instruction, uint8_t flags, uint32_t address)
{
    if ((flags & SPI_FLAG_NINTH_BIT) && (address & 0x100))
        instruction |= INSTR_NINTH_BIT;
    spi_select();
    spi_transfer(instruction);
    for (uint8_t i = flags & SPI_FLAGS_ADDRESS_BYTES; i-- > 0;)
        spi_transfer((uint8_t)(address >> (8 * i)));
}

uint8_t spipart_status(void)
{
    spi_select();
    spi_transfer(INSTR_RDSR);
    const uint8_t status = spi_transfer(0xFF);
    spi_deselect();
    return status;
}

static void simple(uint8_t instruction)
{
    spi_select();
    spi_transfer(instruction);
    spi_deselect();
}

void spipart_read(uint8_t flags, uint32_t address, uint16_t count, void (*put)(uint8_t byte))
{
    if (spipart_status() == SPI_STATUS_NONE)
        return;
    command(INSTR_READ, flags, address);
    spi_read_out(count, put);
    spi_deselect();
}

uint8_t spipart_write(uint8_t flags, uint32_t address, const uint8_t *data, uint16_t count)
{
    const uint8_t before = spipart_status();
    if (before == SPI_STATUS_NONE)
        return REPLY_REFUSED;
    /* The firmware does not know the part's size, so it cannot tell which
     * addresses the BP bits guard: any of them refuses every write. */
    if (before & SPI_STATUS_BP)
        return REPLY_PROTECTED;
    simple(INSTR_WREN);
    const uint8_t enabled = spipart_status();
    if (!(enabled & SPI_STATUS_WEL) || enabled == SPI_STATUS_NONE) {
        /* A status register that reads all ones or all zeros is no part's;
         * any other is a part that keeps WEL low, its WP pin low. */
        return enabled == SPI_STATUS_NONE || enabled == 0 ? REPLY_REFUSED : REPLY_PROTECTED;
    }
    command(INSTR_WRITE, flags, address);
    for (uint16_t i = 0; i < count; ++i)
        spi_transfer(data[i]);
    spi_deselect(); /* the write cycle starts here */
    return 0;
}

enum chip_ready spipart_poll_ready(uint16_t since)
{
    /* As for a 24Cxx part: only a poll that starts more than
     * CHIP_READY_WAIT_MS ticks after CS rose is sure to come after
     * CHIP_READY_WAIT_MS, and that poll is the last. */
    const bool last = (uint16_t)(clock_ms() - since) > CHIP_READY_WAIT_MS;
    if (!(spipart_status() & SPI_STATUS_WIP))
        return CHIP_READY;
    return last ? CHIP_GAVE_UP : CHIP_BUSY;
}

bool spipart_wait_ready(uint16_t since)
{
    for (uint16_t poll = 0; poll < CHIP_POLL_LIMIT; ++poll) {
        const enum chip_ready ready = spipart_poll_ready(since);
        if (ready != CHIP_BUSY)
            return ready == CHIP_READY;
    }
    return false;
}

/* Detection. */

#define WINDOW 32 /* bytes compared */
#define RAW (3 + WINDOW)

/* Places (the first address byte) where the width test looks for bytes
 * that differ, so a part blank at its start still tells. */
static const uint8_t detect_places[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

/* READ with three address bytes whatever the part takes, and what MISO
 * carried from the first of them on: a part of k address bytes takes the
 * first k and shifts its data out from the (k+1)-th, ignoring the rest. */
static void read_raw(uint8_t *out, uint8_t a0, uint8_t a1, uint8_t a2)
{
    spi_select();
    spi_transfer(INSTR_READ);
    out[0] = spi_transfer(a0);
    out[1] = spi_transfer(a1);
    out[2] = spi_transfer(a2);
    for (uint8_t i = 3; i < RAW; ++i)
        out[i] = spi_transfer(0xFF);
    spi_deselect();
}

static void read_window(uint8_t *out, uint8_t flags, uint32_t address)
{
    command(INSTR_READ, flags, address);
    for (uint8_t i = 0; i < WINDOW; ++i)
        out[i] = spi_transfer(0xFF);
    spi_deselect();
}

static bool alike(const uint8_t *bytes, uint8_t count)
{
    for (uint8_t i = 1; i < count; ++i) {
        if (bytes[i] != bytes[0])
            return false;
    }
    return true;
}

/* The address bytes of the part, 0 when the reads cannot tell; *base is
 * where in the part the window that told lies. Reads at (h, 0, 0), (h, 0, 1)
 * and (h, 1, 0): a part takes the 1 of the byte it reads as an address as
 * one byte further on, and ignores a byte that comes while it sends data. */
static uint8_t find_width(uint8_t *scratch, uint32_t *base)
{
    uint8_t *s = scratch, *v = scratch + RAW, *u = scratch + 2 * RAW;
    for (uint8_t i = 0; i < sizeof detect_places; ++i) {
        const uint8_t h = detect_places[i];
        read_raw(s, h, 0, 0);
        if (alike(s + 3, WINDOW))
            continue;
        read_raw(v, h, 0, 1);
        read_raw(u, h, 1, 0);
        const bool v_same = memcmp(v + 3, s + 3, WINDOW) == 0;
        const bool v_next = memcmp(v + 3, s + 4, WINDOW - 1) == 0;
        const bool u_same = memcmp(u + 3, s + 3, WINDOW) == 0;
        const bool u_next = memcmp(u + 3, s + 4, WINDOW - 1) == 0;
        /* s + 3 holds the part's bytes from its address + 3 - k on. */
        if (v_next && !v_same) {
            *base = (uint32_t)h << 16;
            return 3;
        }
        if (v_same && u_next && !u_same) {
            *base = (uint32_t)h << 8 | 1;
            return 2;
        }
        if (v_same && u_same) {
            *base = (uint32_t)h + 2;
            return 1;
        }
        return 0;
    }
    return 0;
}

/* The address bits of a part of width address bytes: the smallest size at
 * which the window at base comes again (the part ignores the address bits
 * above it); 0 when the contents cannot tell. */
static uint8_t find_bits(uint8_t width, uint32_t base, uint8_t *scratch)
{
    uint8_t *window = scratch, *other = scratch + WINDOW;
    const uint8_t flags = width == 1 ? (uint8_t)(1 | SPI_FLAG_NINTH_BIT) : width;
    const uint32_t space = width == 1 ? 0x100 : (uint32_t)1 << (8 * width);
    base &= space - 1;
    read_window(window, flags, base);
    if (alike(window, WINDOW))
        return 0;
    const uint8_t first = width == 1 ? 7 : width == 2 ? 10 : 17;
    const uint8_t last = width == 1 ? 8 : (uint8_t)(8 * width);
    for (uint8_t bits = first; bits < last; ++bits) {
        read_window(other, flags, (base + ((uint32_t)1 << bits)) & (space - 1));
        if (memcmp(other, window, WINDOW) == 0)
            return bits;
    }
    if (width != 1)
        return last;
    /* One address byte and 256 bytes apart: the 25xx020 ignores the ninth
     * bit in the instruction, the 25xx040 reads its upper half. A read
     * there of nothing but ones may be either's: a blank upper half, or a
     * part that takes no such instruction. */
    read_window(other, flags, base | 0x100);
    if (memcmp(other, window, WINDOW) == 0)
        return 8;
    return alike(other, WINDOW) && other[0] == 0xFF ? 0 : 9;
}

void spipart_detect(uint8_t answer[3], uint8_t *scratch)
{
    const uint8_t status = spipart_status();
    answer[0] = REPLY_REFUSED;
    answer[1] = 0;
    answer[2] = status;
    if (status == SPI_STATUS_NONE)
        return;
    answer[0] = REPLY_BUSY;
    uint32_t base = 0;
    const uint8_t width = find_width(scratch, &base);
    if (width == 0)
        return;
    const uint8_t bits = find_bits(width, base, scratch);
    if (bits == 0)
        return;
    answer[0] = REPLY_PRESENT;
    answer[1] = bits;
}
