// SPDX-License-Identifier: GPL-3.0-or-later
#include "timedprocess.h"

#include "platform/appinfo.h"
#include "platform/settings.h"

#include <QElapsedTimer>
#include <QFile>

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

extern char** environ;

namespace bench {

long PeakKiB(const QString& statusFile)
{
    QFile file(statusFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

TimedProcess RunTimed(const QString& program, const QStringList& arguments, const QStringList& extra, int timeoutMs)
{
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const QString& e : extra)
        environment.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& s : environment)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    TimedProcess result;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    // The kernel's own count (ru_maxrss) is of no use here: a spawned
    // program starts with the peak of the process that started it. Its
    // high-water mark is read while it runs instead.
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    int exitStatus = 0;
    for (;;) {
        const long peak = PeakKiB(status);
        const pid_t ended = waitpid(pid, &exitStatus, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0)
            return result;
        result.peakKiB = std::max(result.peakKiB, peak);
        if (timeoutMs > 0 && timer.elapsed() >= timeoutMs)
            kill(pid, SIGKILL);
        usleep(2000);
    }
    result.wallMs = double(timer.nsecsElapsed()) / 1e6;
    result.exited = WIFEXITED(exitStatus);
    result.exitCode = result.exited ? WEXITSTATUS(exitStatus) : -1;
    return result;
}

void RememberBoardOnCom1(const QString& device)
{
    platform::SetApplicationName(QStringLiteral("karvelin"));
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));
    platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), device);
    platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1);
}

} // namespace bench
