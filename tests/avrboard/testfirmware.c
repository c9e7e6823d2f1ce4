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
 *   'i'        the SPI unit on as master at 1 MHz, CS high, MISO pulled up; answers 'i'
 *   '[' / ']'  CS (PB2) low / high, answers the letter
 *   'k' x      sends x through the SPI unit, answers the byte received
 *   'm' o      the Microwire pins as outputs, DO pulled up, ORG = o; answers 'm'
 *   '{' / '}'  Microwire CS (PD4) high / low, answers the letter
 *   'w' x      one SK pulse with DI = x, answers DO ('0' or '1') read with SK high
 *   'b' / 'd'  answers PINB / PIND
 *   'q'        answers 'a' and 'b' back to back, then UCSR0A as it read
 *              after each went into UDR0, and once TXC0 came
 *
 * Unknown bytes are ignored.
 */
#include <avr/io.h>
#include <util/delay.h>

#define SDA (1 << PC4)
#define SCL (1 << PC5)
#define SPI_CS (1 << PB2)
#define WIRE_CS (1 << PD4)
#define WIRE_SK (1 << PD5)
#define WIRE_DI (1 << PD6)
#define WIRE_DO (1 << PD7)
#define ORG (1 << PB0)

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

static uint8_t microwireBit(uint8_t di)
{
    if (di)
        PORTD |= WIRE_DI;
    else
        PORTD &= ~WIRE_DI;
    _delay_us(0.5);
    PORTD |= WIRE_SK;
    _delay_us(0.5);
    /* A bit test on the port (sbic), as a firmware polling DO does. */
    if (bit_is_clear(PIND, PD7)) {
        PORTD &= ~WIRE_SK;
        return '0';
    }
    PORTD &= ~WIRE_SK;
    return '1';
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
        case 'i':
            PORTB |= SPI_CS | (1 << PB4);
            DDRB |= SPI_CS | (1 << PB3) | (1 << PB5);
            SPCR = (1 << SPE) | (1 << MSTR) | (1 << SPR0);
            putByte('i');
            break;
        case '[': PORTB &= ~SPI_CS; putByte('['); break;
        case ']': PORTB |= SPI_CS; putByte(']'); break;
        case 'k':
            SPDR = getByte();
            while (!(SPSR & (1 << SPIF)))
                ;
            putByte(SPDR);
            break;
        case 'm':
            if (getByte())
                PORTB |= ORG;
            else
                PORTB &= ~ORG;
            DDRB |= ORG;
            PORTD |= WIRE_DO;
            DDRD |= WIRE_CS | WIRE_SK | WIRE_DI;
            putByte('m');
            break;
        case '{': PORTD |= WIRE_CS; putByte('{'); break;
        case '}': PORTD &= ~WIRE_CS; putByte('}'); break;
        case 'w': putByte(microwireBit(getByte())); break;
        case 'q': {
            UCSR0A |= (1 << TXC0);
            putByte('a');
            const uint8_t afterA = UCSR0A;
            putByte('b');
            const uint8_t afterB = UCSR0A;
            while (!(UCSR0A & (1 << TXC0)))
                ;
            const uint8_t done = UCSR0A;
            putByte(afterA);
            putByte(afterB);
            putByte(done);
            break;
        }
        case 'b': putByte(PINB); break;
        case 'd': putByte(PIND); break;
        default: break;
        }
    }
}
