// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <functional>

class QEventLoop;
class QObject;

namespace platform {

// Time as the program's pauses see it. The real clock blocks the caller while
// windows stay painted; a test installs a virtual clock instead, so a long
// transfer runs at once and its pauses can be added up.
class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale with an arbitrary origin.
    virtual qint64 NowMs() const = 0;
    // Blocks (or advances) for ms milliseconds: one of the program's pauses.
    virtual void Sleep(int ms) = 0;
    // Lets ms milliseconds pass while a device waits for input. Unlike Sleep
    // it is not one of the program's pauses, so a virtual clock keeps it out
    // of its sum.
    virtual void Advance(int ms) = 0;
};

// The clock in use: the real one unless a test has installed another.
Clock& CurrentClock();
// Installs a clock; nullptr restores the real one. Returns the previous one
// (nullptr when that was the real clock).
Clock* SetClock(Clock* clock);

// Blocks the caller for ms milliseconds. In a program with windows every
// window stays painted and timers keep running; keys and mouse clicks that
// arrive meanwhile are swallowed. Without windows it simply sleeps.
void Sleep(int ms);

// Input that a pause lets through all the same: the predicate sees each
// input event's receiver and returns true for those of a window that stays
// usable during a transfer (the progress window's Cancel). An empty
// predicate (the default) lets nothing through. Returns the previous one.
using PauseInputFilter = std::function<bool(QObject* receiver)>;
PauseInputFilter SetPauseInputFilter(PauseInputFilter passes);

// In a program with windows: runs loop as a pause runs it (windows painted,
// timers running, user input swallowed) until it quits or ms milliseconds
// have passed, and returns true. Without windows it returns false at once,
// and the caller waits its own way.
bool RunPauseLoop(QEventLoop& loop, int ms);

// A clock that only moves when someone sleeps on it.
class VirtualClock final : public Clock
{
public:
    qint64 NowMs() const override { return m_now; }
    void Sleep(int ms) override;
    void Advance(int ms) override { m_now += ms > 0 ? ms : 0; }

    qint64 SleptMs() const { return m_slept; }
    int SleepCount() const { return m_sleeps; }
    void Reset() { m_slept = 0; m_sleeps = 0; }

private:
    qint64 m_now = 0;
    qint64 m_slept = 0;
    int m_sleeps = 0;
};

// Installs a VirtualClock for the lifetime of the object.
class ScopedVirtualClock
{
public:
    ScopedVirtualClock();
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    VirtualClock& clock() { return m_clock; }

private:
    VirtualClock m_clock;
    Clock* m_previous = nullptr;
};

} // namespace platform
