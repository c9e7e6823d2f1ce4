// Whole-chip runs of the large memories: a 24C256 takes about two minutes
// (read, write, verify), a 24C1024 about eight. They run only when asked:
//
//     KARVELIN_LONG_TESTS=1 ctest --test-dir build -L long

#include "cliprocess.h"
#include "testmain.h"

#include <QFile>
#include <QTemporaryDir>

using namespace clitest;

class TestCliLong : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KARVELIN_LONG_TESTS"))
            QSKIP("whole-chip runs take minutes; set KARVELIN_LONG_TESTS=1 to run them");
    }

    void wholeChip_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("blocks");
        QTest::newRow("24C256") << "24C256" << 32768 << 1;
        QTest::newRow("24C1024") << "24C1024" << 131072 << 2;
    }
    void wholeChip()
    {
        QFETCH(QString, chip);
        QFETCH(int, size);
        QFETCH(int, blocks);
        Board board({QStringLiteral("--type"), chip, QStringLiteral("--pattern")});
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
        QCOMPARE(file.readAll(), Pattern(size));

        // From standard input, so that no file is needed.
        QByteArray written(size, 0);
        for (int a = 0; a < size; ++a)
            written[a] = char(a * 13 ^ (a >> 9));
        run.arguments = common + QStringList{QStringLiteral("write"), QStringLiteral("-")};
        run.input = written;
        result = RunCli(run);
        QCOMPARE(result.ErrorLines(), (QStringList{QStringLiteral("karvelin-cli: %1 Bytes written").arg(size),
                                                   QStringLiteral("karvelin-cli: Memory O.K.")}));
        QCOMPARE(result.exitCode, 0);

        QVERIFY(board.Stop());
        QCOMPARE(board.SavedImage(), written);
        // Each block has its own device byte: 64 KiB of reads and writes each.
        const QStringList log = board.Log();
        for (int block = 0; block < blocks; ++block) {
            const QString device = QStringLiteral("%1").arg(0x50 + block, 2, 16).toUpper();
            QCOMPARE(CountStarting(log, QStringLiteral("52 %1 20").arg(device)), 2 * size / blocks / 32);
            QCOMPARE(CountStarting(log, QStringLiteral("57 13 %1 ").arg(device)), size / blocks / 16);
        }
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
    TestCliLong test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cli_long.moc"
