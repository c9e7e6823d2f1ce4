/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Karvelin's programmer board: an ATmega328P at 16 MHz between the serial
 * line (USART0) and an EEPROM: a 24Cxx on the I2C bus through the TWI unit
 * (PC4, PC5), a 25xx on the SPI unit (PB2 to PB5) or a 93Cxx on the
 * bit-banged Microwire pins (PD4 to PD7, ORG on PB0). */

#include "bus.h"
#include "clock.h"
#include "commands.h"
#include "line.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/wdt.h>

int main(void)
{
    /* A bootloader may leave the watchdog running; every wait here is
     * bounded, so the firmware does without it. */
    MCUSR = 0;
    wdt_disable();

    clock_init();
    line_init();
    bus_init();
    firmware_reset();
    sei();
    bus_free();

    for (;;) {
        if (line_take_error())
            firmware_line_error();
        const uint16_t now = clock_ms();
        const int byte = line_get();
        if (byte >= 0)
            firmware_receive((uint8_t)byte, now);
        else
            firmware_idle(now);
    }
}
