/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_MICROWIRE_H
#define KARVELIN_MICROWIRE_H

/* The Microwire pins to a 93Cxx part, bit-banged: PD4 (D4) CS, PD5 (D5) SK,
 * PD6 (D6) DI to the part, PD7 (D7) DO from it with the internal pull-up,
 * PB0 (D8) ORG, on the AVR (microwire.c); the host's tests put a model of a
 * part behind the same functions. Between requests every pin is an input. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* CS, SK and DI outputs low, DO an input with its pull-up, ORG driven
 * high for a x16 part and low for x8. */
void mw_open(bool x16);
/* Every pin an input again. */
void mw_close(void);
/* CS high (the part selected) or low; low for at least the part's CS low
 * time before it goes high again. */
void mw_select(bool high);
/* One clock: DI set, SK high, DO sampled once its output delay is over, SK
 * low. The part takes DI on the rising edge and shifts DO out after it, so
 * the bit returned is the one that clock brought out. */
bool mw_bit(bool di);
/* Eight clocks with DI low, DO most significant bit first: a read's data. */
uint8_t mw_read_byte(void);
/* DO as it reads now: the READY/BUSY status while CS is high after a
 * write. */
bool mw_do(void);

#ifdef __cplusplus
}
#endif

#endif
