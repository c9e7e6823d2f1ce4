// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandline.h"
#include "console.h"
#include "interrupt.h"
#include "programmer.h"

#include "link/seriallink.h"
#include "platform/appinfo.h"
#include "platform/settings.h"
#include "platform/warning.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

// Runs one command from parsing to exit code. Help, version and usage errors end before a console
// or handler is set up; a real run then builds the console on standard error, routes platform
// warnings to it, catches Ctrl+C and hands the command to RunCommandLine. The link is closed after
// the command returns, whatever its code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The window's settings file (its port and the port mapping), although
    // this program has a name of its own.
    platform::SetApplicationName(QStringLiteral("karvelin"));
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));

    const cli::ParseOutcome parsed = cli::ParseCommandLine(app.arguments());
    switch (parsed.status) {
    case cli::ParseStatus::Help:
        std::fputs(qPrintable(cli::HelpText()), stdout);
        return cli::kExitDone;
    case cli::ParseStatus::Version:
        std::fputs(qPrintable(cli::VersionText()), stdout);
        return cli::kExitDone;
    case cli::ParseStatus::Error:
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", cli::kProgramName,
                     qPrintable(parsed.error), cli::kProgramName);
        return cli::kExitUsage;
    case cli::ParseStatus::Run:
        break;
    }

    cli::Console console(stderr, parsed.commandLine.quiet, isatty(STDERR_FILENO) == 1);
    platform::SetWarningHandler([&console](const QString& text, const QString&) { console.Error(text); });
    cli::InstallInterruptHandler();
    const int code = cli::RunCommandLine(parsed.commandLine, console);
    // The handler holds a reference to console, a local of main, so it is removed before that
    // object goes away.
    platform::SetWarningHandler({});
    theLink.Close();
    return code;
}
