/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "commands.h"

#include "bus.h"
#include "chip.h"
#include "clock.h"
#include "detect.h"
#include "line.h"
#include "linkspeed.h"
#include "mwpart.h"
#include "noinit.h"
#include "request.h"
#include "spipart.h"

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
    bool sending; /* a byte is still on the bus */
} writing;

/* A page write (and a family request) is taken whole before any of it
 * reaches the part: only a request whose checksum holds is carried out, so
 * line noise never is. The checksum runs over the CRC bytes as well, which
 * leaves 0 behind a good one. Both requests share the buffer: a write's
 * bytes are on their way to the part before the next request's come in. */
static struct {
    uint16_t crc;
    uint16_t count; /* data bytes the request carries */
    uint16_t have;  /* data and checksum bytes received */
} page;
static uint8_t page_bytes[PAGE_WRITE_COUNT_MAX + PAGE_WRITE_CRC_BYTES] FIRMWARE_NOINIT;

/* A write whose part is in its write cycle, a 24Cxx part's or a 25xx
 * part's. Its answer waits: the main loop polls the part between line
 * bytes, and the next request's bytes come in meanwhile; the answer goes
 * out when the part answers again (or polling gives up), at the latest
 * before the next request runs. */
static struct {
    bool pending;
    bool spi;       /* a 25xx part, its SPI unit still on */
    uint8_t device; /* a 24Cxx part's address */
    uint16_t since; /* the STOP, or CS rising */
    uint16_t polls;
} cycle;

static void begin_cycle(uint8_t device)
{
    bus_stop();
    cycle.pending = true;
    cycle.spi = false;
    cycle.device = device;
    cycle.since = clock_ms();
    cycle.polls = 0;
}

static void begin_spi_cycle(void)
{
    cycle.pending = true;
    cycle.spi = true;
    cycle.since = clock_ms();
    cycle.polls = 0;
}

static void end_cycle(bool ready)
{
    cycle.pending = false;
    if (cycle.spi)
        spipart_close();
    line_put(ready ? REPLY_WRITTEN : REPLY_BUSY);
}

/* Before every request runs: the write before it answers first. */
static void settle(void)
{
    if (!cycle.pending)
        return;
    end_cycle(cycle.spi ? spipart_wait_ready(cycle.since) : chip_wait_ready(cycle.device, cycle.since));
}

/* Between line bytes: one poll of the write under way. */
static void poll_cycle(void)
{
    if (!cycle.pending)
        return;
    const enum chip_ready ready =
        cycle.spi ? spipart_poll_ready(cycle.since) : chip_poll_ready(cycle.device, cycle.since);
    if (ready == CHIP_BUSY && ++cycle.polls < CHIP_POLL_LIMIT)
        return;
    end_cycle(ready == CHIP_READY);
    linkspeed_touch(clock_ms());
}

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
    bus_set_speed(BUS_100KHZ);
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
    bus_read_out(count, line_put);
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

/* Writes go to the bus while the request arrives, each byte while the
 * next one comes from the line; only the STOP after its last byte makes
 * the part write. */
static void begin_write(const uint8_t *args)
{
    (void)args;
    settle();
    end_session();
    writing.state = WRITE_NONE;
    writing.sending = false;
}

/* Waits for the byte on the bus; false, with the part told to drop what it
 * got, when it was refused. */
static bool write_sent(void)
{
    if (!writing.sending)
        return true;
    writing.sending = false;
    if (bus_sent())
        return true;
    bus_abort();
    writing.state = WRITE_FAILED;
    return false;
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
    if (writing.state == WRITE_OPEN && write_sent()) {
        bus_send(byte);
        writing.sending = true;
    }
}

static void run_write(const uint8_t *args)
{
    (void)args;
    if (writing.state == WRITE_OPEN && write_sent())
        begin_cycle(writing.device);
    else
        line_put(REPLY_REFUSED);
    writing.state = WRITE_NONE;
}

static void drop_write(void)
{
    if (writing.state == WRITE_OPEN && write_sent())
        bus_abort();
    writing.state = WRITE_NONE;
}

/* The page write's arguments, as the request carries them. */
enum {
    PAGE_ARG_FLAGS,
    PAGE_ARG_DEVICE,
    PAGE_ARG_ADDRESS_HIGH,
    PAGE_ARG_ADDRESS_LOW,
    PAGE_ARG_COUNT_HIGH,
    PAGE_ARG_COUNT_LOW,
};

