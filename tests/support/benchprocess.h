// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A whole process, started and waited for without any layer between, for
// benchmarks that time one program against another.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

namespace bench {

// False when it could not start or did not end with 0.
inline bool RunProcess(const QString& tool, const QStringList& arguments)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(tool));
    for (const QString& argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace bench
