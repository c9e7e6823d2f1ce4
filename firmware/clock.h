/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_CLOCK_H
#define KARVELIN_CLOCK_H

/* Milliseconds since start, wrapping at 65536: compare times by their
 * difference as uint16_t. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void clock_init(void);
uint16_t clock_ms(void);

#ifdef __cplusplus
}
#endif

#endif
