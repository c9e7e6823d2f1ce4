#include "ptyline.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace avrboard {

namespace {

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyLine::~PtyLine()
{
    Close();
}

bool PtyLine::Open(QString* error)
{
    m_nMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nMaster < 0) {
        *error = systemError("posix_openpt");
        return false;
    }
    if (grantpt(m_nMaster) != 0 || unlockpt(m_nMaster) != 0) {
        *error = systemError("grantpt/unlockpt");
        return false;
    }
    const char* name = ptsname(m_nMaster);
    if (!name) {
        *error = systemError("ptsname");
        return false;
    }
    m_strDevice = QString::fromLocal8Bit(name);
    m_nSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_nSlave < 0) {
        *error = systemError("open device");
        return false;
    }
    termios raw = {};
    if (tcgetattr(m_nSlave, &raw) == 0) {
        cfmakeraw(&raw);
        cfsetispeed(&raw, B38400);
        cfsetospeed(&raw, B38400);
        tcsetattr(m_nSlave, TCSANOW, &raw);
    }
    fcntl(m_nMaster, F_SETFL, fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    return true;
}

bool PtyLine::Link(const QString& path, QString* error)
{
    const QByteArray link = QFile::encodeName(path);
    // A link left behind by an earlier run is replaced; anything else is not.
    if (QFileInfo(path).isSymLink())
        ::unlink(link.constData());
    if (::symlink(QFile::encodeName(m_strDevice).constData(), link.constData()) != 0) {
        *error = systemError("symlink");
        return false;
    }
    m_strLink = path;
    m_strLinkPath = path;
    return true;
}

bool PtyLine::Replug(QString* error)
{
    Close();
    return Open(error) && (m_strLinkPath.isEmpty() || Link(m_strLinkPath, error))
           && (!m_bWatching || WatchOpens(error));
}

void PtyLine::Fill()
{
    if (m_nSlave < 0)
        return;
    const int flags = fcntl(m_nSlave, F_GETFL);
    fcntl(m_nSlave, F_SETFL, flags | O_NONBLOCK);
    const char filler[256] = {};
    while (::write(m_nSlave, filler, sizeof filler) > 0) {
    }
    while (::write(m_nSlave, filler, 1) > 0) {
    }
    fcntl(m_nSlave, F_SETFL, flags);
}

bool PtyLine::WatchOpens(QString* error)
{
    m_nWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_nWatch < 0 || inotify_add_watch(m_nWatch, QFile::encodeName(m_strDevice).constData(), IN_OPEN) < 0) {
        *error = systemError("inotify");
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
    if (m_nSlave >= 0)
        tcflush(m_nSlave, TCIFLUSH);
}

void PtyLine::Close()
{
    if (!m_strLink.isEmpty()) {
        if (QFileInfo(m_strLink).isSymLink())
            ::unlink(QFile::encodeName(m_strLink).constData());
        m_strLink.clear();
    }
    for (int* fd : {&m_nWatch, &m_nSlave, &m_nMaster}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

} // namespace avrboard
