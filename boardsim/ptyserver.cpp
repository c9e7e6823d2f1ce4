// SPDX-License-Identifier: GPL-3.0-or-later
#include "ptyserver.h"

#include "boardoptions.h"
#include "simulatedboard.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <time.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace boardsim {

namespace {

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_replug = 0;
sigset_t g_waitMask;

extern "C" void onStopSignal(int)
{
    g_stop = 1;
}

extern "C" void onReplugSignal(int)
{
    g_replug = 1;
}

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// How often a stalled board fills its line up again.
constexpr int kRefillMs = 5;

} // namespace

PtyServer::~PtyServer()
{
    CloseLine();
}

void PtyServer::BlockStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction replug = {};
    replug.sa_handler = onReplugSignal;
    sigemptyset(&replug.sa_mask);
    sigaction(SIGUSR1, &replug, nullptr);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    sigprocmask(SIG_BLOCK, &stopSignals, &g_waitMask);
    sigdelset(&g_waitMask, SIGINT);
    sigdelset(&g_waitMask, SIGTERM);
    sigdelset(&g_waitMask, SIGUSR1);
    // A client that goes away must not kill the board.
    std::signal(SIGPIPE, SIG_IGN);
}

bool PtyServer::Open(QString* error)
{
    return OpenPty(&m_pty, error);
}

bool PtyServer::Link(const QString& path, QString* error)
{
    if (!LinkDevice(m_pty.path, path, error))
        return false;
    m_strLink = path;
    m_strLinkPath = path;
    return true;
}

bool PtyServer::Replug(SimulatedBoard& board, const LogSink& log)
{
    QString error;
    if (!Open(&error) || (!m_strLinkPath.isEmpty() && !Link(m_strLinkPath, &error))) {
        std::fprintf(stderr, "karvelin-boardsim: replug: %s\n", qPrintable(error));
        CloseLine();
        return false;
    }
    board.Replug();
    std::printf("%s\n", qPrintable(m_pty.path));
    std::fflush(stdout);
    if (log)
        log(QStringLiteral("# replugged %1").arg(m_pty.path));
    return true;
}

void PtyServer::FillLine()
{
    boardsim::FillLine(m_pty.device);
}

int PtyServer::ProgramRate(SimulatedBoard& board, qint64 nowMs) const
{
    if (!board.Tag().contains('S'))
        return kBaseLineRate;
    // The program's settings are the terminal's: our own descriptor of the
    // device sees them.
    termios settings = {};
    if (m_pty.device >= 0 && tcgetattr(m_pty.device, &settings) == 0) {
        switch (cfgetospeed(&settings)) {
        case B38400:
            return 38400;
        case B500000:
            return 500000;
        case B1000000:
            return 1000000;
        default:
            break;
        }
    }
    return board.LineRate(nowMs);
}

void PtyServer::CloseLine()
{
    if (!m_strLink.isEmpty()) {
        RemoveLink(m_strLink);
        m_strLink.clear();
    }
    ClosePty(&m_pty);
}

