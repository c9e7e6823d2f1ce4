// SPDX-License-Identifier: GPL-3.0-or-later
#include "childrun.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace faults {

namespace {

// Starts child processes and collects what they wrote and how they ended. RunChild forks one
// program behind three pipes; a single poll loop feeds its input, drains both outputs, applies the
// time limit and samples its CPU time, and wait4 then reaps it for the final counts. RunShards
// forks n copies of one program, each writing to a temporary file of its own, then waits for them
// and prints their output in order of their number.
double ms(const timeval& t)
{
    return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0;
}

// User and system time of a running process so far, in ms; -1 when gone.
double runningCpuMs(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold spaces: fields count from its end.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double tick = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    // The split starts at the state, the third field of the line, so indexes 11 and 12 are fields
    // 14 and 15, utime and stime. At 100 ticks a second, 7 and 3 ticks give 100 ms.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * tick;
}

// Leaves -1 behind, so a second call does nothing and RunChild's loop and poll take the descriptor
// as closed.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

ChildResult RunChild(const QString& program, const QStringList& arguments, int timeoutMs, const QByteArray& input,
                     int sampleAtMs)
{
    ChildResult result;
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return result;
    std::vector<QByteArray> strings{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        strings.push_back(argument.toLocal8Bit());
    // The pointers lead into the buffers of strings, so they are taken once that vector has
    // stopped growing, and it must outlive the fork.
    std::vector<char*> argv;
    for (QByteArray& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    QElapsedTimer wall;
    wall.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends are closed here by now: while this process held a write end, the outputs
    // would never reach their end.
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    // A blocking write of a large input could hang here while the child itself waits for its
    // output to be read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    int toChild = in[1];
    int fromOut = out[0];
    int fromErr = err[0];
    qsizetype written = 0;
    if (input.isEmpty())
        closeFd(toChild);

    bool killed = false;
    // The first look at it from sampleAtMs on, and the latest.
    qint64 firstAt = -1, lastAt = -1, nextLook = sampleAtMs;
    double firstCpu = 0, lastCpu = 0;
    while (fromOut >= 0 || fromErr >= 0) {
        const qint64 left = timeoutMs - wall.elapsed();
        if (left <= 0 && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        // The floor of 100 ms keeps poll from spinning after the kill, when left is negative, or
        // from waiting without limit. With 40 ms left, poll may therefore sleep up to 100.
        qint64 wait = std::max<qint64>(left, 100);
        if (sampleAtMs > 0) {
            const qint64 now = wall.elapsed();
            if (now >= nextLook) {
                const double cpu = runningCpuMs(pid);
                if (cpu >= 0) {
                    if (firstAt < 0) {
                        firstAt = now;
                        firstCpu = cpu;
                    }
                    lastAt = now;
                    lastCpu = cpu;
                }
                // Counted from this look, not from the planned time: a look at 103 ms puts the
                // next at 123.
                nextLook = now + kSampleEveryMs;
            }
            wait = std::min(wait, std::max<qint64>(0, nextLook - now));
        }
        // poll skips negative descriptors and clears their revents, so closed ones keep their
        // places and the indexes below stay fixed.
        pollfd fds[3] = {{fromOut, POLLIN, 0}, {fromErr, POLLIN, 0}, {toChild, POLLOUT, 0}};
        if (::poll(fds, 3, int(wait)) < 0 && errno != EINTR)
            break;
        char chunk[4096];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? fromOut : fromErr;
            // POLLHUP can arrive without POLLIN once the writer is gone; only the read that
            // returns 0 then closes the descriptor.
            if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0)
                (i == 0 ? result.out : result.err).append(chunk, qsizetype(n));
            else if (n == 0 || errno != EINTR)
                closeFd(fd);
        }
        if (toChild >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(toChild, input.constData() + written, std::size_t(input.size() - written));
            if (n > 0)
                written += n;
            // A full pipe or an interrupted call is tried again later; other errors give up the
            // rest of the input. Closing after the last byte lets the child see the end of its
            // input.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                closeFd(toChild);
        }
    }
    // The outputs may end with input still unsent; a child waiting for more must see its end
    // before wait4 blocks on it.
    closeFd(toChild);
    int status = 0;
    rusage usage = {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.wallMs = wall.elapsed();
    // A program that execv could not start still counts as finished, with exit code 127; one ended
    // by a signal does not, and gets -1.
    result.finished = !killed && WIFEXITED(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    result.peakRssKb = usage.ru_maxrss;
    result.tickMs = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    if (firstAt >= 0) {
        result.sampledMs = lastAt - firstAt;
        result.sampledCpuMs = lastCpu - firstCpu;
    }
    return result;
}

int RunShards(const char* program, int n)
{
    struct Shard {
        pid_t pid = -1;
        FILE* output = nullptr;
    };
    std::vector<Shard> shards(std::size_t(std::max(1, n)));
    for (std::size_t k = 0; k < shards.size(); ++k) {
        // A file, unlike a pipe, does not fill up and hold back a later shard while an earlier one
        // is waited for.
        shards[k].output = std::tmpfile();
        if (!shards[k].output)
            return 1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A matrix stopped at its time-out takes its rows with it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::fileno(shards[k].output);
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            const QByteArray shard = QByteArray::number(qulonglong(k)) + '/' + QByteArray::number(qulonglong(shards.size()));
            ::setenv("KARVELIN_FAULTS_SHARD", shard.constData(), 1);
            ::execl(program, program, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        shards[k].pid = pid;
    }
    int failed = 0;
    for (std::size_t k = 0; k < shards.size(); ++k) {
        int status = 0;
        while (shards[k].pid > 0 && ::waitpid(shards[k].pid, &status, 0) < 0 && errno == EINTR) {
        }
        // The child wrote through the same open file, so the shared offset stands at the end of
        // its output.
        std::rewind(shards[k].output);
        std::printf("=== rows %zu of every %zu ===\n", k, shards.size());
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, shards[k].output)) > 0;)
            std::fwrite(chunk, 1, got, stdout);
        std::fclose(shards[k].output);
        // After a failed fork status is still 0, so the pid has to be checked as well.
        if (shards[k].pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("=== rows %zu of every %zu failed (%s %d) ===\n", k, shards.size(),
                        WIFSIGNALED(status) ? "signal" : "status",
                        WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
            ++failed;
        }
    }
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

} // namespace faults
