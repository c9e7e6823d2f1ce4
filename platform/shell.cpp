// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace platform {

namespace {

ShellOpenHandler& openHandler()
{
    static ShellOpenHandler current;
    return current;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// xdg-open says by its exit code whether it found a viewer; QDesktopServices
// starts it detached and never hears that. It returns at once on desktops
// with an open tool of their own and stays while the viewer runs elsewhere.
class DesktopOpener final : public QProcess
{
public:
    DesktopOpener(QObject* context, ShellOpenResult result)
        : QProcess(context)
        , m_result(std::move(result))
    {
        setProcessChannelMode(QProcess::ForwardedChannels);
        setStandardInputFile(QProcess::nullDevice());
        connect(this, &QProcess::finished, this,
                [this](int code, QProcess::ExitStatus status) { Report(status == NormalExit && code == 0); });
        connect(this, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == FailedToStart)
                Report(false);
        });
    }

    ~DesktopOpener() override
    {
        // The context goes first: nobody is left to hear the answer. A viewer
        // the opener started keeps running.
        blockSignals(true);
        if (state() != NotRunning) {
            kill();
            waitForFinished();
        }
    }

private:
    void Report(bool opened)
    {
        if (ShellOpenResult result = std::exchange(m_result, nullptr))
            result(opened);
        deleteLater();
    }

    ShellOpenResult m_result;
};
#endif

} // namespace

void ShellOpen(const QString& path, QObject* context, ShellOpenResult result)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (openHandler()) {
        result(openHandler()(absolute));
        return;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        auto* process = new DesktopOpener(context ? context : QCoreApplication::instance(), std::move(result));
        process->start(opener, {absolute});
        return;
    }
#endif
    // Without xdg-open Qt still tries a browser it knows.
    result(QDesktopServices::openUrl(QUrl::fromLocalFile(absolute)));
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler next)
{
    ShellOpenHandler previous = std::move(openHandler());
    openHandler() = std::move(next);
    return previous;
}

} // namespace platform
