// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's working state: the chosen memory, the port and the link.
// The main window holds it as its own fields; the transfers work on it.
struct WorkingState {
    int m_bVerify = 0;    // 1 while a Verify runs
    int m_nPage = 0;      // page size of the chosen memory
    int m_nMask = 0;      // block mask 0..7
    int m_nAddrBits = 0;  // address bits of the type
    int m_nMemType = 0;   // TYPE_NONE .. TYPE_MICROWIRE
    int m_nPort = 0;      // COM port number
    int m_bLinkReady = 0; // 1 when the last opening left the link ready
    int m_nMemSize = 0x400;
};

constexpr int kMemoryBufferSize = 0x80000;
