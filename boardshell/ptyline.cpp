// SPDX-License-Identifier: GPL-3.0-or-later
#include "ptyline.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace boardshell {

namespace {

// Creates a pseudo-terminal and gives a board its descriptors, path, symbolic link and a watch for
// opens. Open has to come first, since Link and WatchOpens both work on the m_strPath it stores.
// Close undoes all of it but leaves m_strLinkPath and m_bWatching, from which Replug rebuilds the
// same set-up on a new device. The helper here unlinks symbolic links only, so a regular file at
// the path stays and makes symlink() fail in Link.
void removeLink(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        ::unlink(QFile::encodeName(path).constData());
}

} // namespace

QString SystemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

PtyLine::~PtyLine()
{
    Close();
}

bool PtyLine::Open(QString* error)
{
    m_nMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nMaster < 0) {
        *error = SystemError("posix_openpt");
        return false;
    }
    if (grantpt(m_nMaster) != 0 || unlockpt(m_nMaster) != 0) {
        *error = SystemError("grantpt/unlockpt");
        return false;
    }
    const char* name = ptsname(m_nMaster);
    if (!name) {
        *error = SystemError("ptsname");
        return false;
    }
    m_strPath = QString::fromLocal8Bit(name);
    m_nDevice = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nDevice < 0) {
        *error = SystemError("open device");
        return false;
    }
    termios raw = {};
    // Raw mode stops the terminal layer from echoing or translating the bytes. A failure here is
    // not reported: the line then opens with the settings it has.
    if (tcgetattr(m_nDevice, &raw) == 0) {
        cfmakeraw(&raw);
        cfsetispeed(&raw, B38400);
        cfsetospeed(&raw, B38400);
        tcsetattr(m_nDevice, TCSANOW, &raw);
    }
    fcntl(m_nMaster, F_SETFL, fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    return true;
}

bool PtyLine::Link(const QString& path, QString* error)
{
    removeLink(path);
    if (::symlink(QFile::encodeName(m_strPath).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = SystemError("symlink");
        return false;
    }
    m_strLink = path;
    m_strLinkPath = path;
    return true;
}

bool PtyLine::WatchOpens(QString* error)
{
    m_nWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_nWatch < 0 || inotify_add_watch(m_nWatch, QFile::encodeName(m_strPath).constData(), IN_OPEN) < 0) {
        *error = SystemError("inotify");
        return false;
    }
    m_bWatching = true;
    return true;
}

bool PtyLine::TakeOpened()
{
    if (m_nWatch < 0)
        return false;
    bool opened = false;
    alignas(inotify_event) char buffer[4096];
    // Reads until the non-blocking descriptor has nothing left, so several opens give one true and
    // the next call starts afresh.
    for (;;) {
        const ssize_t n = ::read(m_nWatch, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            opened = opened || (event->mask & IN_OPEN);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return opened;
}

void PtyLine::DropUnread()
{
    if (m_nDevice >= 0)
        tcflush(m_nDevice, TCIFLUSH);
}

bool PtyLine::Replug(QString* error)
{
    // Close clears m_strLink, so the link is made again from m_strLinkPath. Open must run before
    // the other two, which need the new device's path.
    Close();
    return Open(error) && (m_strLinkPath.isEmpty() || Link(m_strLinkPath, error))
           && (!m_bWatching || WatchOpens(error));
}

void PtyLine::Fill()
{
    if (m_nDevice < 0)
        return;
    const int flags = fcntl(m_nDevice, F_GETFL);
    fcntl(m_nDevice, F_SETFL, flags | O_NONBLOCK);
    const char filler[256] = {};
    while (::write(m_nDevice, filler, sizeof filler) > 0) {
    }
    // A 256-byte write can be refused while a little room is left; single bytes use that up too.
    while (::write(m_nDevice, filler, 1) > 0) {
    }
    fcntl(m_nDevice, F_SETFL, flags);
}

void PtyLine::Close()
{
    if (!m_strLink.isEmpty()) {
        removeLink(m_strLink);
        m_strLink.clear();
    }
    // Setting each descriptor to -1 lets Close run again, as when the destructor follows Unplug.
    for (int* fd : {&m_nWatch, &m_nDevice, &m_nMaster}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

} // namespace boardshell
