/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_LINE_H
#define KARVELIN_LINE_H

/* The serial line to the program: USART0 on the AVR (line.c), a recorder in
 * the host's tests. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum line_rate {
    LINE_38400,
    LINE_250000,
    LINE_500000,
    LINE_1000000,
};

void line_init(void);
/* Sends one byte; waits while the transmitter is full. */
void line_put(uint8_t byte);
/* The next byte received, or -1 when there is none. */
int line_get(void);
/* Whether a byte with a framing error came since the last call. */
bool line_take_error(void);
/* Sends count bytes as next() gives them, each handed to the transmitter
 * as soon as it has room, so the line stays busy while next() works on
 * the byte after it. */
void line_stream(uint16_t count, uint8_t (*next)(void));
/* Waits until the last byte put has left the board. */
void line_drain(void);
void line_set_rate(enum line_rate rate);
/* Drops every byte received and not yet taken. */
void line_clear(void);

#ifdef __cplusplus
}
#endif

#endif
