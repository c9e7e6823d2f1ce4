/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_SPI_H
#define KARVELIN_SPI_H

/* The SPI unit to a 25xx part, as its master in mode 0: PB2 (D10) CS,
 * PB3 (D11) MOSI, PB4 (D12) MISO with its pull-up, PB5 (D13) SCK on the
 * AVR (spi.c); the host's tests put a model of a part behind the same
 * functions. Between requests the pins are inputs, CS held high by its
 * pull-up so a part wired there stays deselected. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The clock as the request's flags give it (SPI_CLOCK_...): 1, 2 or 4 MHz.
 * The pins become outputs, CS high. */
void spi_open(uint8_t clock);
/* The unit off and every pin an input again. */
void spi_close(void);
void spi_select(void);
void spi_deselect(void);
/* One byte out on MOSI while one comes in on MISO. */
uint8_t spi_transfer(uint8_t byte);
/* count bytes in (0xFF out), each handed to put while the unit already
 * shifts the next, so the line sets the pace. */
void spi_read_out(uint16_t count, void (*put)(uint8_t byte));

#ifdef __cplusplus
}
#endif

#endif
