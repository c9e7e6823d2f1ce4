// SPDX-License-Identifier: GPL-3.0-or-later
#include "cliprocess.h"

#include "boardsim/simulatedboard.h"
#include "link/requests.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace clitest {

namespace {

// Reads until read() returns nothing or an error. RunCli makes the master non-blocking, so an
// empty terminal ends the loop here instead of hanging it.
QByteArray drain(int fd)
{
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0)
            return bytes;
        bytes.append(chunk, int(got));
    }
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

QStringList CliResult::ErrorLines() const
{
    return QString::fromLocal8Bit(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString CliExecutable()
{
    return QStringLiteral(KARVELIN_CLI_PATH);
}

CliResult RunCli(const CliRun& run)
{
    QProcess process;
    process.setProcessEnvironment(run.environment);
    int master = -1;
    int slave = -1;
    if (run.onTerminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return {};
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        // Runs in the child after QProcess has set up its own channels, so the terminal replaces
        // the standard error pipe and only that one.
        process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    }
    process.start(CliExecutable(), run.arguments);
    // The child holds its own copy by now; the parent needs only the master end.
    if (slave >= 0)
        ::close(slave);
    CliResult result;
    if (process.waitForStarted()) {
        process.write(run.input);
        process.closeWriteChannel();
        // A terminal holds only so much: keep it read while the program runs.
        const QDeadlineTimer deadline(run.timeoutMs);
        // On a terminal the wait wakes every 50 ms to drain the master; on a pipe one wait covers
        // all the time left. waitForFinished also returns false for a process that has already
        // ended, hence the look at the state.
        while (!process.waitForFinished(master >= 0 ? 50 : int(deadline.remainingTime()))
               && process.state() == QProcess::Running && !deadline.hasExpired()) {
            if (master >= 0)
                result.err += drain(master);
        }
        // A run past its time is killed and keeps the defaults: finished false, exit code -1.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        } else {
            result.finished = process.exitStatus() == QProcess::NormalExit;
            result.exitCode = process.exitCode();
        }
    }
    result.out = process.readAllStandardOutput();
    // What the program wrote between the last drain and its end is still in the terminal and is
    // fetched here.
    if (master >= 0) {
        result.err += drain(master);
        ::close(master);
    } else {
        result.err = process.readAllStandardError();
    }
    return result;
}

CliResult RunCli(const QStringList& arguments)
{
    CliRun run;
    run.arguments = arguments;
    return RunCli(run);
}

// m_dir is declared before m_board, so the folder exists when the paths are put on the board's
// command line.
Board::Board(QStringList arguments)
    : m_board(arguments << QStringLiteral("--log") << LogPath() << QStringLiteral("--save") << ImagePath())
{
}

QStringList Board::Log() const
{
    return readLines(LogPath());
}

QByteArray Board::SavedImage() const
{
    QFile file(ImagePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<LoggedRequest> ReadRequestLog(const QString& path)
{
    QList<LoggedRequest> requests;
    for (const QString& line : readLines(path)) {
        const int mark = int(line.indexOf(QLatin1String(" > ")));
        if (mark < 0 || line.startsWith(QLatin1Char('#')))
            continue;
        // Skips the three characters of the mark: "12.5 > 52 50 20" becomes 12.5 and "52 50 20".
        requests.append({line.left(mark).trimmed().toDouble(), line.mid(mark + 3)});
    }
    return requests;
}


int PauseAfter(const QString& request)
{
    // The first two characters are the command byte: "52 50 20" is looked up as 0x52. A command
    // without a case of its own counts as a read.
    switch (request.left(2).toInt(nullptr, 16)) {
    case CMD_VERSION: return PAUSE_VERSION_MS;
    case CMD_DETECT: return PAUSE_DETECT_MS;
    case CMD_PROBE: return PAUSE_PROBE_MS;
    case CMD_BEGIN_SHORT:
    case CMD_BEGIN_LONG: return PAUSE_BEGIN_READ_MS;
    case CMD_WRITE: return PAUSE_WRITE_MS;
    default: return PAUSE_READ_MS;
    }
}

qint64 PauseBudgetMs(const QStringList& requests)
{
    qint64 total = 0;
    for (const QString& request : requests)
        total += PauseAfter(request);
    return total;
}

int CountStarting(const QStringList& lines, const QString& start)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); }));
}

} // namespace clitest
