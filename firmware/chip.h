/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_CHIP_H
#define KARVELIN_CHIP_H

/* The few transfers the requests and the detection make of a 24Cxx part,
 * over the bus functions. */

#include "hardware/protocol.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A 24Cxx part with its address pins grounded answers at DEV_ADDR_BASE. */
/* The longest write cycle the parts' datasheets give. */
#define CHIP_WRITE_CYCLE_MS 10
/* Acknowledge polling lasts at least this long: twice that, for a part
 * slower than its datasheet says. */
#define CHIP_READY_WAIT_MS (2 * CHIP_WRITE_CYCLE_MS)

/* S a+W P: whether a part acknowledges the 7-bit address. */
bool chip_probe(uint8_t address);
/* S a+W, the width word address bytes, Sr a+R: the bytes that follow come
 * with bus_read, and a bus_stop ends them. False, with the bus left idle,
 * when a byte was not acknowledged or the bus is stuck. */
bool chip_read_start(uint8_t address, const uint8_t *word, uint8_t width);
/* Each poll takes a bus byte or more (about 0.1 ms at 100 kHz, 30 us at
 * 400 kHz, 12 us at 1 MHz): so many outlast CHIP_READY_WAIT_MS at any
 * speed, and only bound polling should the clock stop. */
#define CHIP_POLL_LIMIT 4000

/* Acknowledge polling after a write whose STOP came at since (clock_ms).
 * One poll: */
enum chip_ready {
    CHIP_BUSY,    /* not yet, poll again */
    CHIP_READY,   /* the part answers its address again */
    CHIP_GAVE_UP, /* still busy CHIP_READY_WAIT_MS after since (up to a
                   * millisecond more, by the clock's tick) */
};
enum chip_ready chip_poll_ready(uint8_t address, uint16_t since);
/* Polls until the part is ready (true) or polling gives up (false). */
bool chip_wait_ready(uint8_t address, uint16_t since);

#ifdef __cplusplus
}
#endif

#endif
