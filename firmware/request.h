/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_REQUEST_H
#define KARVELIN_REQUEST_H

/* Splits the bytes from the line into requests: a command byte, a fixed
 * number of argument bytes and, for some commands, as many further bytes as
 * the last one or two arguments count, and a trailer (a checksum). Bytes
 * that start no known request are dropped. A count outside its command's
 * range makes no request: the line carries noise, so that byte and every
 * one after it are dropped until the line has been quiet for the request
 * gap (REQUEST_GAP_MS). */

#include "hardware/protocol.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct command {
    uint8_t letter;
    uint8_t args; /* fixed argument bytes after the letter */
    /* Counted commands (count_max nonzero): the last count_bytes arguments
     * count the bytes that follow, high byte first, from count_min to
     * count_max; trailer bytes follow them. */
    uint8_t count_bytes;
    uint16_t count_min;
    uint16_t count_max;
    uint8_t trailer;
    /* The request is complete; args holds its fixed arguments. */
    void (*run)(const uint8_t *args);
    /* Counted commands: the fixed arguments are in, the counted bytes and
     * the trailer follow, each to data. */
    void (*begin)(const uint8_t *args);
    void (*data)(uint8_t byte);
    /* The request was cut short after begin. */
    void (*drop)(void);
    /* Counted commands, may be NULL: the count was out of range and the
     * noise that followed it is over. */
    void (*quiet)(void);
};

struct parser {
    const struct command *table;
    uint8_t size;
    /* Called before each request runs and before a command hears that its
     * noise is over: a request may leave work under way (a part in its
     * write cycle) whose answer must go out first. May be NULL. */
    void (*settle)(void);
    const struct command *current; /* NULL between requests */
    const struct command *noise;   /* the command whose count began noise; NULL without */
    uint8_t have;                  /* fixed arguments received */
    uint16_t left;                 /* counted and trailer bytes still to come */
    uint16_t last;                 /* when the request's (or noise's) last byte came */
    uint8_t args[REQUEST_MAX_ARGS];
};

void parser_init(struct parser *parser, const struct command *table, uint8_t size, void (*settle)(void));
/* True when the byte completed a request, which then ran. */
bool parser_byte(struct parser *parser, uint8_t byte, uint16_t now);
/* Drops a request whose next byte is overdue at now. */
void parser_tick(struct parser *parser, uint16_t now);
/* Drops the request being received, if any, and ends noise: the next byte
 * starts afresh. */
void parser_drop(struct parser *parser);
/* A request is under way, or noise is being dropped. */
bool parser_busy(const struct parser *parser);

#ifdef __cplusplus
}
#endif

#endif
