// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "cli/console.h"

using cli::FormatProgress;

// The progress bar on terminals from forty columns up: it never wraps, and
// it gives up the rate, then the time left, before the bar gets too short.
class TestCliProgress : public QObject
{
    Q_OBJECT

private slots:
    void fitsTheTerminal_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("half"); // halfway, 16 s in
        // A 24C16 read and the widest line there is: a 24C4096 verify.
        QTest::newRow("24C16, 40") << "read" << 2048 << 40 << "read [#####......]  50% 1024/2048 bytes";
        QTest::newRow("24C16, 50") << "read" << 2048 << 50
                                   << "read [##########...........]  50% 1024/2048 bytes";
        QTest::newRow("24C16, 64") << "read" << 2048 << 64
                                   << "read [#####......]  50% 1024/2048 bytes      64 B/s   0:16 left";
        QTest::newRow("24C16, 80") << "read" << 2048 << 80
                                   << "read [#############..............]  50% 1024/2048 bytes      64 B/s   0:16 left";
        QTest::newRow("24C16, 200") << "read" << 2048 << 200
                                    << "read [" + QString(73, '#') + QString(74, '.')
                                           + "]  50% 1024/2048 bytes      64 B/s   0:16 left";
        QTest::newRow("24C4096, 40") << "verify" << 524288 << 40
                                     << "verify [##...]  50% 262144/524288 bytes";
        QTest::newRow("24C4096, 50") << "verify" << 524288 << 50
                                     << "verify [#######........]  50% 262144/524288 bytes";
        QTest::newRow("24C4096, 64") << "verify" << 524288 << 64
                                     << "verify [########.........]  50% 262144/524288 bytes   0:16 left";
        QTest::newRow("24C4096, 80")
            << "verify" << 524288 << 80
            << "verify [##########...........]  50% 262144/524288 bytes  16.0 KiB/s   0:16 left";
        QTest::newRow("24C4096, 200") << "verify" << 524288 << 200
                                      << "verify [" + QString(70, '#') + QString(71, '.')
                                             + "]  50% 262144/524288 bytes  16.0 KiB/s   0:16 left";
    }

    void fitsTheTerminal()
    {
        QFETCH(QString, label);
        QFETCH(int, total);
        QFETCH(int, columns);
        QFETCH(QString, half);
        QCOMPARE(FormatProgress(label, total / 2, total, 16000, columns), half);
        // The same length from the first byte to the last, with or without a
        // rate yet, and the last column left free.
        const struct {
            int position;
            qint64 elapsedMs;
        } moments[] = {{0, 0}, {1, 100}, {total / 3, 5000}, {total - 1, 32000}, {total, 33000}};
        for (const auto& moment : moments) {
            const QString line = FormatProgress(label, moment.position, total, moment.elapsedMs, columns);
            QCOMPARE(line.size(), half.size());
            QVERIFY2(line.size() <= columns - 1, qPrintable(line));
        }
    }
};

KARVELIN_TEST_MAIN(TestCliProgress)
#include "tst_cli_progress.moc"
