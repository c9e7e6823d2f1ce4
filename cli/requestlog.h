// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/clock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdint>

class CSerialLink;

namespace cli {

class Console;

// --log: every request and every answer as a line of hex bytes with the time
// since the log began, in milliseconds:
//
//        50.412 > 52 50 20
//        80.957 < 00 01 02 ...
//
// It sees the bytes through the link's trace and the pauses through the
// clock: the bytes sent before a pause are one request.
class RequestLog final : public platform::Clock
{
public:
    RequestLog() = default;
    ~RequestLog() override;
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // Creates the file, or empties it when it is a regular file; anything
    // else (a FIFO, a device, a folder) is refused, and opening never waits.
    // On false, Error() says why.
    bool Open(const QString& path);
    // Why Open failed, or why a line could not be written since (the
    // system's words); empty while all went well.
    QString Error() const { return m_error; }
    // Also on the console (-v, -vv): a line per request with its first bytes
    // and its answer, or every line of the log. Works without a file.
    enum class Echo { Requests, Bytes };
    void EchoTo(Console& console, Echo echo);
    // From now until destruction: the link's traffic and the program's pauses.
    void Attach(CSerialLink& link);

    qint64 NowMs() const override { return m_real->NowMs(); }
    void Sleep(int ms) override;
    void Advance(int ms) override { m_real->Advance(ms); }

private:
    void OnTrace(bool sent, const std::uint8_t* bytes, int count);
    void FlushRequest();
    void WriteLine(qint64 ns, char direction, const QByteArray& bytes);
    void write(const QByteArray& text);
    void SummaryTraffic(bool sent, const QByteArray& bytes);
    void EndSummary();

    QFile m_file;
    Console* m_console = nullptr;
    Echo m_echo = Echo::Requests;
    // -v: the request under way and its answer so far.
    QByteArray m_request;
    QByteArray m_answer;
    qint64 m_requestNs = 0;
    QElapsedTimer m_timer;
    CSerialLink* m_link = nullptr;
    platform::Clock* m_real = nullptr;
    platform::Clock* m_previous = nullptr;
    QByteArray m_pending;
    qint64 m_pendingNs = 0;
    QString m_error;
};

} // namespace cli
