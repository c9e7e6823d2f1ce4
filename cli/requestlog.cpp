// SPDX-License-Identifier: GPL-3.0-or-later
#include "requestlog.h"

#include "link/seriallink.h"

namespace cli {

RequestLog::~RequestLog()
{
    if (m_link) {
        FlushRequest();
        m_link->SetTrace({});
        platform::SetClock(m_previous);
    }
    if (m_file.isOpen())
        m_file.close();
}

bool RequestLog::Open(const QString& path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_file.write("# ms since start; > sent, < received\n");
    m_timer.start();
    return true;
}

void RequestLog::Attach(CSerialLink& link)
{
    m_real = &platform::CurrentClock();
    m_previous = platform::SetClock(this);
    m_link = &link;
    link.SetTrace([this](bool sent, const std::uint8_t* bytes, int count) { OnTrace(sent, bytes, count); });
}

void RequestLog::Sleep(int ms)
{
    FlushRequest();
    m_real->Sleep(ms);
}

void RequestLog::OnTrace(bool sent, const std::uint8_t* bytes, int count)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), count);
    if (sent) {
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

void RequestLog::WriteLine(qint64 ns, char direction, const QByteArray& bytes)
{
    if (!m_file.isOpen())
        return;
    const qint64 us = ns / 1000;
    QByteArray line = QByteArray::number(us / 1000).rightJustified(10, ' ');
    line += '.';
    line += QByteArray::number(us % 1000).rightJustified(3, '0');
    line += ' ';
    line += direction;
    line += ' ';
    line += bytes.toHex(' ').toUpper();
    line += '\n';
    m_file.write(line);
    m_file.flush();
}

} // namespace cli