bool PtyServer::FlushOutput()
{
    while (!m_output.isEmpty()) {
        const ssize_t n = ::write(m_pty.master, m_output.constData(), std::size_t(m_output.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_output.remove(0, qsizetype(n));
    }
    return true;
}

void PtyServer::Serve(SimulatedBoard& board, const LogSink& log, int replugMs)
{
    qint64 closeAt = -1;
    qint64 replugAt = -1;
    bool filled = false;
    while (!g_stop) {
        const qint64 now = nowMs();
        if (m_pty.master >= 0) {
            m_output += board.TakeAnswer(now, ProgramRate(board, now));
            FlushOutput();
            if (board.IsUnplugged() && m_output.isEmpty() && !board.NextAnswerAt()) {
                if (closeAt < 0)
                    closeAt = now + board.UnplugGraceMs();
                if (now >= closeAt) {
                    CloseLine();
                    closeAt = -1;
                    filled = false;
                    if (log)
                        log(QStringLiteral("# unplugged"));
                    if (replugMs >= 0)
                        replugAt = now + replugMs;
                }
            }
            if (board.IsStalled() && m_pty.master >= 0) {
                FillLine();
                if (!filled && log)
                    log(QStringLiteral("# stalled"));
                filled = true;
            }
        }
        if (g_replug || (replugAt >= 0 && now >= replugAt)) {
            // Only a board that is unplugged comes back.
            const bool unplugged = m_pty.master < 0;
            g_replug = 0;
            replugAt = -1;
            if (unplugged)
                Replug(board, log);
            continue;
        }

        pollfd fd = {m_pty.master, short(board.IsStalled() ? 0 : POLLIN), 0};
        if (!m_output.isEmpty())
            fd.events |= POLLOUT;
        qint64 waitMs = -1;
        if (m_pty.master >= 0) {
            if (const std::optional<qint64> next = board.NextAnswerAt())
                waitMs = std::max<qint64>(0, *next - now);
            if (closeAt >= 0)
                waitMs = waitMs < 0 ? closeAt - now : std::min(waitMs, closeAt - now);
            // The kernel moves what the line holds on in steps, making room
            // again: fill it up as often.
            if (board.IsStalled())
                waitMs = waitMs < 0 ? kRefillMs : std::min<qint64>(waitMs, kRefillMs);
        } else if (replugAt >= 0) {
            waitMs = std::max<qint64>(0, replugAt - now);
        }
        timespec timeout = {};
        if (waitMs >= 0) {
            timeout.tv_sec = time_t(waitMs / 1000);
            timeout.tv_nsec = long(waitMs % 1000) * 1000000L;
        }
        const int ready = ppoll(m_pty.master >= 0 ? &fd : nullptr, m_pty.master >= 0 ? 1 : 0,
                                waitMs >= 0 ? &timeout : nullptr, &g_waitMask);
        if (ready <= 0 || m_pty.master < 0)
            continue;
        if ((fd.revents & (POLLHUP | POLLERR)) && !(fd.revents & POLLIN)) {
            // No client and no slave of our own would do this; do not spin on it.
            const timespec pause = {0, 10 * 1000000L};
            nanosleep(&pause, nullptr);
            continue;
        }
        if (fd.revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = ::read(m_pty.master, buffer, sizeof buffer);
            if (n > 0) {
                const qint64 at = nowMs();
                const int rate = ProgramRate(board, at);
                for (ssize_t i = 0; i < n; ++i)
                    board.Receive(std::uint8_t(buffer[i]), at, rate);
                if (log) {
                    for (const SimulatedBoard::Request& request : board.Requests())
                        log(SimulatedBoard::LogLine(request.bytes));
                }
                // The server logs as it goes; the board need not remember.
                board.ClearRecords();
            }
        }
    }
}

int RunBoardServer(const BoardOptions& options, SimulatedBoard& board)
{
    PtyServer::BlockStopSignals();

    FILE* logStream = nullptr;
    if (options.logFile == QLatin1String("-")) {
        logStream = stderr;
    } else if (!options.logFile.isEmpty()) {
        logStream = std::fopen(QFile::encodeName(options.logFile).constData(), "w");
        if (!logStream) {
            std::fprintf(stderr, "karvelin-boardsim: cannot write %s: %s\n",
                         qPrintable(options.logFile), std::strerror(errno));
            return 1;
        }
    }
    PtyServer::LogSink log;
    if (logStream) {
        log = [logStream](const QString& line) {
            std::fprintf(logStream, "%s\n", qPrintable(line));
            std::fflush(logStream);
        };
    }

    int status = 0;
    {
        PtyServer server;
        QString error;
        if (!server.Open(&error) || (!options.linkPath.isEmpty() && !server.Link(options.linkPath, &error))) {
            std::fprintf(stderr, "karvelin-boardsim: %s\n", qPrintable(error));
            status = 1;
        } else {
            std::printf("%s\n", qPrintable(server.DevicePath()));
            std::fflush(stdout);
            server.Serve(board, log, options.replugMs);
        }
    }

    if (status == 0 && !options.saveFile.isEmpty()) {
        QFile file(options.saveFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(board.Image()) != board.MemorySize()) {
            std::fprintf(stderr, "karvelin-boardsim: cannot write %s: %s\n", qPrintable(options.saveFile),
                         qPrintable(file.errorString()));
            status = 1;
        }
    }
    if (logStream && logStream != stderr)
        std::fclose(logStream);
    return status;
}

} // namespace boardsim
