// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application object: sets the settings store's maker key and runs the
// main window; the program ends with it.
class CProgrammerApp
{
public:
    bool InitInstance();
};

extern CProgrammerApp theApp;
