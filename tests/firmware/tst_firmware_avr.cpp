// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrboardprocess.h"
#include "testmain.h"

#include "commands.h"

#include "hardware/parttable.h"
#include "hardware/protocoltable.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// The firmware itself on the simulated ATmega328P, against parts modelled
// apart from it: its answers, their timing against the program's pauses
// (simulated times from the board's log), detection, and the faster line.
using testsupport::AvrBoardProcess;

namespace {

// Requests are written as hex so that letters and binary bytes stand side by side: 525020 becomes
// 'R', device 0x50, count 0x20, which asks for 32 bytes.
QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// A page write with its checksum.
QByteArray pageWrite(int flags, int device, int address, const QByteArray& data)
{
    // Seven bytes come before the data: command, flags, device, address high and low, size high
    // and low. The conversion to char keeps the low eight bits, so address >> 8 and address give
    // the two halves without a mask; 64 bytes of data are counted as 00 40.
    QByteArray request;
    for (const int byte : {int(CMD_PAGE_WRITE), flags, device, address >> 8, address, int(data.size() >> 8),
                           int(data.size())})
        request += char(byte);
    request += data;
    // The checksum covers everything from the command byte to the last data byte, so it has to be
    // taken once the data is in. It then goes out high byte first.
    const std::uint16_t crc = hardware::PageCrc(
        std::span(reinterpret_cast<const std::uint8_t*>(request.constData()), std::size_t(request.size())));
    return request + char(crc >> 8) + char(crc);
}

// A family request with its checksum.
QByteArray family(char which, char op, int flags, int address = 0, int length = 0, const QByteArray& data = {})
{
    // Eleven bytes come before the data: command, family, op, flags, three of address, two of
    // length, two of data size. length is what a read asks for, while the data size is taken from
    // data itself. familyPauseOf picks fields out of the log by these positions, so a change of
    // layout has to be made there too.
    QByteArray request;
    for (const int byte : {int(CMD_FAMILY), int(which), int(op), flags, address >> 16, address >> 8, address,
                           length >> 8, length, int(data.size() >> 8), int(data.size())})
        request += char(byte);
    request += data;
    const std::uint16_t crc = hardware::PageCrc(
        std::span(reinterpret_cast<const std::uint8_t*>(request.constData()), std::size_t(request.size())));
    return request + char(crc >> 8) + char(crc);
}

// Built byte by byte because detection answers hold zero bytes, at which a QByteArray made from a
// C string would end.
QByteArray three(int a, int b, int c)
{
    QByteArray bytes;
    for (const int byte : {a, b, c})
        bytes += char(byte);
    return bytes;
}

// The simulated board's pattern: byte a is a + a/256 + a/65536.
QByteArray pattern(int from, int count)
{
    // The added higher address bytes keep the pattern from repeating every 256 bytes: 0x000 holds
    // 00, 0x100 holds 01 and 0x10000 holds 01 again by way of 0x10101. A read from the wrong
    // 256-byte block next door therefore shows as wrong data.
    QByteArray data;
    for (int a = from; a < from + count; ++a)
        data.append(char(a + (a >> 8) + (a >> 16)));
    return data;
}

// The program's end of the line, raw.
class Line
{
public:
    explicit Line(const QString& device)
    {
        // A failed open leaves m_fd negative, which IsOpen reports and the destructor respects.
        // O_NOCTTY keeps the board's terminal from becoming the test's controlling one.
        m_fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw = {};
        if (m_fd >= 0 && tcgetattr(m_fd, &raw) == 0) {
            // Without raw mode the terminal would echo, translate carriage returns and act on
            // control characters, and the requests and answers carry arbitrary bytes. The speed is
            // left as it is.
            cfmakeraw(&raw);
            tcsetattr(m_fd, TCSANOW, &raw);
        }
    }
    ~Line()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }

