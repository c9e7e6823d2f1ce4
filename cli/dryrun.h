// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/serialdevice.h"

#include <memory>

namespace cli {

// --dry-run: a board that answers nothing but what the transfers must hear
// to go on (a present memory, each write made), on no line at all, so that
// the requests a write would send can be shown without sending one.
// While it lives, every serial device opened is such a stand-in and the
// program's pauses pass on a virtual clock.
class DryRunBoard
{
public:
    DryRunBoard();
    ~DryRunBoard();
    DryRunBoard(const DryRunBoard&) = delete;
    DryRunBoard& operator=(const DryRunBoard&) = delete;

    // The name to open it by.
    static QString DeviceName();
    // The write requests it answered so far.
    int Writes() const;

private:
    platform::SerialDeviceFactory m_previous;
    std::unique_ptr<class DryRunClock> m_clock;
};

} // namespace cli
