// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "boardsimprocess.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace clitest {

// What a finished karvelin-cli left behind.
struct CliResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Standard error line by line (carriage returns of a progress bar kept).
    QStringList ErrorLines() const;
};

QString CliExecutable();

// Runs karvelin-cli to its end with input on standard input; standard error
// goes to a pipe, or with onTerminal to a pseudo-terminal.
struct CliRun {
    QStringList arguments;
    QByteArray input;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    bool onTerminal = false;
    int timeoutMs = 120000;
};
CliResult RunCli(const CliRun& run);
CliResult RunCli(const QStringList& arguments);

// karvelin-boardsim with its request log and, when it stops, its memory
// image in a folder of its own.
class Board
{
public:
    explicit Board(QStringList arguments);

    bool Started() const { return m_board.IsRunning(); }
    QString Why() const { return m_board.ErrorText(); }
    QString Device() const { return m_board.DevicePath(); }

    // The requests so far, one line of hex bytes each.
    QStringList Log() const;
    // Stops the board; its image is saved then.
    bool Stop() { return m_board.Stop(); }
    QByteArray SavedImage() const;

private:
    QString LogPath() const { return m_dir.filePath(QStringLiteral("requests.log")); }
    QString ImagePath() const { return m_dir.filePath(QStringLiteral("memory.bin")); }

    QTemporaryDir m_dir;
    testsupport::BoardSimProcess m_board;
};

// A logged request: when it was sent (ms) and its bytes as hex.
struct LoggedRequest {
    double ms = 0;
    QString bytes;
};
// The requests of a karvelin-cli --log file.
QList<LoggedRequest> ReadRequestLog(const QString& path);

// The pause that follows a request of a board log, by its command byte.
int PauseAfter(const QString& request);
// The pauses of all requests of a board log: the least a run can take.
qint64 PauseBudgetMs(const QStringList& requests);
int CountStarting(const QStringList& lines, const QString& start);

} // namespace clitest