    // The answer: count bytes, or what came within timeoutMs.
    QByteArray Exchange(const QByteArray& request, int count, int timeoutMs = 500)
    {
        // A request that could not be written whole yields an empty answer, which fails a
        // comparison with any expected bytes.
        if (::write(m_fd, request.constData(), std::size_t(request.size())) != request.size())
            return {};
        QByteArray answer;
        // One deadline covers the whole answer, not each byte, so a board that trickles bytes does
        // not extend the wait. Tests that expect silence ask for one byte with a short timeout and
        // compare with an empty array.
        const QDeadlineTimer deadline(timeoutMs);
        while (answer.size() < count && !deadline.hasExpired()) {
            pollfd fd = {m_fd, POLLIN, 0};
            if (poll(&fd, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buffer[4096];
            // The read may take in more than count asks for. Surplus bytes that arrive together
            // with the answer are returned and fail the comparison; later ones stay in the
            // terminal for the next exchange.
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            answer.append(buffer, qsizetype(n));
        }
        return answer;
    }

private:
    int m_fd = -1;
};

// One request and the whole answer it must bring; the size of the answer is also the number of
// bytes Exchange waits for.
struct Step {
    QByteArray request;
    QByteArray answer;
};

// The program's wait for a family request's answer, by its family and op.
double familyPauseOf(const QStringList& bytes)
{
    // The list holds the request's bytes as hex text, in the order family() lays them out: 2 is
    // the op, 3 the flags, 9 and 10 the data size. value() gives an empty string past the end,
    // which converts to 0, so a short request does not run off the list.
    const int op = bytes.value(2).toInt(nullptr, 16);
    const int count = bytes.value(9).toInt(nullptr, 16) << 8 | bytes.value(10).toInt(nullptr, 16);
    const bool x16 = bytes.value(3).toInt(nullptr, 16) & MICROWIRE_FLAG_X16;
    switch (op) {
    case FAMILY_OP_WRITE:
        if (bytes.value(1).toInt(nullptr, 16) == FAMILY_SPI)
            return PAUSE_PAGE_WRITE_MS / 1000.0;
        // Microwire writes are timed by the word, plus one word's pause on top. Eight bytes on an
        // x8 part and sixteen on an x16 part both come to nine word pauses.
        return (PAUSE_MICROWIRE_WORD_MS * (x16 ? count / 2 : count) + PAUSE_MICROWIRE_WORD_MS) / 1000.0;
    case FAMILY_OP_ERASE: return PAUSE_MICROWIRE_ERASE_MS / 1000.0;
    case FAMILY_OP_DETECT: return PAUSE_FAMILY_DETECT_MS / 1000.0;
    default: return PAUSE_READ_MS / 1000.0;
    }
}

// The request's pause in the program, by its command byte.
double pauseOf(const QString& request)
{
    // The log gives requests as hex text, so the first two characters are the command byte.
    // Commands with no case of their own are held to the read pause. The result is in seconds,
    // like the times in the log.
    switch (request.left(2).toInt(nullptr, 16)) {
    case CMD_FAMILY: return familyPauseOf(request.split(QLatin1Char(' ')));
    case CMD_VERSION: case CMD_BEGIN_SHORT: case CMD_BEGIN_LONG: return PAUSE_VERSION_MS / 1000.0;
    case CMD_DETECT: return PAUSE_DETECT_MS / 1000.0;
    case CMD_PROBE: return PAUSE_PROBE_MS / 1000.0;
    case CMD_PAGE_WRITE: return PAUSE_PAGE_WRITE_MS / 1000.0;
    default: return PAUSE_READ_MS / 1000.0;
    }
}

} // namespace

// QTest needs the metatype to carry a column of steps. The macro has to stand outside any
// namespace and after Step is complete.
Q_DECLARE_METATYPE(QVector<Step>)

class TestFirmwareAvr : public QObject
{
    Q_OBJECT

private slots:
    // A session of each family as the program runs it; every answer ends
    // within half its request's pause.
    void answersEachFamilyInsideThePauses_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QVector<Step>>("steps");

