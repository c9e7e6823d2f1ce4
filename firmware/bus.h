/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_BUS_H
#define KARVELIN_BUS_H

/* The I2C bus to the EEPROM, as its master: the processor's TWI unit on
 * the AVR (bus.c), which pulses the clock by itself while the firmware
 * goes on; the host's tests put models of the parts behind the same
 * functions. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum bus_speed {
    BUS_100KHZ,
    BUS_400KHZ,
    BUS_1MHZ, /* Fast-mode Plus: only for parts rated for it */
};

void bus_init(void);
/* The unit off and both lines inputs, while a part of another family is
 * driven; the next bus_free takes the bus up again. */
void bus_release(void);
void bus_set_speed(enum bus_speed speed);
enum bus_speed bus_speed(void);
/* Frees a bus that a part holds low: clock pulses until SDA is released,
 * then START and STOP, so a part drops any write it was being sent. True
 * when both lines are high afterwards. Call it only between transfers. */
bool bus_free(void);
/* START (a repeated START inside a transfer), then the address byte.
 * True when a part acknowledged it. */
bool bus_start(uint8_t address_byte);
/* True when the part acknowledged the byte. */
bool bus_write(uint8_t byte);
/* bus_write in two halves, so the bus sends the byte while the firmware
 * takes the next one from the line: bus_send starts it, bus_sent waits for
 * it and tells whether the part acknowledged it. One byte at a time. */
void bus_send(uint8_t byte);
bool bus_sent(void);
/* count bytes to the part, each starting the moment the one before is out:
 * true when it acknowledged them all. Then, or after a refused byte, the
 * transfer is still open for bus_stop or bus_abort. */
bool bus_write_out(const uint8_t *bytes, uint16_t count);
/* One byte from the part, acknowledged when more follow; -1 when the clock
 * stayed low. */
int bus_read(bool more);
/* count bytes from the part, all acknowledged but the last, each handed to
 * put as soon as it is in while the bus already takes the next. Returns
 * the bytes read, fewer when the clock stayed low. */
uint32_t bus_read_out(uint32_t count, void (*put)(uint8_t byte));
void bus_stop(void);
/* Repeated START, then STOP: the part drops the bytes it got since the
 * START before, so nothing it was sent is written. */
void bus_abort(void);

#ifdef __cplusplus
}
#endif

#endif
