// SPDX-License-Identifier: GPL-3.0-or-later
#include "requestlog.h"

#include "console.h"

#include "hardware/protocoltable.h"
#include "link/seriallink.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

// Turns a serial link's traffic into timed hex lines for a file and, if asked, echoes them or one
// summary per request to the console. Sent bytes gather until an answer or a pause ends their
// line; pauses are noticed because Attach makes this object the current clock. The summary keeps
// its own buffers, closed by the next request, a console message or destruction. Attach must
// precede Sleep, NowMs and Advance, which forward to the clock it saves.
RequestLog::~RequestLog()
{
    // The hook captures this, so it must not outlive the object.
    if (m_console)
        m_console->SetBeforeMessage({});
    if (m_link) {
        // A last request without an answer is still pending here and would otherwise be lost.
        FlushRequest();
        EndSummary();
        m_link->SetTrace({});
        platform::SetClock(m_previous);
    }
    if (m_file.isOpen())
        m_file.close();
}

bool RequestLog::Open(const QString& path)
{
    m_error.clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        m_error = QStringLiteral("not a regular file");
        return false;
    }
    // Not truncated before it is known to be a regular file: a FIFO would
    // wait for a reader, and a device or the wrong file would be damaged.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The path may name something else since stat; this checks the file actually opened.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = QStringLiteral("not a regular file");
        ::close(fd);
        return false;
    }
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0
        || !m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_timer.start();
    write("# ms since start; > sent, < received\n");
    // Writing the heading can already fail, for instance on a full disk.
    return m_error.isEmpty();
}

void RequestLog::EchoTo(Console& console, Echo echo)
{
    m_console = &console;
    m_echo = echo;
    console.SetBeforeMessage([this] { EndSummary(); });
    // A timer started by Open keeps running, so echoed times match the file's.
    if (!m_timer.isValid())
        m_timer.start();
}

void RequestLog::Attach(CSerialLink& link)
{
    // Read before SetClock installs this object; otherwise Sleep would call itself without end.
    m_real = &platform::CurrentClock();
    m_previous = platform::SetClock(this);
    m_link = &link;
    link.SetTrace([this](bool sent, const std::uint8_t* bytes, int count) { OnTrace(sent, bytes, count); });
}

void RequestLog::Sleep(int ms)
{
    // Flushed first, so bytes sent after the pause start a new line with their own time.
    FlushRequest();
    m_real->Sleep(ms);
}

void RequestLog::OnTrace(bool sent, const std::uint8_t* bytes, int count)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), count);
    if (m_console && m_echo == Echo::Requests)
        SummaryTraffic(sent, data);
    if (sent) {
        // A request sent in several pieces carries the time of its first.
        if (m_pending.isEmpty())
            m_pendingNs = m_timer.nsecsElapsed();
        m_pending += data;
        return;
    }
    FlushRequest();
    WriteLine(m_timer.nsecsElapsed(), '<', data);
}

void RequestLog::FlushRequest()
{
    if (m_pending.isEmpty())
        return;
    WriteLine(m_pendingNs, '>', m_pending);
    m_pending.clear();
}

// A request is whole once it has as many bytes as its shape says; what
// comes after it, up to the next request, is its answer.
void RequestLog::SummaryTraffic(bool sent, const QByteArray& bytes)
{
    if (sent) {
        const auto whole = [this] {
            const auto* start = reinterpret_cast<const std::uint8_t*>(m_request.constData());
            return !m_request.isEmpty()
                   && m_request.size() >= hardware::RequestLength({start, std::size_t(m_request.size())});
        };
        for (const char byte : bytes) {
            // Tested before adding a byte, so a whole request stays open for its answer until the
            // next one begins.
            if (whole())
                EndSummary();
            if (m_request.isEmpty())
                m_requestNs = m_timer.nsecsElapsed();
            m_request += byte;
        }
        return;
    }
    m_answer += bytes;
}

void RequestLog::EndSummary()
{
    if (!m_console || m_request.isEmpty())
        return;
    constexpr int kShown = 8;
    QByteArray line = m_request.left(kShown).toHex(' ').toUpper();
    // A 10-byte request shows 8 bytes, then "... (10 bytes)"; a 5-byte answer shows only its
    // count.
    if (m_request.size() > kShown)
        line += " ... (" + QByteArray::number(m_request.size()) + " bytes)";
    line += "  <";
    if (m_answer.isEmpty())
        line += " nothing";
    else if (m_answer.size() <= 4)
        line += ' ' + m_answer.toHex(' ').toUpper();
    else
        line += ' ' + QByteArray::number(m_answer.size()) + " bytes";
    const qint64 us = (m_timer.nsecsElapsed() - m_requestNs) / 1000;
    line += "  (" + QByteArray::number(double(us) / 1000.0, 'f', 1) + " ms)";
    m_console->Trace(QString::fromLatin1(line));
    m_request.clear();
    m_answer.clear();
}

void RequestLog::WriteLine(qint64 ns, char direction, const QByteArray& bytes)
{
    if (!m_file.isOpen() && !(m_console && m_echo == Echo::Bytes))
        return;
    const qint64 us = ns / 1000;
    // 50007900 ns gives 50007 us, printed as "50.007"; without the zero padding it would read
    // "50.7".
    QByteArray line = QByteArray::number(us / 1000).rightJustified(10, ' ');
    line += '.';
    line += QByteArray::number(us % 1000).rightJustified(3, '0');
    line += ' ';
    line += direction;
    line += ' ';
    line += bytes.toHex(' ').toUpper();
    if (m_console && m_echo == Echo::Bytes)
        m_console->Trace(QString::fromLatin1(line));
    if (!m_file.isOpen())
        return;
    line += '\n';
    write(line);
}

void RequestLog::write(const QByteArray& text)
{
    // After the first failure the log is incomplete anyway; it stays quiet.
    if (!m_error.isEmpty())
        return;
    // Flushed line by line, so earlier lines have left the program's buffer if it ends abruptly.
    if (m_file.write(text) != text.size() || !m_file.flush())
        m_error = m_file.errorString();
}

} // namespace cli
