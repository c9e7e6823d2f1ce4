// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"

#include "commandline.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

namespace {

constexpr qint64 kRedrawMs = 100;
// Before this the rate says little.
constexpr qint64 kFirstRateMs = 300;
constexpr int kDefaultColumns = 80;
constexpr int kRateWidth = 10; // the fastest line carries less than 100 KiB/s: "97.6 KiB/s"
constexpr int kTimeLeftWidth = 5;

// The progress line's forms, widest first. On a narrower terminal the bar
// shrinks to its narrowest, then the next form drops a figure and the bar
// grows again; the last form's bar only shrinks. The form depends on the
// columns, the label and the total only, so it holds for a whole transfer.
struct ProgressForm {
    bool rate;
    bool timeLeft;
    int narrowestBar;
};

constexpr ProgressForm kProgressForms[] = {
    {true, true, 10},
    {false, true, 10},
    // Forty columns leave "verify" a bar of five beside 524288/524288 bytes.
    {false, false, 3},
};

int terminalColumns(std::FILE* stream)
{
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kDefaultColumns;
}

// Integer arithmetic throughout: the locale must not turn the point into a
// comma.
QString rateText(qint64 bytesPerSecond)
{
    if (bytesPerSecond < 1024)
        return QStringLiteral("%1 B/s").arg(bytesPerSecond);
    const qint64 tenths = bytesPerSecond * 10 / 1024;
    return QStringLiteral("%1.%2 KiB/s").arg(tenths / 10).arg(tenths % 10);
}

QString durationText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatProgress(const QString& label, int position, int total, qint64 elapsedMs, int columns)
{
    const int done = total > 0 ? int(qint64(qBound(0, position, total)) * 100 / total) : 100;
    // Fixed widths, so that the bar keeps its length while the figures change.
    const int digits = int(QString::number(total).size());
    const QString counts = QStringLiteral(" %1% %2/%3 bytes").arg(done, 3).arg(position, digits).arg(total);
    QString rate = QStringLiteral("--");
    QString left = QStringLiteral("-:--");
    if (elapsedMs >= kFirstRateMs && position > 0) {
        const qint64 bytesPerSecond = qint64(position) * 1000 / elapsedMs;
        rate = rateText(bytesPerSecond);
        left = durationText(bytesPerSecond > 0 ? (qint64(total - position) + bytesPerSecond - 1) / bytesPerSecond : 0);
    }
    const QString rateField = QStringLiteral("  %1").arg(rate, kRateWidth);
    const QString leftField = QStringLiteral("  %1 left").arg(left, kTimeLeftWidth);
    const QString head = label + QStringLiteral(" [");
    // The last column stays free: some terminals wrap as soon as it is written.
    const int room = columns - 1 - int(head.size()) - 1;

    QString figures;
    int barWidth = 0;
    for (const ProgressForm& form : kProgressForms) {
        figures = counts;
        if (form.rate)
            figures += rateField;
        if (form.timeLeft)
            figures += leftField;
        barWidth = qMax(form.narrowestBar, room - int(figures.size()));
        if (room - int(figures.size()) >= form.narrowestBar)
            break;
    }
    const int filled = total > 0 ? int(qint64(barWidth) * qBound(0, position, total) / total) : barWidth;
    return head + QString(filled, QLatin1Char('#')) + QString(barWidth - filled, QLatin1Char('.'))
           + QLatin1Char(']') + figures;
}

Console::Console(std::FILE* stream, bool quiet, bool terminal)
    : m_stream(stream)
    , m_bQuiet(quiet)
    , m_bTerminal(terminal)
{
}

Console::~Console()
{
    EndProgress();
}

void Console::Error(const QString& text)
{
    m_said << text;
    Line(text);
}

void Console::Note(const QString& text)
{
    m_said << text;
    if (!m_bQuiet)
        Line(text);
}

void Console::Trace(const QString& line)
{
    ClearBar();
    std::fprintf(m_stream, "  %s\n", qPrintable(line));
    std::fflush(m_stream);
}

void Console::Line(const QString& text)
{
    if (m_beforeMessage)
        m_beforeMessage();
    ClearBar();
    std::fprintf(m_stream, "%s: %s\n", kProgramName, qPrintable(text));
    std::fflush(m_stream);
}

void Console::BeginProgress(const QString& label, int total)
{
    m_strLabel = label;
    m_nTotal = total;
    m_started.start();
    m_lastDrawMs = -1;
}

void Console::Progress(int position)
{
    if (!ShowsProgress() || !m_started.isValid())
        return;
    const qint64 now = m_started.elapsed();
    if (m_lastDrawMs >= 0 && now - m_lastDrawMs < kRedrawMs && position < m_nTotal)
        return;
    m_lastDrawMs = now;
    const QString line = FormatProgress(m_strLabel, position, m_nTotal, now, terminalColumns(m_stream));
    std::fprintf(m_stream, "\r%s\033[K", qPrintable(line));
    std::fflush(m_stream);
    m_bBarShown = true;
}

void Console::EndProgress()
{
    ClearBar();
    m_started.invalidate();
}

void Console::ClearBar()
{
    if (!m_bBarShown)
        return;
    std::fputs("\r\033[K", m_stream);
    std::fflush(m_stream);
    m_bBarShown = false;
}

} // namespace cli
