// SPDX-License-Identifier: GPL-3.0-or-later
#include "ptyends.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace boardsim {

// Creates, links, fills and closes the pseudo-terminal that stands in for a serial line. OpenPty
// puts each descriptor into PtyEnds as soon as it has it, so after a failure ClosePty can still
// release what was opened. Errors are turned into text straight after the failing call, while
// errno still holds its reason.
QString SystemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool OpenPty(PtyEnds* ends, QString* error)
{
    ends->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends->master < 0) {
        *error = SystemError("posix_openpt");
        return false;
    }
    if (grantpt(ends->master) != 0 || unlockpt(ends->master) != 0) {
        *error = SystemError("grantpt/unlockpt");
        return false;
    }
    const char* name = ptsname(ends->master);
    if (!name) {
        *error = SystemError("ptsname");
        return false;
    }
    ends->path = QString::fromLocal8Bit(name);
    ends->device = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends->device < 0) {
        *error = SystemError("open device");
        return false;
    }
    termios raw = {};
    // Raw mode keeps the terminal from echoing or translating bytes; if the settings cannot be
    // read, the line is used as it is.
    if (tcgetattr(ends->device, &raw) == 0) {
        cfmakeraw(&raw);
        cfsetispeed(&raw, B38400);
        cfsetospeed(&raw, B38400);
        tcsetattr(ends->device, TCSANOW, &raw);
    }
    fcntl(ends->master, F_SETFL, fcntl(ends->master, F_GETFL) | O_NONBLOCK);
    return true;
}

bool LinkDevice(const QString& device, const QString& path, QString* error)
{
    // symlink fails when the path exists, so an old link goes first; an ordinary file stays and
    // makes the call fail.
    RemoveLink(path);
    if (::symlink(QFile::encodeName(device).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = SystemError("symlink");
        return false;
    }
    return true;
}

void RemoveLink(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        ::unlink(QFile::encodeName(path).constData());
}

void FillLine(int deviceFd)
{
    if (deviceFd < 0)
        return;
    const int flags = fcntl(deviceFd, F_GETFL);
    fcntl(deviceFd, F_SETFL, flags | O_NONBLOCK);
    const char filler[256] = {};
    while (::write(deviceFd, filler, sizeof filler) > 0) {
    }
    // A block of 256 may be turned away while a few bytes still fit, so single ones take up the
    // rest.
    while (::write(deviceFd, filler, 1) > 0) {
    }
    fcntl(deviceFd, F_SETFL, flags);
}

void ClosePty(PtyEnds* ends)
{
    for (int* fd : {&ends->device, &ends->master}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

} // namespace boardsim
