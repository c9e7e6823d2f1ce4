// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

// scripts/flash against a bootloader played by stk500responder on a
// pseudo-terminal: avrdude must write exactly the firmware's HEX.
namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run flash(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess script;
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral(KARVELIN_FLASH_SCRIPT), arguments);
    Run run;
    if (!script.waitForFinished(60000)) {
        script.kill();
        script.waitForFinished();
        return run;
    }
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
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KARVELIN_STK500_RESPONDER),
                        QStringList{QStringLiteral(KARVELIN_FIRMWARE_HEX)} + options);
        if (m_process.waitForReadyRead(5000)) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("path ")))
                m_path = line.mid(5);
        }
    }
    ~Bootloader()
    {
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

        QTest::newRow("Uno") << QStringList() << "baud 115200";
        QTest::newRow("older Nano") << QStringList{"--baud", "57600"} << "baud 57600";
    }

    void flashesTheFirmware()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, baud);

        Bootloader bootloader;
        QVERIFY(!bootloader.Path().isEmpty());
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

    void failsWithAClearMessage_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message");

        QTest::newRow("no avrdude") << "no avrdude" << "avrdude is missing";
        QTest::newRow("no such port") << "no such port" << "no such port: /dev/karvelin-none";
        QTest::newRow("a board that is no ATmega328P") << "wrong signature" << "avrdude could not flash";
        QTest::newRow("a baud rate of no bootloader") << "bad baud" << "--baud takes 115200";
        QTest::newRow("a port not ours") << "no permission" << "sudo usermod -aG";
    }

    void failsWithAClearMessage()
    {
        QFETCH(QString, problem);
        QFETCH(QString, message);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QStringList arguments{"--hex", KARVELIN_FIRMWARE_HEX};
        std::unique_ptr<Bootloader> bootloader;
        QTemporaryDir folder;
        if (problem == QLatin1String("no avrdude")) {
            environment.insert(QStringLiteral("AVRDUDE"), QStringLiteral("/nonexistent/avrdude"));
            bootloader = std::make_unique<Bootloader>();
            arguments << bootloader->Path();
        } else if (problem == QLatin1String("no such port")) {
            arguments << QStringLiteral("/dev/karvelin-none");
        } else if (problem == QLatin1String("wrong signature")) {
            bootloader = std::make_unique<Bootloader>(QStringList{"--signature", "1E9587"});
            arguments << bootloader->Path();
        } else if (problem == QLatin1String("bad baud")) {
            arguments << QStringLiteral("/dev/null") << QStringLiteral("--baud") << QStringLiteral("9600");
        } else if (problem == QLatin1String("no permission")) {
            if (geteuid() == 0)
                QSKIP("root may use every port");
            const QString port = folder.filePath(QStringLiteral("ttyUSB0"));
            QFile file(port);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.setPermissions(QFileDevice::ReadOwner);
            arguments << port;
        }
        const Run run = flash(arguments, environment);
        QVERIFY(run.exitCode > 0);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Its last word, after anything avrdude said, under its installed name.
        QVERIFY2(run.err.trimmed().section(QLatin1Char('\n'), -1).startsWith(QLatin1String("karvelin-flash: ")),
                 qPrintable(run.err));
    }
};

KARVELIN_TEST_MAIN(TestFirmwareFlash)
#include "tst_firmware_flash.moc"
