// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

// scripts/flash against a bootloader played by stk500responder on a
// pseudo-terminal: avrdude must write exactly the firmware's HEX.
namespace {

// What one run of the script left behind. An exitCode of -1 stands for a run without a usable exit
// code: not started, timed out or crashed. When it did not start or timed out, out and err stay
// empty too.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the script ends and hands back its exit code and both output streams, kept apart so
// that a test can tell errors from normal output.
Run flash(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess script;
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral(KARVELIN_FLASH_SCRIPT), arguments);
    Run run;
    // False after 60 seconds, but also when the script could not be started. The second wait lets
    // the killed process end before its QProcess is destroyed.
    if (!script.waitForFinished(60000)) {
        script.kill();
        script.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash becomes -1 and cannot pass
    // for success.
    run.exitCode = script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    run.out = QString::fromUtf8(script.readAllStandardOutput());
    run.err = QString::fromUtf8(script.readAllStandardError());
    return run;
}

// The responder, up and waiting on its terminal.
class Bootloader
{
public:
    explicit Bootloader(const QStringList& options = {})
    {
        // The responder's errors go straight to the test's own error output, so standard output
        // carries only its path line and its result.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KARVELIN_STK500_RESPONDER),
                        QStringList{QStringLiteral(KARVELIN_FIRMWARE_HEX)} + options);
        // The first line names the terminal: "path /dev/pts/3" gives "/dev/pts/3". With no output
        // in 5 seconds, or another first line, m_path stays empty, and callers must check for
        // that.
        if (m_process.waitForReadyRead(5000)) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("path ")))
                m_path = line.mid(5);
        }
    }
    ~Bootloader()
    {
        // A failed QVERIFY returns from the test before Result() is called, which can leave the
        // responder running.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString Path() const { return m_path; }
    // What it said once the programmer left, and whether the flash matched.
    QString Result(bool* matched)
    {
        m_process.waitForFinished(10000);
        *matched = m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        // The constructor has already taken the path line, so this is what came after it.
        return QString::fromUtf8(m_process.readAllStandardOutput());
    }

private:
    QProcess m_process;
    QString m_path;
};

} // namespace

class TestFirmwareFlash : public QObject
{
    Q_OBJECT

private slots:
    void flashesTheFirmware_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("baud");

