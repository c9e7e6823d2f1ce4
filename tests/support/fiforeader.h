// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

// A reader at a FIFO, in a thread of its own, from construction on: a writer
// finds it there at once. It holds a write end of its own, so that it meets
// the end of the data only at Finish, whatever the writers do. With
// stopAfter it goes away after that many bytes, as a reader that quits.
class FifoReader
{
public:
    explicit FifoReader(const QString& path, qint64 stopAfter = -1)
        : m_stopAfter(stopAfter)
    {
        const QByteArray name = QFile::encodeName(path);
        m_readFd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writeFd = m_readFd < 0 ? -1 : ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_writeFd < 0 || ::fcntl(m_readFd, F_SETFL, ::fcntl(m_readFd, F_GETFL) & ~O_NONBLOCK) != 0)
            return;
        m_thread = std::thread([this] {
            char chunk[0x10000];
            while (m_stopAfter < 0 || m_data.size() < m_stopAfter) {
                const ssize_t got = ::read(m_readFd, chunk, sizeof chunk);
                if (got <= 0)
                    break;
                m_data.append(chunk, qsizetype(got));
            }
            ::close(m_readFd);
        });
    }
    ~FifoReader() { Finish(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    bool active() const { return m_thread.joinable(); }

    // Everything written into the FIFO, once the writers are done.
    QByteArray Finish()
    {
        if (m_writeFd >= 0)
            ::close(m_writeFd);
        m_writeFd = -1;
        if (m_thread.joinable())
            m_thread.join();
        else if (m_readFd >= 0)
            ::close(m_readFd);
        m_readFd = -1;
        return m_data;
    }

private:
    qint64 m_stopAfter;
    int m_readFd = -1;
    int m_writeFd = -1;
    QByteArray m_data;
    std::thread m_thread;
};

} // namespace testsupport
