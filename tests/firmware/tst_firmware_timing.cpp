// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "avrboard/avrmachine.h"
#include "avrboard/chipmodels.h"
#include "avrboard/eepromchip.h"
#include "avrboard/i2cbus.h"
#include "avrboard/microwirechip.h"
#include "avrboard/spichip.h"

#include "hardware/protocoltable.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>

// The firmware on the simulated processor, in simulated time only (no
// pseudo-terminal, no wall clock): the phases of its bus as the pins show
// them, and when a write's answer comes.
using avrboard::AvrMachine;
using avrboard::EepromChip;
using avrboard::FindChipModel;
using avrboard::I2cDevice;
using avrboard::MicrowireEeprom;
using avrboard::SpiEeprom;
using avrboard::WiredChip;

namespace {

QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// Sits on the bus and times what the master does: the shortest of each
// phase, in ns. It never pulls a line.
class PhaseMeter final : public I2cDevice
{
public:
    void OnLevels(bool scl, bool sda, std::int64_t timeNs) override
    {
        if (scl != m_bScl) {
            if (scl)
                sclRose(timeNs);
            else
                sclFell(timeNs);
        } else if (scl && !sda) {
            started(timeNs);
        } else if (scl && sda) {
            stopped(timeNs);
        }
        m_bScl = scl;
        m_bSda = sda;
    }
    bool WantsSdaLow() const override { return false; }

    // Phase name to its shortest time; a phase never seen is absent.
    const std::map<QString, std::int64_t>& Shortest() const { return m_shortest; }

private:
    void note(const char* phase, std::int64_t ns)
    {
        const QString name = QLatin1String(phase);
        const auto it = m_shortest.find(name);
        if (it == m_shortest.end() || ns < it->second)
            m_shortest[name] = ns;
    }
    void endStartHold(std::int64_t timeNs)
    {
        if (m_bStartHeld)
            note("START hold", timeNs - m_nStart);
        m_bStartHeld = false;
    }
    void sclRose(std::int64_t timeNs)
    {
        if (m_bActive) {
            note("SCL low", timeNs - m_nSclFall);
            if (m_bClocking)
                note("clock period", timeNs - m_nSclRise);
            m_bClocking = true;
        }
        m_nSclRise = timeNs;
    }
    void sclFell(std::int64_t timeNs)
    {
        if (m_bStartHeld)
            endStartHold(timeNs);
        else if (m_bActive)
            note("SCL high", timeNs - m_nSclRise);
        m_nSclFall = timeNs;
    }
    void started(std::int64_t timeNs)
    {
        if (m_bActive)
            note("repeated START set-up", timeNs - m_nSclRise);
        else if (m_bStopped)
            note("bus free", timeNs - m_nStop);
        m_bActive = true;
        m_bClocking = false; // a START breaks the run of clock periods
        m_bStartHeld = true;
        m_nStart = timeNs;
    }
    void stopped(std::int64_t timeNs)
    {
        // A repeated START straight before a STOP still holds until it.
        endStartHold(timeNs);
        note("STOP set-up", timeNs - m_nSclRise);
        m_bActive = false;
        m_bClocking = false;
        m_bStopped = true;
        m_nStop = timeNs;
    }

    bool m_bScl = true;
    bool m_bSda = true;
    bool m_bActive = false;   // between a START and its STOP
    bool m_bClocking = false; // the last SCL rise was inside this transfer
    bool m_bStartHeld = false;
    bool m_bStopped = false;
    std::int64_t m_nSclRise = 0;
    std::int64_t m_nSclFall = 0;
    std::int64_t m_nStart = 0;
    std::int64_t m_nStop = 0;
    std::map<QString, std::int64_t> m_shortest;
};

// A page write of count bytes of value to the part's block 0 at address,
// with its checksum.
QByteArray pageWrite(int flags, int address, int count, char value = char(0xC3), int device = DEV_ADDR_BASE)
{
    QByteArray request;
    for (const int byte : {int(CMD_PAGE_WRITE), flags, device, address >> 8, address, count >> 8, count})
        request += char(byte);
    request += QByteArray(count, value);
    const std::uint16_t crc = hardware::PageCrc(
        std::span(reinterpret_cast<const std::uint8_t*>(request.constData()), std::size_t(request.size())));
    request += char(crc >> 8);
    request += char(crc);
    return request;
}

// The board: the firmware, a part with the simulated board's pattern, the
// meter, and the program's end of the line.
class Board
{
public:
    explicit Board(const char* chip, double writeCycleMs = 5)
        : m_chip(*FindChipModel(QLatin1String(chip)))
    {
        for (std::size_t a = 0; a < m_chip.Memory().size(); ++a)
            m_chip.Memory()[a] = std::uint8_t(a + (a >> 8) + (a >> 16));
        m_chip.SetWriteCycleNs(std::int64_t(writeCycleMs * 1e6));
        m_machine.Bus().Attach(&m_chip);
        m_machine.Bus().Attach(&m_meter);
        QString error;
        m_bLoaded = m_machine.Load(QStringLiteral(KARVELIN_FIRMWARE_ELF), &error);
        if (!m_bLoaded)
            qWarning("%s", qPrintable(error));
        // Powered a while before the program's first request.
        m_machine.RunUntil(AvrMachine::MsToCycles(100));
    }

