// SPDX-License-Identifier: GPL-3.0-or-later
#include "ptyserver.h"

#include "boardoptions.h"
#include "simulatedboard.h"

#include "boardshell/boardio.h"
#include "boardshell/boardmain.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <time.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace boardsim {

namespace {

// Runs a simulated board behind a pseudo-terminal until a stop is requested. RunBoardSim prepares
// the board, the log and the line, then Serve loops: it takes due answers from the board, writes
// them out, handles unplugging, stalling and replugging, and sleeps in ppoll until a deadline, a
// signal or a byte. Bytes read go to the board one by one, with the time and the program's line
// rate. The flag and the mask here tie the signal handler, BlockStopSignals and Serve together.
volatile std::sig_atomic_t g_replug = 0;
sigset_t g_waitMask;

// Only sets a flag, as little else is allowed in a signal handler; Serve acts on it after ppoll
// returns.
extern "C" void onReplugSignal(int)
{
    g_replug = 1;
}

// The steady clock keeps deadlines in place when the system time is changed.
qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// How often a stalled board fills its line up again.
constexpr int kRefillMs = 5;

} // namespace

void PtyServer::BlockStopSignals()
{
    // This is the mask ppoll swaps in while it waits; SIGUSR1 is taken out of it below so that it
    // too can end a wait.
    g_waitMask = boardshell::BlockStopSignals();
    struct sigaction replug = {};
    replug.sa_handler = onReplugSignal;
    sigemptyset(&replug.sa_mask);
    sigaction(SIGUSR1, &replug, nullptr);
    sigset_t replugSignal;
    sigemptyset(&replugSignal);
    sigaddset(&replugSignal, SIGUSR1);
    sigprocmask(SIG_BLOCK, &replugSignal, nullptr);
    sigdelset(&g_waitMask, SIGUSR1);
}

bool PtyServer::Replug(SimulatedBoard& board, const LogSink& log)
{
    QString error;
    if (!m_line.Replug(&error)) {
        boardshell::Complain(QStringLiteral("replug: %1").arg(error));
        // After a failed try the line is closed and the board stays unplugged. Serve has already
        // cleared its timer, so only another SIGUSR1 tries again.
        m_line.Unplug();
        return false;
    }
    board.Replug();
    boardshell::AnnounceDevice(m_line.DevicePath());
    if (log)
        log(QStringLiteral("# replugged %1").arg(m_line.DevicePath()));
    return true;
}

int PtyServer::ProgramRate(SimulatedBoard& board, qint64 nowMs) const
{
    // A board without the line speed extension has a single rate, so the terminal's setting is not
    // looked at.
    if (!board.Tag().contains(char(TAG_LINE_SPEED)))
        return kBaseLineRate;
    // The program's settings are the terminal's: our own descriptor of the
    // device sees them.
    termios settings = {};
    if (m_line.DeviceFd() >= 0 && tcgetattr(m_line.DeviceFd(), &settings) == 0) {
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
    // Any other rate counts as the board's own, so it causes no framing error.
    return board.LineRate(nowMs);
}

bool PtyServer::FlushOutput()
{
    while (!m_output.isEmpty()) {
        const ssize_t n = ::write(m_line.MasterFd(), m_output.constData(), std::size_t(m_output.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A full line is no failure: the rest stays in m_output until ppoll reports room.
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
    while (!boardshell::StopRequested()) {
        const qint64 now = nowMs();
        if (m_line.IsOpen()) {
            m_output += board.TakeAnswer(now, ProgramRate(board, now));
            FlushOutput();
            // The line closes only after the queued answers are out and the grace time has passed,
            // which leaves the program time to read them.
            if (board.IsUnplugged() && m_output.isEmpty() && !board.NextAnswerAt()) {
                if (closeAt < 0)
                    closeAt = now + board.UnplugGraceMs();
                if (now >= closeAt) {
                    m_line.Unplug();
                    closeAt = -1;
                    filled = false;
                    if (log)
                        log(QStringLiteral("# unplugged"));
                    if (replugMs >= 0)
                        replugAt = now + replugMs;
                }
            }
            if (board.IsStalled() && m_line.IsOpen()) {
                m_line.Fill();
                if (!filled && log)
                    log(QStringLiteral("# stalled"));
                filled = true;
            }
        }
        // A signal that comes after this test stays pending and ends the next ppoll at once, so it
        // is not lost.
        if (g_replug || (replugAt >= 0 && now >= replugAt)) {
            // Only a board that is unplugged comes back.
            const bool unplugged = !m_line.IsOpen();
            // Cleared in either case: a SIGUSR1 that comes while the line is open is dropped, not
            // kept for a later unplug.
            g_replug = 0;
            replugAt = -1;
            if (unplugged)
                Replug(board, log);
            continue;
        }

        pollfd fd = {m_line.MasterFd(), short(board.IsStalled() ? 0 : POLLIN), 0};
        if (!m_output.isEmpty())
            fd.events |= POLLOUT;
        // -1 waits without limit; otherwise the earliest deadline counts. A stalled board with an
        // answer due in 20 ms waits 5 ms, the refill interval.
        qint64 waitMs = -1;
        if (m_line.IsOpen()) {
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
        const int ready = ppoll(m_line.IsOpen() ? &fd : nullptr, m_line.IsOpen() ? 1 : 0,
                                waitMs >= 0 ? &timeout : nullptr, &g_waitMask);
        if (ready <= 0 || !m_line.IsOpen())
            continue;
        if ((fd.revents & (POLLHUP | POLLERR)) && !(fd.revents & POLLIN)) {
            // No client and no slave of our own would do this; do not spin on it.
            const timespec pause = {0, 10 * 1000000L};
            nanosleep(&pause, nullptr);
            continue;
        }
        if (fd.revents & POLLIN) {
            char buffer[4096];
            const ssize_t n = ::read(m_line.MasterFd(), buffer, sizeof buffer);
            if (n > 0) {
                // The wait may have been long, so now is out of date for these bytes.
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

int RunBoardSim(const BoardOptions& options)
{
    QString error;
    SimulatedBoard board;
    if (!ApplyBoardOptions(options, board, &error)) {
        boardshell::Complain(error);
        return 2;
    }
    // Blocked before the line opens, so a stop signal during the setup waits for Serve and the
    // image is still saved.
    PtyServer::BlockStopSignals();

    boardshell::LogStream logStream;
    if (!logStream.Open(options.logFile, &error)) {
        boardshell::Complain(error);
        return 1;
    }
    PtyServer::LogSink log;
    if (logStream.IsOpen())
        log = [&logStream](const QString& line) { logStream.Line(line); };

    {
        // The inner block ends the server, and with it the line, before the image is saved.
        PtyServer server;
        if (!server.Open(&error) || (!options.linkPath.isEmpty() && !server.Link(options.linkPath, &error))) {
            boardshell::Complain(error);
            return 1;
        }
        boardshell::AnnounceDevice(server.DevicePath());
        server.Serve(board, log, options.replugMs);
    }

    if (!options.saveFile.isEmpty() && !boardshell::SaveImage(options.saveFile, board.Image(), &error)) {
        boardshell::Complain(error);
        return 1;
    }
    return 0;
}

} // namespace boardsim
