#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace faults {

// A program run to its end with what the kernel counted for it.
struct ChildResult {
    bool finished = false; // false: killed at the time-out, or not started
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 wallMs = 0;
    double cpuMs = 0;      // user and system
    long peakRssKb = 0;    // its largest resident set
    double CpuShare() const { return wallMs > 0 ? cpuMs / double(wallMs) : 0; }
};

// Runs program with arguments, standard input from input, and waits at most
// timeoutMs for it (then kills it).
ChildResult RunChild(const QString& program, const QStringList& arguments, int timeoutMs,
                     const QByteArray& input = {});

} // namespace faults
