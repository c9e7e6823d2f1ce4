/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "request.h"

#include <stddef.h>

void parser_init(struct parser *parser, const struct command *table, uint8_t size, void (*settle)(void))
{
    parser->table = table;
    parser->size = size;
    parser->settle = settle;
    parser->current = NULL;
    parser->noise = NULL;
    parser->left = 0;
}

static bool counted(const struct command *command)
{
    return command->count_max != 0;
}

static const struct command *find(const struct parser *parser, uint8_t letter)
{
    for (uint8_t i = 0; i < parser->size; ++i) {
        if (parser->table[i].letter == letter)
            return &parser->table[i];
    }
    return NULL;
}

static bool finish(struct parser *parser)
{
    const struct command *command = parser->current;
    /* Cleared first: a handler may take a long time, and the bytes that came
     * meanwhile belong to the next request. */
    parser->current = NULL;
    if (parser->settle)
        parser->settle();
    command->run(parser->args);
    return true;
}

static bool overdue(const struct parser *parser, uint16_t now)
{
    return (uint16_t)(now - parser->last) > REQUEST_GAP_MS;
}

/* The request's count, from its last count_bytes arguments. */
static uint16_t count_of(const struct parser *parser, const struct command *command)
{
    uint16_t count = 0;
    for (uint8_t i = (uint8_t)(command->args - command->count_bytes); i < command->args; ++i)
        count = (uint16_t)(count << 8 | parser->args[i]);
    return count;
}

/* The line has been quiet for the request gap: a request under way is cut
 * short, and noise is over. */
static void go_quiet(struct parser *parser)
{
    const struct command *noise = parser->noise;
    parser_drop(parser);
    if (noise && noise->quiet) {
        if (parser->settle)
            parser->settle();
        noise->quiet();
    }
}

bool parser_byte(struct parser *parser, uint8_t byte, uint16_t now)
{
    const struct command *command = parser->current;
    /* The counted bytes of a request under way come first: a page write
     * brings hundreds of them at the fast line's pace. */
    if (parser->left && !overdue(parser, now)) {
        parser->last = now;
        command->data(byte);
        return --parser->left == 0 && finish(parser);
    }
    /* A late byte starts afresh even when no tick came in between. */
    if (parser_busy(parser) && overdue(parser, now))
        go_quiet(parser);
    if (parser->noise) {
        parser->last = now;
        return false;
    }
    command = parser->current;
    if (!command) {
        command = find(parser, byte);
        if (!command)
            return false;
        parser->current = command;
        parser->have = 0;
        parser->left = 0;
        parser->last = now;
        return command->args == 0 && finish(parser);
    }

    parser->last = now;
    parser->args[parser->have++] = byte;
    if (parser->have < command->args)
        return false;
    if (counted(command)) {
        const uint16_t count = count_of(parser, command);
        if (count < command->count_min || count > command->count_max) {
            /* No request carries this count: what follows is no request
             * either, whatever letters it holds. */
            parser->current = NULL;
            parser->noise = command;
            return false;
        }
        parser->left = (uint16_t)(count + command->trailer);
        if (command->begin)
            command->begin(parser->args);
        if (parser->left)
            return false;
    }
    return finish(parser);
}

void parser_drop(struct parser *parser)
{
    parser->noise = NULL;
    const struct command *command = parser->current;
    if (!command)
        return;
    parser->current = NULL;
    parser->left = 0;
    if (counted(command) && parser->have == command->args && command->drop)
        command->drop();
}

void parser_tick(struct parser *parser, uint16_t now)
{
    if (parser_busy(parser) && overdue(parser, now))
        go_quiet(parser);
}

bool parser_busy(const struct parser *parser)
{
    return parser->current != NULL || parser->noise != NULL;
}
