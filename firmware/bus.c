/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "bus.h"

#include <avr/io.h>
#include <util/delay.h>
#include <util/twi.h>

/* Transfers go through the TWI unit on PC4 (SDA) and PC5 (SCL): it times
 * the clock from TWBR by itself, at 100 kHz, 400 kHz and 1 MHz alike, and
 * the firmware takes line bytes while it shifts. Only freeing a stuck bus
 * is done by hand on the same pins, with the unit off: open drain, a line
 * pulled low by making its pin an output (PORTC keeps 0 there) and released
 * by making it an input again; the board's pull-ups take it high. Neither
 * ever drives a line high. */
#define SDA _BV(PC4)
#define SCL _BV(PC5)

/* SCL = 16 MHz / (16 + 2 TWBR), a low and a high half of 8 + TWBR cycles.
 * 100 kHz: 5 us each (the bus needs 4.7 low, 4.0 high). 400 kHz would be
 * TWBR 12, whose 1.25 us low half is short of the 1.3 us Fast-mode needs:
 * 13 gives 1.31 us halves, 381 kHz. 1 MHz: 0.5 us halves, Fast-mode Plus's
 * own minimum low time. */
static const uint8_t bit_rates[] = {
    [BUS_100KHZ] = 72,
    [BUS_400KHZ] = 13,
    [BUS_1MHZ] = 0,
};

/* Polls of TWINT, 8 cycles each: a byte at 100 kHz takes 180 of them, so
 * 4000 (2 ms) only bound a clock that a part holds low. */
#define TWI_WAIT_LOOPS 4000

static enum bus_speed speed;
static bool active; /* between a START and its STOP */

#define TWI_GO (_BV(TWINT) | _BV(TWEN))

/* Inlined: the reads' pace depends on how soon the next byte starts once
 * TWINT is up. */
static inline __attribute__((always_inline)) bool twi_wait(void)
{
    for (uint16_t n = TWI_WAIT_LOOPS; !(TWCR & _BV(TWINT));) {
        if (--n == 0)
            return false;
    }
    return true;
}

/* A unit that never finished: off, which lets go of both lines, and the
 * transfer is over. */
static bool twi_fail(void)
{
    TWCR = 0;
    active = false;
    return false;
}

void bus_init(void)
{
    PORTC &= (uint8_t)~(SDA | SCL);
    DDRC &= (uint8_t)~(SDA | SCL);
    TWCR = 0;
    TWSR = 0; /* prescaler 1 */
    active = false;
    bus_set_speed(BUS_100KHZ);
}

void bus_release(void)
{
    TWCR = 0;
    DDRC &= (uint8_t)~(SDA | SCL);
    active = false;
}

void bus_set_speed(enum bus_speed new_speed)
{
    speed = new_speed;
    TWBR = bit_rates[new_speed];
}

enum bus_speed bus_speed(void)
{
    return speed;
}

/* Releases SCL by hand and waits until it reads high, for about 1 ms. */
static bool scl_rise(void)
{
    DDRC &= (uint8_t)~SCL;
    for (uint16_t n = 2000; !(PINC & SCL);) {
        if (--n == 0)
            return false;
    }
    return true;
}

bool bus_free(void)
{
    active = false;
    /* The usual case: the unit is on and both lines are up since the last
     * STOP. */
    if ((TWCR & _BV(TWEN)) && (PINC & (SDA | SCL)) == (SDA | SCL))
        return true;
    TWCR = 0;
    DDRC &= (uint8_t)~(SDA | SCL);
    _delay_us(5);
    if ((PINC & (SDA | SCL)) != (SDA | SCL)) {
        if (!scl_rise())
            return false; /* the clock is held: nothing the master can do */
        /* A part that holds SDA sends the rest of its byte and lets go at
         * the acknowledge, which the released SDA declines. */
        for (uint8_t pulse = 0; pulse < 9 && !(PINC & SDA); ++pulse) {
            DDRC |= SCL;
            _delay_us(5);
            if (!scl_rise())
                return false;
            _delay_us(5);
        }
        if (!(PINC & SDA))
            return false;
        DDRC |= SDA; /* START */
        _delay_us(5);
        DDRC &= (uint8_t)~SDA; /* STOP */
        _delay_us(5);
        if ((PINC & (SDA | SCL)) != (SDA | SCL))
            return false;
    }
    TWCR = _BV(TWEN);
    return true;
}

bool bus_start(uint8_t address_byte)
{
    TWCR = TWI_GO | _BV(TWSTA);
    if (!twi_wait())
        return twi_fail();
    active = true;
    if (TW_STATUS != TW_START && TW_STATUS != TW_REP_START)
        return false;
    TWDR = address_byte;
    TWCR = TWI_GO;
    if (!twi_wait())
        return twi_fail();
    return TW_STATUS == TW_MT_SLA_ACK || TW_STATUS == TW_MR_SLA_ACK;
}

void bus_send(uint8_t byte)
{
    TWDR = byte;
    TWCR = TWI_GO;
}

bool bus_sent(void)
{
    if (!active)
        return false;
    if (!twi_wait())
        return twi_fail();
    return TW_STATUS == TW_MT_DATA_ACK;
}

bool bus_write(uint8_t byte)
{
    bus_send(byte);
    return bus_sent();
}

bool bus_write_out(const uint8_t *bytes, uint16_t count)
{
    if (!active)
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        /* The next byte goes in as soon as the unit is free, and the part's
         * acknowledge of the one before is looked at after: a part that
         * refused it ignores this one, and the caller drops the transfer. */
        const uint8_t next = bytes[i];
        if (!twi_wait())
            return twi_fail();
        const uint8_t status = TW_STATUS;
        TWDR = next;
        TWCR = TWI_GO;
        if (i > 0 && status != TW_MT_DATA_ACK) {
            bus_sent();
            return false;
        }
    }
    return bus_sent();
}

int bus_read(bool more)
{
    if (!active)
        return -1;
    TWCR = TWI_GO | (more ? _BV(TWEA) : 0);
    if (!twi_wait()) {
        twi_fail();
        return -1;
    }
    return TWDR;
}

uint32_t bus_read_out(uint32_t count, void (*put)(uint8_t byte))
{
    if (!active || count == 0)
        return 0;
    uint32_t left = count - 1; /* after the byte under way */
    TWCR = TWI_GO | (left ? _BV(TWEA) : 0);
    for (;;) {
        /* Worked out while the byte shifts (0: it is the last): once it is
         * in, the next one starts first and this one goes to the line
         * after. */
        const uint8_t next = left == 0 ? 0 : TWI_GO | (left > 1 ? _BV(TWEA) : 0);
        if (!twi_wait()) {
            twi_fail();
            return count - left - 1;
        }
        const uint8_t byte = TWDR;
        if (next)
            TWCR = next;
        put(byte);
        if (!next)
            return count;
        --left;
    }
}

void bus_stop(void)
{
    if (!active)
        return;
    active = false;
    TWCR = TWI_GO | _BV(TWSTO);
    /* TWSTO clears once the STOP is on the bus; the unit takes no START
     * before. */
    for (uint16_t n = TWI_WAIT_LOOPS; TWCR & _BV(TWSTO);) {
        if (--n == 0) {
            twi_fail();
            return;
        }
    }
}

void bus_abort(void)
{
    if (!active)
        return;
    TWCR = TWI_GO | _BV(TWSTA);
    if (!twi_wait()) {
        twi_fail();
        return;
    }
    bus_stop();
}
