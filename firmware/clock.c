/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "clock.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

/* Counts milliseconds in the Timer 0 interrupt, wrapping after 65535. */
static volatile uint16_t milliseconds;

/* Timer 0 in CTC mode: 16 MHz / 64 / 250 = 1 kHz. */
void clock_init(void)
{
    TCCR0A = _BV(WGM01);
    TCCR0B = _BV(CS01) | _BV(CS00);
    OCR0A = 249;
    TIMSK0 = _BV(OCIE0A);
}

ISR(TIMER0_COMPA_vect)
{
    ++milliseconds;
}

uint16_t clock_ms(void)
{
    uint16_t now;
    /* The AVR loads two bytes; a tick between them could turn 0x00FF into 0x01FF. */
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        now = milliseconds;
    }
    return now;
}