    bool Loaded() const { return m_bLoaded; }
    const PhaseMeter& Meter() const { return m_meter; }
    const EepromChip& Chip() const { return m_chip; }

    // Sends the request as one burst (none: only the pause), lets pauseMs
    // pass from its last byte and returns the answer that came meanwhile.
    QByteArray Exchange(const QByteArray& request, double pauseMs)
    {
        const std::uint64_t at = m_machine.Cycle();
        m_nSentEnd = at;
        for (char byte : request)
            m_nSentEnd = m_machine.Send(std::uint8_t(byte), at).endCycle;
        m_machine.RunUntil(m_nSentEnd + AvrMachine::MsToCycles(pauseMs));
        QByteArray answer;
        while (const auto byte = m_machine.TakeSent()) {
            answer.append(char(byte->value));
            m_nAnswerEnd = byte->endCycle;
        }
        return answer;
    }
    // From the last request's last byte to its answer's last byte.
    double AnswerMs() const { return double(m_nAnswerEnd - m_nSentEnd) / (AvrMachine::kFrequency / 1000); }

    // A program that sends the requests in turn, keeping up to window of
    // them unanswered, each 0.05 ms after the answer that lets it go (the
    // first at once); returns the answers and the time from the first
    // answer to the last, in ms.
    std::pair<QByteArray, double> Pipeline(const QList<QByteArray>& requests, int window)
    {
        const std::uint64_t start = m_machine.Cycle();
        const std::uint64_t turnaround = AvrMachine::MsToCycles(0.05);
        qsizetype sent = 0;
        auto send = [&](std::uint64_t at) {
            for (const char byte : requests[sent])
                m_machine.Send(std::uint8_t(byte), at);
            ++sent;
        };
        while (sent < std::min<qsizetype>(window, requests.size()))
            send(start);
        QByteArray answers;
        std::uint64_t first = start;
        std::uint64_t last = start;
        const std::uint64_t limit = start + AvrMachine::MsToCycles(100.0 * double(requests.size()));
        while (answers.size() < requests.size() && m_machine.Cycle() < limit) {
            m_machine.RunUntil(m_machine.Cycle() + 160);
            while (const auto byte = m_machine.TakeSent()) {
                answers.append(char(byte->value));
                if (answers.size() == 1)
                    first = byte->endCycle;
                last = byte->endCycle;
                if (sent < requests.size())
                    send(byte->endCycle + turnaround);
            }
        }
        return {answers, double(last - first) / (AvrMachine::kFrequency / 1000)};
    }

private:
    AvrMachine m_machine;
    EepromChip m_chip;
    PhaseMeter m_meter;
    bool m_bLoaded = false;
    std::uint64_t m_nSentEnd = 0;
    std::uint64_t m_nAnswerEnd = 0;
};

// A family request with its checksum.
QByteArray family(char which, char op, int flags, int address = 0, int length = 0, const QByteArray& data = {})
{
    QByteArray request;
    for (const int byte : {int(CMD_FAMILY), int(which), int(op), flags, address >> 16, address >> 8, address,
                           length >> 8, length, int(data.size() >> 8), int(data.size())})
        request += char(byte);
    request += data;
    const std::uint16_t crc = hardware::PageCrc(
        std::span(reinterpret_cast<const std::uint8_t*>(request.constData()), std::size_t(request.size())));
    return request + char(crc >> 8) + char(crc);
}

// The firmware with a 25xx or 93Cxx part on its pins, the simulated
// board's pattern in it, counting what the part finds short in the pins'
// timing against its rating.
class FamilyBoard
{
public:
    explicit FamilyBoard(const char* part)
    {
        if (const auto* model = avrboard::FindSpiModel(QLatin1String(part))) {
            m_spi = std::make_unique<SpiEeprom>(*model);
            m_wired = m_spi.get();
            m_machine.AttachSpi(m_wired);
        } else if (const auto* model = avrboard::FindMicrowireModel(QLatin1String(part))) {
            m_microwire = std::make_unique<MicrowireEeprom>(*model);
            m_wired = m_microwire.get();
            m_machine.AttachMicrowire(m_wired);
        }
        auto& memory = m_wired->Memory();
        for (std::size_t a = 0; a < memory.size(); ++a)
            memory[a] = std::uint8_t(a + (a >> 8) + (a >> 16));
        m_wired->SetWarningSink([this](const std::string& text, std::int64_t) {
            if (m_warnings.size() < 5)
                m_warnings << QString::fromStdString(text);
        });
        QString error;
        m_bLoaded = m_machine.Load(QStringLiteral(KARVELIN_FIRMWARE_ELF), &error);
        if (!m_bLoaded)
            qWarning("%s", qPrintable(error));
        m_machine.RunUntil(AvrMachine::MsToCycles(100));
    }

