/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_HARDWARE_PROTOCOL_H
#define KARVELIN_HARDWARE_PROTOCOL_H

/* The board's requests as they travel on the serial line: the command
 * letters, the answers, the capability tag, the speed digits, the times
 * both ends keep, and one row per request that says how long it is. The
 * firmware, the program, both simulated boards and their logs take them from
 * here; docs/protocol.md says what each request does. Plain C, so that the
 * firmware can include it as well; C++ sees the tables as constexpr and
 * finds a request's length with hardware/protocoltable.h. */

#include <stdint.h>

/* Bytes on the wire are of a byte type in C++, so that they fill a request's
 * bytes as they are. Times are constants in C and ints in C++, so that the
 * program's arithmetic with them (doubles included) stays plain. */
#ifdef __cplusplus
#define KARVELIN_PROTOCOL_BYTE : uint8_t
#define KARVELIN_PROTOCOL_TIME(name, ms) inline constexpr int name = ms
#define KARVELIN_PROTOCOL_NUMBER(name, n) inline constexpr int name = n
#define KARVELIN_PROTOCOL_TABLE inline constexpr
#define KARVELIN_PROTOCOL_FUNCTION constexpr inline
#else
#define KARVELIN_PROTOCOL_BYTE
#define KARVELIN_PROTOCOL_TIME(name, ms) enum { name = ms }
#define KARVELIN_PROTOCOL_NUMBER(name, n) enum { name = n }
#define KARVELIN_PROTOCOL_TABLE static const
/* The board calls the checksum for every byte of a page: inlined there. */
#if defined(__GNUC__)
#define KARVELIN_PROTOCOL_FUNCTION static inline __attribute__((always_inline))
#else
#define KARVELIN_PROTOCOL_FUNCTION static inline
#endif
#endif

/* The letter that starts each request. */
enum KARVELIN_PROTOCOL_BYTE {
    CMD_VERSION = 0x56,     /* V: the version digit, then the tag */
    CMD_DETECT = 0x54,      /* T: three digits, type, address bits, mask */
    CMD_PROBE = 0x50,       /* P, address */
    CMD_BEGIN_SHORT = 0x7A, /* z: a read session with one address byte; echoed */
    CMD_BEGIN_LONG = 0x5A,  /* Z: the same with two; echoed */
    CMD_READ = 0x52,        /* R, address or device byte, count */
    CMD_WRITE = 0x57,       /* W, count, the bytes it counts */
    /* The extensions, for a board that names them in its tag. */
    CMD_BUS_SPEED = 0x46,  /* F, a BUS_SPEED_ digit; echoed */
    CMD_LONG_READ = 0x4C,  /* L, address or device byte, count high, count low */
    CMD_LINE_SPEED = 0x53, /* S, a LINE_SPEED_ digit; echoed at the old rate */
    CMD_PAGE_WRITE = 0x58, /* X, flags, device, address high and low, count high and
                            * low, the bytes it counts, CRC high and low */
    CMD_FAMILY = 0x51,     /* Q, family, op, flags, address (3 bytes), length high and
                            * low, count high and low, the bytes it counts, CRC high
                            * and low: the SPI and Microwire parts */
    LINE_CONFIRM = 0x55,   /* U: sent at the new rate, echoed there; no request */
};

/* The answers that are no echo of their request. */
enum KARVELIN_PROTOCOL_BYTE {
    REPLY_PRESENT = 0x59, /* Y: a part acknowledged the probe's address */
    REPLY_WRITTEN = 0x41, /* A: written, and the write cycle is over */
    REPLY_REFUSED = 0x4E, /* N: not acknowledged, or a speed digit of no kind */
    REPLY_BUSY = 0x42,    /* B: the part still busy after acknowledge polling */
    REPLY_BAD_CHECK = 0x43, /* C: a page write's checksum, flags or count is wrong;
                             * nothing written */
    REPLY_PROTECTED = 0x57, /* W: the part refused the write (an SPI part's block
                             * protection or its WP pin); nothing written */
};

/* Address bytes. */
enum KARVELIN_PROTOCOL_BYTE {
    DEV_ADDR_BASE = 0x50,      /* a 24Cxx part's 7-bit address; OR the block 0..7 */
    PROBE_ADDR_AT24C01 = 0x78, /* answered by the AT24C01 only */
};

/* The tag after the version digit: K, one letter for each extension, a line
 * feed. */
enum KARVELIN_PROTOCOL_BYTE {
    TAG_KARVELIN = 'K', /* first: the board runs Karvelin's firmware */
    TAG_EARLY_ANSWERS = 'E',
    TAG_BUS_SPEED = 'F',
    TAG_LONG_READ = 'L',
    TAG_LINE_SPEED = 'S',
    TAG_PAGE_WRITE = 'P',
    TAG_BUS_1MHZ = 'M', /* F takes BUS_SPEED_1MHZ; no request of its own */
    TAG_SPI = 'I',       /* Q with FAMILY_SPI */
    TAG_MICROWIRE = 'O', /* Q with FAMILY_MICROWIRE; a board names Q by either */
    TAG_END = '\n',
};

