// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardmain.h"

namespace boardshell {

namespace {

// Only the pointer is kept, so the name must live as long as messages may be written.
const char* g_program = "";
volatile std::sig_atomic_t g_stop = 0;

extern "C" void onStopSignal(int)
{
    g_stop = 1;
}

} // namespace

QString VersionText(const char* program)
{
    return QStringLiteral("%1 %2\nLicense GPL-3.0-or-later: GNU GPL version 3 or later.\n")
        .arg(QLatin1String(program), QLatin1String(KARVELIN_VERSION));
}

void SetProgramName(const char* name)
{
    g_program = name;
}

void Complain(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", g_program, qPrintable(text));
}

void AnnounceDevice(const QString& path)
{
    std::printf("%s\n", qPrintable(path));
    // Output to a pipe is buffered in blocks, so without the flush a reader would wait for the
    // path.
    std::fflush(stdout);
}

sigset_t BlockStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    // The inherited mask may already block both signals; taking them out lets them interrupt
    // ppoll. One that arrives between a StopRequested check and the wait stays pending and ends
    // the wait at once.
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    std::signal(SIGPIPE, SIG_IGN);
    return waitMask;
}

bool StopRequested()
{
    return g_stop != 0;
}

} // namespace boardshell
