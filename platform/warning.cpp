// SPDX-License-Identifier: GPL-3.0-or-later
#include "warning.h"

#include "appinfo.h"

#include <cstdio>

namespace platform {

namespace {

// Sends a warning to one process-wide handler, or to standard error when that is empty. The
// function-local static is built on first use, so calls during static initialisation find it
// ready.
WarningHandler& handler()
{
    static WarningHandler current;
    return current;
}

} // namespace

void Warning(const QString& text, const QString& caption)
{
    if (handler()) {
        handler()(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(ApplicationName()), qPrintable(text));
}

WarningHandler SetWarningHandler(WarningHandler next)
{
    WarningHandler previous = std::move(handler());
    handler() = std::move(next);
    return previous;
}

} // namespace platform
