/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "linkspeed.h"

#include "line.h"

/* A line speed digit picks the line's rate by its distance from the base
 * rate's digit. */
_Static_assert(LINE_SPEED_250000 - LINE_SPEED_38400 == LINE_250000
                   && LINE_SPEED_500000 - LINE_SPEED_38400 == LINE_500000
                   && LINE_SPEED_1000000 - LINE_SPEED_38400 == LINE_1000000,
               "the line speed digits and the line's rates disagree");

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
    if (code < LINE_SPEED_38400 || code > LINE_SPEED_1000000) {
        line_put(REPLY_REFUSED);
        return;
    }
    /* The answer goes out at the old speed, all of it, before the switch. */
    line_put(CMD_LINE_SPEED);
    line_drain();
    line_set_rate((enum line_rate)(code - LINE_SPEED_38400));
    line_clear();
    state = code == LINE_SPEED_38400 ? LINKSPEED_SLOW : LINKSPEED_CONFIRM;
    since = now;
}

bool linkspeed_byte(uint8_t byte, uint16_t now)
{
    if (state != LINKSPEED_CONFIRM)
        return false;
    if (byte == LINE_CONFIRM) {
        line_put(LINE_CONFIRM);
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
    /* Signed: an answer sent after now was taken touches the line later
     * than now, which is no quiet at all. */
    const int16_t quiet = (int16_t)(now - since);
    if ((state == LINKSPEED_CONFIRM && quiet > LINKSPEED_CONFIRM_MS)
        || (state == LINKSPEED_FAST && quiet > LINKSPEED_IDLE_MS)) {
        fall_back();
        return true;
    }
    return false;
}