    bool Loaded() const { return m_bLoaded; }
    WiredChip& Part() { return *m_wired; }
    const QStringList& Warnings() const { return m_warnings; }

    QByteArray Exchange(const QByteArray& request, double pauseMs)
    {
        const std::uint64_t at = m_machine.Cycle();
        m_nSentEnd = at;
        for (char byte : request)
            m_nSentEnd = m_machine.Send(std::uint8_t(byte), at).endCycle;
        m_machine.RunUntil(m_nSentEnd + AvrMachine::MsToCycles(pauseMs));
        QByteArray answer;
        while (const auto byte = m_machine.TakeSent()) {
            if (answer.isEmpty())
                m_nAnswerStart = byte->endCycle;
            answer.append(char(byte->value));
            m_nAnswerEnd = byte->endCycle;
        }
        return answer;
    }
    double AnswerMs() const { return double(m_nAnswerEnd - m_nSentEnd) / (AvrMachine::kFrequency / 1000); }
    // From the answer's first byte to its last.
    double StreamMs() const { return double(m_nAnswerEnd - m_nAnswerStart) / (AvrMachine::kFrequency / 1000); }

    // As Board::Pipeline: up to window requests unanswered.
    std::pair<QByteArray, double> Pipeline(const QList<QByteArray>& requests, int window)
    {
        const std::uint64_t start = m_machine.Cycle();
        const std::uint64_t turnaround = AvrMachine::MsToCycles(0.05);
        qsizetype sent = 0;
        auto send = [&](std::uint64_t at) {
            for (const char byte : requests[sent])
                m_machine.Send(std::uint8_t(byte), at);
            ++sent;
        };
        while (sent < std::min<qsizetype>(window, requests.size()))
            send(start);
        QByteArray answers;
        std::uint64_t first = start;
        std::uint64_t last = start;
        const std::uint64_t limit = start + AvrMachine::MsToCycles(2000.0 * double(requests.size()));
        while (answers.size() < requests.size() && m_machine.Cycle() < limit) {
            m_machine.RunUntil(m_machine.Cycle() + 160);
            while (const auto byte = m_machine.TakeSent()) {
                answers.append(char(byte->value));
                if (answers.size() == 1)
                    first = byte->endCycle;
                last = byte->endCycle;
                if (sent < requests.size())
                    send(byte->endCycle + turnaround);
            }
        }
        return {answers, double(last - first) / (AvrMachine::kFrequency / 1000)};
    }

private:
    AvrMachine m_machine;
    std::unique_ptr<SpiEeprom> m_spi;
    std::unique_ptr<MicrowireEeprom> m_microwire;
    WiredChip* m_wired = nullptr;
    QStringList m_warnings;
    bool m_bLoaded = false;
    std::uint64_t m_nSentEnd = 0;
    std::uint64_t m_nAnswerStart = 0;
    std::uint64_t m_nAnswerEnd = 0;
};

QByteArray boardPattern(int from, int count)
{
    QByteArray data;
    for (int a = from; a < from + count; ++a)
        data.append(char(a + (a >> 8) + (a >> 16)));
    return data;
}

// Every kind of transfer the firmware makes on the bus, at the bus speed
// of the digit.
void runEveryTransfer(Board& board, char speed)
{
    board.Exchange("V", 20);
    if (speed != BUS_SPEED_100KHZ)
        board.Exchange(QByteArray("F") + speed, 20);
    board.Exchange(bytes("5050"), 50);                                         // S a+W P
    board.Exchange(bytes("5051"), 50);                                         // not acknowledged
    board.Exchange(bytes("521004"), 30);                                       // S a+W Sr a+R [4] P
    board.Exchange(bytes("5A525020525020"), 30);                               // reads in a session
    board.Exchange(bytes("5713500100") + QByteArray(16, char(0x5A)), 30);      // a write and its polling
    board.Exchange(bytes("5713500200") + QByteArray(8, char(0x5A)), 30);       // cut short: Sr P
    board.Exchange(bytes("570B510000") + QByteArray(8, char(0x5A)), 30);       // refused
    board.Exchange(pageWrite(2, 0x0140, 64), PAUSE_PAGE_WRITE_MS);            // a page and its polling
    board.Exchange("T", 300);                                                  // detect, always at 100 kHz
}

} // namespace

