// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "avrboard/requestlog.h"

using avrboard::RequestLog;

namespace {

// Feeds "p:HEX" (from the program) and "b:HEX" (from the board) events, a
// millisecond apart, and returns the log lines without their stamps.
QStringList logOf(const QStringList& events, double gapSeconds = 0.001)
{
    // The sink holds a reference to this list, so it is declared before the log and outlives it.
    QStringList lines;
    // Everything up to the first space is the stamp: "1.000000 > 56" becomes "> 56".
    RequestLog log([&lines](const QString& line) { lines << line.mid(line.indexOf(QLatin1Char(' ')) + 1); });
    double at = 0;
    for (const QString& event : events) {
        for (char byte : QByteArray::fromHex(event.mid(2).toLatin1())) {
            // Time moves on before each byte, across event boundaries too, so the gap also
            // separates the last byte of one event from the first of the next.
            at += gapSeconds;
            if (event.startsWith(QLatin1String("p:")))
                log.FromProgram(std::uint8_t(byte), at);
            else
                log.FromBoard(std::uint8_t(byte), at);
        }
    }
    // An answer still open, or a request still short of bytes, gets its line only here, as no
    // later byte or Idle call ends it.
    log.Flush();
    return lines;
}

} // namespace

class TestAvrboardLog : public QObject
{
    Q_OBJECT

private slots:
    void splitsRequestsAndAnswers_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("version")
            << QStringList{"p:56", "b:31"} << QStringList{"> 56", "< 31"};
        QTest::newRow("probe, begin, read")
            << QStringList{"p:5050", "b:59", "p:7A", "b:7A", "p:525002", "b:0102"}
            << QStringList{"> 50 50", "< 59", "> 7A", "< 7A", "> 52 50 02", "< 01 02"};
        // The byte after 57 counts what follows it: 03 covers 50 AA 11. The second request
        // promises five bytes and gets none.
        QTest::newRow("write counts its bytes")
            << QStringList{"p:570350AA11", "b:41", "p:5705"}
            << QStringList{"> 57 03 50 AA 11", "< 41", "> 57 05 (cut short)"};
        QTest::newRow("write cut before its count")
            << QStringList{"p:57"} << QStringList{"> 57 (cut short)"};
        QTest::newRow("unknown bytes stand alone")
            << QStringList{"p:0056"} << QStringList{"> 00", "> 56"};
        // 4B 0A arrive while 52 still waits for its two bytes. They join the open answer that
        // began with 31, and the request's line follows once 50 20 complete it.
        QTest::newRow("an answer while the next request comes in")
            << QStringList{"p:56", "b:31", "p:52", "b:4B0A", "p:5020"}
            << QStringList{"> 56", "< 31 4B 0A", "> 52 50 20"};
        QTest::newRow("extensions")
            << QStringList{"p:4634", "b:46", "p:4C500100", "p:5333", "p:55"}
            << QStringList{"> 46 34", "< 46", "> 4C 50 01 00", "> 53 33", "> 55"};
        QTest::newRow("bytes before any request")
            << QStringList{"b:21", "p:56"} << QStringList{"< 21", "> 56"};
    }
    void splitsRequestsAndAnswers()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, lines);
        QCOMPARE(logOf(events), lines);
    }

    // A request whose bytes stop coming is cut short; an answer ends after
    // a quiet time, so a late byte makes an answer line of its own.
    void pausesEndRequestsAndAnswers()
    {
        // Without the pause, 50 would be taken as the second byte of the request 52 began.
        QCOMPARE(logOf({"p:52", "p:50"}, RequestLog::kCutSeconds * 1.5),
                 (QStringList{"> 52 (cut short)", "> 50 (cut short)"}));
        QStringList lines;
        RequestLog log([&lines](const QString& line) { lines << line; });
        log.FromProgram(0x56, 1.0);
        log.FromBoard(0x31, 1.0003);
        // Only 9.7 ms after the answer's byte, this is still within the quiet time, so just the
        // request has been logged.
        log.Idle(1.01);
        QCOMPARE(lines, QStringList{"1.000000 > 56"});
        log.Idle(1.0003 + RequestLog::kQuietSeconds * 1.5);
        log.FromBoard(0x32, 1.2);
        log.Flush();
        QCOMPARE(lines, (QStringList{"1.000000 > 56", "1.000300 < 31", "1.200000 < 32"}));
    }
};

KARVELIN_TEST_MAIN(TestAvrboardLog)
#include "tst_avrboard_log.moc"
