// SPDX-License-Identifier: GPL-3.0-or-later
#include "appinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {
// Answers who the program is and where its data lies, working both out anew on each call, so a
// name set later takes effect at once.
QString& nameOverride()
{
    static QString name;
    return name;
}
} // namespace

QString ApplicationName()
{
    if (!nameOverride().isEmpty())
        return nameOverride();
    // The file path needs an application object. Only the last extension is cut: tool.v2.exe gives
    // tool.v2.
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QStringLiteral("karvelin");
}

void SetApplicationName(const QString& name)
{
    nameOverride() = name;
}

QString ProgramDataDir()
{
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QDir::currentPath();
    const QString installed = QDir(exeDir).absoluteFilePath(QStringLiteral("../share/karvelin"));
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
    return exeDir;
}

} // namespace platform
