/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The part table as the firmware would see it: built as C99 and C11 here,
 * and with avr-gcc as the firmware is. Nothing links it. */

#include "parts.h"

const struct eeprom_part *parts_check_row(unsigned row);

const struct eeprom_part *parts_check_row(unsigned row)
{
    return row < EEPROM_PART_COUNT ? &eeprom_parts[row] : 0;
}
