/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "microwire.h"

#include <avr/io.h>

#define CS _BV(PD4)
#define SK _BV(PD5)
#define DI _BV(PD6)
#define DO _BV(PD7)
#define ORG _BV(PB0)

/* The slowest 93Cxx at 5 V (2 MHz): SK high and low at least 250 ns each,
 * DI set up and held 100 ns around the rising edge, DO valid at most
 * 400 ns after it, CS low at least 250 ns between instructions, the status
 * on DO within 500 ns of CS rising. At 16 MHz a cycle is 62.5 ns; PIND
 * shows a pin about a cycle late. */
#define DI_SETUP_CYCLES 3
#define DO_VALID_CYCLES 9
#define SK_LOW_CYCLES 4
#define READ_SK_LOW_CYCLES 3
#define CS_LOW_CYCLES 5
#define STATUS_VALID_CYCLES 16

void mw_open(bool x16)
{
    PORTD &= (uint8_t)~(CS | SK | DI);
    PORTD |= DO;
    DDRD |= CS | SK | DI;
    DDRD &= (uint8_t)~DO;
    if (x16)
        PORTB |= ORG;
    else
        PORTB &= (uint8_t)~ORG;
    DDRB |= ORG;
    __builtin_avr_delay_cycles(16); /* ORG settled before CS rises */
}

void mw_close(void)
{
    PORTD &= (uint8_t)~(CS | SK | DI);
    DDRD &= (uint8_t)~(CS | SK | DI | DO);
    PORTD &= (uint8_t)~DO;
    DDRB &= (uint8_t)~ORG;
    PORTB &= (uint8_t)~ORG;
}

void mw_select(bool high)
{
    if (high) {
        PORTD |= CS;
        __builtin_avr_delay_cycles(STATUS_VALID_CYCLES);
    } else {
        PORTD &= (uint8_t)~CS;
        __builtin_avr_delay_cycles(CS_LOW_CYCLES);
    }
}

static inline __attribute__((always_inline)) bool clock_bit(bool di)
{
    if (di)
        PORTD |= DI;
    else
        PORTD &= (uint8_t)~DI;
    __builtin_avr_delay_cycles(DI_SETUP_CYCLES);
    PORTD |= SK;
    __builtin_avr_delay_cycles(DO_VALID_CYCLES);
    const bool out = (PIND & DO) != 0;
    PORTD &= (uint8_t)~SK;
    __builtin_avr_delay_cycles(SK_LOW_CYCLES);
    return out;
}

bool mw_bit(bool di)
{
    return clock_bit(di);
}

/* One bit of a read: SK high, DO taken once valid, SK low for the shift,
 * the test and a little more: 250 ns, as the compiler may fold the test
 * into two cycles. */
#define READ_BIT(byte)                                     \
    do {                                                   \
        PORTD |= SK;                                       \
        __builtin_avr_delay_cycles(DO_VALID_CYCLES - 1);   \
        const uint8_t pins = PIND;                         \
        PORTD &= (uint8_t)~SK;                             \
        byte = (uint8_t)(byte << 1);                       \
        if (pins & DO)                                     \
            byte |= 1;                                     \
        __builtin_avr_delay_cycles(READ_SK_LOW_CYCLES);    \
    } while (0)

/* DI stays low; the eight bits written out, some 17 cycles each, so a byte
 * comes faster than the fast line takes it. */
uint8_t mw_read_byte(void)
{
    PORTD &= (uint8_t)~DI;
    uint8_t byte = 0;
    READ_BIT(byte);
    READ_BIT(byte);
    READ_BIT(byte);
    READ_BIT(byte);
    READ_BIT(byte);
    READ_BIT(byte);
    READ_BIT(byte);
    READ_BIT(byte);
    return byte;
}

bool mw_do(void)
{
    return (PIND & DO) != 0;
}
