// SPDX-License-Identifier: GPL-3.0-or-later
#include "ptyline.h"

#include <QFile>

#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace avrboard {

// Runs the board's end of a pseudo-terminal on the boardsim helpers, with an optional symbolic
// link and an inotify watch on the device. Open comes before Link and WatchOpens, since both work
// on m_pty.path. Close takes down the link, the watch and the terminal together, and Replug builds
// them again from what was remembered.
PtyLine::~PtyLine()
{
    Close();
}

bool PtyLine::Open(QString* error)
{
    return boardsim::OpenPty(&m_pty, error);
}

bool PtyLine::Link(const QString& path, QString* error)
{
    if (!boardsim::LinkDevice(m_pty.path, path, error))
        return false;
    m_strLink = path;
    m_strLinkPath = path;
    return true;
}

bool PtyLine::Replug(QString* error)
{
    // Close leaves m_strLinkPath and m_bWatching alone, so the link and the watch come back only
    // if they were there before. The first step that fails ends the chain.
    Close();
    return Open(error) && (m_strLinkPath.isEmpty() || Link(m_strLinkPath, error))
           && (!m_bWatching || WatchOpens(error));
}

void PtyLine::Fill()
{
    boardsim::FillLine(m_pty.device);
}

bool PtyLine::WatchOpens(QString* error)
{
    m_nWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_nWatch < 0 || inotify_add_watch(m_nWatch, QFile::encodeName(m_pty.path).constData(), IN_OPEN) < 0) {
        *error = boardsim::SystemError("inotify");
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
        // The descriptor is non-blocking: once the queue is drained the read fails and ends the
        // loop.
        const ssize_t n = ::read(m_nWatch, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            opened = opened || (event->mask & IN_OPEN);
            // Events vary in length: a fixed header, then len bytes of name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return opened;
}

void PtyLine::DropUnread()
{
    if (m_pty.device >= 0)
        tcflush(m_pty.device, TCIFLUSH);
}

void PtyLine::Close()
{
    if (!m_strLink.isEmpty()) {
        boardsim::RemoveLink(m_strLink);
        m_strLink.clear();
    }
    if (m_nWatch >= 0)
        ::close(m_nWatch);
    m_nWatch = -1;
    boardsim::ClosePty(&m_pty);
}

} // namespace avrboard
