/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The request table as the firmware would see it: built as C99 and C11
 * here, and with avr-gcc as the firmware is. Nothing links it. */

#include "protocol.h"

const struct request_shape *protocol_check_shape(uint8_t letter);
int protocol_check_pause(uint8_t letter);
uint32_t protocol_check_baud(uint8_t digit);
uint16_t protocol_check_crc(const uint8_t *bytes, uint16_t count);

const struct request_shape *protocol_check_shape(uint8_t letter)
{
    for (unsigned i = 0; i < REQUEST_SHAPE_COUNT; ++i) {
        if (request_shapes[i].letter == letter)
            return &request_shapes[i];
    }
    return 0;
}

/* The letters are constants a switch takes; the times are values. */
int protocol_check_pause(uint8_t letter)
{
    switch (letter) {
    case CMD_VERSION:
        return PAUSE_VERSION_MS;
    case CMD_DETECT:
        return PAUSE_DETECT_MS;
    case CMD_PROBE:
        return PAUSE_PROBE_MS;
    case CMD_BEGIN_SHORT:
    case CMD_BEGIN_LONG:
        return PAUSE_BEGIN_READ_MS;
    case CMD_READ:
    case CMD_LONG_READ:
        return PAUSE_READ_MS;
    case CMD_WRITE:
        return PAUSE_WRITE_MS;
    case CMD_BUS_SPEED:
    case CMD_LINE_SPEED:
        return PAUSE_SPEED_MS;
    case CMD_PAGE_WRITE:
        return PAUSE_PAGE_WRITE_MS;
    default:
        return REQUEST_GAP_MS;
    }
}

uint32_t protocol_check_baud(uint8_t digit)
{
    for (unsigned i = 0; i < sizeof line_speeds / sizeof line_speeds[0]; ++i) {
        if (line_speeds[i].digit == digit)
            return line_speeds[i].baud;
    }
    return 0;
}

uint16_t protocol_check_crc(const uint8_t *bytes, uint16_t count)
{
    uint16_t crc = PAGE_CRC_INIT;
    while (count--)
        crc = page_crc_update(crc, *bytes++);
    return crc;
}