class TestFirmwareTiming : public QObject
{
    Q_OBJECT

private slots:
    // The shortest of each phase over every kind of transfer, at least what
    // the firmware's documentation gives: 5 us for every phase at 100 kHz,
    // above the standard mode's own minimums (SCL low 4.7, high 4.0, START
    // hold 4.0, repeated START and STOP set-up 4.7 and 4.0, bus free 4.7);
    // the fast mode's at 400 kHz and Fast-mode Plus's at 1 MHz. The clock
    // never runs above its rate.
    void busPhasesAreAtLeastTheirMinimum_data()
    {
        QTest::addColumn<char>("speed");
        QTest::addColumn<int>("lowNs");    // SCL low
        QTest::addColumn<int>("highNs");   // SCL high
        QTest::addColumn<int>("edgeNs");   // START hold and set-ups, STOP set-up
        QTest::addColumn<int>("freeNs");   // between a STOP and the next START
        QTest::addColumn<int>("periodNs"); // one clock, 1 / rate

        QTest::newRow("100 kHz") << char(BUS_SPEED_100KHZ) << 5000 << 5000 << 5000 << 5000 << 10000;
        QTest::newRow("400 kHz") << char(BUS_SPEED_400KHZ) << 1300 << 600 << 600 << 1300 << 2500;
        QTest::newRow("1 MHz") << char(BUS_SPEED_1MHZ) << 500 << 260 << 260 << 500 << 1000;
    }

    void busPhasesAreAtLeastTheirMinimum()
    {
        QFETCH(char, speed);
        QFETCH(int, lowNs);
        QFETCH(int, highNs);
        QFETCH(int, edgeNs);
        QFETCH(int, freeNs);
        QFETCH(int, periodNs);

        Board board("24C256");
        QVERIFY(board.Loaded());
        runEveryTransfer(board, speed);
        QCOMPARE(board.Chip().WriteCycles(), 2);

        const std::map<QString, int> minimum = {
            {"SCL low", lowNs},         {"SCL high", highNs},
            {"START hold", edgeNs},     {"repeated START set-up", edgeNs},
            {"STOP set-up", edgeNs},    {"bus free", freeNs},
            {"clock period", periodNs},
        };
        QStringList measured;
        for (const auto& [phase, ns] : board.Meter().Shortest())
            measured << QStringLiteral("%1 %2 ns").arg(phase).arg(ns);
        qInfo("%s", qPrintable(measured.join(QStringLiteral(", "))));
        for (const auto& [phase, least] : minimum) {
            const auto it = board.Meter().Shortest().find(phase);
            QVERIFY2(it != board.Meter().Shortest().end(), qPrintable(phase));
            QVERIFY2(it->second >= least,
                     qPrintable(QStringLiteral("%1 %2 ns (at least %3)").arg(phase).arg(it->second).arg(least)));
        }
    }

    // Acknowledge polling waits out a part that takes twice the slowest
    // datasheet's write cycle, and gives up on a slower one, inside the
    // write's 30 ms pause from the request's last byte on the line, for the
    // longest write request. On the faster line the bus is still taking the
    // request when its last byte is in.
    void aWriteIsAnsweredInsideItsPause_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("fastLine");
        QTest::addColumn<bool>("fastBus");
        QTest::addColumn<double>("writeCycleMs");
        QTest::addColumn<QByteArray>("answer");

