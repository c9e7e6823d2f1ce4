// SPDX-License-Identifier: GPL-3.0-or-later
#include "requestlog.h"

namespace avrboard {

namespace {

struct RequestShape {
    char command;
    int length; // 0: the second byte counts the bytes after it
};

constexpr RequestShape kShapes[] = {
    {'V', 1}, {'T', 1}, {'z', 1}, {'Z', 1}, {'P', 2}, {'R', 3}, {'W', 0},
    // The firmware's extensions: bus speed, long read, line speed.
    {'F', 2}, {'L', 4}, {'S', 2},
};

QString stamped(double seconds, const char* direction, const QByteArray& bytes)
{
    return QStringLiteral("%1 %2 %3")
        .arg(seconds, 0, 'f', 6)
        .arg(QLatin1String(direction), QString::fromLatin1(bytes.toHex(' ').toUpper()));
}

} // namespace

int RequestLog::RequestLength(const QByteArray& start)
{
    if (start.isEmpty())
        return 0;
    for (const RequestShape& shape : kShapes) {
        if (start.at(0) != shape.command)
            continue;
        if (shape.length > 0)
            return shape.length;
        return start.size() < 2 ? 0 : 2 + std::uint8_t(start.at(1));
    }
    return 1;
}

void RequestLog::FromProgram(std::uint8_t byte, double endSeconds)
{
    if (!m_request.isEmpty() && endSeconds - m_nRequestEnd > kCutSeconds)
        EndRequest(false);
    m_request.append(char(byte));
    m_nRequestEnd = endSeconds;
    if (m_request.size() == RequestLength(m_request))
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
    m_sink(stamped(m_nAnswerEnd, "<", m_answer));
    m_answer.clear();
}

} // namespace avrboard
