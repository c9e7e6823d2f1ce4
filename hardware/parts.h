/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_HARDWARE_PARTS_H
#define KARVELIN_HARDWARE_PARTS_H

/* The memory parts Karvelin knows, one row each: how the board addresses a
 * part, how large it is, how it takes a write and how fast its bus may run.
 * The program's memory types and both simulated boards read their parts
 * from here. Plain C, so that the firmware can include it as well; C++ sees
 * the table as constexpr (hardware/parttable.h). */

#include <stdint.h>

/* Type codes: how the board addresses a part. */
#define TYPE_NONE 0      /* no memory; every transfer refuses to start */
#define TYPE_AT24C01 1   /* the "AT24C01!": its word address in place of a device byte */
#define TYPE_BYTE_ADDR 2 /* device byte 0x50 OR block, then one address byte */
#define TYPE_WORD_ADDR 3 /* device byte 0x50 OR block, then two address bytes */
#define TYPE_SPI 4       /* a 25xx part on the SPI pins: addr_bits is its address width,
                          * its size 2^addr_bits bytes; mask 0 */
#define TYPE_MICROWIRE 5 /* a 93Cxx part on the Microwire pins: addr_bits is its address
                          * width in the instruction; mask bit 0 its organisation, 0 x8
                          * (ORG low) or 1 x16 (ORG high), a x16 word held high byte
                          * first; mask bit 1 a part that ignores its top address bit
                          * (the 93C56 and 93C76), so holds half of 2^addr_bits bytes
                          * (x8) or words (x16) */

/* A Microwire part's mask bits. */
#define MICROWIRE_MASK_X16 1
#define MICROWIRE_MASK_HALF 2

struct eeprom_part {
    const char *name;
    uint8_t family;       /* TYPE_... */
    uint8_t addr_bits;    /* as detected: inside a block for type 2, above the low 8 for type 3 */
    uint8_t mask;         /* device byte bits that pick a block (or a bank) */
    uint8_t ignored_mask; /* device byte bits the part does not decode */
    uint32_t size;        /* bytes; 0 for no memory */
    uint16_t page;        /* the program's write chunk, as Select Memory Type fills it in */
    uint16_t chip_page;   /* the part's own page: a page write wraps inside it */
    uint32_t bank_size;   /* a banked part: bytes per bank, whose address counter rolls over
                           * inside it; 0: the block bits are the high address bits */
    uint16_t bus_khz;     /* the fastest SCL the part is rated for at 5 V; 0 for no memory.
                           * 1000 (Fast-mode Plus) for the 24C256 and up, as their
                           * makers rate their current parts (the 24LC515 is
                           * Microchip's 400 kHz part). For the 25xx and 93Cxx parts
                           * their clock (SCK, SK) at 5 V */
};

/* Rows 0 .. EEPROM_STANDARD_TYPES - 1 are the standard types in the
 * program's order: a row is a list position of Select Memory Type and the
 * name index of the window title. The parts after them the program reaches
 * only through numbers made by hand. */
#define EEPROM_STANDARD_TYPES 37

#ifdef __cplusplus
#define KARVELIN_PART_TABLE inline constexpr
#else
#define KARVELIN_PART_TABLE static const
#endif

