/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A probe for the simulated board: drives the bus and the line on request,
 * so the tests see the wiring, the timing and the parts through a real
 * program on the processor.
 *
 *   'V'        answers '1', as the board does
 *   'e' x      answers x
 *   'c'        answers how many requests came since the processor started
 *   's' / 'p'  START / STOP on the bus, answers 's' / 'p'
 *   't' x      sends x on the bus, answers 'A' (acknowledged) or 'N'
 *   'r' / 'n'  reads a byte and acknowledges it or not, answers the byte
 *   'l'        answers PINC
 *   'u' l h    answers 'u', then runs the line at UBRR0 = l with U2X0 = h
 *
 * Unknown bytes are ignored.
 */
#include <avr/io.h>
#include <util/delay.h>

#define SDA (1 << PC4)
#define SCL (1 << PC5)

static void release(uint8_t line) { DDRC &= ~line; }
static void pull(uint8_t line) { DDRC |= line; }
static uint8_t high(uint8_t line) { return (PINC & line) != 0; }
static void pause(void) { _delay_us(5); }

static uint8_t getByte(void)
{
    while (!(UCSR0A & (1 << RXC0)))
        ;
    return UDR0;
}

static void putByte(uint8_t b)
{
    while (!(UCSR0A & (1 << UDRE0)))
        ;
    UDR0 = b;
}

static void start(void)
{
    release(SDA);
    release(SCL);
    pause();
    pull(SDA);
    pause();
    pull(SCL);
    pause();
}

static void stop(void)
{
    pull(SDA);
    pause();
    release(SCL);
    pause();
    release(SDA);
    pause();
}

static uint8_t clockBit(uint8_t bit)
{
    if (bit)
        release(SDA);
    else
        pull(SDA);
    pause();
    release(SCL);
    pause();
    uint8_t level = high(SDA);
    pull(SCL);
    return level;
}

static uint8_t sendByte(uint8_t b)
{
    for (uint8_t i = 0; i < 8; ++i, b <<= 1)
        clockBit(b & 0x80);
    return !clockBit(1);
}

static uint8_t readByte(uint8_t ack)
{
    uint8_t b = 0;
    for (uint8_t i = 0; i < 8; ++i)
        b = (uint8_t)(b << 1 | clockBit(1));
    clockBit(!ack);
    return b;
}

int main(void)
{
    PORTC = 0;
    DDRC = 0;
    UBRR0H = 0;
    UBRR0L = 25;
    UCSR0B = (1 << RXEN0) | (1 << TXEN0);
    UCSR0C = (1 << UCSZ01) | (1 << UCSZ00);
    uint8_t count = 0;
    for (;;) {
        uint8_t c = getByte();
        ++count;
        switch (c) {
        case 'V': putByte('1'); break;
        case 'e': putByte(getByte()); break;
        case 'c': putByte(count); break;
        case 's': start(); putByte('s'); break;
        case 'p': stop(); putByte('p'); break;
        case 't': putByte(sendByte(getByte()) ? 'A' : 'N'); break;
        case 'r': putByte(readByte(1)); break;
        case 'n': putByte(readByte(0)); break;
        case 'l': putByte(PINC); break;
        case 'u': {
            uint8_t l = getByte();
            uint8_t h = getByte();
            UCSR0A |= (1 << TXC0);
            putByte('u');
            while (!(UCSR0A & (1 << TXC0)))
                ;
            UCSR0A = (uint8_t)((1 << TXC0) | (h ? (1 << U2X0) : 0));
            UBRR0L = l;
            break;
        }
        default: break;
        }
    }
}
