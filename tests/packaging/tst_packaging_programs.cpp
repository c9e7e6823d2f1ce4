// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include <QProcess>

// Every program of the package as a user or a script meets it first: its
// --version and --help, which need no display, and the window's own
// command line.
namespace {

// versionAndHelp compares the whole output, so this line has to match to its final newline.
const QString kLicence = QStringLiteral("License GPL-3.0-or-later: GNU GPL version 3 or later.\n");

// The exit code starts at -1 and stays there for a program that did not start, crashed or ran out
// of time, so such a run can never pass for status 0 or 2.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Without a display of any kind, from a folder of no importance.
Run run(const QString& program, const QStringList& arguments)
{
    // The rest of the test's own environment is kept, so the child still finds what it needs to
    // start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value set for the test run itself would be inherited and would
    // choose a platform for the child.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QDir::tempPath());
    process.start(program, arguments);
    Run result;
    // This is false after ten seconds, and also at once when the program could not be started.
    if (!process.waitForFinished(10000)) {
        // The second wait lets the killed process end before its QProcess is destroyed. The result
        // returned here has no output, only the -1.
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash keeps the -1, but what the program printed before it is still collected below.
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestPackagingPrograms : public QObject
{
    Q_OBJECT

private slots:
    void versionAndHelp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("karvelin") << "karvelin" << KARVELIN_WINDOW_PATH;
        QTest::newRow("karvelin-cli") << "karvelin-cli" << KARVELIN_CLI_PATH;
        QTest::newRow("karvelin-boardsim") << "karvelin-boardsim" << KARVELIN_BOARDSIM_PATH;
#ifdef KARVELIN_AVRBOARD_PATH
        // This program has a row only in builds that define its path.
        QTest::newRow("karvelin-avrboard") << "karvelin-avrboard" << KARVELIN_AVRBOARD_PATH;
#endif
        QTest::newRow("karvelin-flash") << "karvelin-flash" << KARVELIN_FLASH_PATH;
    }

    // All in one form: the name and the project's version, the licence,
    // nothing else, and status 0.
    void versionAndHelp()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        const Run version = run(path, {QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        // The comparison is exact, so one additional line or blank fails it.
        QCOMPARE(version.out, name + QStringLiteral(" " KARVELIN_VERSION "\n") + kLicence);
        QCOMPARE(version.err, QString());

        const Run help = run(path, {QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        // Only the first line is checked for its form; the whole help text is shown when the check
        // fails.
        const QString usage = help.out.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(usage.startsWith(QLatin1String("Usage: ")) && usage.contains(name), qPrintable(help.out));
        QCOMPARE(help.err, QString());
    }

    void windowCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // its first line
        QTest::addColumn<QString>("err");
        const QString version = QStringLiteral("karvelin " KARVELIN_VERSION);
        const QString usage = QStringLiteral("Usage: karvelin [OPTION]... [FILE]");
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString();
        QTest::newRow("a file") << QStringList{"image.hex", "--version"} << 0 << version << QString();
        // Three forms of Qt option: a value in the next word, a value after the equals sign, and
        // none at all. --help must still be seen behind them.
        QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "--style=fusion", "-reverse", "--help"}
                                      << 0 << usage << QString();
        // The wrong option wins over the --version after it: status 2 and nothing on standard
        // output.
        QTest::newRow("an unknown option") << QStringList{"--colour", "--version"} << 2 << QString()
                                           << "karvelin: Unknown option 'colour'. Try 'karvelin --help'.\n";
        QTest::newRow("two files") << QStringList{"a.hex", "b.hex"} << 2 << QString()
                                   << "karvelin: unexpected argument 'b.hex'. Try 'karvelin --help'.\n";
        // -platform takes a.hex as its value, so b.hex is the one file allowed and c.hex is the
        // first argument too many.
        QTest::newRow("a Qt option's value") << QStringList{"-platform", "a.hex", "b.hex", "c.hex"} << 2 << QString()
                                             << "karvelin: unexpected argument 'c.hex'. Try 'karvelin --help'.\n";
    }

    void windowCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run result = run(QStringLiteral(KARVELIN_WINDOW_PATH), arguments);
        QCOMPARE(result.exitCode, status);
        // Only the first line of the output counts here, while the error text must match
        // completely.
        QCOMPARE(result.out.section(QLatin1Char('\n'), 0, 0), out);
        QCOMPARE(result.err, err);
    }
};

KARVELIN_TEST_MAIN(TestPackagingPrograms)
#include "tst_packaging_programs.moc"