/* clang-format off */
KARVELIN_PART_TABLE struct eeprom_part eeprom_parts[] = {
    {.name = "None",     .family = TYPE_NONE,      .addr_bits = 1, .mask = 0, .ignored_mask = 0, .size = 0,      .page = 1,  .chip_page = 1,   .bank_size = 0,     .bus_khz = 0},
    {.name = "AT24C01!", .family = TYPE_AT24C01,   .addr_bits = 8, .mask = 0, .ignored_mask = 0, .size = 128,    .page = 4,  .chip_page = 4,   .bank_size = 0,     .bus_khz = 100},
    /* No address pins: it answers at 0x50 to 0x57. */
    {.name = "24C00",    .family = TYPE_BYTE_ADDR, .addr_bits = 4, .mask = 0, .ignored_mask = 7, .size = 16,     .page = 1,  .chip_page = 1,   .bank_size = 0,     .bus_khz = 400},
    {.name = "24C01",    .family = TYPE_BYTE_ADDR, .addr_bits = 7, .mask = 0, .ignored_mask = 0, .size = 128,    .page = 8,  .chip_page = 8,   .bank_size = 0,     .bus_khz = 400},
    {.name = "24C02",    .family = TYPE_BYTE_ADDR, .addr_bits = 8, .mask = 0, .ignored_mask = 0, .size = 256,    .page = 8,  .chip_page = 8,   .bank_size = 0,     .bus_khz = 400},
    {.name = "24C04",    .family = TYPE_BYTE_ADDR, .addr_bits = 8, .mask = 1, .ignored_mask = 0, .size = 512,    .page = 8,  .chip_page = 16,  .bank_size = 0,     .bus_khz = 400},
    {.name = "24C08",    .family = TYPE_BYTE_ADDR, .addr_bits = 8, .mask = 3, .ignored_mask = 0, .size = 1024,   .page = 8,  .chip_page = 16,  .bank_size = 0,     .bus_khz = 400},
    {.name = "24C16",    .family = TYPE_BYTE_ADDR, .addr_bits = 8, .mask = 7, .ignored_mask = 0, .size = 2048,   .page = 16, .chip_page = 16,  .bank_size = 0,     .bus_khz = 400},
    {.name = "24C32",    .family = TYPE_WORD_ADDR, .addr_bits = 4, .mask = 0, .ignored_mask = 0, .size = 4096,   .page = 32, .chip_page = 32,  .bank_size = 0,     .bus_khz = 400},
    {.name = "24C64",    .family = TYPE_WORD_ADDR, .addr_bits = 5, .mask = 0, .ignored_mask = 0, .size = 8192,   .page = 32, .chip_page = 32,  .bank_size = 0,     .bus_khz = 400},
    {.name = "24C128",   .family = TYPE_WORD_ADDR, .addr_bits = 6, .mask = 0, .ignored_mask = 0, .size = 16384,  .page = 32, .chip_page = 64,  .bank_size = 0,     .bus_khz = 400},
    {.name = "24C256",   .family = TYPE_WORD_ADDR, .addr_bits = 7, .mask = 0, .ignored_mask = 0, .size = 32768,  .page = 32, .chip_page = 64,  .bank_size = 0,     .bus_khz = 1000},
    {.name = "24C512",   .family = TYPE_WORD_ADDR, .addr_bits = 8, .mask = 0, .ignored_mask = 0, .size = 65536,  .page = 32, .chip_page = 128, .bank_size = 0,     .bus_khz = 1000},
    {.name = "24C1024",  .family = TYPE_WORD_ADDR, .addr_bits = 8, .mask = 1, .ignored_mask = 0, .size = 131072, .page = 32, .chip_page = 256, .bank_size = 0,     .bus_khz = 1000},
    {.name = "24C2048",  .family = TYPE_WORD_ADDR, .addr_bits = 8, .mask = 3, .ignored_mask = 0, .size = 262144, .page = 32, .chip_page = 256, .bank_size = 0,     .bus_khz = 1000},
    {.name = "24C4096",  .family = TYPE_WORD_ADDR, .addr_bits = 8, .mask = 7, .ignored_mask = 0, .size = 524288, .page = 32, .chip_page = 256, .bank_size = 0,     .bus_khz = 1000},
    /* 25xx SPI parts (25LC, 25AA, 25C alike): a 5 ms write cycle; the 25xx040's
     * ninth address bit travels in the instruction. */
    {.name = "25LC010",   .family = TYPE_SPI,      .addr_bits = 7, .mask = 0, .ignored_mask = 0, .size = 128,    .page = 16, .chip_page = 16,  .bank_size = 0,     .bus_khz = 10000},
    {.name = "25LC020",   .family = TYPE_SPI,      .addr_bits = 8, .mask = 0, .ignored_mask = 0, .size = 256,    .page = 16, .chip_page = 16,  .bank_size = 0,     .bus_khz = 10000},
    {.name = "25LC040",   .family = TYPE_SPI,      .addr_bits = 9, .mask = 0, .ignored_mask = 0, .size = 512,    .page = 16, .chip_page = 16,  .bank_size = 0,     .bus_khz = 10000},
    {.name = "25LC080",   .family = TYPE_SPI,      .addr_bits = 10, .mask = 0, .ignored_mask = 0, .size = 1024,   .page = 16, .chip_page = 16,  .bank_size = 0,     .bus_khz = 10000},
    {.name = "25LC160",   .family = TYPE_SPI,      .addr_bits = 11, .mask = 0, .ignored_mask = 0, .size = 2048,   .page = 16, .chip_page = 16,  .bank_size = 0,     .bus_khz = 10000},
    {.name = "25LC320",   .family = TYPE_SPI,      .addr_bits = 12, .mask = 0, .ignored_mask = 0, .size = 4096,   .page = 32, .chip_page = 32,  .bank_size = 0,     .bus_khz = 10000},
    {.name = "25LC640",   .family = TYPE_SPI,      .addr_bits = 13, .mask = 0, .ignored_mask = 0, .size = 8192,   .page = 32, .chip_page = 32,  .bank_size = 0,     .bus_khz = 10000},
    {.name = "25LC128",   .family = TYPE_SPI,      .addr_bits = 14, .mask = 0, .ignored_mask = 0, .size = 16384,  .page = 64, .chip_page = 64,  .bank_size = 0,     .bus_khz = 10000},
    {.name = "25LC256",   .family = TYPE_SPI,      .addr_bits = 15, .mask = 0, .ignored_mask = 0, .size = 32768,  .page = 64, .chip_page = 64,  .bank_size = 0,     .bus_khz = 10000},
    {.name = "25LC512",   .family = TYPE_SPI,      .addr_bits = 16, .mask = 0, .ignored_mask = 0, .size = 65536,  .page = 128, .chip_page = 128, .bank_size = 0,     .bus_khz = 20000},
    {.name = "25LC1024",  .family = TYPE_SPI,      .addr_bits = 17, .mask = 0, .ignored_mask = 0, .size = 131072, .page = 256, .chip_page = 256, .bank_size = 0,     .bus_khz = 20000},
    /* 93Cxx Microwire parts in both organisations; the 93C56 and 93C66 share
     * an address width (the 93C56 ignores its top bit: mask bit 1), as do the
     * 93C76 and 93C86. One word per write cycle. */
    {.name = "93C46",     .family = TYPE_MICROWIRE, .addr_bits = 7, .mask = 0, .ignored_mask = 0, .size = 128,    .page = 1,  .chip_page = 1,   .bank_size = 0,     .bus_khz = 2000},
    {.name = "93C46 x16", .family = TYPE_MICROWIRE, .addr_bits = 6, .mask = 1, .ignored_mask = 0, .size = 128,    .page = 2,  .chip_page = 2,   .bank_size = 0,     .bus_khz = 2000},
    {.name = "93C56",     .family = TYPE_MICROWIRE, .addr_bits = 9, .mask = 2, .ignored_mask = 0, .size = 256,    .page = 1,  .chip_page = 1,   .bank_size = 0,     .bus_khz = 2000},
    {.name = "93C56 x16", .family = TYPE_MICROWIRE, .addr_bits = 8, .mask = 3, .ignored_mask = 0, .size = 256,    .page = 2,  .chip_page = 2,   .bank_size = 0,     .bus_khz = 2000},
    {.name = "93C66",     .family = TYPE_MICROWIRE, .addr_bits = 9, .mask = 0, .ignored_mask = 0, .size = 512,    .page = 1,  .chip_page = 1,   .bank_size = 0,     .bus_khz = 2000},
    {.name = "93C66 x16", .family = TYPE_MICROWIRE, .addr_bits = 8, .mask = 1, .ignored_mask = 0, .size = 512,    .page = 2,  .chip_page = 2,   .bank_size = 0,     .bus_khz = 2000},
    {.name = "93C76",     .family = TYPE_MICROWIRE, .addr_bits = 11, .mask = 2, .ignored_mask = 0, .size = 1024,   .page = 1,  .chip_page = 1,   .bank_size = 0,     .bus_khz = 2000},
    {.name = "93C76 x16", .family = TYPE_MICROWIRE, .addr_bits = 10, .mask = 3, .ignored_mask = 0, .size = 1024,   .page = 2,  .chip_page = 2,   .bank_size = 0,     .bus_khz = 2000},
    {.name = "93C86",     .family = TYPE_MICROWIRE, .addr_bits = 11, .mask = 0, .ignored_mask = 0, .size = 2048,   .page = 1,  .chip_page = 1,   .bank_size = 0,     .bus_khz = 2000},
    {.name = "93C86 x16", .family = TYPE_MICROWIRE, .addr_bits = 10, .mask = 1, .ignored_mask = 0, .size = 2048,   .page = 2,  .chip_page = 2,   .bank_size = 0,     .bus_khz = 2000},
    /* Two 32 KiB banks at device bytes 0x50 and 0x54. */
    {.name = "24LC515",  .family = TYPE_WORD_ADDR, .addr_bits = 7, .mask = 4, .ignored_mask = 0, .size = 65536,  .page = 32, .chip_page = 64,  .bank_size = 32768, .bus_khz = 400},
};
/* clang-format on */

#define EEPROM_PART_COUNT (sizeof eeprom_parts / sizeof eeprom_parts[0])

#endif