        const QByteArray version(FIRMWARE_VERSION_ANSWER);
        const QByteArray data8 = bytes("0011223344556677");
        // Sixty-four different bytes, C0 to FF, so that a page shifted, cut or wrapped by the
        // board cannot read back as right.
        QByteArray data64;
        for (int i = 0; i < 64; ++i)
            data64 += char(0xC0 ^ i);
        // This part takes its data address where the others take the device. 5705 counts five
        // bytes, the address 0x40 and four of data; the page write then puts 0x44 in the device
        // field, and the last read finds both halves side by side from 0x40.
        QTest::newRow("AT24C01!") << "AT24C01!" << QVector<Step>{
            {bytes("56"), version}, {bytes("54"), "180"}, {bytes("5078"), "Y"},
            {bytes("526020"), pattern(0x60, 32)},
            {bytes("5705") + char(0x40) + data8.left(4), "A"}, {bytes("524004"), data8.left(4)},
            {pageWrite(0, 0x44, 0, data8.right(4)), "A"}, {bytes("524008"), data8.left(4) + data8.right(4)}};
        // Reads carry no data address: each goes on where the last one ended, and 7A sets the
        // position back to 0. The write counts 0x0A bytes, that is device, address 0x20 and eight
        // of data, so it shows at the start of the second read after the 7A.
        QTest::newRow("24C02") << "24C02" << QVector<Step>{
            {bytes("54"), "280"}, {bytes("5050"), "Y"}, {bytes("7A"), "z"}, {bytes("525020"), pattern(0, 32)},
            {bytes("525020"), pattern(32, 32)}, {bytes("570A5020") + data8, "A"}, {bytes("7A"), "z"},
            {bytes("525020"), pattern(0, 32)}, {bytes("525008"), data8}};
        // Device 0x57 with address F8 is 0x7F8, the last eight bytes of the 2048. The read from 0
        // after it shows that the write did not land in the first block instead.
        QTest::newRow("24C16") << "24C16" << QVector<Step>{
            {bytes("54"), "287"}, {bytes("5050"), "Y"}, {bytes("570A57F8") + data8, "A"}, {bytes("7A"), "z"},
            {bytes("525020"), pattern(0, 32)}, {pageWrite(1, 0x50, 0x10, data8 + data8), "A"}, {bytes("7A"), "z"},
            {bytes("525020"), pattern(0, 16) + data8 + data8}};
        // Two address bytes make the count 0x0B for eight bytes of data, here at 0x7FF8, the end
        // of the chip. The page at 0x40 comes after two reads of 32 untouched bytes, so the third
        // and fourth reads return its two halves.
        QTest::newRow("24C256") << "24C256" << QVector<Step>{
            {bytes("54"), "370"}, {bytes("5050"), "Y"}, {bytes("570B507FF8") + data8, "A"}, {bytes("5A"), "Z"},
            {bytes("525020"), pattern(0, 32)}, {bytes("525020"), pattern(32, 32)},
            {pageWrite(2, 0x50, 0x0040, data64), "A"}, {bytes("5A"), "Z"}, {bytes("525020"), pattern(0, 32)},
            {bytes("525020"), pattern(32, 32)}, {bytes("525020"), data64.left(32)}, {bytes("525020"), data64.mid(32)}};
        // Device 0x51 addresses the upper 64 KiB. Writing at its address 0 and then reading from 0
        // through 0x50 must still give the pattern, or the two halves are being mixed up.
        QTest::newRow("24C1024") << "24C1024" << QVector<Step>{
            {bytes("54"), "381"}, {bytes("5051"), "Y"}, {bytes("570B510000") + data8, "A"}, {bytes("5A"), "Z"},
            {bytes("525020"), pattern(0, 32)}};

