// SPDX-License-Identifier: GPL-3.0-or-later
#include "cpuusage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#include <sys/resource.h>

namespace testsupport {

// Measures the processor time of the whole process, threads included. IdleCpuShare divides its
// growth during an event loop run by the wall time, so several busy threads can push the share
// above 1.
double ProcessCpuMs()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double IdleCpuShare(int ms)
{
    const double before = ProcessCpuMs();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // At least 1 ms, so that a very short run never divides by zero.
    return (ProcessCpuMs() - before) / double(std::max<qint64>(1, wall.elapsed()));
}

} // namespace testsupport
