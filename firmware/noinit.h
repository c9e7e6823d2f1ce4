/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef KARVELIN_NOINIT_H
#define KARVELIN_NOINIT_H

/* Buffers that are always written before they are read stay out of the
 * start-up code's clearing of RAM, which would take a few hundred
 * microseconds for them after every reset; a program that opens the port
 * and sends at once finds the line ready sooner. On the host they are
 * ordinary statics. */
#ifdef __AVR__
#define FIRMWARE_NOINIT __attribute__((section(".noinit")))
#else
#define FIRMWARE_NOINIT
#endif

#endif
