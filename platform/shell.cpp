#include "shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

namespace {

ShellOpenHandler& openHandler()
{
    static ShellOpenHandler current;
    return current;
}

} // namespace

bool ShellOpen(const QString& path)
{
    if (openHandler())
        return openHandler()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler next)
{
    ShellOpenHandler previous = std::move(openHandler());
    openHandler() = std::move(next);
    return previous;
}

} // namespace platform
