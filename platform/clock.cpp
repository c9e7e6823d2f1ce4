// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>

namespace platform {

namespace {

PauseInputFilter& pauseInputFilter()
{
    static PauseInputFilter passes;
    return passes;
}

// Eats user input while a pause runs, so that a click during a transfer is
// neither acted on now nor replayed afterwards; only the window the filter
// names takes its own.
class InputSwallower final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
            return !(pauseInputFilter() && pauseInputFilter()(watched));
        case QEvent::Close:
            // The close box of a window during a transfer.
            return event->spontaneous();
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

class RealClock final : public Clock
{
public:
    RealClock() { m_origin.start(); }

    qint64 NowMs() const override { return m_origin.elapsed(); }

    void Sleep(int ms) override
    {
        if (ms <= 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Leave the last millisecond to a plain sleep: event loop timers
        // tend to fire late, and the pauses add up over a transfer.
        if (ms > 2) {
            QEventLoop loop;
            RunPauseLoop(loop, ms - 1);
        }
        std::this_thread::sleep_until(deadline);
    }

    void Advance(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

private:
    QElapsedTimer m_origin;
};

RealClock& realClock()
{
    static RealClock clock;
    return clock;
}

Clock*& installed()
{
    static Clock* clock = nullptr;
    return clock;
}

} // namespace

PauseInputFilter SetPauseInputFilter(PauseInputFilter passes)
{
    PauseInputFilter previous = std::move(pauseInputFilter());
    pauseInputFilter() = std::move(passes);
    return previous;
}

bool RunPauseLoop(QEventLoop& loop, int ms)
{
    // Only a program with windows has anything to keep painted; without
    // them a plain wait is cheaper and exact.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !app->inherits("QGuiApplication"))
        return false;
    if (ms <= 0)
        return true;
    InputSwallower swallower;
    app->installEventFilter(&swallower);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
    app->removeEventFilter(&swallower);
    return true;
}

Clock& CurrentClock()
{
    return installed() ? *installed() : realClock();
}

Clock* SetClock(Clock* clock)
{
    Clock* previous = installed();
    installed() = clock;
    return previous;
}

void Sleep(int ms)
{
    CurrentClock().Sleep(ms);
}

void VirtualClock::Sleep(int ms)
{
    if (ms < 0)
        ms = 0;
    m_now += ms;
    m_slept += ms;
    ++m_sleeps;
}

ScopedVirtualClock::ScopedVirtualClock()
    : m_previous(SetClock(&m_clock))
{
}

ScopedVirtualClock::~ScopedVirtualClock()
{
    SetClock(m_previous);
}

} // namespace platform
