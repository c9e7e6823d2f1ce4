// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrboardprocess.h"
#include "testmain.h"

#include "boardshell/boardio.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using testsupport::AvrBoardProcess;

namespace {

QString testFirmware(const char* suffix)
{
    return QStringLiteral(KARVELIN_TEST_FIRMWARE) + QLatin1String(suffix);
}

// The program's end of the line: the device opened raw, as a serial port.
class Port
{
public:
    explicit Port(const QString& device)
    {
        m_nFd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw = {};
        if (m_nFd >= 0 && tcgetattr(m_nFd, &raw) == 0) {
            cfmakeraw(&raw);
            tcsetattr(m_nFd, TCSANOW, &raw);
        }
    }
    ~Port() { Close(); }
    bool IsOpen() const { return m_nFd >= 0; }
    void Close()
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
        m_nFd = -1;
    }

    // Sends the bytes and collects the answer until count bytes came or
    // timeoutMs passed.
    QByteArray Exchange(const QByteArray& request, int count, int timeoutMs = 2000)
    {
        if (::write(m_nFd, request.constData(), std::size_t(request.size())) != request.size())
            return {};
        QByteArray answer;
        const QDeadlineTimer deadline(timeoutMs);
        while (answer.size() < count && !deadline.hasExpired()) {
            pollfd fd = {m_nFd, POLLIN, 0};
            if (poll(&fd, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(m_nFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            answer.append(buffer, qsizetype(n));
        }
        return answer;
    }

private:
    int m_nFd = -1;
};

// The test firmware's bus requests, one answer byte each.
QByteArray start() { return QByteArrayLiteral("s"); }
QByteArray stop() { return QByteArrayLiteral("p"); }
QByteArray send(std::uint8_t byte) { return QByteArray("t") + char(byte); }
// Bytes through the SPI unit, one answer byte each.
QByteArray spi(std::initializer_list<int> bytes)
{
    QByteArray request;
    for (int byte : bytes)
        request += QByteArray("k") + char(byte);
    return request;
}

} // namespace

class TestAvrboardProcess : public QObject
{
    Q_OBJECT

private slots:
    void servesAndStops_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::newRow("ELF") << testFirmware(".elf");
        QTest::newRow("Intel HEX") << testFirmware(".hex");
    }
    // The device path comes first, the link follows it, and a stop leaves
    // the log and the image complete and the link gone.
    void servesAndStops()
    {
        QFETCH(QString, firmware);
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("board"));
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        const QString image = dir.filePath(QStringLiteral("memory.bin"));
        AvrBoardProcess board({"--firmware", firmware, "--type", "24C02", "--pattern", "--link", link, "--log", log,
                               "--save", image});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        QVERIFY(board.DevicePath().startsWith(QLatin1String("/dev/pts/")));
        QCOMPARE(QFileInfo(link).symLinkTarget(), board.DevicePath());

        Port port(link);
        QVERIFY(port.IsOpen());
        QCOMPARE(port.Exchange("V", 1), QByteArray("1"));
        port.Close();
        QVERIFY(board.Stop());
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
        QFile saved(image);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), boardshell::PatternImage(256));
        const QVector<AvrBoardProcess::Exchange> exchanges = AvrBoardProcess::Exchanges(log);
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchanges[0].request, QStringLiteral("56"));
        QCOMPARE(exchanges[0].answer, QByteArray("1"));
        // Received at 38400 baud, answered one frame and a few cycles later.
        const double frame = 10.0 * 16 * 26 / 16e6;
        QVERIFY(exchanges[0].answerEnd - exchanges[0].requestEnd >= frame);
        QVERIFY(exchanges[0].answerEnd - exchanges[0].requestEnd < frame + 20e-6);
    }

    // A bad command line ends with 2 before anything runs, a file or a link
    // it cannot make with 1; neither prints a device.
    void refusesWhatItCannotRun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown part") << QStringList{"--type", "24C99"} << 2 << "unknown memory type '24C99'";
        QTest::newRow("no such firmware") << QStringList{"--firmware", "/nonexistent/firmware.elf"} << 2 << "cannot read";
        QTest::newRow("not a program") << QStringList{"--firmware", "TEXT"} << 2 << "neither ELF nor Intel HEX";
        QTest::newRow("not for the AVR") << QStringList{"--firmware", "HOST"} << 2 << "is no AVR program";
        QTest::newRow("fill") << QStringList{"--fill", "256"} << 2 << "--fill needs a byte value";
        QTest::newRow("clock too fast") << QStringList{"--bus-khz-max", "20001"} << 2 << "--bus-khz-max needs kHz 1..20000";
        QTest::newRow("no such image") << QStringList{"--image", "/nonexistent/image.bin"} << 2 << "cannot read";
        QTest::newRow("unplug after no request") << QStringList{"--unplug-after", "0"} << 2 << "--unplug-after needs a request count";
        QTest::newRow("stall after part of one") << QStringList{"--stall-after", "2.5"} << 2 << "--stall-after needs a request count";
        QTest::newRow("reset after a word") << QStringList{"--reset-after", "some"} << 2 << "--reset-after needs a request count";
        QTest::newRow("replug before the unplug") << QStringList{"--replug", "-1"} << 2 << "--replug needs milliseconds";
        QTest::newRow("log in no folder") << QStringList{"--log", "/nonexistent/requests.log"} << 1
                                          << "karvelin-avrboard: cannot write /nonexistent/requests.log: ";
        QTest::newRow("link in no folder") << QStringList{"--link", "/nonexistent/board"} << 1
                                           << "karvelin-avrboard: symlink: ";
    }
    void refusesWhatItCannotRun()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QFile text(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a program\n") > 0);
        text.close();
        arguments.replaceInStrings(QRegularExpression(QStringLiteral("^TEXT$")), text.fileName());
        arguments.replaceInStrings(QRegularExpression(QStringLiteral("^HOST$")), QCoreApplication::applicationFilePath());
        if (!arguments.contains(QLatin1String("--firmware")))
            arguments << QStringLiteral("--firmware") << testFirmware(".elf");
        QProcess process;
        process.start(AvrBoardProcess::Executable(), arguments);
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), status);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QVERIFY2(QString::fromLocal8Bit(process.readAllStandardError()).contains(message),
                 qPrintable(message));
    }

    // The line runs at the rate UBRR0 and U2X0 set: two bytes sent at once
    // arrive a frame apart, and the echo of the second ends a frame after it.
    void followsTheBaudRateRegisters_data()
    {
        QTest::addColumn<int>("ubrr");
        QTest::addColumn<bool>("doubleSpeed");
        QTest::newRow("38400") << 25 << false;
        QTest::newRow("250000") << 3 << false;
        QTest::newRow("500000") << 1 << false;
        QTest::newRow("1000000 with U2X0") << 1 << true;
    }
    void followsTheBaudRateRegisters()
    {
        QFETCH(int, ubrr);
        QFETCH(bool, doubleSpeed);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        AvrBoardProcess board({"--firmware", testFirmware(".elf"), "--log", log});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Port port(board.DevicePath());
        QCOMPARE(port.Exchange(QByteArray("u") + char(ubrr) + char(doubleSpeed ? 1 : 0), 1), QByteArray("u"));
        QCOMPARE(port.Exchange("ex", 1), QByteArray("x"));
        QVERIFY(board.Stop());

        const QVector<AvrBoardProcess::Exchange> exchanges = AvrBoardProcess::Exchanges(log);
        QCOMPARE(exchanges.size(), 5);
        const double frame = 10.0 * (ubrr + 1) * (doubleSpeed ? 8 : 16) / 16e6;
        const AvrBoardProcess::Exchange& e = exchanges[3];
        const AvrBoardProcess::Exchange& x = exchanges[4];
        QCOMPARE(e.request + x.request, QStringLiteral("6578"));
        QVERIFY2(qAbs(x.requestEnd - e.requestEnd - frame) <= 1.5e-6,
                 qPrintable(QString::number(x.requestEnd - e.requestEnd)));
        QCOMPARE(x.answer, QByteArray("x"));
        QVERIFY2(x.answerEnd - x.requestEnd >= frame && x.answerEnd - x.requestEnd < frame + 20e-6,
                 qPrintable(QString::number(x.answerEnd - x.requestEnd)));
    }

    // The USART holds a byte in UDR0 while the one before it leaves: UDRE0
    // is back as soon as a byte moves on to be sent, TXC0 only once the
    // last has left, so a firmware that waits for UDRE0 keeps the line busy.
    void holdsOneByteWhileTheOneBeforeLeaves()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        AvrBoardProcess board({"--firmware", testFirmware(".elf"), "--log", log});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Port port(board.DevicePath());
        const QByteArray answer = port.Exchange("q", 5);
        QVERIFY(board.Stop());
        QCOMPARE(answer.left(2), QByteArray("ab"));
        QCOMPARE(answer.size(), 5);
        constexpr int udre = 1 << 5, txc = 1 << 6;
        const auto status = [&](int i) { return int(std::uint8_t(answer.at(i))) & (udre | txc); };
        QCOMPARE(status(2), udre); // 'a' went on at once: room for 'b'
        QCOMPARE(status(3), 0);    // 'b' waits behind it
        QCOMPARE(status(4), udre | txc);

        const QVector<AvrBoardProcess::Exchange> exchanges = AvrBoardProcess::Exchanges(log);
        QVERIFY(!exchanges.isEmpty());
        const AvrBoardProcess::Exchange& q = exchanges.back();
        const double frame = 10.0 * 26 * 16 / 16e6;
        // Five bytes without a gap: the status bytes follow 'b' at once.
        QVERIFY2(qAbs(q.answerEnd - q.requestEnd - 5 * frame) < 20e-6,
                 qPrintable(QString::number(q.answerEnd - q.requestEnd)));
    }

    // As an Arduino: opening the port starts the processor over, and the
    // bootloader's wait swallows what comes meanwhile.
    void resetsWhenThePortIsOpened_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<char>("afterReopen");
        QTest::newRow("without") << QStringList{} << char(4);
        QTest::newRow("reset on open") << QStringList{"--reset-on-open"} << char(1);
        QTest::newRow("with a boot delay") << QStringList{"--reset-on-open", "--boot-delay", "300"} << char(1);
    }
    void resetsWhenThePortIsOpened()
    {
        QFETCH(QStringList, options);
        QFETCH(char, afterReopen);
        const bool booting = options.contains(QLatin1String("--boot-delay"));
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        AvrBoardProcess board(QStringList{"--firmware", testFirmware(".elf"), "--log", log} + options);
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        for (int open = 0; open < 2; ++open) {
            Port port(board.DevicePath());
            if (booting) {
                QCOMPARE(port.Exchange("c", 1, 100), QByteArray());
                QTest::qWait(300);
            }
            if (open == 0) {
                QCOMPARE(port.Exchange("c", 1), QByteArray(1, 1));
                QCOMPARE(port.Exchange("c", 1), QByteArray(1, 2));
                QCOMPARE(port.Exchange("c", 1), QByteArray(1, 3));
            } else {
                QCOMPARE(port.Exchange("c", 1), QByteArray(1, afterReopen));
            }
        }
        QVERIFY(board.Stop());
        const QStringList notes = AvrBoardProcess::Notes(log);
        QCOMPARE(int(notes.filter(QRegularExpression(QStringLiteral("^reset at "))).size()),
                 options.isEmpty() ? 0 : 2);
        QCOMPARE(int(notes.filter(QStringLiteral("lost: the processor is booting")).size()), booting ? 2 : 0);
    }

    // The firmware's pins are the bus: a page write through them, the write
    // cycle refusing the next address, a random read, the idle lines high.
    void drivesThePartThroughThePins()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        const QString image = dir.filePath(QStringLiteral("memory.bin"));
        AvrBoardProcess board(
            {"--firmware", testFirmware(".elf"), "--type", "24C02", "--log", log, "--save", image});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Port port(board.DevicePath());
        QCOMPARE(port.Exchange("l", 1), QByteArray(1, 0x30));
        QCOMPARE(port.Exchange(start() + send(0xA0) + send(0x10) + send(0x11) + send(0x22), 5), QByteArray("sAAAA"));
        // Sent at once, the next address comes well inside the write cycle.
        QCOMPARE(port.Exchange(stop() + start() + send(0xA0) + stop(), 4), QByteArray("psNp"));
        QTest::qWait(10);
        QCOMPARE(port.Exchange(start() + send(0xA0) + send(0x0F) + start() + send(0xA1) + "rrrn" + stop(), 10),
                 QByteArray("sAAsA\xFF\x11\x22\xFFp", 10));
        QCOMPARE(port.Exchange("l", 1), QByteArray(1, 0x30));
        QVERIFY(board.Stop());

        QFile saved(image);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QByteArray expected(256, char(0xFF));
        expected[0x10] = 0x11;
        expected[0x11] = 0x22;
        QCOMPARE(saved.readAll().toHex(), expected.toHex());
        QCOMPARE(AvrBoardProcess::Notes(log).filter(QStringLiteral("bus:")), QStringList());
    }

    // The SPI part on the SPI unit's pins: READ of the pattern through SPDR,
    // the status register's BP bits of --write-protect, MISO pulled up and
    // released while CS is high.
    void drivesAnSpiPartThroughTheSpiUnit()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        AvrBoardProcess board({"--firmware", testFirmware(".elf"), "--type", "25LC256", "--pattern",
                               "--write-protect", "--log", log});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Port port(board.DevicePath());
        QCOMPARE(port.Exchange("i", 1), QByteArray("i"));
        QCOMPARE(port.Exchange("[" + spi({0x03, 0x01, 0x10, 0x00, 0x00}) + "]", 7),
                 QByteArray("[\xFF\xFF\xFF\x11\x12]"));
        QCOMPARE(port.Exchange("[" + spi({0x05, 0x00}) + "]", 4), QByteArray("[\xFF\x0C]"));
        QCOMPARE(port.Exchange(spi({0x00}), 1), QByteArray(1, char(0xFF)));
        QVERIFY(board.Stop());
        QCOMPARE(AvrBoardProcess::Notes(log).filter(QStringLiteral("bus:")), QStringList());
    }

    // The Microwire part on its pins, ORG driven: a READ gives the dummy
    // zero after the last address bit, then the word; x8 and x16 by ORG.
    void drivesAMicrowirePartThroughThePins_data()
    {
        QTest::addColumn<bool>("x16");
        QTest::newRow("x8") << false;
        QTest::newRow("x16") << true;
    }
    void drivesAMicrowirePartThroughThePins()
    {
        QFETCH(bool, x16);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        AvrBoardProcess board({"--firmware", testFirmware(".elf"), "--type", "93C46", "--pattern", "--log", log});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Port port(board.DevicePath());
        QCOMPARE(port.Exchange(QByteArray("m") + char(x16 ? 1 : 0), 1), QByteArray("m"));
        // READ of x8 address 0x05 or x16 word 0x05 (bytes 0x0A, 0x0B).
        const int bits = x16 ? 6 : 7;
        QByteArray request = "{";
        for (int bit : {1, 1, 0})
            request += QByteArray("w") + char(bit);
        for (int bit = bits - 1; bit >= 0; --bit)
            request += QByteArray("w") + char((5 >> bit) & 1);
        const int dataBits = x16 ? 16 : 8;
        for (int i = 0; i < dataBits; ++i)
            request += QByteArray("w") + char(0);
        request += "}";
        QByteArray answer = port.Exchange(request, 2 + 3 + bits + dataBits);
        QCOMPARE(answer.left(1 + 3 + bits - 1), QByteArray("{") + QByteArray(3 + bits - 1, '1'));
        QCOMPARE(answer.at(3 + bits), '0');
        QByteArray word;
        for (int i = 0; i < dataBits; ++i)
            word += answer.at(4 + bits + i);
        const QByteArray want = x16 ? QByteArray("0000101000001011") : QByteArray("00000101");
        QCOMPARE(word, want);
        QVERIFY(board.Stop());
        QCOMPARE(AvrBoardProcess::Notes(log).filter(QStringLiteral("bus:")), QStringList());
    }
};

KARVELIN_TEST_MAIN(TestAvrboardProcess)
#include "tst_avrboard_process.moc"
