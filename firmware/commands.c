/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "commands.h"

#include "bus.h"
#include "chip.h"
#include "clock.h"
#include "detect.h"
#include "line.h"
#include "linkspeed.h"
#include "request.h"

#include "hardware/protocol.h"

#include <stdbool.h>
#include <stddef.h>

static struct parser parser;

/* A read session: from a begin-read request on, reads go on from position
 * with width address bytes; width 0 outside a session. */
static struct {
    uint8_t width;
    uint32_t position;
} session;

enum write_state {
    WRITE_NONE,   /* nothing sent to the bus yet */
    WRITE_OPEN,   /* the part has acknowledged everything so far */
    WRITE_FAILED, /* refused; the rest of the request is dropped */
};

static struct {
    enum write_state state;
    uint8_t device;
} writing;

static void end_session(void)
{
    session.width = 0;
}

static void put_text(const char *text)
{
    while (*text)
        line_put((uint8_t)*text++);
}

static void run_version(const uint8_t *args)
{
    (void)args;
    end_session();
    bus_set_fast(false);
    put_text(FIRMWARE_VERSION_ANSWER);
}

static void run_detect(const uint8_t *args)
{
    (void)args;
    end_session();
    char digits[3];
    detect(digits);
    for (uint8_t i = 0; i < 3; ++i)
        line_put((uint8_t)digits[i]);
}

static void run_probe(const uint8_t *args)
{
    end_session();
    line_put(chip_probe(args[0]) ? REPLY_PRESENT : REPLY_REFUSED);
}

static void begin_session(uint8_t width, uint8_t echo)
{
    session.width = width;
    session.position = 0;
    line_put(echo);
}

static void run_begin_short(const uint8_t *args)
{
    (void)args;
    begin_session(1, CMD_BEGIN_SHORT);
}

static void run_begin_long(const uint8_t *args)
{
    (void)args;
    begin_session(2, CMD_BEGIN_LONG);
}

/* Streams count bytes to the line as they come off the bus. Inside a
 * session a device address reads from the session's position; any other
 * address byte is the AT24C01's word address. A part that fails leaves the
 * answer short, which the program reports. */
static void read_out(uint8_t address, uint32_t count)
{
    uint8_t word[2] = {0, 0};
    uint8_t width = 0;
    if (session.width && (address & 0xF8) == DEV_ADDR_BASE) {
        width = session.width;
        if (width == 2) {
            word[0] = (uint8_t)(session.position >> 8);
            word[1] = (uint8_t)session.position;
        } else {
            word[0] = (uint8_t)session.position;
        }
        session.position += count;
    }
    if (count == 0 || !chip_read_start(address, word, width))
        return;
    while (count) {
        --count;
        const int byte = bus_read(count != 0);
        if (byte < 0)
            break;
        line_put((uint8_t)byte);
    }
    bus_stop();
}

static void run_read(const uint8_t *args)
{
    read_out(args[0], args[1]);
}

static void run_long_read(const uint8_t *args)
{
    const uint16_t count = (uint16_t)((args[1] << 8) | args[2]);
    read_out(args[0], count ? count : 0x10000UL);
}

/* Writes go to the bus while the request arrives; only the STOP after its
 * last byte makes the part write. */
static void begin_write(const uint8_t *args)
{
    (void)args;
    end_session();
    writing.state = WRITE_NONE;
}

static void write_data(uint8_t byte)
{
    if (writing.state == WRITE_NONE) {
        writing.device = byte;
        writing.state = WRITE_FAILED;
        if (byte > 0x7F || !bus_free())
            return;
        if (bus_start((uint8_t)(byte << 1)))
            writing.state = WRITE_OPEN;
        else
            bus_stop();
        return;
    }
    if (writing.state == WRITE_OPEN && !bus_write(byte)) {
        bus_abort();
        writing.state = WRITE_FAILED;
    }
}

static void run_write(const uint8_t *args)
{
    (void)args;
    uint8_t reply = REPLY_REFUSED;
    if (writing.state == WRITE_OPEN) {
        bus_stop();
        reply = chip_wait_ready(writing.device) ? REPLY_WRITTEN : REPLY_BUSY;
    }
    writing.state = WRITE_NONE;
    line_put(reply);
}

static void drop_write(void)
{
    if (writing.state == WRITE_OPEN)
        bus_abort();
    writing.state = WRITE_NONE;
}

static void run_line_speed(const uint8_t *args)
{
    linkspeed_request(args[0], clock_ms());
}

static void run_bus_speed(const uint8_t *args)
{
    if (args[0] != BUS_SPEED_100KHZ && args[0] != BUS_SPEED_400KHZ) {
        line_put(REPLY_REFUSED);
        return;
    }
    bus_set_fast(args[0] == BUS_SPEED_400KHZ);
    line_put(CMD_BUS_SPEED);
}

/* One row for each request shape of hardware/protocol.h, with its letter,
 * arguments and count range. */
static const struct command commands[] = {
    /* letter, fixed args, count range, run, begin, data, drop */
    {CMD_VERSION, VERSION_ARGS, 0, 0, run_version, NULL, NULL, NULL},
    {CMD_DETECT, DETECT_ARGS, 0, 0, run_detect, NULL, NULL, NULL},
    {CMD_PROBE, PROBE_ARGS, 0, 0, run_probe, NULL, NULL, NULL},
    {CMD_BEGIN_SHORT, BEGIN_READ_ARGS, 0, 0, run_begin_short, NULL, NULL, NULL},
    {CMD_BEGIN_LONG, BEGIN_READ_ARGS, 0, 0, run_begin_long, NULL, NULL, NULL},
    {CMD_READ, READ_ARGS, 0, 0, run_read, NULL, NULL, NULL},
    {CMD_WRITE, WRITE_ARGS, WRITE_COUNT_MIN, WRITE_COUNT_MAX, run_write, begin_write, write_data, drop_write},
    /* Extensions, named by the version answer's tag. */
    {CMD_LONG_READ, LONG_READ_ARGS, 0, 0, run_long_read, NULL, NULL, NULL},
    {CMD_LINE_SPEED, LINE_SPEED_ARGS, 0, 0, run_line_speed, NULL, NULL, NULL},
    {CMD_BUS_SPEED, BUS_SPEED_ARGS, 0, 0, run_bus_speed, NULL, NULL, NULL},
};

#define COMMAND_COUNT (sizeof commands / sizeof commands[0])

/* A row for each shape; the host's tests compare them row by row. */
_Static_assert(COMMAND_COUNT == REQUEST_SHAPE_COUNT, "the request table misses a request or has one too many");

const struct command *firmware_commands(uint8_t *count)
{
    *count = (uint8_t)COMMAND_COUNT;
    return commands;
}

void firmware_reset(void)
{
    parser_init(&parser, commands, (uint8_t)COMMAND_COUNT);
    end_session();
    writing.state = WRITE_NONE;
    linkspeed_reset();
    bus_set_fast(false);
}

void firmware_receive(uint8_t byte, uint16_t now)
{
    if (!linkspeed_byte(byte, now))
        parser_byte(&parser, byte, now);
    /* A long answer keeps the line in use until it ends. */
    linkspeed_touch(clock_ms());
}

void firmware_line_error(void)
{
    if (linkspeed_error())
        parser_drop(&parser);
}

void firmware_idle(uint16_t now)
{
    parser_tick(&parser, now);
    if (linkspeed_tick(now))
        parser_drop(&parser);
}
