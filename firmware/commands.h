/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_COMMANDS_H
#define KARVELIN_COMMANDS_H

/* The board's requests: the table of command bytes and their handlers, and
 * the entry points the main loop feeds with what the line brings. Free of
 * registers: the host's tests run it over models of the line and the bus. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The answer to the version request: the version digit, then the tag
 * (TAG_KARVELIN, the letters of the extensions, TAG_END; docs/protocol.md).
 * It names every extension the request table carries out. */
#define FIRMWARE_VERSION_ANSWER "1KEFLSPMIO\n"

/* The state after power-up: no request under way, 38400 baud, 100 kHz. */
void firmware_reset(void);
/* One byte from the line, taken at now. */
void firmware_receive(uint8_t byte, uint16_t now);
/* A byte with a framing error came. */
void firmware_line_error(void);
/* No byte at now. */
void firmware_idle(uint16_t now);
/* The request table (request.h), and its rows in count. */
struct command;
const struct command *firmware_commands(uint8_t *count);

#ifdef __cplusplus
}
#endif

#endif
