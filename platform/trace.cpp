// SPDX-License-Identifier: GPL-3.0-or-later
#include "trace.h"

#include <QDebug>
#include <QString>

#include <cstdarg>

namespace platform {

// Formats the arguments printf-style and hands qDebug one line; trimmed() drops a caller's
// trailing newline, since qDebug adds its own.
void Trace(const char* format, ...)
{
#ifdef NDEBUG
    (void)format;
#else
    va_list args;
    va_start(args, format);
    const QString line = QString::vasprintf(format, args);
    va_end(args);
    qDebug().noquote() << line.trimmed();
#endif
}

} // namespace platform
