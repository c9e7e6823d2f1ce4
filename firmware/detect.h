/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_DETECT_H
#define KARVELIN_DETECT_H

/* Finds out which memory sits on the bus without writing to it: the three
 * ASCII digits of the answer to the detect request (type, address bits,
 * mask), "000" when it cannot tell. docs/protocol.md gives the method. */

#ifdef __cplusplus
extern "C" {
#endif

void detect(char digits[3]);

#ifdef __cplusplus
}
#endif

#endif
