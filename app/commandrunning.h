// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts a command of the main window for as long as it runs, so what comes
// from outside (a dropped file, the watch for a lost board) waits for it.
class CommandRunning
{
public:
    explicit CommandRunning(int& count)
        : m_count(count)
    {
        ++m_count;
    }
    ~CommandRunning() { --m_count; }
    CommandRunning(const CommandRunning&) = delete;
    CommandRunning& operator=(const CommandRunning&) = delete;

private:
    int& m_count;
};