static void begin_page(const uint8_t *args)
{
    end_session();
    uint16_t crc = page_crc_update(PAGE_CRC_INIT, CMD_PAGE_WRITE);
    for (uint8_t i = 0; i < PAGE_WRITE_ARGS; ++i)
        crc = page_crc_update(crc, args[i]);
    page.crc = crc;
    page.count = (uint16_t)(args[PAGE_ARG_COUNT_HIGH] << 8 | args[PAGE_ARG_COUNT_LOW]);
    page.have = 0;
}

static void page_data(uint8_t byte)
{
    page_bytes[page.have++] = byte;
    page.crc = page_crc_update(page.crc, byte);
}

static bool page_intact(const uint8_t *args)
{
    const uint8_t flags = args[PAGE_ARG_FLAGS];
    return page.crc == 0 && (flags & (uint8_t)~PAGE_FLAGS_ADDRESS_BYTES) == 0
           && (flags & PAGE_FLAGS_ADDRESS_BYTES) <= PAGE_ADDRESS_BYTES_MAX;
}

/* S device+W, the address bytes the part takes, the data, P: one bus write,
 * which the part writes as one page; its answer waits for the write cycle.
 * A byte not acknowledged ends it with Sr P, so the part writes nothing of
 * it, and the answer is N at once. */
static bool write_page(const uint8_t *args)
{
    const uint8_t device = args[PAGE_ARG_DEVICE];
    const uint8_t width = args[PAGE_ARG_FLAGS] & PAGE_FLAGS_ADDRESS_BYTES;
    const uint8_t *address = args + PAGE_ARG_ADDRESS_LOW + 1 - width;
    if (device > 0x7F || !bus_free())
        return false;
    if (!bus_start((uint8_t)(device << 1))) {
        bus_stop();
        return false;
    }
    for (uint8_t i = 0; i < width; ++i) {
        if (!bus_write(address[i])) {
            bus_abort();
            return false;
        }
    }
    if (!bus_write_out(page_bytes, page.count)) {
        bus_abort();
        return false;
    }
    begin_cycle(device);
    return true;
}

static void run_page(const uint8_t *args)
{
    if (!page_intact(args))
        line_put(REPLY_BAD_CHECK);
    else if (!write_page(args))
        line_put(REPLY_REFUSED);
}

static void drop_page(void)
{
    page.have = 0;
}

/* A page write's count no request carries: the noise is over, and the
 * program learns that nothing was written without waiting out its pause. */
static void page_noise_over(void)
{
    line_put(REPLY_BAD_CHECK);
}

static void run_line_speed(const uint8_t *args)
{
    linkspeed_request(args[0], clock_ms());
}

static void run_bus_speed(const uint8_t *args)
{
    switch (args[0]) {
    case BUS_SPEED_100KHZ:
        bus_set_speed(BUS_100KHZ);
        break;
    case BUS_SPEED_400KHZ:
        bus_set_speed(BUS_400KHZ);
        break;
    case BUS_SPEED_1MHZ:
        bus_set_speed(BUS_1MHZ);
        break;
    default:
        line_put(REPLY_REFUSED);
        return;
    }
    line_put(CMD_BUS_SPEED);
}

/* The family request's arguments, as the request carries them. */
enum {
    FAMILY_ARG_FAMILY,
    FAMILY_ARG_OP,
    FAMILY_ARG_FLAGS,
    FAMILY_ARG_ADDRESS_HIGH,
    FAMILY_ARG_ADDRESS_MIDDLE,
    FAMILY_ARG_ADDRESS_LOW,
    FAMILY_ARG_LENGTH_HIGH,
    FAMILY_ARG_LENGTH_LOW,
    FAMILY_ARG_COUNT_HIGH,
    FAMILY_ARG_COUNT_LOW,
};

/* What a family request names, its arguments taken apart. */
struct family_request {
    uint8_t family, op, flags;
    uint32_t address;
    uint16_t length, count;
};

static uint16_t word_at(const uint8_t *bytes)
{
    return (uint16_t)(bytes[0] << 8 | bytes[1]);
}

static void family_begin(const uint8_t *args)
{
    end_session();
    uint16_t crc = page_crc_update(PAGE_CRC_INIT, CMD_FAMILY);
    for (uint8_t i = 0; i < FAMILY_ARGS; ++i)
        crc = page_crc_update(crc, args[i]);
    page.crc = crc;
    page.count = word_at(args + FAMILY_ARG_COUNT_HIGH);
    page.have = 0;
}

