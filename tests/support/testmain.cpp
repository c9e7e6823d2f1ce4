// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "platform/appinfo.h"
#include "platform/messagebox.h"

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

namespace {
// Gives a test program a temporary folder for its settings and runtime files. It is created on
// first use, shared by PrepareEnvironment and SettingsFolder, and removed when the static is
// destroyed at exit.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}
} // namespace

void PrepareEnvironment()
{
    // A platform already set in the environment wins. QApplication reads the variable during
    // construction, so it must be set before.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString root = folder().path();
    QDir(root).mkpath(QStringLiteral("config"));
    QDir(root).mkpath(QStringLiteral("runtime"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
}

void AfterApplication()
{
    platform::SetApplicationName(QStringLiteral("karvelin"));
    // As the program does: the serial channel's warnings become message boxes.
    platform::ShowWarningsAsMessageBoxes();
}

QString SettingsFolder()
{
    return folder().path() + QStringLiteral("/config");
}

} // namespace testsupport
