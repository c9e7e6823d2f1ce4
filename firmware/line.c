/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "line.h"

#include "noinit.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

/* Received bytes wait here while the firmware is busy on the bus: a whole
 * page write (265 bytes) that comes from the fast line while the one before
 * it goes to the bus, and what follows it. The ISR moves head, the main
 * loop tail; each reads the other's with interrupts off, as they are two
 * bytes wide. */
#define RECEIVED_SIZE 512
static volatile uint8_t received[RECEIVED_SIZE] FIRMWARE_NOINIT;
static volatile uint16_t head, tail;
static volatile bool framing_error;
static bool sent;

/* A bound far above the longest byte time (0.26 ms at 38400 baud), should
 * the transmitter ever stop. */
#define TX_WAIT_LOOPS 60000u

static const struct {
    uint8_t ubrr;
    uint8_t double_speed;
} rates[] = {
    [LINE_38400] = {25, 0},  /* 38462 baud, +0.16 % */
    [LINE_250000] = {7, 1},
    [LINE_500000] = {3, 1},
    [LINE_1000000] = {1, 1},
};

void line_init(void)
{
    line_set_rate(LINE_38400);
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00); /* 8N1 */
    UCSR0B = _BV(RXCIE0) | _BV(RXEN0) | _BV(TXEN0);
}

/* At the fast line a byte comes every 160 cycles, and the compiler's
 * version of this took 80 of them, saving 12 registers: by hand it saves 4
 * and takes about 58. What it does, in C:
 *
 *     status = UCSR0A; byte = UDR0;
 *     if (status & FE0) { framing_error = true; return; }
 *     received[head] = byte;
 *     next = (head + 1) % RECEIVED_SIZE;
 *     if (next != tail) head = next;   // full: the byte is lost and its
 *                                      // request times out
 *
 * Storing before the check is harmless: the ring always keeps the slot at
 * head free. */
_Static_assert(RECEIVED_SIZE == 512, "the receive interrupt wraps head at 512");
ISR(USART_RX_vect, ISR_NAKED)
{
    __asm__ __volatile__(
        "push r24\n\t"
        "in r24, __SREG__\n\t"
        "push r24\n\t"
        "push r25\n\t"
        "push r30\n\t"
        "push r31\n\t"
        "lds r24, %[status]\n\t"
        "lds r25, %[data]\n\t"
        "sbrc r24, %[fe]\n\t"
        "rjmp 2f\n\t"
        "lds r30, %[head]\n\t"
        "lds r31, %[head]+1\n\t"
        "subi r30, lo8(-(%[ring]))\n\t"
        "sbci r31, hi8(-(%[ring]))\n\t"
        "st Z+, r25\n\t"
        "subi r30, lo8(%[ring])\n\t"
        "sbci r31, hi8(%[ring])\n\t"
        "andi r31, 1\n\t"
        "lds r24, %[tail]\n\t"
        "cp r30, r24\n\t"
        "lds r24, %[tail]+1\n\t"
        "cpc r31, r24\n\t"
        "breq 1f\n\t"
        "sts %[head]+1, r31\n\t"
        "sts %[head], r30\n\t"
        "rjmp 1f\n"
        "2:\n\t"
        "ldi r24, 1\n\t"
        "sts %[error], r24\n"
        "1:\n\t"
        "pop r31\n\t"
        "pop r30\n\t"
        "pop r25\n\t"
        "pop r24\n\t"
        "out __SREG__, r24\n\t"
        "pop r24\n\t"
        "reti\n\t" ::[status] "n"(_SFR_MEM_ADDR(UCSR0A)),
        [data] "n"(_SFR_MEM_ADDR(UDR0)), [fe] "n"(FE0), [head] "i"(&head), [tail] "i"(&tail), [ring] "i"(received),
        [error] "i"(&framing_error));
}

int line_get(void)
{
    uint16_t end;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        end = head;
    }
    const uint16_t at = tail;
    if (at == end)
        return -1;
    const uint8_t byte = received[at];
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        tail = (at + 1) & (RECEIVED_SIZE - 1);
    }
    return byte;
}

bool line_take_error(void)
{
    if (!framing_error)
        return false;
    framing_error = false;
    return true;
}

/* Writes UCSR0A keeping the speed bit; the error flags must be written 0. */
static void set_status(uint8_t bits)
{
    UCSR0A = (uint8_t)((UCSR0A & _BV(U2X0)) | bits);
}

void line_put(uint8_t byte)
{
    for (uint16_t n = 0; !(UCSR0A & _BV(UDRE0)) && n < TX_WAIT_LOOPS; ++n) {
    }
    set_status(_BV(TXC0)); /* cleared, so line_drain sees this byte leave */
    UDR0 = byte;
    sent = true;
}

void line_stream(uint16_t count, uint8_t (*next)(void))
{
    if (!count)
        return;
    /* TXC0 is left alone until the last byte, which line_put sends: then
     * line_drain waits for that one. */
    while (--count) {
        const uint8_t byte = next();
        for (uint16_t n = 0; !(UCSR0A & _BV(UDRE0)) && n < TX_WAIT_LOOPS; ++n) {
        }
        UDR0 = byte;
    }
    line_put(next());
}

void line_drain(void)
{
    if (!sent)
        return;
    for (uint16_t n = 0; !(UCSR0A & _BV(TXC0)) && n < TX_WAIT_LOOPS; ++n) {
    }
    sent = false;
}

void line_set_rate(enum line_rate rate)
{
    UBRR0H = 0;
    UBRR0L = rates[rate].ubrr;
    UCSR0A = rates[rate].double_speed ? _BV(U2X0) : 0;
}

void line_clear(void)
{
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        /* The receiver holds two bytes besides the one arriving. */
        for (uint8_t n = 0; n < 3 && (UCSR0A & _BV(RXC0)); ++n)
            (void)UDR0;
        tail = head;
        framing_error = false;
    }
}