        // The families: detect, read, a page or some words written and read
        // back, the status register or an erase.
        const QByteArray data16 = data64.left(16);
        // The status answer is a single zero byte, cut from three() because a string literal could
        // not hold it. The reads at 0x130 and 0x170 straddle the two ends of the page written at
        // 0x140 to 0x17F, so bytes spilled on either side would show.
        QTest::newRow("25LC256") << "25LC256" << QVector<Step>{
            {bytes("56"), version}, {family('S', 'T', 2), three('Y', 15, 0)}, {family('S', 'S', 2), three(0, 0, 0).left(1)},
            {family('S', 'R', 2, 0x100, 32), pattern(0x100, 32)}, {family('S', 'W', 2, 0x140, 0, data64), "A"},
            {family('S', 'R', 2, 0x130, 32), pattern(0x130, 16) + data64.left(16)},
            {family('S', 'R', 2, 0x170, 32), data64.right(16) + pattern(0x180, 16)}};
        // The part has 512 bytes, and its ninth address bit travels apart from the address byte.
        // The read at 0xF8 crosses 0x100, where that bit changes, and the one at 0x1E8 runs past
        // 0x1FF and goes on from 0.
        QTest::newRow("25LC040 at 4 MHz") << "25LC040" << QVector<Step>{
            {family('S', 'T', 1 | SPI_FLAG_NINTH_BIT), three('Y', 9, 0)},
            {family('S', 'W', 0x25, 0x1F0, 0, data16), "A"},
            {family('S', 'R', 0x25, 0xF8, 16), pattern(0xF8, 16)},
            {family('S', 'R', 0x25, 0x1E8, 32), pattern(0x1E8, 8) + data16 + pattern(0, 8)}};
        // Both accesses lie above 0xFFFF, so they come out right only if the third address byte
        // reaches the part.
        QTest::newRow("25LC1024 at 2 MHz") << "25LC1024" << QVector<Step>{
            {family('S', 'T', 3), three('Y', 17, 0)}, {family('S', 'W', 0x13, 0x1FF00, 0, data64), "A"},
            {family('S', 'R', 0x13, 0x1FF20, 32), data64.right(32)}, {family('S', 'R', 0x13, 0x10000, 32), pattern(0x10000, 32)}};
        // The erase comes last because it wipes what the earlier steps compare. The read after it
        // passes the end at 0x1FF and wraps, so it sees FF at both ends of the chip.
        QTest::newRow("93C66") << "93C66" << QVector<Step>{
            {family('M', 'T', 9), three('Y', 9, 0)}, {family('M', 'R', 9, 0, 32), pattern(0, 32)},
            {family('M', 'W', 9, 0x100, 0, data8), "A"}, {family('M', 'R', 9, 0xF8, 24), pattern(0xF8, 8) + data8 + pattern(0x108, 8)},
            {family('M', 'E', 9), "A"}, {family('M', 'R', 9, 0x1F0, 32), QByteArray(32, char(0xFF))}};
        // Addresses in requests stay in bytes even when the part works in words: a read of 32 from
        // 0x1F0 takes the last 16 bytes and then the first 16.
        QTest::newRow("93C66 x16") << "93C66 x16" << QVector<Step>{
            {family('M', 'R', 8 | MICROWIRE_FLAG_X16, 0x1F0, 32), pattern(0x1F0, 16) + pattern(0, 16)},
            {family('M', 'W', 8 | MICROWIRE_FLAG_X16, 0x40, 0, data16), "A"},
            {family('M', 'R', 8 | MICROWIRE_FLAG_X16, 0x40, 16), data16}};
        // A single byte goes into the last cell, 0x7F; the read from 0x78 returns seven bytes of
        // pattern, that byte, and eight more from address 0.
        QTest::newRow("93C46") << "93C46" << QVector<Step>{
            {family('M', 'T', 7), three('Y', 7, 0)}, {family('M', 'W', 7, 0x7F, 0, data8.left(1)), "A"},
            {family('M', 'R', 7, 0x78, 16), pattern(0x78, 7) + data8.left(1) + pattern(0, 8)}};
    }

    void answersEachFamilyInsideThePauses()
    {
        QFETCH(QString, chip);
        QFETCH(QVector<Step>, steps);

        QTemporaryDir folder;
        const QString log = folder.filePath(QStringLiteral("board.log"));
        AvrBoardProcess board({"--type", chip, "--pattern", "--log", log});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Line line(board.DevicePath());
        QVERIFY(line.IsOpen());
        // The steps run on one board in order, and later ones depend on what earlier ones wrote
        // and on the read position they left. Hex text makes a failed comparison readable.
        for (const Step& step : steps)
            QCOMPARE(line.Exchange(step.request, int(step.answer.size())).toHex(' '), step.answer.toHex(' '));
        QVERIFY(board.Stop());

        const auto exchanges = AvrBoardProcess::Exchanges(log);
        // One logged exchange for each step: a request the board had split in two or run together
        // with the next would change the number.
        QCOMPARE(exchanges.size(), steps.size());
        for (const auto& exchange : exchanges) {
            // Both times are the simulated board's, so the load on the machine running the test
            // does not count. Half the pause is the limit, which leaves the program as much again
            // in hand.
            const double took = exchange.answerEnd - exchange.requestEnd;
            QVERIFY2(exchange.complete && took > 0 && took <= pauseOf(exchange.request) / 2,
                     qPrintable(QStringLiteral("%1 answered after %2 ms").arg(exchange.request).arg(took * 1000)));
        }
    }

    void detectsEachType_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("digits");

