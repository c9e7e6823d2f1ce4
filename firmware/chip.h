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
/* Acknowledge polling after a write: true once the part answers its
 * address again, false when it stays busy for CHIP_READY_WAIT_MS (up to a
 * millisecond more, by the clock's tick, and one poll). */
bool chip_wait_ready(uint8_t address);

#ifdef __cplusplus
}
#endif

#endif
