// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrboardprocess.h"

#include <QCoreApplication>
#include <QFile>

namespace testsupport {

namespace {

// Turns a board's text log into requests, answers and notes. logLines loads the whole file without
// its empty lines; Exchanges pairs the timed lines, Requests filters that result, and Notes picks
// its lines straight from the text. Nothing is kept between calls, and an unreadable file gives
// the same empty list as an empty one.
QStringList logLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Every program of the build lands in one folder.
QString AvrBoardProcess::Executable()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/karvelin-avrboard");
}

QVector<AvrBoardProcess::Exchange> AvrBoardProcess::Exchanges(const QString& logPath)
{
    static const QString cut = QStringLiteral(" (cut short)");
    QVector<Exchange> exchanges;
    for (const QString& line : logLines(logPath)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        // A line such as "0.5 > 52 50 20" splits into the time 0.5, the direction ">" one place
        // after the first blank, and the bytes from three places after it.
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const double at = line.left(space).toDouble();
        const QString direction = line.mid(space + 1, 1);
        QString bytes = line.mid(space + 3);
        if (direction == QLatin1String(">")) {
            Exchange exchange;
            // "52 50 (cut short)" is stored as "52 50" with complete false.
            exchange.complete = !bytes.endsWith(cut);
            if (!exchange.complete)
                bytes.chop(cut.size());
            exchange.request = bytes;
            exchange.requestEnd = at;
            exchanges.push_back(exchange);
        } else if (direction == QLatin1String("<")) {
            // Bytes the board sends before any request have no exchange.
            if (exchanges.isEmpty())
                exchanges.push_back(Exchange{});
            // An answer may spread over several lines: the bytes add up and answerEnd moves to the
            // latest one. fromHex skips the blanks.
            exchanges.back().answer += QByteArray::fromHex(bytes.toLatin1());
            exchanges.back().answerEnd = at;
        }
    }
    return exchanges;
}

QStringList AvrBoardProcess::Requests(const QString& logPath)
{
    QStringList requests;
    for (const Exchange& exchange : Exchanges(logPath)) {
        // The entry made for bytes sent before any request has no request text.
        if (!exchange.request.isEmpty())
            requests << exchange.request;
    }
    return requests;
}

QStringList AvrBoardProcess::Notes(const QString& logPath)
{
    QStringList notes;
    for (const QString& line : logLines(logPath)) {
        if (line.startsWith(QLatin1String("# ")))
            notes << line.mid(2);
    }
    return notes;
}

} // namespace testsupport
