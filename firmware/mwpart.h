/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_MWPART_H
#define KARVELIN_MWPART_H

/* What the family request Q does with a 93Cxx part, over the Microwire
 * pins (microwire.h). flags is the request's flags byte: the address width
 * in the instruction and the organisation. Addresses are byte addresses, a
 * x16 part's even; its words travel high byte first. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How long the firmware waits for READY: a word's write cycle (the
 * datasheets give at most 10 ms) and a whole part's erase (at most 15 ms),
 * doubled for a part slower than its datasheet says. Both inside the
 * program's waits. */
#define MW_WORD_WAIT_MS 20
#define MW_ERASE_WAIT_MS 40

/* The pins driven, ORG as the flags say, or inputs again. */
void mwpart_open(uint8_t flags);
void mwpart_close(void);
/* READ from address, then count bytes of the sequential read handed to
 * stream, which asks for each in turn (line_stream). Nothing when no part
 * answers with its dummy zero at the last address bit: none, or one of
 * another width. */
void mwpart_read(uint8_t flags, uint32_t address, uint16_t count,
                 void (*stream)(uint16_t count, uint8_t (*next)(void)));
/* EWEN, WRITE word by word with READY after each, EWDS: REPLY_WRITTEN,
 * REPLY_REFUSED (no part of the flags' width), REPLY_BUSY (no READY in MW_WORD_WAIT_MS) or
 * REPLY_PROTECTED (a part that answers but starts no write cycle). */
uint8_t mwpart_write(uint8_t flags, uint32_t address, const uint8_t *data, uint16_t count);
/* EWEN, ERAL, READY, EWDS: the answers as for a write. */
uint8_t mwpart_erase(uint8_t flags);
/* The detect answer: REPLY_PRESENT, REPLY_BUSY (the contents cannot tell
 * the size) or REPLY_REFUSED; the address bits the part holds (its width
 * in the instruction, one less for a part that ignores its top bit: the
 * 93C56 and 93C76); the organisation, 0 x8 or 1 x16: for a part that
 * follows its ORG pin, the one the flags name. scratch holds 128 bytes. */
void mwpart_detect(uint8_t flags, uint8_t answer[3], uint8_t *scratch);

#ifdef __cplusplus
}
#endif

#endif
