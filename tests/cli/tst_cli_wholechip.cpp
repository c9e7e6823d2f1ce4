// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-chip runs of the large memories. On a board that offers faster
// transfers they take seconds and always run; at the request table's pauses
// a 24C256 takes about two minutes (read, write, verify), a 24C1024 about
// eight, so those run only when asked:
//
//     KARVELIN_LONG_TESTS=1 ctest --test-dir build -L long

#include "cliprocess.h"
#include "testmain.h"

#include "boardsim/simulatedboard.h"
#include "hardware/parttable.h"

#include <QFile>
#include <QTemporaryDir>

using namespace clitest;

class TestCliWholeChip : public QObject
{
    Q_OBJECT

private slots:
    void wholeChip_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QString>("tag"); // none: the fixed pauses
        QTest::newRow("24C256, fast board") << "24C256" << 32768 << 1 << "KEFLS";
        QTest::newRow("24C256, page writes") << "24C256" << 32768 << 1 << "KEFLSP";
        QTest::newRow("24C1024, page writes") << "24C1024" << 131072 << 2 << "KEFLSP";
        if (qEnvironmentVariableIsEmpty("KARVELIN_LONG_TESTS"))
            return;
        QTest::newRow("24C256") << "24C256" << 32768 << 1 << "";
        QTest::newRow("24C1024") << "24C1024" << 131072 << 2 << "";
    }
    void wholeChip()
    {
        QFETCH(QString, chip);
        QFETCH(int, size);
        QFETCH(int, blocks);
        QFETCH(QString, tag);
        const bool fast = !tag.isEmpty();
        const bool pageWrites = tag.contains(QLatin1Char('P'));
        const int page = hardware::FindPart(chip.toStdString())->chip_page;
        QStringList options{QStringLiteral("--type"), chip, QStringLiteral("--pattern")};
        if (fast)
            options << QStringLiteral("--tag") << tag;
        Board board(options);
        QVERIFY2(board.Started(), qPrintable(board.Why()));
        QTemporaryDir dir;
        const QStringList common{QStringLiteral("-P"), board.Device(), QStringLiteral("-t"), chip};

        const QString dump = dir.filePath(QStringLiteral("dump.bin"));
        CliRun run;
        run.timeoutMs = 600000;
        run.arguments = common + QStringList{QStringLiteral("read"), dump};
        CliResult result = RunCli(run);
        QCOMPARE(result.exitCode, 0);
        QFile file(dump);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), boardsim::SimulatedBoard::PatternImage(size));

        // From standard input, so that no file is needed.
        QByteArray written(size, 0);
        for (int a = 0; a < size; ++a)
            written[a] = char(a * 13 ^ (a >> 9));
        run.arguments = common + QStringList{QStringLiteral("write"), QStringLiteral("-")};
        run.input = written;
        result = RunCli(run);
        QCOMPARE(result.ErrorLines(), (QStringList{QStringLiteral("karvelin-cli: %1 Bytes written").arg(size),
                                                   QStringLiteral("karvelin-cli: pages: %1 written, 0 skipped")
                                                       .arg(size / page),
                                                   QStringLiteral("karvelin-cli: Memory O.K.")}));
        QCOMPARE(result.exitCode, 0);

        QVERIFY(board.Stop());
        QCOMPARE(board.SavedImage(), written);
        // Each block has its own device byte: 64 KiB of reads and writes each.
        // A fast board takes them in long reads of 4 KiB on the faster line,
        // and the write reads first: the chip differs from its first page
        // on, so one long read is all it takes.
        const QStringList log = board.Log();
        for (int block = 0; block < blocks; ++block) {
            const QString device = QStringLiteral("%1").arg(0x50 + block, 2, 16).toUpper();
            if (fast)
                QCOMPARE(CountStarting(log, QStringLiteral("4C %1 10 00").arg(device)),
                         2 * size / blocks / 4096 + (block == 0 ? 1 : 0));
            else
                QCOMPARE(CountStarting(log, QStringLiteral("52 %1 20").arg(device)), 2 * size / blocks / 32);
            if (pageWrites)
                QCOMPARE(CountStarting(log, QStringLiteral("58 02 %1 ").arg(device)), size / blocks / page);
            else
                QCOMPARE(CountStarting(log, QStringLiteral("57 13 %1 ").arg(device)), size / blocks / 16);
        }
        QCOMPARE(CountStarting(log, QStringLiteral("53 33")), fast ? 3 : 0);
    }
};

int main(int argc, char** argv)
{
    // A whole 24C1024 takes longer than Qt Test lets a function run.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1200000");
    testsupport::PrepareEnvironment();
    QApplication app(argc, argv);
    testsupport::AfterApplication();
    TestCliWholeChip test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cli_wholechip.moc"