/* The SPI flags: 1 to 3 address bytes, the ninth bit only with one, a
 * clock of the three; the address inside what the bytes reach. */
static bool spi_request_fits(const struct family_request *q)
{
    const uint8_t bytes = q->flags & SPI_FLAGS_ADDRESS_BYTES;
    const bool ninth = (q->flags & SPI_FLAG_NINTH_BIT) != 0;
    if ((q->flags & (uint8_t)~(SPI_FLAGS_ADDRESS_BYTES | SPI_FLAG_NINTH_BIT | SPI_FLAGS_CLOCK)) != 0 || bytes == 0
        || (ninth && bytes != 1) || (q->flags & SPI_FLAGS_CLOCK) >> SPI_CLOCK_SHIFT > SPI_CLOCK_4MHZ)
        return false;
    const uint32_t space = bytes == 3 ? 0x1000000UL : ninth ? 0x200UL : (uint32_t)1 << (8 * bytes);
    switch (q->op) {
    case FAMILY_OP_READ:
        return q->address < space && q->length != 0 && q->count == 0;
    case FAMILY_OP_WRITE:
        /* Inside one page: no part's page is larger than 256 bytes or lies
         * across a multiple of 256. */
        return q->length == 0 && q->count != 0 && (q->address & 0xFF) + q->count <= 0x100
               && q->address + q->count <= space;
    case FAMILY_OP_DETECT:
        return q->address == 0 && q->length == 0 && q->count == 0;
    case FAMILY_OP_STATUS:
        return q->length == 0 && q->count == 0;
    default:
        return false; /* an SPI part is erased by writes */
    }
}

/* The Microwire flags: an address width of 6 to 11 bits, x8 or x16; a
 * x16 part's addresses and lengths even, words inside the width. */
static bool microwire_request_fits(const struct family_request *q)
{
    const uint8_t width = q->flags & MICROWIRE_FLAGS_ADDRESS_BITS;
    const bool x16 = (q->flags & MICROWIRE_FLAG_X16) != 0;
    if ((q->flags & (uint8_t)~(MICROWIRE_FLAGS_ADDRESS_BITS | MICROWIRE_FLAG_X16)) != 0
        || width < MICROWIRE_ADDRESS_BITS_MIN || width > MICROWIRE_ADDRESS_BITS_MAX)
        return false;
    const uint8_t unit_shift = x16 ? 1 : 0;
    const uint32_t units = (uint32_t)1 << width;
    const bool even = !x16 || ((q->address | q->length | q->count) & 1) == 0;
    switch (q->op) {
    case FAMILY_OP_READ:
        return even && (q->address >> unit_shift) < units && q->length != 0 && q->count == 0;
    case FAMILY_OP_WRITE:
        return even && q->length == 0 && q->count != 0 && q->count <= MICROWIRE_WRITE_MAX
               && ((q->address + q->count) >> unit_shift) <= units;
    case FAMILY_OP_ERASE:
    case FAMILY_OP_DETECT:
        return q->address == 0 && q->length == 0 && q->count == 0;
    default:
        return false; /* no status register */
    }
}

static bool family_intact(const uint8_t *args, struct family_request *q)
{
    q->family = args[FAMILY_ARG_FAMILY];
    q->op = args[FAMILY_ARG_OP];
    q->flags = args[FAMILY_ARG_FLAGS];
    q->address = (uint32_t)args[FAMILY_ARG_ADDRESS_HIGH] << 16 | word_at(args + FAMILY_ARG_ADDRESS_MIDDLE);
    q->length = word_at(args + FAMILY_ARG_LENGTH_HIGH);
    q->count = word_at(args + FAMILY_ARG_COUNT_HIGH);
    if (page.crc != 0)
        return false;
    if (q->family == FAMILY_SPI)
        return spi_request_fits(q);
    return q->family == FAMILY_MICROWIRE && microwire_request_fits(q);
}

static void put_three(const uint8_t answer[3])
{
    for (uint8_t i = 0; i < 3; ++i)
        line_put(answer[i]);
}

static void run_spi(const struct family_request *q)
{
    uint8_t answer[3];
    spipart_open(q->flags);
    switch (q->op) {
    case FAMILY_OP_READ:
        spipart_read(q->flags, q->address, q->length, line_put);
        break;
    case FAMILY_OP_WRITE:
        answer[0] = spipart_write(q->flags, q->address, page_bytes, q->count);
        if (answer[0] == 0) {
            begin_spi_cycle(); /* answered once the part is ready */
            return;
        }
        line_put(answer[0]);
        break;
    case FAMILY_OP_DETECT:
        spipart_detect(answer, page_bytes);
        put_three(answer);
        break;
    default:
        line_put(spipart_status());
        break;
    }
    spipart_close();
}