/* The digits of the speed requests. */
enum KARVELIN_PROTOCOL_BYTE {
    BUS_SPEED_100KHZ = '1',
    BUS_SPEED_400KHZ = '4',
    BUS_SPEED_1MHZ = 'M', /* only from a board whose tag has TAG_BUS_1MHZ */
    LINE_SPEED_38400 = '0', /* the rate at reset, and back to it */
    LINE_SPEED_250000 = '1',
    LINE_SPEED_500000 = '2',
    LINE_SPEED_1000000 = '3',
};

/* Fixed argument bytes after each letter, and the range of a write's count:
 * the device byte, one or two address bytes and 1 to 16 data bytes, or the
 * AT24C01's address and 4 data bytes. No request carries another count.
 * A page write's count is two bytes and its own (PAGE_WRITE_COUNT_). */
enum KARVELIN_PROTOCOL_BYTE {
    VERSION_ARGS = 0,
    DETECT_ARGS = 0,
    PROBE_ARGS = 1,
    BEGIN_READ_ARGS = 0,
    READ_ARGS = 2,
    WRITE_ARGS = 1,
    WRITE_COUNT_MIN = 3,
    WRITE_COUNT_MAX = 19,
    BUS_SPEED_ARGS = 1,
    LONG_READ_ARGS = 3,
    LINE_SPEED_ARGS = 1,
    PAGE_WRITE_ARGS = 6,
    FAMILY_ARGS = 10,
    REQUEST_MAX_ARGS = 10,
};

/* A page write's data bytes: one page of the part at most, never across
 * one, and no part has pages above 256 bytes. The CRC follows them. */
KARVELIN_PROTOCOL_NUMBER(PAGE_WRITE_COUNT_MIN, 1);
KARVELIN_PROTOCOL_NUMBER(PAGE_WRITE_COUNT_MAX, 256);
KARVELIN_PROTOCOL_NUMBER(PAGE_WRITE_CRC_BYTES, 2);

/* A page write's flags byte: bits 1..0 are the address bytes the part takes
 * after its device byte (0: the AT24C01, whose device byte is its word
 * address; 1; 2). The other bits are 0. */
enum KARVELIN_PROTOCOL_BYTE {
    PAGE_FLAGS_ADDRESS_BYTES = 0x03,
    PAGE_ADDRESS_BYTES_MAX = 2,
};

/* The family request Q: the part's family, what to do, and the flags that
 * say how the part is addressed; a 24-bit byte address, high byte first
 * (a 93Cxx x16 part's byte address is twice its word address); the length
 * a read asks for; the count of data bytes that follow (a write's, 0 for the
 * others); then the page write's CRC over every byte from Q to the last data
 * byte. A board answers C (REPLY_BAD_CHECK) and does nothing when the CRC,
 * the family, the op, the flags, the length or the count is wrong. */
enum KARVELIN_PROTOCOL_BYTE {
    FAMILY_SPI = 'S',       /* 25xx on the SPI unit's pins */
    FAMILY_MICROWIRE = 'M', /* 93Cxx on the Microwire pins */
};

enum KARVELIN_PROTOCOL_BYTE {
    /* length 1..FAMILY_READ_MAX bytes, count 0: the bytes, streamed, short
     * when the part fails */
    FAMILY_OP_READ = 'R',
    /* length 0, count 1..FAMILY_WRITE_MAX (SPI: inside one page of the part;
     * Microwire: whole words): A, C, N, B or W */
    FAMILY_OP_WRITE = 'W',
    /* length 0, count 0, the address 0: the whole part erased (Microwire
     * ERAL): A, C, N, B or W. SPI parts are erased by writes of FF. */
    FAMILY_OP_ERASE = 'E',
    /* length 0, count 0, the address 0: three bytes, Y (a part, its size
     * found), B (a part answers, its contents cannot tell its size) or N (no
     * part); the address bits found (0 when none); the SPI status register,
     * or the Microwire organisation found (0 x8, 1 x16) */
    FAMILY_OP_DETECT = 'T',
    /* SPI only, length 0, count 0: the status register, one byte */
    FAMILY_OP_STATUS = 'S',
};

/* The flags byte of an SPI part: its address bytes (1 to 3), whether its
 * ninth address bit goes into the instruction (the 25xx040), and the clock. */
