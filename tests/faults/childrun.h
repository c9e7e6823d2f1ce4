// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace faults {

// A program run to its end with what the kernel counted for it.
constexpr int kSampleEveryMs = 20;

struct ChildResult {
    bool finished = false; // false: killed at the time-out, or not started
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 wallMs = 0;
    double cpuMs = 0;      // user and system
    long peakRssKb = 0;    // its largest resident set
    // CPU and wall time from sampleAtMs to the last look at it before it
    // ended (so its exit is not counted), read from /proc in clock ticks;
    // sampledMs 0: it ended before.
    qint64 sampledMs = 0;
    double sampledCpuMs = 0;
    double tickMs = 10;
    double CpuShare() const { return wallMs > 0 ? cpuMs / double(wallMs) : 0; }
};

// Runs program with arguments, standard input from input, and waits at most
// timeoutMs for it (then kills it). With sampleAtMs > 0, the CPU it uses
// from then on is counted apart, looking at it every kSampleEveryMs.
ChildResult RunChild(const QString& program, const QStringList& arguments, int timeoutMs,
                     const QByteArray& input = {}, int sampleAtMs = 0);

// Runs program n times side by side, the kth with KARVELIN_FAULTS_SHARD=k/n
// in its environment, prints what each wrote in turn, and returns 0 when
// all of them ended with 0.
int RunShards(const char* program, int n);

} // namespace faults