static void run_microwire(const struct family_request *q)
{
    uint8_t answer[3];
    mwpart_open(q->flags);
    switch (q->op) {
    case FAMILY_OP_READ:
        mwpart_read(q->flags, q->address, q->length, line_stream);
        break;
    case FAMILY_OP_WRITE:
        line_put(mwpart_write(q->flags, q->address, page_bytes, q->count));
        break;
    case FAMILY_OP_ERASE:
        line_put(mwpart_erase(q->flags));
        break;
    default:
        mwpart_detect(q->flags, answer, page_bytes);
        put_three(answer);
        break;
    }
    mwpart_close();
}

/* A family request once its checksum holds: the 24Cxx bus lets go of its
 * lines while the family's pins are driven, and they are inputs again
 * when it is done (a 25xx write's once its cycle is over). */
static void run_family(const uint8_t *args)
{
    struct family_request q;
    if (!family_intact(args, &q)) {
        line_put(REPLY_BAD_CHECK);
        return;
    }
    bus_release();
    if (q.family == FAMILY_SPI)
        run_spi(&q);
    else
        run_microwire(&q);
}

/* One row for each request shape of hardware/protocol.h, with its letter,
 * arguments and count range. */
/* clang-format off */
static const struct command commands[] = {
    /* letter, fixed args, count bytes, count range, trailer, run, begin, data, drop, quiet */
    {CMD_VERSION, VERSION_ARGS, 0, 0, 0, 0, run_version, NULL, NULL, NULL, NULL},
    {CMD_DETECT, DETECT_ARGS, 0, 0, 0, 0, run_detect, NULL, NULL, NULL, NULL},
    {CMD_PROBE, PROBE_ARGS, 0, 0, 0, 0, run_probe, NULL, NULL, NULL, NULL},
    {CMD_BEGIN_SHORT, BEGIN_READ_ARGS, 0, 0, 0, 0, run_begin_short, NULL, NULL, NULL, NULL},
    {CMD_BEGIN_LONG, BEGIN_READ_ARGS, 0, 0, 0, 0, run_begin_long, NULL, NULL, NULL, NULL},
    {CMD_READ, READ_ARGS, 0, 0, 0, 0, run_read, NULL, NULL, NULL, NULL},
    {CMD_WRITE, WRITE_ARGS, 1, WRITE_COUNT_MIN, WRITE_COUNT_MAX, 0, run_write, begin_write, write_data, drop_write, NULL},
    /* Extensions, named by the version answer's tag. */
    {CMD_LONG_READ, LONG_READ_ARGS, 0, 0, 0, 0, run_long_read, NULL, NULL, NULL, NULL},
    {CMD_LINE_SPEED, LINE_SPEED_ARGS, 0, 0, 0, 0, run_line_speed, NULL, NULL, NULL, NULL},
    {CMD_BUS_SPEED, BUS_SPEED_ARGS, 0, 0, 0, 0, run_bus_speed, NULL, NULL, NULL, NULL},
    {CMD_PAGE_WRITE, PAGE_WRITE_ARGS, 2, PAGE_WRITE_COUNT_MIN, PAGE_WRITE_COUNT_MAX, PAGE_WRITE_CRC_BYTES,
     run_page, begin_page, page_data, drop_page, page_noise_over},
    {CMD_FAMILY, FAMILY_ARGS, 2, 0, FAMILY_WRITE_MAX, PAGE_WRITE_CRC_BYTES,
     run_family, family_begin, page_data, drop_page, page_noise_over},
};
/* clang-format on */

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
    parser_init(&parser, commands, (uint8_t)COMMAND_COUNT, settle);
    end_session();
    writing.state = WRITE_NONE;
    cycle.pending = false;
    spipart_close();
    mwpart_close();
    linkspeed_reset();
    bus_set_speed(BUS_100KHZ);
}

void firmware_receive(uint8_t byte, uint16_t now)
{
    bool ran = false;
    if (!linkspeed_byte(byte, now))
        ran = parser_byte(&parser, byte, now);
    /* A long answer keeps the line in use until it ends. */
    linkspeed_touch(ran ? clock_ms() : now);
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
    poll_cycle();
}
