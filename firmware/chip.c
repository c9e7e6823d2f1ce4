/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "chip.h"

#include "bus.h"
#include "clock.h"

/* Each poll takes a bus byte or more (about 0.1 ms at 100 kHz, over 30 us
 * at 400 kHz): so many outlast CHIP_READY_WAIT_MS at either speed, and
 * only bound the loop should the clock stop. */
#define POLL_LIMIT 2000

bool chip_probe(uint8_t address)
{
    if (address > 0x7F || !bus_free())
        return false;
    const bool present = bus_start((uint8_t)(address << 1));
    bus_stop();
    return present;
}

bool chip_read_start(uint8_t address, const uint8_t *word, uint8_t width)
{
    if (address > 0x7F || !bus_free())
        return false;
    if (!bus_start((uint8_t)(address << 1))) {
        bus_stop();
        return false;
    }
    for (uint8_t i = 0; i < width; ++i) {
        if (!bus_write(word[i])) {
            /* A part with fewer address bytes takes the rest as data: it
             * must not see a STOP after them. */
            bus_abort();
            return false;
        }
    }
    if (!bus_start((uint8_t)((address << 1) | 1))) {
        bus_stop();
        return false;
    }
    return true;
}

bool chip_wait_ready(uint8_t address)
{
    /* The clock ticks every millisecond and the wait may begin just before
     * a tick: only a poll that starts more than CHIP_READY_WAIT_MS ticks on
     * is sure to come after CHIP_READY_WAIT_MS, and that poll is the last. */
    const uint16_t start = clock_ms();
    for (uint16_t poll = 0; poll < POLL_LIMIT; ++poll) {
        const bool last = (uint16_t)(clock_ms() - start) > CHIP_READY_WAIT_MS;
        const bool ready = bus_start((uint8_t)(address << 1));
        bus_stop();
        if (ready)
            return true;
        if (last)
            break;
    }
    return false;
}
