// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into a program with LD_PRELOAD by bench_startup: ends the program
// as soon as its first window has been painted, so that the program's run
// time is its start-up. With KARVELIN_FIRSTPAINT_TITLE set, only a window
// whose title starts with it counts. With KARVELIN_FIRSTPAINT_REPORT set,
// the program's peak resident memory by then goes to that file first.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

class FirstPaint final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_painted || !watched->isWidgetType())
            return false;
        const QString title = qEnvironmentVariable("KARVELIN_FIRSTPAINT_TITLE");
        if (!static_cast<QWidget*>(watched)->window()->windowTitle().startsWith(title))
            return false;
        m_painted = true;
        // Once this paint and those of the window's children are done.
        QTimer::singleShot(0, [] {
            // Plain reads and writes: the program is about to end abruptly.
            const QByteArray report = qgetenv("KARVELIN_FIRSTPAINT_REPORT");
            if (!report.isEmpty()) {
                char status[16384];
                const int in = open("/proc/self/status", O_RDONLY);
                const ssize_t size = in < 0 ? -1 : read(in, status, sizeof status);
                const int out = open(report.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (size > 0 && out >= 0 && write(out, status, std::size_t(size)) != size)
                    std::fprintf(stderr, "cannot write %s\n", report.constData());
            }
            _exit(0);
        });
        return false;
    }

private:
    bool m_painted = false;
};

void install()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
