/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_SPIPART_H
#define KARVELIN_SPIPART_H

/* What the family request Q does with a 25xx part, over the SPI unit's
 * functions (spi.h). flags is the request's flags byte: the address bytes,
 * the ninth address bit in the instruction, the clock. */

#include "chip.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The status register's bits. */
#define SPI_STATUS_WIP 0x01 /* a write cycle under way */
#define SPI_STATUS_WEL 0x02 /* writes enabled */
#define SPI_STATUS_BP 0x0C  /* block protection */
/* What a status register reads with no part: MISO's pull-up. */
#define SPI_STATUS_NONE 0xFF

/* The unit on at the flags' clock, or off with its pins inputs again. */
void spipart_open(uint8_t flags);
void spipart_close(void);
/* RDSR. */
uint8_t spipart_status(void);
/* READ from address, count bytes streamed to put. Nothing when no part
 * answers (its status register reads SPI_STATUS_NONE). */
void spipart_read(uint8_t flags, uint32_t address, uint16_t count, void (*put)(uint8_t byte));
/* WREN and WRITE of count bytes inside one page: 0 when the part's write
 * cycle has begun (its end comes by spipart_poll_ready), or the answer
 * when nothing was written: REPLY_REFUSED (no part), REPLY_PROTECTED (BP
 * bits set, or WEL did not latch on a part that answers). */
uint8_t spipart_write(uint8_t flags, uint32_t address, const uint8_t *data, uint16_t count);
/* One RDSR after a write whose CS rose at since (clock_ms), as acknowledge
 * polling is for a 24Cxx part: busy, ready, or given up after
 * CHIP_READY_WAIT_MS. */
enum chip_ready spipart_poll_ready(uint16_t since);
bool spipart_wait_ready(uint16_t since);
/* The detect answer: REPLY_PRESENT, REPLY_BUSY (contents cannot tell) or
 * REPLY_REFUSED; the address bits; the status register. scratch holds 128
 * bytes. */
void spipart_detect(uint8_t answer[3], uint8_t *scratch);

#ifdef __cplusplus
}
#endif

#endif
