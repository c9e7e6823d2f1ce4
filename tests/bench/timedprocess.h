// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace bench {

// A program run to its end: its wall time from start to end and its peak
// resident memory, read every 2 ms while it ran.
struct TimedProcess {
    bool exited = false; // ended by itself, not by a signal
    int exitCode = -1;
    double wallMs = 0;
    long peakKiB = 0;
};

// The peak resident memory (VmHWM) in KiB of a /proc/.../status file:
// /proc/self/status for this process.
long PeakKiB(const QString& statusFile);

// Starts program with arguments and the environment plus extra ("NAME=value"),
// standard output and error dropped, and waits for it; after timeoutMs (0:
// no limit) it is killed.
TimedProcess RunTimed(const QString& program, const QStringList& arguments, const QStringList& extra = {},
                      int timeoutMs = 0);

// The settings the real program reads at start-up (its own name, not the
// benchmark's): COM1 names device, and COM1 is the port it remembers.
void RememberBoardOnCom1(const QString& device);

} // namespace bench