enum KARVELIN_PROTOCOL_BYTE {
    SPI_FLAGS_ADDRESS_BYTES = 0x03,
    SPI_FLAG_NINTH_BIT = 0x04,
    SPI_FLAGS_CLOCK = 0x30,
    SPI_CLOCK_SHIFT = 4,
    SPI_CLOCK_1MHZ = 0, /* the default */
    SPI_CLOCK_2MHZ = 1,
    SPI_CLOCK_4MHZ = 2,
};

/* The flags byte of a Microwire part: its address width in the instruction
 * (6 to 11 bits) and its organisation (the ORG pin: low x8, high x16). */
enum KARVELIN_PROTOCOL_BYTE {
    MICROWIRE_FLAGS_ADDRESS_BITS = 0x1F,
    MICROWIRE_ADDRESS_BITS_MIN = 6,
    MICROWIRE_ADDRESS_BITS_MAX = 11,
    MICROWIRE_FLAG_X16 = 0x20,
};

#ifdef __cplusplus
inline constexpr int FAMILY_READ_MAX = 65535;
#else
#define FAMILY_READ_MAX ((uint16_t)65535) /* above the AVR's int: no enum */
#endif
KARVELIN_PROTOCOL_NUMBER(FAMILY_WRITE_MAX, 256);
/* Microwire writes a word per write cycle: a request carries a few. */
KARVELIN_PROTOCOL_NUMBER(MICROWIRE_WRITE_MAX, 64);

/* The page write's checksum: CRC-16/CCITT-FALSE (polynomial 0x1021, no
 * reflection, no final xor) from PAGE_CRC_INIT over every byte from the
 * letter to the last data byte, sent high byte first. A line that flips,
 * drops or adds bytes cannot make a good one but by chance (1 in 65536),
 * and a flip of up to three bits never. */
#ifdef __cplusplus
inline constexpr uint16_t PAGE_CRC_INIT = 0xFFFF;
#else
#define PAGE_CRC_INIT ((uint16_t)0xFFFF) /* above the AVR's int: no enum */
#endif

/* The checksum one byte further: crc << 8 ^ x << 12 ^ x << 5 ^ x, where
 * x is the high byte and the new one folded, in byte arithmetic without a
 * table, so the board's 8-bit processor keeps up with the fast line. */
KARVELIN_PROTOCOL_FUNCTION uint16_t page_crc_update(uint16_t crc, uint8_t byte)
{
    uint8_t x = (uint8_t)((crc >> 8) ^ byte);
    x = (uint8_t)(x ^ (x >> 4));
    const uint8_t high = (uint8_t)((uint8_t)crc ^ (uint8_t)(x << 4) ^ (uint8_t)(x >> 3));
    const uint8_t low = (uint8_t)((uint8_t)(x << 5) ^ x);
    return (uint16_t)(high << 8 | low);
}

/* The program's pause after each request: the board's whole answer is in
 * by its end. With early answers it is the longest wait. */
KARVELIN_PROTOCOL_TIME(PAUSE_VERSION_MS, 20);
KARVELIN_PROTOCOL_TIME(PAUSE_DETECT_MS, 300);
KARVELIN_PROTOCOL_TIME(PAUSE_PROBE_MS, 50);
KARVELIN_PROTOCOL_TIME(PAUSE_BEGIN_READ_MS, 20);
KARVELIN_PROTOCOL_TIME(PAUSE_READ_MS, 30);
KARVELIN_PROTOCOL_TIME(PAUSE_WRITE_MS, 30);
/* The answers to F and S, and each step of the switch to a faster line. */
KARVELIN_PROTOCOL_TIME(PAUSE_SPEED_MS, 20);
/* From a page write's last byte (or the answer to the request before it,
 * when that comes later) to its answer: a page of 256 bytes on the bus at
 * 100 kHz (about 25 ms), then acknowledge polling until the write cycle is
 * over (A, about 10 ms after the last byte for the slowest datasheet) or
 * for 20 ms (B), and the answer's byte. */
KARVELIN_PROTOCOL_TIME(PAUSE_PAGE_WRITE_MS, 50);
/* Q: an SPI write waits as a page write does; a Microwire write 20 ms a word
 * (its write cycle, bounded, then READY) and 20 ms more; an erase of a whole
 * Microwire part, 50 ms; a detect, as T. A read's answer is streamed as L's
 * is, PAUSE_READ_MS after its last byte. */
KARVELIN_PROTOCOL_TIME(PAUSE_MICROWIRE_WORD_MS, 20);
KARVELIN_PROTOCOL_TIME(PAUSE_MICROWIRE_ERASE_MS, 50);
KARVELIN_PROTOCOL_TIME(PAUSE_FAMILY_DETECT_MS, 300);

/* The board's side. A request whose next byte is later than this is dropped,
 * and line noise lasts until no byte has come for this long: below the
 * shortest pause, so a request cut short is gone before the next one. */
