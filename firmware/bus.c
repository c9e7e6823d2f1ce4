/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "bus.h"

#include <avr/io.h>
#include <util/delay.h>
#include <util/delay_basic.h>

/* Open drain: a line is pulled low by making its pin an output (PORTC keeps
 * 0 there) and released by making it an input again; the board's pull-ups
 * take it high. The firmware never drives a line high. */
#define SDA _BV(PC4)
#define SCL _BV(PC5)

/* Loops of _delay_loop_1 (3 cycles each) added to the instructions of each
 * half of a clock, counted from the generated code at -Os and measured on
 * the simulated pins (tst_firmware_timing). 100 kHz: every phase at least
 * 80 cycles (5 us; the bus needs SCL low 4.7, high 4.0), a clock at least
 * 165 (97 kHz). 400 kHz: SCL low at least 26 cycles, high 12 (1.3 and
 * 0.6 us needed), a clock at least 41 (390 kHz). The low count also sets
 * the hold and set-up times of START and STOP. */
#define STANDARD_LOW 24
#define STANDARD_HIGH 24
#define FAST_LOW 6
#define FAST_HIGH 0

/* The acknowledge's clock follows the last bit's without the bit loop's own
 * instructions, and a START's hold lacks those of a bit: these make up for
 * them, so no clock runs faster than the bus's rate and the hold is as long
 * as the other phases. */
#define ACK_EXTRA_CYCLES 3
#define START_EXTRA_CYCLES 6

/* A part may stretch the clock; about 1 ms is the most we wait. */
#define STRETCH_LOOPS 2000

static uint8_t low_loops = STANDARD_LOW;
static uint8_t high_loops = STANDARD_HIGH;
static bool fast;
static bool active; /* between a START and its STOP */

/* Inlined whatever -Os thinks: a call costs more than a 400 kHz bit allows. */
#define BIT_STEP static inline __attribute__((always_inline))

BIT_STEP void sda_low(void) { DDRC |= SDA; }
BIT_STEP void sda_release(void) { DDRC &= (uint8_t)~SDA; }
BIT_STEP void scl_low(void) { DDRC |= SCL; }

BIT_STEP void hold(uint8_t loops)
{
    if (loops)
        _delay_loop_1(loops);
}

/* Releases SCL and waits until it reads high. */
BIT_STEP bool scl_rise(void)
{
    DDRC &= (uint8_t)~SCL;
    for (uint16_t n = STRETCH_LOOPS; !(PINC & SCL);) {
        if (--n == 0)
            return false;
    }
    return true;
}

void bus_init(void)
{
    PORTC &= (uint8_t)~(SDA | SCL);
    DDRC &= (uint8_t)~(SDA | SCL);
    active = false;
    bus_set_fast(false);
}

void bus_set_fast(bool on)
{
    fast = on;
    low_loops = on ? FAST_LOW : STANDARD_LOW;
    high_loops = on ? FAST_HIGH : STANDARD_HIGH;
}

bool bus_is_fast(void)
{
    return fast;
}

bool bus_free(void)
{
    active = false;
    DDRC &= (uint8_t)~(SDA | SCL);
    _delay_us(5);
    if ((PINC & (SDA | SCL)) == (SDA | SCL))
        return true;
    if (!scl_rise())
        return false; /* the clock is held: nothing the master can do */
    /* A part that holds SDA sends the rest of its byte and lets go at the
     * acknowledge, which the released SDA declines. */
    for (uint8_t pulse = 0; pulse < 9 && !(PINC & SDA); ++pulse) {
        scl_low();
        _delay_us(5);
        if (!scl_rise())
            return false;
        _delay_us(5);
    }
    if (!(PINC & SDA))
        return false;
    sda_low(); /* START */
    _delay_us(5);
    sda_release(); /* STOP */
    _delay_us(5);
    return (PINC & (SDA | SCL)) == (SDA | SCL);
}

bool bus_start(uint8_t address_byte)
{
    if (active) {
        sda_release();
        hold(low_loops);
        if (!scl_rise())
            return false;
        hold(low_loops);
    }
    sda_low();
    hold(low_loops);
    __builtin_avr_delay_cycles(START_EXTRA_CYCLES);
    scl_low();
    active = true;
    return bus_write(address_byte);
}

bool bus_write(uint8_t byte)
{
    for (uint8_t bit = 8; bit; --bit) {
        if (byte & 0x80)
            sda_release();
        else
            sda_low();
        byte <<= 1;
        hold(low_loops);
        if (!scl_rise())
            return false;
        hold(high_loops);
        scl_low();
    }
    sda_release();
    hold(low_loops);
    __builtin_avr_delay_cycles(ACK_EXTRA_CYCLES);
    if (!scl_rise())
        return false;
    hold(high_loops);
    const bool acknowledged = !(PINC & SDA);
    scl_low();
    return acknowledged;
}

int bus_read(bool more)
{
    uint8_t byte = 0;
    sda_release();
    for (uint8_t bit = 8; bit; --bit) {
        hold(low_loops);
        if (!scl_rise())
            return -1;
        hold(high_loops);
        byte <<= 1;
        if (PINC & SDA)
            byte |= 1;
        scl_low();
    }
    if (more)
        sda_low();
    hold(low_loops);
    __builtin_avr_delay_cycles(ACK_EXTRA_CYCLES);
    if (!scl_rise())
        return -1;
    hold(high_loops);
    scl_low();
    sda_release();
    return byte;
}

void bus_stop(void)
{
    sda_low();
    hold(low_loops);
    scl_rise();
    hold(low_loops);
    sda_release();
    /* Bus free time before the next START. */
    hold(low_loops);
    active = false;
}

void bus_abort(void)
{
    if (active) {
        sda_release();
        hold(low_loops);
        scl_rise();
        hold(low_loops);
        sda_low(); /* repeated START */
        hold(low_loops);
        __builtin_avr_delay_cycles(START_EXTRA_CYCLES);
        sda_release(); /* STOP */
        hold(low_loops);
    }
    active = false;
}
