// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shelloptions.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace boardshell {

// A simulated board program: its name, which heads its messages, and how it
// parses, shows and runs its options.
template <class Options>
struct BoardProgram {
    const char* name;
    ParseResult (*parse)(const QStringList& arguments, Options* options, QString* error);
    QString (*help)();
    // The board until it is stopped; returns the exit status.
    int (*run)(const Options& options);
};

// "<program> <version>" and the licence, as every Karvelin program shows
// them for --version.
QString VersionText(const char* program);

// "<program>: <text>" on standard error, with the name Main set.
void Complain(const QString& text);
void SetProgramName(const char* name);
// The device path as a line of its own on standard output, at the start and
// after each replug: whoever started the board reads it there.
void AnnounceDevice(const QString& path);

// SIGINT and SIGTERM ask the board to stop; they stay blocked except while
// the board waits, in ppoll with the mask returned. SIGPIPE is ignored: a
// program that goes away must not kill the board.
sigset_t BlockStopSignals();
bool StopRequested();

// The whole main of a board: --help shows the options and --version the
// program's version, both ending with 0; a bad command line ends with 2,
// otherwise the board runs.
template <class Options>
int Main(int argc, char** argv, const BoardProgram<Options>& program)
{
    QCoreApplication app(argc, argv);
    SetProgramName(program.name);
    Options options;
    QString error;
    switch (program.parse(app.arguments(), &options, &error)) {
    case ParseResult::Help:
        std::printf("%s", qPrintable(program.help()));
        return 0;
    case ParseResult::Version:
        std::printf("%s", qPrintable(VersionText(program.name)));
        return 0;
    case ParseResult::Error:
        Complain(error + QStringLiteral("\nTry --help."));
        return 2;
    case ParseResult::Ok:
        break;
    }
    return program.run(options);
}

} // namespace boardshell
