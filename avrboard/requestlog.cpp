// SPDX-License-Identifier: GPL-3.0-or-later
#include "requestlog.h"

#include "hardware/protocoltable.h"

#include <span>

namespace avrboard {

namespace {

// Turns the two byte streams of the line into log lines for the sink. Bytes from the program
// gather in m_request until hardware::RequestLength matches their count or a gap cuts them short;
// bytes from the board gather in m_answer until a request ends or the line goes quiet. No timer
// runs here, so Idle has to be called as time passes for quiet bytes to be logged.
QString stamped(double seconds, const char* direction, const QByteArray& bytes)
{
    return QStringLiteral("%1 %2 %3")
        .arg(seconds, 0, 'f', 6)
        .arg(QLatin1String(direction), QString::fromLatin1(bytes.toHex(' ').toUpper()));
}

} // namespace

void RequestLog::FromProgram(std::uint8_t byte, double endSeconds)
{
    // Tested before the append, so a late byte opens a new request instead of completing the stale
    // one.
    if (!m_request.isEmpty() && endSeconds - m_nRequestEnd > kCutSeconds)
        EndRequest(false);
    m_request.append(char(byte));
    m_nRequestEnd = endSeconds;
    // The firmware carries out every extension, so every request of the
    // shape table is known here.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(m_request.constData()), std::size_t(m_request.size()));
    if (m_request.size() == hardware::RequestLength(bytes))
        EndRequest(true);
}

void RequestLog::FromBoard(std::uint8_t byte, double endSeconds)
{
    m_answer.append(char(byte));
    m_nAnswerEnd = endSeconds;
}

void RequestLog::Note(const QString& text)
{
    m_sink(QStringLiteral("# ") + text);
}

void RequestLog::Idle(double nowSeconds)
{
    if (!m_request.isEmpty() && nowSeconds - m_nRequestEnd > kCutSeconds)
        EndRequest(false);
    // If a request was cut just above, EndRequest has already logged the answer and m_answer is
    // empty here.
    if (!m_answer.isEmpty() && nowSeconds - m_nAnswerEnd > kQuietSeconds)
        EndAnswer();
}

void RequestLog::Flush()
{
    if (!m_request.isEmpty())
        EndRequest(false);
    EndAnswer();
}

void RequestLog::EndRequest(bool complete)
{
    // What the board sent while this request came in answers an earlier one.
    EndAnswer();
    QString line = stamped(m_nRequestEnd, ">", m_request);
    if (!complete)
        line += QLatin1String(" (cut short)");
    else
        ++m_nComplete;
    m_sink(line);
    m_request.clear();
}

void RequestLog::EndAnswer()
{
    if (m_answer.isEmpty())
        return;
    // Stamped with the last byte's end, not the later moment the quiet was noticed.
    m_sink(stamped(m_nAnswerEnd, "<", m_answer));
    m_answer.clear();
}

} // namespace avrboard
