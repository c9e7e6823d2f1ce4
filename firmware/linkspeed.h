/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_LINKSPEED_H
#define KARVELIN_LINKSPEED_H

/* The faster line: switching to 250000, 500000 or 1000000 baud on request,
 * confirmed at the new speed, and every way back to 38400. The exchange is
 * in docs/protocol.md. */

#include "hardware/protocol.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The confirmation must come within LINKSPEED_CONFIRM_MS of the switch; a
 * fast line idle for LINKSPEED_IDLE_MS goes back to 38400. */

enum linkspeed_state {
    LINKSPEED_SLOW,    /* 38400 baud */
    LINKSPEED_CONFIRM, /* switched, waiting for the confirmation */
    LINKSPEED_FAST,
};

void linkspeed_reset(void);
enum linkspeed_state linkspeed_state(void);
/* The request to switch: code LINE_SPEED_38400 to LINE_SPEED_1000000. */
void linkspeed_request(uint8_t code, uint16_t now);
/* Sees every byte before the requests do: true when it took the byte. */
bool linkspeed_byte(uint8_t byte, uint16_t now);
/* The line was in use until now. */
void linkspeed_touch(uint16_t now);
/* A framing error; true when the line went back to 38400. */
bool linkspeed_error(void);
/* Time passes; true when the line went back to 38400. */
bool linkspeed_tick(uint16_t now);

#ifdef __cplusplus
}
#endif

#endif
