// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmerapp.h"

#include "link/seriallink.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The launcher's name, so a desktop matches the window to its entry and icon.
    QApplication::setDesktopFileName(QStringLiteral("org.oldrevant.Karvelin"));
    theApp.InitInstance();
    theLink.Close();
    return 0;
}
