/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "line.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

/* Received bytes wait here while the firmware is busy on the bus. 256, so
 * the 8-bit indices wrap by themselves; it holds a write request's longest
 * body while a slow bus takes it from a fast line. */
static volatile uint8_t received[256];
static volatile uint8_t head, tail;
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

ISR(USART_RX_vect)
{
    const uint8_t status = UCSR0A;
    const uint8_t byte = UDR0;
    if (status & _BV(FE0)) {
        framing_error = true;
        return;
    }
    const uint8_t next = (uint8_t)(head + 1);
    if (next == tail)
        return; /* full: the byte is lost and its request times out */
    received[head] = byte;
    head = next;
}

int line_get(void)
{
    if (tail == head)
        return -1;
    const uint8_t byte = received[tail];
    tail = (uint8_t)(tail + 1);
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