        // The last digit separates parts that spread over several device addresses: 24C02, 24C04,
        // 24C08 and 24C16 end in 0, 1, 3 and 7, one less than their number of 256-byte blocks.
        const char* table[][2] = {
            {"None", "000"},    {"AT24C01!", "180"}, {"24C00", "240"},   {"24C01", "270"},
            {"24C02", "280"},   {"24C04", "281"},    {"24C08", "283"},   {"24C16", "287"},
            {"24C32", "340"},   {"24C64", "350"},    {"24C128", "360"},  {"24C256", "370"},
            {"24C512", "380"},  {"24C1024", "381"},  {"24C2048", "383"}, {"24C4096", "387"},
        };
        for (const auto& row : table)
            QTest::newRow(row[0]) << row[0] << QByteArray(row[1]);
    }

    void detectsEachType()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, digits);

        AvrBoardProcess board({"--type", chip, "--pattern"});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Line line(board.DevicePath());
        // No check that the line is open is needed: a write to a bad descriptor fails, the answer
        // is empty and the comparison fails with it.
        QCOMPARE(line.Exchange("T", 3, 300), digits);
    }

    // Detect of every SPI and Microwire part with the pattern in it: the
    // address bits it holds (a 93C56 or 93C76 one less than its width) and,
    // for a 93Cxx, its organisation (x8 when the part follows its ORG pin);
    // nothing where the other family's pins are asked.
    void detectsEachFamilyPart_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("spi");
        QTest::addColumn<QByteArray>("microwire");

        const QByteArray noSpi = three('N', 0, 0xFF), noMicrowire = three('N', 0, 0);
        // The rows come from the program's own part table, so a part added there is tested here
        // without a change. Microwire entries fixed to x16 get no row.
        for (const hardware::Part& part : hardware::kParts) {
            if (part.family == TYPE_SPI)
                QTest::newRow(part.name) << part.name << three('Y', part.addr_bits, 0) << noMicrowire;
            if (part.family == TYPE_MICROWIRE && !(part.mask & MICROWIRE_MASK_X16))
                QTest::newRow(part.name) << part.name << noSpi
                                         << three('Y', part.addr_bits - (part.mask & MICROWIRE_MASK_HALF ? 1 : 0), 0);
        }
        // Chips of neither family, and an empty socket, must answer N to both questions.
        QTest::newRow("24C256") << "24C256" << noSpi << noMicrowire;
        QTest::newRow("None") << "None" << noSpi << noMicrowire;
    }

    void detectsEachFamilyPart()
    {
        QFETCH(QString, chip);
        QFETCH(QByteArray, spi);
        QFETCH(QByteArray, microwire);

        AvrBoardProcess board({"--type", chip, "--pattern"});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Line line(board.DevicePath());
        // The flags are the same for every chip, so the address bits in the answer have to come
        // from the part: a 93C46 must answer 7 although the Microwire request says 9.
        QCOMPARE(line.Exchange(family('S', 'T', 2), 3, 300).toHex(' '), spi.toHex(' '));
        QCOMPARE(line.Exchange(family('M', 'T', 9), 3, 300).toHex(' '), microwire.toHex(' '));
    }

    // A write-protected part is reported as such, and a part of the other
    // family (or a 24Cxx one, or none) as no part: never a false A.
    void refusedWritesAreReported_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("spi");
        QTest::addColumn<QByteArray>("microwire");

        // The SPI column holds the answer to one write, the Microwire column those to a write and
        // an erase, in that order.
        QTest::newRow("25LC256 protected") << QStringList{"--type", "25LC256", "--write-protect"} << QByteArray("W")
                                           << QByteArray("NN");
        QTest::newRow("93C66 protected") << QStringList{"--type", "93C66", "--write-protect"} << QByteArray("N")
                                         << QByteArray("WW");
        QTest::newRow("25LC256") << QStringList{"--type", "25LC256"} << QByteArray("A") << QByteArray("NN");
        QTest::newRow("93C66") << QStringList{"--type", "93C66"} << QByteArray("N") << QByteArray("AA");
        QTest::newRow("24C256") << QStringList{"--type", "24C256"} << QByteArray("N") << QByteArray("NN");
        QTest::newRow("None") << QStringList{"--type", "None"} << QByteArray("N") << QByteArray("NN");
    }

    void refusedWritesAreReported()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, spi);
        QFETCH(QByteArray, microwire);

        QTemporaryDir folder;
        const QString image = folder.filePath(QStringLiteral("chip.bin"));
        AvrBoardProcess board(options + QStringList{"--pattern", "--save", image});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Line line(board.DevicePath());
        const QByteArray data = bytes("DEADBEEFDEADBEEF");
        QByteArray answers = line.Exchange(family('S', 'W', 2, 0x40, 0, data), 1, 100);
        QCOMPARE(answers, spi);
        answers = line.Exchange(family('M', 'W', 9, 0x40, 0, data), 1, 300);
        // The erase is sent even after a refused write, since it has to be refused on its own
        // account.
        answers += line.Exchange(family('M', 'E', 9), 1, 100);
        QCOMPARE(answers, microwire);
        // The 24Cxx bus, let go while the families ran, is taken up again.
        if (options.contains(QLatin1String("24C256"))) {
            // Z sets the read position to 0 first; the pattern after it also shows that the family
            // requests did not disturb the start of this chip.
            QCOMPARE(line.Exchange("Z", 1), QByteArray("Z"));
            QCOMPARE(line.Exchange(bytes("525020"), 32), pattern(0, 32));
        }
        QVERIFY(board.Stop());
        QFile saved(image);
        // Where no request was accepted, the saved image must not hold the data at 0x40. Where one
        // was, there is nothing to compare here.
        const bool written = spi == "A" || microwire == "AA";
        if (saved.open(QIODevice::ReadOnly) && !written)
            QVERIFY(saved.readAll().mid(0x40, 8) != data);
    }

    void anErasedChipIsNotGuessed()
    {
        // No --pattern here. The same chip answers 370 with the pattern in it; without it the
        // answer has to be the one for no chip.
        AvrBoardProcess board({"--type", "24C256"});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Line line(board.DevicePath());
        QCOMPARE(line.Exchange("T", 3, 300), QByteArray("000"));
    }

    // The line's speed shows in how long a 4 KiB long read at 400 kHz takes:
    // about 0.11 s at 1000000 baud, 1.07 s at 38400.
    void switchesToTheFastLineAndBack_data()
    {
        QTest::addColumn<QString>("ending");

        QTest::newRow("asked back") << "S0";
        QTest::newRow("no confirmation") << "no confirmation";
        QTest::newRow("the fast line idle") << "idle";
    }

    void switchesToTheFastLineAndBack()
    {
        QFETCH(QString, ending);

        AvrBoardProcess board({"--type", "24C256", "--pattern"});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Line line(board.DevicePath());
        // 'L', device 0x50 and the count 0x1000, 4096 bytes. At ten bits a byte they need 1.07 s
        // at 38400 baud; at 1000000 baud the line needs 0.04 s, and the bus, at nine bits a byte,
        // sets the pace with 0.09 s.
        const QByteArray longRead = bytes("4C501000");
        // -1 when the bytes are wrong.
        auto readTakes = [&]() -> qint64 {
            QElapsedTimer timer;
            timer.start();
            // Z goes first so that each long read starts at 0 and can be compared with the same
            // pattern.
            const QByteArray data = line.Exchange("Z", 1) + line.Exchange(longRead, 4096, 3000);
            return data == "Z" + pattern(0, 4096) ? timer.elapsed() : -1;
        };
        QCOMPARE(line.Exchange("F4", 1), QByteArray("F"));
        QCOMPARE(line.Exchange("S3", 1), QByteArray("S"));
        if (ending == QLatin1String("no confirmation")) {
            // The switch was answered but no U follows; within this wait the board has to drop
            // back to the slow line by itself.
            QTest::qWait(300);
        } else {
            QCOMPARE(line.Exchange("U", 1), QByteArray("U"));
            const qint64 fast = readTakes();
            // The limits lie well apart from the expected 110 and 1070 ms, so a busy machine does
            // not upset them. Wrong bytes give -1, which fails here and in the slow check below.
            QVERIFY2(fast > 0 && fast < 600, qPrintable(QString::number(fast)));
            if (ending == QLatin1String("S0"))
                QCOMPARE(line.Exchange("S0", 1), QByteArray("S"));
            else
                QTest::qWait(1200);
        }
        // However the fast line ended, the board must now answer correctly and at the slow pace;
        // this check is shared by all three rows.
        const qint64 slow = readTakes();
        QVERIFY2(slow > 900, qPrintable(QString::number(slow)));
    }

    // The bus at 1 MHz reads a part rated for it, and comes up short on
    // one rated for 400 kHz; the version request puts the bus back to
    // 100 kHz, and 400 kHz reads either.
    void readsAt1MHzWhereThePartAllowsIt_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("rated");

        QTest::newRow("24C256") << QStringList{} << true;
        QTest::newRow("24C256 rated 400 kHz") << QStringList{"--bus-khz-max", "400"} << false;
    }

    void readsAt1MHzWhereThePartAllowsIt()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, rated);

        AvrBoardProcess board(QStringList{"--type", "24C256", "--pattern"} + options);
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Line line(board.DevicePath());
        QCOMPARE(line.Exchange("FM", 1), QByteArray("F"));
        QCOMPARE(line.Exchange("Z", 1), QByteArray("Z"));
        // The part rated for 400 kHz must give no bytes at all, rather than wrong ones.
        QCOMPARE(line.Exchange(bytes("525020"), 32, 100), rated ? pattern(0, 32) : QByteArray());
        const QByteArray version(FIRMWARE_VERSION_ANSWER);
        // The version request has to come before the next read: it is what brings the bus down
        // from 1 MHz, so that the slower part answers again.
        QCOMPARE(line.Exchange("V", int(version.size())), version);
        QCOMPARE(line.Exchange("Z", 1), QByteArray("Z"));
        QCOMPARE(line.Exchange(bytes("525020"), 32), pattern(0, 32));
        QCOMPARE(line.Exchange("F4", 1), QByteArray("F"));
        QCOMPARE(line.Exchange("Z", 1), QByteArray("Z"));
        QCOMPARE(line.Exchange(bytes("525020"), 32), pattern(0, 32));
    }

    void aWriteCutShortWritesNothing()
    {
        QTemporaryDir folder;
        const QString log = folder.filePath(QStringLiteral("board.log"));
        AvrBoardProcess board({"--type", "24C256", "--pattern", "--log", log});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Line line(board.DevicePath());
        // The count 0x13 promises 19 bytes: device, two of address and 16 of data. Only eight of
        // the data bytes follow, and the 100 ms of silence let the board give up before Z is sent.
        QCOMPARE(line.Exchange(bytes("5713500000") + QByteArray(8, char(0xEE)), 1, 100), QByteArray());
        QCOMPARE(line.Exchange("Z", 1), QByteArray("Z"));
        QCOMPARE(line.Exchange(bytes("525020"), 32), pattern(0, 32));
        QVERIFY(board.Stop());
        // The log marks the first exchange as incomplete, which shows that the board dropped the
        // write and did not merely leave it unanswered.
        QVERIFY(!AvrBoardProcess::Exchanges(log).first().complete);
    }

    // Line noise that starts like a write but with a count no request
    // carries, followed by what would be requests: no answer,
    // nothing written, and the board takes requests again after the line
    // has been quiet.
    void noiseWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("noise");

        // After the bad count comes a well-formed write of AA 55 to 0x007F and then a read. A
        // board that took up parsing right after the count would carry out both.
        QTest::newRow("count 0") << bytes("5700" "570550007FAA55" "525004");
        // The count is one above the 19 of the full write that follows it, whose 16 data bytes are
        // 0x57, the write command itself, so each of them could pass for the start of another
        // request.
        QTest::newRow("count 20") << bytes("5714" "5713500000") + QByteArray(16, char(0x57)) + bytes("525004");
        // As many bytes as it counts, as noise may have them.
        QTest::newRow("count 255") << bytes("57FF" "500000") + QByteArray(252, char(0x5A));
    }

    void noiseWritesNothing()
    {
        QFETCH(QByteArray, noise);

        QTemporaryDir folder;
        const QString image = folder.filePath(QStringLiteral("chip.bin"));
        AvrBoardProcess board({"--type", "24C256", "--pattern", "--save", image});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        Line line(board.DevicePath());
        QCOMPARE(line.Exchange(noise, 1, 100), QByteArray());
        QCOMPARE(line.Exchange("Z", 1), QByteArray("Z"));
        QCOMPARE(line.Exchange(bytes("525020"), 32), pattern(0, 32));
        QVERIFY(board.Stop());
        QFile saved(image);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The whole chip is compared, not only the first 32 bytes, because a stray write could
        // have landed at any address.
        QVERIFY(saved.readAll() == pattern(0, 32768));
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output must be included here, after the class;
// without it the test does not link.
KARVELIN_TEST_MAIN(TestFirmwareAvr)
#include "tst_firmware_avr.moc"
