// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzzsupport.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

namespace {

// Control characters and everything beyond ASCII as \uXXXX, so a detail
// shows exactly what broke.
QByteArray Escaped(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\')
            out.append(char(u));
        else
            out.append(QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0')).toLatin1());
    }
    return out;
}

// Every target runs without a display and without Qt's own messages: a
// fuzzer provokes warnings by the thousand. Fatal ones still end the run.
const bool kQuietQt = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    return true;
}();

} // namespace

void Fail(const char* condition, const char* file, int line, const QString& detail)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", Escaped(detail).constData());
    std::abort();
}

} // namespace fuzzsupport
