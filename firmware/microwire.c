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

/* One bit of a read, in assembly so the compiler cannot move the shift or
 * the test across an edge: SK high; the shift and seven cycles, so DO is
 * taken 8 cycles after the rise (its 400 ns output delay and a cycle for
 * PIND); SK low; the test and the next rise keep it low 4 cycles (250 ns).
 * 15 cycles a bit. */
#define READ_BIT                           \
    "sbi %[port], %[sk]\n\t"               \
    "lsl %[byte]\n\t"                      \
    "rjmp .+0\n\t"                         \
    "rjmp .+0\n\t"                         \
    "rjmp .+0\n\t"                         \
    "nop\n\t"                              \
    "in __tmp_reg__, %[pin]\n\t"           \
    "cbi %[port], %[sk]\n\t"               \
    "sbrc __tmp_reg__, %[dout]\n\t"          \
    "ori %[byte], 1\n\t"

/* DI stays low; eight bits of 15 cycles, so that with line_stream's
 * hand-over a byte comes as fast as the fast line takes it (160 cycles at
 * 1000000 baud). */
uint8_t mw_read_byte(void)
{
    PORTD &= (uint8_t)~DI;
    uint8_t byte = 0;
    __asm__ volatile(READ_BIT READ_BIT READ_BIT READ_BIT READ_BIT READ_BIT READ_BIT READ_BIT
                     : [byte] "+d"(byte)
                     : [port] "I"(_SFR_IO_ADDR(PORTD)), [pin] "I"(_SFR_IO_ADDR(PIND)), [sk] "I"(PD5),
                       [dout] "I"(PD7));
    return byte;
}

bool mw_do(void)
{
    return (PIND & DO) != 0;
}