KARVELIN_PROTOCOL_TIME(REQUEST_GAP_MS, 10);
/* After switching to a faster line the board waits this long for U; a
 * faster line that stays idle this long goes back to 38400 by itself. */
KARVELIN_PROTOCOL_TIME(LINKSPEED_CONFIRM_MS, 200);
KARVELIN_PROTOCOL_TIME(LINKSPEED_IDLE_MS, 1000);

/* How a request is laid out on the wire. */
struct request_shape {
    uint8_t letter;
    uint8_t args; /* fixed argument bytes after the letter */
    /* A counted request (count_max nonzero): its last count_bytes arguments
     * count the bytes that follow, high byte first, from count_min to
     * count_max; trailer bytes (a checksum) follow those. */
    uint8_t count_bytes;
    uint16_t count_min;
    uint16_t count_max;
    uint8_t trailer;
    uint8_t tag; /* the tag letter that names an extension; 0 for the base requests */
};

/* clang-format off */
KARVELIN_PROTOCOL_TABLE struct request_shape request_shapes[] = {
    {.letter = CMD_VERSION,     .args = VERSION_ARGS,    .count_bytes = 0, .count_min = 0,                    .count_max = 0,                    .trailer = 0,                    .tag = 0},
    {.letter = CMD_DETECT,      .args = DETECT_ARGS,     .count_bytes = 0, .count_min = 0,                    .count_max = 0,                    .trailer = 0,                    .tag = 0},
    {.letter = CMD_PROBE,       .args = PROBE_ARGS,      .count_bytes = 0, .count_min = 0,                    .count_max = 0,                    .trailer = 0,                    .tag = 0},
    {.letter = CMD_BEGIN_SHORT, .args = BEGIN_READ_ARGS, .count_bytes = 0, .count_min = 0,                    .count_max = 0,                    .trailer = 0,                    .tag = 0},
    {.letter = CMD_BEGIN_LONG,  .args = BEGIN_READ_ARGS, .count_bytes = 0, .count_min = 0,                    .count_max = 0,                    .trailer = 0,                    .tag = 0},
    {.letter = CMD_READ,        .args = READ_ARGS,       .count_bytes = 0, .count_min = 0,                    .count_max = 0,                    .trailer = 0,                    .tag = 0},
    {.letter = CMD_WRITE,       .args = WRITE_ARGS,      .count_bytes = 1, .count_min = WRITE_COUNT_MIN,      .count_max = WRITE_COUNT_MAX,      .trailer = 0,                    .tag = 0},
    {.letter = CMD_BUS_SPEED,   .args = BUS_SPEED_ARGS,  .count_bytes = 0, .count_min = 0,                    .count_max = 0,                    .trailer = 0,                    .tag = TAG_BUS_SPEED},
    {.letter = CMD_LONG_READ,   .args = LONG_READ_ARGS,  .count_bytes = 0, .count_min = 0,                    .count_max = 0,                    .trailer = 0,                    .tag = TAG_LONG_READ},
    {.letter = CMD_LINE_SPEED,  .args = LINE_SPEED_ARGS, .count_bytes = 0, .count_min = 0,                    .count_max = 0,                    .trailer = 0,                    .tag = TAG_LINE_SPEED},
    {.letter = CMD_PAGE_WRITE,  .args = PAGE_WRITE_ARGS, .count_bytes = 2, .count_min = PAGE_WRITE_COUNT_MIN, .count_max = PAGE_WRITE_COUNT_MAX, .trailer = PAGE_WRITE_CRC_BYTES, .tag = TAG_PAGE_WRITE},
    {.letter = CMD_FAMILY,      .args = FAMILY_ARGS,     .count_bytes = 2, .count_min = 0,                    .count_max = FAMILY_WRITE_MAX,     .trailer = PAGE_WRITE_CRC_BYTES, .tag = TAG_SPI},
};
/* clang-format on */

#define REQUEST_SHAPE_COUNT (sizeof request_shapes / sizeof request_shapes[0])

/* The rates a line speed digit names. The board makes each exactly at 16 MHz
 * (38400 within 0.2 %). */
struct line_speed {
    uint8_t digit;
    uint32_t baud;
};

/* clang-format off */
KARVELIN_PROTOCOL_TABLE struct line_speed line_speeds[] = {
    {.digit = LINE_SPEED_38400,   .baud = 38400},
    {.digit = LINE_SPEED_250000,  .baud = 250000},
    {.digit = LINE_SPEED_500000,  .baud = 500000},
    {.digit = LINE_SPEED_1000000, .baud = 1000000},
};
/* clang-format on */

#undef KARVELIN_PROTOCOL_BYTE
#undef KARVELIN_PROTOCOL_TIME
#undef KARVELIN_PROTOCOL_NUMBER
#undef KARVELIN_PROTOCOL_TABLE
#undef KARVELIN_PROTOCOL_FUNCTION

#endif
