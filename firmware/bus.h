/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_BUS_H
#define KARVELIN_BUS_H

/* The I2C bus to the EEPROM, as its master. Bit-banged on the AVR (bus.c);
 * the host's tests put models of the parts behind the same functions. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void bus_init(void);
/* 400 kHz when fast, 100 kHz otherwise. */
void bus_set_fast(bool fast);
bool bus_is_fast(void);
/* Frees a bus that a part holds low: clock pulses until SDA is released,
 * then START and STOP, so a part drops any write it was being sent. True
 * when both lines are high afterwards. Call it only between transfers. */
bool bus_free(void);
/* START (a repeated START inside a transfer), then the address byte.
 * True when a part acknowledged it. */
bool bus_start(uint8_t address_byte);
/* True when the part acknowledged the byte. */
bool bus_write(uint8_t byte);
/* One byte from the part, acknowledged when more follow; -1 when the clock
 * stayed low. */
int bus_read(bool more);
void bus_stop(void);
/* Repeated START, then STOP: the part drops the bytes it got since the
 * START before, so nothing it was sent is written. */
void bus_abort(void);

#ifdef __cplusplus
}
#endif

#endif
