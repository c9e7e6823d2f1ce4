// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hardware/protocol.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace avrboard {

// Splits the bytes on the line into the program's requests and the board's
// answers, one log line each, stamped with the simulated time in seconds at
// which the line's last byte ended on the wire:
//
//     0.512340 > 52 50 20
//     0.521090 < 00 01 02 ... 1F
//
// so an answer time is the difference of the two stamps. A request is known
// by its command byte (and a write by its count byte), as hardware/protocol.h
// lays the requests out; an unknown byte is a request of its own. An answer
// ends when the next request is complete or the board has been quiet for a
// while; its line comes before that request's.
class RequestLog
{
public:
    using Sink = std::function<void(const QString& line)>;

    static constexpr double kQuietSeconds = 0.05;
    // A request whose next byte does not come within this time was cut short
    // (the firmware drops it then).
    static constexpr double kCutSeconds = REQUEST_GAP_MS / 1000.0;

    explicit RequestLog(Sink sink) : m_sink(std::move(sink)) {}

    void FromProgram(std::uint8_t byte, double endSeconds);
    void FromBoard(std::uint8_t byte, double endSeconds);
    // A line of its own: "# text".
    void Note(const QString& text);
    // Ends what has been quiet long enough by nowSeconds.
    void Idle(double nowSeconds);
    // Ends everything (at exit).
    void Flush();

    // Requests received whole so far.
    int CompleteRequests() const { return m_nComplete; }

private:
    void EndRequest(bool complete);
    void EndAnswer();

    Sink m_sink;
    QByteArray m_request;
    double m_nRequestEnd = 0;
    QByteArray m_answer;
    double m_nAnswerEnd = 0;
    int m_nComplete = 0;
};

} // namespace avrboard
