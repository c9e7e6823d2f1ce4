// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The application object: sets the settings store's maker key and runs the
// main window; the program ends with it.
class CProgrammerApp
{
public:
    bool InitInstance();

    // A file named on the command line: the window opens it once it shows,
    // as Open File would.
    void SetFileToOpen(const QString& path) { m_strFileToOpen = path; }

private:
    QString m_strFileToOpen;
};

extern CProgrammerApp theApp;