        // No --baud among the options: the script has to arrive at 115200 by itself.
        QTest::newRow("Uno") << QStringList() << "baud 115200";
    }

    void flashesTheFirmware()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, baud);

        Bootloader bootloader;
        QVERIFY(!bootloader.Path().isEmpty());
        // The script gets the same HEX file as the responder, so the responder's comparison is
        // against what avrdude was told to write.
        const Run run = flash(QStringList{bootloader.Path(), "--hex", KARVELIN_FIRMWARE_HEX} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        bool matched = false;
        const QString result = bootloader.Result(&matched);
        QVERIFY2(matched, qPrintable(result));
        QVERIFY(result.contains(baud));
        // It says what to do next.
        QVERIFY(run.out.contains(QLatin1String("Set Port")));
        QVERIFY(run.out.contains(QLatin1String("Detect")));
    }

    // The script's own decisions, against a stand-in for avrdude that notes
    // how it was called and succeeds or fails as told: what it passes on,
    // and what it says when something is wrong.
    void runsAvrdudeAsItShould_data()
    {
        QTest::addColumn<QStringList>("arguments"); // %PORT%: a port the test made; %HEX%: the firmware
        QTest::addColumn<int>("avrdudeExit");      // -1: no avrdude at all
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("called");       // avrdude's arguments, empty: not called
        QTest::addColumn<QString>("says");         // a part of what it says last

        // arg() fills only %1, the baud rate; %PORT% and %HEX% stay as they are until the test
        // knows its paths.
        const QString upload = QStringLiteral("-p m328p -c arduino -P %PORT% -b %1 -U flash:w:%HEX%:i");
        QTest::newRow("Uno") << QStringList{"%PORT%", "--hex", "%HEX%"} << 0 << 0 << upload.arg(115200)
                             << "Press Detect";
        QTest::newRow("older Nano") << QStringList{"--baud", "57600", "%PORT%", "--hex", "%HEX%"} << 0 << 0
                                    << upload.arg(57600) << "Press Detect";
        QTest::newRow("avrdude fails: the other rate named") << QStringList{"%PORT%", "--hex", "%HEX%"} << 1 << 1
                                                             << upload.arg(115200) << "try --baud 57600";
        QTest::newRow("no avrdude") << QStringList{"%PORT%", "--hex", "%HEX%"} << -1 << 1 << ""
                                    << "karvelin-flash: avrdude is missing";
        QTest::newRow("no such port") << QStringList{"/dev/karvelin-none", "--hex", "%HEX%"} << 0 << 1 << ""
                                      << "karvelin-flash: no such port: /dev/karvelin-none";
        QTest::newRow("a baud rate of no bootloader") << QStringList{"%PORT%", "--baud", "9600"} << 0 << 1 << ""
                                                      << "karvelin-flash: --baud takes 115200";
        QTest::newRow("two ports") << QStringList{"%PORT%", "%PORT%"} << 0 << 1 << "" << "karvelin-flash: one port only";
        // No port is given either, yet the complaint must be about the option.
        QTest::newRow("an unknown option") << QStringList{"--fast"} << 0 << 1 << ""
                                           << "karvelin-flash: unknown option --fast";
        QTest::newRow("no firmware file") << QStringList{"%PORT%", "--hex", "/nonexistent/x.hex"} << 0 << 1 << ""
                                          << "karvelin-flash: no firmware file: /nonexistent/x.hex";
        QTest::newRow("a port not ours") << QStringList{"%LOCKED%", "--hex", "%HEX%"} << 0 << 1 << ""
                                         << "sudo usermod -aG";
    }
    void runsAvrdudeAsItShould()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, avrdudeExit);
        QFETCH(int, exitCode);
        QFETCH(QString, called);
        QFETCH(QString, says);

        QTemporaryDir folder;
        const QString port = folder.filePath(QStringLiteral("ttyUSB0"));
        const QString locked = folder.filePath(QStringLiteral("ttyUSB1"));
        // Empty ordinary files take the place of serial ports; they go away with the folder.
        for (const QString& path : {port, locked}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (arguments.contains(QStringLiteral("%LOCKED%"))) {
            // Permission bits do not hold root back, so the refusal this row expects could not
            // happen.
            if (geteuid() == 0)
                QSKIP("root may use every port");
            // Readable but not writable, even for the owner.
            QFile::setPermissions(locked, QFileDevice::ReadOwner);
        }
        const QString record = folder.filePath(QStringLiteral("avrdude.args"));
        const QString stub = folder.filePath(QStringLiteral("avrdude"));
        {
            // The inner scope closes the file before the script runs it: the text is flushed by
            // then, and Linux refuses to execute a file still open for writing.
            QFile file(stub);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // "$*" joins the arguments with single spaces, the form the called column is written
            // in.
            file.write(QStringLiteral("#!/bin/sh\necho \"$*\" > '%1'\nexit %2\n").arg(record).arg(avrdudeExit).toUtf8());
        }
        QFile::setPermissions(stub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("AVRDUDE"), avrdudeExit < 0 ? QStringLiteral("/nonexistent/avrdude") : stub);
        // Used on the arguments and on the expected call alike, so both name the same paths.
        const auto fill = [&](QString text) {
            return text.replace(QLatin1String("%PORT%"), port)
                .replace(QLatin1String("%LOCKED%"), locked)
                .replace(QLatin1String("%HEX%"), QStringLiteral(KARVELIN_FIRMWARE_HEX));
        };
        for (QString& argument : arguments)
            argument = fill(argument);

        const Run run = flash(arguments, environment);
        QCOMPARE(run.exitCode, exitCode);
        QFile calledWith(record);
        QCOMPARE(calledWith.open(QIODevice::ReadOnly) ? QString::fromUtf8(calledWith.readAll()).trimmed() : QString(),
                 fill(called));
        // Its last word, after anything avrdude said, under its installed name.
        const QString last = (exitCode == 0 ? run.out : run.err).trimmed().section(QLatin1Char('\n'), -1);
        if (exitCode != 0)
            QVERIFY2(last.startsWith(QLatin1String("karvelin-flash: ")), qPrintable(run.err));
        QVERIFY2((run.out + run.err).contains(says), qPrintable(run.out + run.err));
    }
};

KARVELIN_TEST_MAIN(TestFirmwareFlash)
#include "tst_firmware_flash.moc"