        for (const double ms : {10.0, 20.0, 25.0})
            QTest::addRow("24C256, 38400 baud, 100 kHz, %g ms", ms) << "24C256" << false << false << ms
                                                                   << QByteArray(ms > 20 ? "B" : "A");
        for (const double ms : {20.0, 25.0}) {
            QTest::addRow("24C16, 1000000 baud, 100 kHz, %g ms", ms) << "24C16" << true << false << ms
                                                                    << QByteArray(ms > 20 ? "B" : "A");
            QTest::addRow("24C256, 1000000 baud, 400 kHz, %g ms", ms) << "24C256" << true << true << ms
                                                                     << QByteArray(ms > 20 ? "B" : "A");
        }
    }

    void aWriteIsAnsweredInsideItsPause()
    {
        QFETCH(QString, chip);
        QFETCH(bool, fastLine);
        QFETCH(bool, fastBus);
        QFETCH(double, writeCycleMs);
        QFETCH(QByteArray, answer);

        const QByteArray data(16, char(0x3C));
        const QByteArray request = chip == QLatin1String("24C16") ? bytes("571257F0") + data : bytes("5713507FF0") + data;
        // Wherever the request falls in the firmware's millisecond.
        for (const double phaseMs : {0.0, 0.25, 0.5, 0.75}) {
            Board board(qPrintable(chip), writeCycleMs);
            QVERIFY(board.Loaded());
            if (fastLine) {
                QCOMPARE(board.Exchange("S3", 20), QByteArray("S"));
                QCOMPARE(board.Exchange("U", 20), QByteArray("U"));
            }
            if (fastBus)
                QCOMPARE(board.Exchange("F4", 20), QByteArray("F"));
            board.Exchange({}, phaseMs);
            QCOMPARE(board.Exchange(request, 30), answer);
            QCOMPARE(board.Chip().WriteCycles(), 1);
            const double took = board.AnswerMs();
            qInfo("answered after %.2f ms", took);
            const double atLeast = answer == "A" ? writeCycleMs : 20;
            QVERIFY2(took >= atLeast && took < 30,
                     qPrintable(QStringLiteral("answered after %1 ms at phase %2").arg(took).arg(phaseMs)));
        }
    }

    // A page write goes to the bus once it is in whole: its answer comes
    // inside its pause for the largest page at every bus speed, on either
    // line, with a part that takes the longest write cycle of the
    // datasheets, and with one busy for longer than polling lasts.
    void aPageWriteIsAnsweredInsideItsPause_data()
    {
        QTest::addColumn<bool>("fastLine");
        QTest::addColumn<char>("speed");
        QTest::addColumn<double>("writeCycleMs");
        QTest::addColumn<QByteArray>("answer");

        for (const bool fastLine : {false, true}) {
            for (const char speed : {BUS_SPEED_100KHZ, BUS_SPEED_400KHZ, BUS_SPEED_1MHZ}) {
                for (const double ms : {10.0, 25.0})
                    QTest::addRow("%s baud, F %c, %g ms", fastLine ? "1000000" : "38400", speed, ms)
                        << fastLine << speed << ms << QByteArray(ms > 20 ? "B" : "A");
            }
        }
    }

    void aPageWriteIsAnsweredInsideItsPause()
    {
        QFETCH(bool, fastLine);
        QFETCH(char, speed);
        QFETCH(double, writeCycleMs);
        QFETCH(QByteArray, answer);

        const QByteArray request = pageWrite(2, 0xFF00, PAGE_WRITE_COUNT_MAX);
        for (const double phaseMs : {0.0, 0.5}) {
            Board board("24C4096", writeCycleMs);
            QVERIFY(board.Loaded());
            if (fastLine) {
                QCOMPARE(board.Exchange("S3", 20), QByteArray("S"));
                QCOMPARE(board.Exchange("U", 20), QByteArray("U"));
            }
            if (speed != BUS_SPEED_100KHZ)
                QCOMPARE(board.Exchange(QByteArray("F") + speed, 20), QByteArray("F"));
            board.Exchange({}, phaseMs);
            QCOMPARE(board.Exchange(request, 2 * PAUSE_PAGE_WRITE_MS), answer);
            QCOMPARE(board.Chip().WriteCycles(), 1);
            const double took = board.AnswerMs();
            qInfo("answered after %.2f ms", took);
            const double atLeast = answer == "A" ? writeCycleMs : 20;
            QVERIFY2(took >= atLeast && took < PAUSE_PAGE_WRITE_MS,
                     qPrintable(QStringLiteral("answered after %1 ms at phase %2").arg(took).arg(phaseMs)));
        }
    }

    // Page writes on the fast line as a program sends them, one at a time
    // or the next one while the part writes the one before: the page on the
    // bus and the part's write cycle set the pace, so from one answer to the
    // next takes little more than the floor (the write cycle and the page's
    // bus bytes, 9 clocks each at the bus's rate) with the next one on the
    // way.
    void pageWritesKeepPaceWithTheBus_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("page");
        QTest::addColumn<char>("speed");
        QTest::addColumn<int>("window");
        QTest::addColumn<double>("most"); // of the floor

        const struct {
            const char* chip;
            int page;
            char speed;
        } rows[] = {
            {"24C16", 16, BUS_SPEED_100KHZ},   {"24C16", 16, BUS_SPEED_400KHZ},
            {"24C256", 64, BUS_SPEED_100KHZ},  {"24C256", 64, BUS_SPEED_400KHZ},
            {"24C256", 64, BUS_SPEED_1MHZ},    {"24C4096", 256, BUS_SPEED_100KHZ},
            {"24C4096", 256, BUS_SPEED_400KHZ}, {"24C4096", 256, BUS_SPEED_1MHZ},
        };
        for (const auto& row : rows) {
            for (const int window : {1, 2}) {
                QTest::addRow("%s, %d bytes at F %c, %d on the way", row.chip, row.page, row.speed, window)
                    << row.chip << row.page << row.speed << window << (window == 2 ? 1.1 : 1.7);
            }
        }
    }

    void pageWritesKeepPaceWithTheBus()
    {
        QFETCH(QString, chip);
        QFETCH(int, page);
        QFETCH(char, speed);
        QFETCH(int, window);
        QFETCH(double, most);

        Board board(qPrintable(chip));
        QVERIFY(board.Loaded());
        QCOMPARE(board.Exchange("S3", 20), QByteArray("S"));
        QCOMPARE(board.Exchange("U", 20), QByteArray("U"));
        QCOMPARE(board.Exchange(QByteArray("F") + speed, 20), QByteArray("F"));
        const int flags = chip == QLatin1String("24C16") ? 1 : 2;
        QList<QByteArray> requests;
        for (int i = 0; i < 8; ++i)
            requests << pageWrite(flags, i * page, page, char(0x30 + i));
        const auto [answers, ms] = board.Pipeline(requests, window);
        QCOMPARE(answers, QByteArray(8, 'A'));
        QCOMPARE(board.Chip().WriteCycles(), 8);
        for (int i = 0; i < 8 * page; ++i)
            QCOMPARE(board.Chip().Memory()[std::size_t(i)], std::uint8_t(0x30 + i / page));

        const double khz = speed == BUS_SPEED_100KHZ ? 100 : speed == BUS_SPEED_400KHZ ? 400 : 1000;
        const double floorMs = 5 + (1 + flags + page) * 9 / khz;
        const double perPage = ms / 7;
        qInfo("%.2f ms a page, floor %.2f ms: %.2f", perPage, floorMs, perPage / floorMs);
        QVERIFY2(perPage <= most * floorMs, qPrintable(QStringLiteral("%1 ms a page").arg(perPage)));
    }

    // Every kind of transfer of each family, at each SPI clock: the part
    // finds nothing short of its rating in the pins' timing (SCK or SK high
    // and low, data set-up, CS set-up and its time high or low, and reading
    // DO no sooner than its output delay).
    void familyPinsMeetTheirPartsTiming_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("flags");

        for (const int clock : {SPI_CLOCK_1MHZ, SPI_CLOCK_2MHZ, SPI_CLOCK_4MHZ})
            QTest::addRow("25LC256, clock %d", clock) << "25LC256" << (2 | clock << SPI_CLOCK_SHIFT);
        // Rated for 2 MHz at 5 V.
        QTest::newRow("93C66") << "93C66" << 9;
        QTest::newRow("93C66 x16") << "93C66 x16" << (8 | MICROWIRE_FLAG_X16);
    }

    void familyPinsMeetTheirPartsTiming()
    {
        QFETCH(QString, part);
        QFETCH(int, flags);

        FamilyBoard board(qPrintable(part));
        QVERIFY(board.Loaded());
        const QByteArray data(16, char(0x5A));
        if (part.startsWith(QLatin1String("25"))) {
            QCOMPARE(board.Exchange(family('S', 'S', flags), 30), QByteArray(1, char(0)));
            QCOMPARE(board.Exchange(family('S', 'R', flags, 0x100, 64), 30), boardPattern(0x100, 64));
            QCOMPARE(board.Exchange(family('S', 'W', flags, 0x40, 0, data), PAUSE_PAGE_WRITE_MS), QByteArray("A"));
            QCOMPARE(board.Exchange(family('S', 'T', flags), PAUSE_FAMILY_DETECT_MS).left(2), QByteArray("Y\x0F"));
        } else {
            QCOMPARE(board.Exchange(family('M', 'R', flags, 0x100, 64), 30), boardPattern(0x100, 64));
            QCOMPARE(board.Exchange(family('M', 'W', flags, 0x40, 0, data), 400), QByteArray("A"));
            QCOMPARE(board.Exchange(family('M', 'E', flags), PAUSE_MICROWIRE_ERASE_MS), QByteArray("A"));
            // Erased: blank, in the organisation the flags name.
            const bool x16 = flags & MICROWIRE_FLAG_X16;
            QCOMPARE(board.Exchange(family('M', 'T', flags), PAUSE_FAMILY_DETECT_MS),
                     x16 ? QByteArray("B\x08\x01", 3) : QByteArray("B\x09\x00", 3));
        }
        QVERIFY2(board.Warnings().isEmpty(), qPrintable(board.Warnings().join(QLatin1String("; "))));
    }

    // The writes of each family on the fast line against their floors: a
    // 25LC256 page at 4 MHz (the write cycle and the page's bytes on SPI),
    // a 93C66's words one write cycle each; one request at a time or the
    // next on the way.
    void familyWritesKeepPaceWithThePart_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("count"); // bytes a request
        QTest::addColumn<int>("window");

        for (const int window : {1, 2}) {
            QTest::addRow("25LC256, 64 bytes at 4 MHz, %d on the way", window)
                << "25LC256" << (2 | SPI_CLOCK_4MHZ << SPI_CLOCK_SHIFT) << 64 << window;
            QTest::addRow("25LC1024, 256 bytes at 4 MHz, %d on the way", window)
                << "25LC1024" << (3 | SPI_CLOCK_4MHZ << SPI_CLOCK_SHIFT) << 256 << window;
            QTest::addRow("93C66, 64 bytes, %d on the way", window) << "93C66" << 9 << 64 << window;
            QTest::addRow("93C66 x16, 64 bytes, %d on the way", window)
                << "93C66 x16" << (8 | MICROWIRE_FLAG_X16) << 64 << window;
        }
    }

    void familyWritesKeepPaceWithThePart()
    {
        QFETCH(QString, part);
        QFETCH(int, flags);
        QFETCH(int, count);
        QFETCH(int, window);

        FamilyBoard board(qPrintable(part));
        QVERIFY(board.Loaded());
        QCOMPARE(board.Exchange("S3", 20), QByteArray("S"));
        QCOMPARE(board.Exchange("U", 20), QByteArray("U"));
        const bool spi = part.startsWith(QLatin1String("25"));
        const int requests = spi ? 8 : 3;
        QList<QByteArray> writes;
        for (int i = 0; i < requests; ++i)
            writes << family(spi ? 'S' : 'M', 'W', flags, i * count, 0, QByteArray(count, char(0x30 + i)));
        const auto [answers, ms] = board.Pipeline(writes, window);
        QCOMPARE(answers, QByteArray(requests, 'A'));
        for (int i = 0; i < requests * count; ++i)
            QCOMPARE(board.Part().Memory()[std::size_t(i)], std::uint8_t(0x30 + i / count));

        // SPI: the instruction, the address bytes and the page at 4 MHz, and
        // a write cycle. Microwire: each word's instruction at 2 MHz and its
        // write cycle.
        const bool x16 = flags & MICROWIRE_FLAG_X16;
        const double cycleMs = WiredChip::kWriteCycleNs / 1e6;
        const double floorMs = spi ? cycleMs + (1 + (flags & 3) + count) * 8 / 4000.0
                                   : (x16 ? count / 2 : count) * (cycleMs + (3 + (flags & 0x1F) + (x16 ? 16 : 8)) / 2000.0);
        const double perRequest = ms / (requests - 1);
        qInfo("%.2f ms a request, floor %.2f ms: %.3f", perRequest, floorMs, perRequest / floorMs);
        // One at a time, a request pays its line time and the firmware's
        // taking it in (some 15 us a byte) on top: a 25LC256 page stays
        // inside 1.3 of its floor, a 256-byte page does not.
        const double most = window == 2 ? 1.2 : count == 256 ? 2.0 : 1.3;
        QVERIFY2(perRequest <= most * floorMs, qPrintable(QStringLiteral("%1 ms a request").arg(perRequest)));
    }

    // A long read of a 24Cxx on the fast line streams at what limits it:
    // the bus at 400 kHz (9 clocks a byte at the 381 kHz it runs), the line
    // at 1 MHz (10 us a byte at 1000000 baud).
    void longReadsKeepPaceWithTheirLimit_data()
    {
        QTest::addColumn<char>("speed");
        QTest::addColumn<double>("limitUs"); // a byte

        QTest::newRow("400 kHz") << char(BUS_SPEED_400KHZ) << 9 / 0.381;
        QTest::newRow("1 MHz") << char(BUS_SPEED_1MHZ) << 10.0;
    }

    void longReadsKeepPaceWithTheirLimit()
    {
        QFETCH(char, speed);
        QFETCH(double, limitUs);

        Board board("24C256");
        QVERIFY(board.Loaded());
        QCOMPARE(board.Exchange("S3", 20), QByteArray("S"));
        QCOMPARE(board.Exchange("U", 20), QByteArray("U"));
        QCOMPARE(board.Exchange(QByteArray("F") + speed, 20), QByteArray("F"));
        QCOMPARE(board.Exchange("Z", 20), QByteArray("Z"));
        const int length = 4096;
        QCOMPARE(board.Exchange(bytes("4C501000"), length * limitUs / 1000 * 1.5), boardPattern(0, length));
        const double perByteUs = board.AnswerMs() * 1000 / length;
        qInfo("%.2f us a byte, the limit %.2f us: %.3f", perByteUs, limitUs, perByteUs / limitUs);
        QVERIFY2(perByteUs <= 1.05 * limitUs, qPrintable(QStringLiteral("%1 us a byte").arg(perByteUs)));
    }

    // Reads stream at the pace of the fast line (10 us a byte at 1000000
    // baud), SPI and Microwire alike.
    void familyReadsKeepPaceWithTheLine_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("length");

        QTest::newRow("25LC256 at 4 MHz") << "25LC256" << (2 | SPI_CLOCK_4MHZ << SPI_CLOCK_SHIFT) << 4096;
        QTest::newRow("25LC256 at 1 MHz") << "25LC256" << 2 << 4096;
        QTest::newRow("93C66") << "93C66" << 9 << 512;
        QTest::newRow("93C86 x16") << "93C86 x16" << (10 | MICROWIRE_FLAG_X16) << 2048;
    }

    void familyReadsKeepPaceWithTheLine()
    {
        QFETCH(QString, part);
        QFETCH(int, flags);
        QFETCH(int, length);

        FamilyBoard board(qPrintable(part));
        QVERIFY(board.Loaded());
        QCOMPARE(board.Exchange("S3", 20), QByteArray("S"));
        QCOMPARE(board.Exchange("U", 20), QByteArray("U"));
        const char which = part.startsWith(QLatin1String("25")) ? 'S' : 'M';
        QCOMPARE(board.Exchange(family(which, 'R', flags, 0, length), 30 + length / 50.0), boardPattern(0, length));
        const double lineMs = length * 0.01;
        qInfo("%.2f ms for %d bytes, the line %.2f ms: %.3f; the first after %.3f ms", board.StreamMs(), length,
              lineMs, board.StreamMs() / lineMs, board.AnswerMs() - board.StreamMs());
        QVERIFY2(board.StreamMs() <= 1.05 * lineMs, qPrintable(QStringLiteral("%1 ms").arg(board.StreamMs())));
    }
};

KARVELIN_TEST_MAIN(TestFirmwareTiming)
#include "tst_firmware_timing.moc"
