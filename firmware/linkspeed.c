/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "linkspeed.h"

#include "line.h"

/* The byte the program sends at the new speed, echoed by the board. */
#define CONFIRMATION 'U'

static enum linkspeed_state state;
static uint16_t since;

static void fall_back(void)
{
    line_set_rate(LINE_38400);
    line_clear();
    state = LINKSPEED_SLOW;
}

void linkspeed_reset(void)
{
    state = LINKSPEED_SLOW;
}

enum linkspeed_state linkspeed_state(void)
{
    return state;
}

void linkspeed_request(uint8_t code, uint16_t now)
{
    if (code < '0' || code > '3') {
        line_put('N');
        return;
    }
    /* The answer goes out at the old speed, all of it, before the switch. */
    line_put('S');
    line_drain();
    line_set_rate((enum line_rate)(code - '0'));
    line_clear();
    state = code == '0' ? LINKSPEED_SLOW : LINKSPEED_CONFIRM;
    since = now;
}

bool linkspeed_byte(uint8_t byte, uint16_t now)
{
    if (state != LINKSPEED_CONFIRM)
        return false;
    if (byte == CONFIRMATION) {
        line_put(CONFIRMATION);
        state = LINKSPEED_FAST;
        since = now;
    } else {
        fall_back();
    }
    return true;
}

void linkspeed_touch(uint16_t now)
{
    if (state == LINKSPEED_FAST)
        since = now;
}

bool linkspeed_error(void)
{
    if (state == LINKSPEED_SLOW)
        return false;
    fall_back();
    return true;
}

bool linkspeed_tick(uint16_t now)
{
    const uint16_t quiet = (uint16_t)(now - since);
    if ((state == LINKSPEED_CONFIRM && quiet > LINKSPEED_CONFIRM_MS)
        || (state == LINKSPEED_FAST && quiet > LINKSPEED_IDLE_MS)) {
        fall_back();
        return true;
    }
    return false;
}
