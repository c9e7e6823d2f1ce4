/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "spi.h"

#include "hardware/protocol.h"

#include <avr/io.h>

#define CS _BV(PB2)
#define MOSI _BV(PB3)
#define MISO _BV(PB4)
#define SCK _BV(PB5)

/* A byte takes 8 clocks, at most 128 processor cycles at 1 MHz; a poll of
 * SPIF some 5. The unit always finishes: the bound only keeps the wait
 * finite should it not. */
#define SPI_WAIT_LOOPS 255

static inline __attribute__((always_inline)) void spi_wait(void)
{
    for (uint8_t n = SPI_WAIT_LOOPS; !(SPSR & _BV(SPIF)) && --n;) {
    }
}

void spi_open(uint8_t clock)
{
    /* CS an output high before MSTR: an SS input read low would drop the
     * unit out of master mode. MISO pulled up, so no part reads 0xFF. */
    PORTB |= CS | MISO;
    PORTB &= (uint8_t)~(MOSI | SCK);
    DDRB |= CS | MOSI | SCK;
    DDRB &= (uint8_t)~MISO;
    /* Mode 0, most significant bit first: 16 MHz / 16, / 8, / 4. */
    switch (clock) {
    case SPI_CLOCK_4MHZ:
        SPSR = 0;
        SPCR = _BV(SPE) | _BV(MSTR);
        break;
    case SPI_CLOCK_2MHZ:
        SPSR = _BV(SPI2X);
        SPCR = _BV(SPE) | _BV(MSTR) | _BV(SPR0);
        break;
    default:
        SPSR = 0;
        SPCR = _BV(SPE) | _BV(MSTR) | _BV(SPR0);
        break;
    }
}

void spi_close(void)
{
    SPCR = 0;
    DDRB &= (uint8_t)~(CS | MOSI | SCK | MISO);
    PORTB &= (uint8_t)~(MOSI | SCK | MISO);
    PORTB |= CS; /* an input, pulled up: a part wired there stays deselected */
}

void spi_select(void)
{
    PORTB &= (uint8_t)~CS;
}

void spi_deselect(void)
{
    PORTB |= CS;
}

uint8_t spi_transfer(uint8_t byte)
{
    SPDR = byte;
    spi_wait();
    return SPDR;
}

void spi_read_out(uint16_t count, void (*put)(uint8_t byte))
{
    if (count == 0)
        return;
    SPDR = 0xFF;
    while (--count) {
        spi_wait();
        const uint8_t byte = SPDR;
        SPDR = 0xFF; /* the next one shifts while this one goes to the line */
        put(byte);
    }
    spi_wait();
    put(SPDR);
}
