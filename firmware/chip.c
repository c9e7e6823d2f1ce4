/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "chip.h"

#include "bus.h"
#include "clock.h"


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

enum chip_ready chip_poll_ready(uint8_t address, uint16_t since)
{
    /* The clock ticks every millisecond and the STOP may have come just
     * before a tick: only a poll that starts more than CHIP_READY_WAIT_MS
     * ticks on is sure to come after CHIP_READY_WAIT_MS, and that poll is
     * the last. */
    const bool last = (uint16_t)(clock_ms() - since) > CHIP_READY_WAIT_MS;
    const bool ready = bus_start((uint8_t)(address << 1));
    bus_stop();
    if (ready)
        return CHIP_READY;
    return last ? CHIP_GAVE_UP : CHIP_BUSY;
}

bool chip_wait_ready(uint8_t address, uint16_t since)
{
    for (uint16_t poll = 0; poll < CHIP_POLL_LIMIT; ++poll) {
        const enum chip_ready ready = chip_poll_ready(address, since);
        if (ready != CHIP_BUSY)
            return ready == CHIP_READY;
    }
    return false;
}
