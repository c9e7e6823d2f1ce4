// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace cli {

// The progress line: percent, bytes, rate and time left, fitted to columns.
// From 40 columns on it stays short of the last column; a narrower terminal
// first takes the rate off the line, then the time left. elapsedMs is the
// time since the transfer began.
QString FormatProgress(const QString& label, int position, int total, qint64 elapsedMs, int columns);

// Standard error as the program uses it: one line per message, prefixed with
// the program's name, and a progress bar that is drawn only on a terminal.
class Console
{
public:
    Console(std::FILE* stream, bool quiet, bool terminal);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Always shown.
    void Error(const QString& text);
    // Not shown with -q.
    void Note(const QString& text);
    // A line of the requests' trace (-v, -vv), as it is.
    void Trace(const QString& line);
    // Runs before every message, so that a trace's pending line comes first.
    void SetBeforeMessage(std::function<void()> before) { m_beforeMessage = std::move(before); }
    // Every message shown or kept back by -q, in order: what --json reports.
    const QStringList& Said() const { return m_said; }

    // A transfer begins: the bar counts from here.
    void BeginProgress(const QString& label, int total);
    void Progress(int position);
    // Takes the bar off the line.
    void EndProgress();

    bool ShowsProgress() const { return m_bTerminal && !m_bQuiet; }

private:
    void Line(const QString& text);
    void ClearBar();

    QStringList m_said;
    std::function<void()> m_beforeMessage;
    std::FILE* m_stream;
    bool m_bQuiet;
    bool m_bTerminal;
    bool m_bBarShown = false;
    QString m_strLabel;
    int m_nTotal = 0;
    QElapsedTimer m_started;
    qint64 m_lastDrawMs = -1;
};

} // namespace cli
