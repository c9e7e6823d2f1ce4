// SPDX-License-Identifier: GPL-3.0-or-later
// The SPI and Microwire parts on the faster line: a 25LC256 read and write
// and a 93C66 read and write (--quick: a 25LC080 and a 93C46), each several
// times (--runs N), against the firmware on karvelin-avrboard (the parts
// decoded from their pins, 5 ms write cycles). karvelin-boardsim is no
// board to time them on: its write cycles run side by side, so a write
// there beats the part's own floor.
//
// Every figure stands beside what it is compared with, from the same run:
// - a read: the line limit of the requests it actually sent, from the
//   board's log: each request's bytes and its answer's, 10 bits each at the
//   line's rate then, one after the other;
// - a write: the part's floor: an SPI part's pages, each its instruction,
//   address and data bytes at 1 MHz and a 5 ms write cycle; a Microwire
//   part's words, each its instruction at 2 MHz and a 5 ms write cycle.
// Beside each read, as context with no target: the line switch alone (three
// exchanges of a byte or two), which shows what an exchange costs on this
// board beyond its bytes, and the read against its line limit with that
// turnaround added per request: where a small part's read goes; and the
// same read's requests replayed by a bare client (plain system calls, no
// Qt, no window), which is what the board itself takes for them.

#include "avrboardprocess.h"
#include "benchreport.h"
#include "benchui.h"
#include "boardsimprocess.h"
#include "testmain.h"

#include "hardware/parttable.h"
#include "hardware/protocoltable.h"
#include "link/requests.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "memory/transfers.h"
#include "platform/serialdevice.h"
#include "platform/settings.h"
#include "resources/transfertexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using testsupport::AvrBoardProcess;
using testsupport::BoardSimProcess;

namespace {

constexpr double kBitsPerLineByte = 10;
constexpr double kWriteCycleMs = 5;
constexpr double kSpiClockKHz = 1000;
constexpr double kMicrowireClockKHz = 2000;

QStringList logLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The line limit of the requests a run sent: the answer of each is known
// from the request (the board's log holds the requests alone).
struct WireLimit {
    double ms = 0;
    int requests = 0;
};

// The length of a request's answer, known from the request.
int answerLength(const QByteArray& request)
{
    const auto at = [&](int i) { return i < request.size() ? int(std::uint8_t(request.at(i))) : 0; };
    if (at(0) == CMD_FAMILY) {
        if (at(2) == FAMILY_OP_READ)
            return at(7) << 8 | at(8);
        if (at(2) == FAMILY_OP_DETECT)
            return 3;
    } else if (at(0) == CMD_VERSION) {
        return 12;
    }
    return 1;
}

// The line's rate once the request is answered: S switches it, S 0 back.
int rateAfter(const QByteArray& request, int rate)
{
    if (request.size() >= 2 && std::uint8_t(request.at(0)) == CMD_LINE_SPEED)
        return hardware::LineSpeedBaud(std::uint8_t(request.at(1)));
    return rate;
}

QList<QByteArray> requestBytes(const QStringList& lines)
{
    QList<QByteArray> requests;
    for (const QString& line : lines) {
        const QByteArray bytes = QByteArray::fromHex(line.toLatin1());
        if (!bytes.isEmpty())
            requests << bytes;
    }
    return requests;
}

WireLimit limitOf(const QStringList& lines)
{
    WireLimit limit;
    int rate = platform::kBaseBaudRate;
    for (const QByteArray& request : requestBytes(lines)) {
        ++limit.requests;
        limit.ms += double(request.size() + answerLength(request)) * kBitsPerLineByte * 1000.0 / rate;
        rate = rateAfter(request, rate);
    }
    return limit;
}

// The same requests from a bare client on the device (no Qt, each sent
// whole the moment the answer before it is in): what this board itself
// takes for them. 0 when a rate has no termios constant or an answer
// fell short.
double bareReplayMs(const QString& device, const QList<QByteArray>& requests)
{
    const auto speedOf = [](int baud) -> speed_t {
        switch (baud) {
        case 38400: return B38400;
        case 500000: return B500000;
        case 1000000: return B1000000;
        default: return B0;
        }
    };
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    termios line{};
    ::tcgetattr(fd, &line);
    ::cfmakeraw(&line);
    line.c_cflag |= CLOCAL | CREAD;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    const auto setRate = [&](int baud) {
        const speed_t speed = speedOf(baud);
        if (speed == B0)
            return false;
        ::cfsetispeed(&line, speed);
        ::cfsetospeed(&line, speed);
        return ::tcsetattr(fd, TCSANOW, &line) == 0;
    };
    int rate = platform::kBaseBaudRate;
    bool ok = setRate(rate);
    QThread::msleep(20);
    ::tcflush(fd, TCIOFLUSH);
    QElapsedTimer wall;
    wall.start();
    for (const QByteArray& request : requests) {
        if (!ok)
            break;
        ok = ::write(fd, request.constData(), std::size_t(request.size())) == request.size();
        int have = 0;
        const int expected = answerLength(request);
        char buffer[4096];
        while (ok && have < expected) {
            pollfd wait = {fd, POLLIN, 0};
            if (::poll(&wait, 1, 1000) <= 0)
                ok = false;
            else if (const ssize_t got = ::read(fd, buffer, sizeof buffer); got > 0)
                have += int(got);
        }
        if (const int next = rateAfter(request, rate); ok && next != rate)
            ok = setRate(rate = next);
    }
    const double ms = double(wall.nsecsElapsed()) / 1e6;
    ::close(fd);
    return ok ? ms : 0;
}

double writeFloorMs(const hardware::Part& part)
{
    if (part.family == TYPE_SPI) {
        const int addressBytes = part.addr_bits <= 9 ? 1 : part.addr_bits <= 16 ? 2 : 3;
        const int pages = int(part.size) / part.chip_page;
        return pages * ((1 + addressBytes + part.chip_page) * 8 / kSpiClockKHz + kWriteCycleMs);
    }
    const int words = int(part.size) / part.chip_page;
    const int bits = 1 + 2 + part.addr_bits + 8 * part.chip_page;
    return words * (bits / kMicrowireClockKHz + kWriteCycleMs);
}

// A small part's read takes milliseconds: those keep their digits.
QString seconds(double ms)
{
    return ms < 100 ? bench::Number(ms, 2) + QStringLiteral(" ms") : bench::Seconds(ms, 3);
}

struct Job {
    const char* chip;
    bool write;
    double target;
    bool firmware; // karvelin-avrboard; else karvelin-boardsim
};

// COM1 opened with the board's extensions, its version asked; false when
// the port did not open.
bool openBoard(CSerialLink& link)
{
    link.AllowExtensions(true);
    link.Open(1);
    if (link.GetState() != LINK_READY)
        return false;
    board::RequestVersion(link);
    return true;
}

// The requests a run's board heard, in order, from its log.
QStringList requestsOf(const Job& job, const QString& log)
{
    return job.firmware ? AvrBoardProcess::Requests(log) : logLines(log);
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::PrepareEnvironment();
    const bench::Options options = bench::ParseOptions(argc, argv);
    const int runs = bench::Runs(options, 5, 3);
    QApplication app(argc, argv);
    testsupport::AfterApplication();
    QTextStream out(stdout);
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));

    const char* spi = options.quick ? "25LC080" : "25LC256";
    const char* microwire = options.quick ? "93C46" : "93C66";
    std::vector<Job> jobs;
    for (const char* chip : {spi, microwire}) {
        for (bool write : {false, true})
            jobs.push_back({chip, write, 1.3, true});
    }

    out << QStringLiteral("%1 %2 %3 %4  %5\n")
               .arg(QStringLiteral("run"), -36)
               .arg(QStringLiteral("requests"), 8)
               .arg(QStringLiteral("wall s"), 7)
               .arg(QStringLiteral("limit s"), 7)
               .arg(QStringLiteral("messages"));
    bool allMet = true;
    std::vector<std::uint8_t> buffer(std::size_t(kMemoryBufferSize), 0);
    int generation = 0;
    QTemporaryDir dir;
    for (const Job& job : jobs) {
        const int typeIndex = hardware::StandardTypeIndex(job.chip);
        const hardware::Part& part = hardware::kStandardParts[std::size_t(typeIndex)];
        const QString chip = QLatin1String(job.chip);
        const QString log =
            dir.filePath(chip + (job.firmware ? QStringLiteral("-avr") : QStringLiteral("-sim")) + QStringLiteral(".log"));
        std::optional<AvrBoardProcess> avr;
        std::optional<BoardSimProcess> sim;
        if (job.firmware)
            avr.emplace(QStringList{QStringLiteral("--type"), chip, QStringLiteral("--pattern"), QStringLiteral("--log"), log});
        else
            sim.emplace(QStringList{QStringLiteral("--type"), chip, QStringLiteral("--pattern"), QStringLiteral("--tag"),
                                    QStringLiteral("KEFLSPMIO"), QStringLiteral("--write-cycle"), QStringLiteral("5"),
                                    QStringLiteral("--paced-line"), QStringLiteral("--log"), log});
        testsupport::PtyBoardProcess* board = avr ? static_cast<testsupport::PtyBoardProcess*>(&*avr) : &*sim;
        if (!board->IsRunning()) {
            out << (job.firmware ? "karvelin-avrboard" : "karvelin-boardsim") << " did not start: " << board->ErrorText()
                << "\n";
            return 2;
        }
        platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), board->DevicePath());
        const QString name = QStringLiteral("%1 %2, faster line").arg(chip, job.write ? QStringLiteral("write")
                                                                                        : QStringLiteral("read"));
        std::vector<double> walls, limits;
        int exchanges = 0;
        QList<QByteArray> lastRequests; // of the last run
        bool finished = true;
        for (int run = 0; run < runs; ++run) {
            CSerialLink link;
            if (!openBoard(link)) {
                out << "cannot open " << board->DevicePath() << ": " << link.FailureReason() << "\n";
                return 2;
            }
            WorkingState state;
            const StandardType row = StandardTypeAt(typeIndex);
            state.m_nMemType = row.type;
            state.m_nAddrBits = row.addrBits;
            state.m_nMask = row.mask;
            memory::ApplyMemoryType(state);
            state.m_nPage = row.page;
            state.m_bLinkReady = 1;
            if (job.write)
                ++generation;
            bench::FillGeneration(buffer, state.m_nMemSize, generation);

            QThread::msleep(50);
            const int before = int(requestsOf(job, log).size());
            BenchUi ui;
            QElapsedTimer wall;
            wall.start();
            if (job.write)
                memory::OnWriteMemory(state, buffer.data(), link, ui);
            else
                memory::OnReadMemory(state, buffer.data(), link, ui);
            const double wallMs = double(wall.nsecsElapsed()) / 1e6;
            link.Close();
            QThread::msleep(50);
            const WireLimit limit = limitOf(requestsOf(job, log).mid(before));
            const memory::TransferResult& result = ui.results.back();
            finished = finished && result.Finished();
            QString detail = ui.messages.join(QStringLiteral("; "));
            if (job.write)
                detail += QStringLiteral("; pages: %1 written, %2 skipped").arg(result.pagesWritten).arg(result.pagesSkipped);
            out << QStringLiteral("%1 %2 %3 %4  %5\n")
                       .arg(name, -36)
                       .arg(limit.requests, 8)
                       .arg(wallMs / 1000, 7, 'f', 3)
                       .arg(limit.ms / 1000, 7, 'f', 3)
                       .arg(detail);
            out.flush();
            walls.push_back(wallMs);
            limits.push_back(limit.ms);
            exchanges = limit.requests;
            lastRequests = requestBytes(requestsOf(job, log).mid(before));
        }
        // What an exchange costs beyond its bytes on this board: the line
        // switch there and back alone (S, U, S 0), beside its line time.
        std::vector<double> switches;
        double switchLineMs = 0;
        if (!job.write) {
            for (int run = 0; run < runs; ++run) {
                CSerialLink link;
                if (!openBoard(link))
                    break;
                QThread::msleep(50);
                const int before = int(requestsOf(job, log).size());
                QElapsedTimer wall;
                wall.start();
                board::StartFastLine(link);
                board::EndFastLine(link);
                switches.push_back(double(wall.nsecsElapsed()) / 1e6);
                link.Close();
                QThread::msleep(50);
                switchLineMs = limitOf(requestsOf(job, log).mid(before)).ms;
            }
        }
        // The board's own share: the read's requests from a bare client.
        std::vector<double> replays;
        if (!job.write) {
            for (int run = 0; run < runs; ++run) {
                QThread::msleep(50);
                if (const double ms = bareReplayMs(board->DevicePath(), lastRequests); ms > 0)
                    replays.push_back(ms);
            }
        }
        board->Stop();

        double turnaroundMs = 0;
        if (!switches.empty()) {
            const double median = bench::Median(switches);
            turnaroundMs = std::max(0.0, (median - switchLineMs) / 3);
            bench::Print({QStringLiteral("exchanges: the line switch alone (S, U, S 0), %1 board, firmware").arg(chip),
                          int(switches.size()), bench::Number(median, 2) + QStringLiteral(" ms"),
                          QStringLiteral("their line time"), bench::Number(switchLineMs, 2) + QStringLiteral(" ms"),
                          bench::Number(switchLineMs > 0 ? median / switchLineMs : 0, 2)});
        }
        const double wall = bench::Median(walls);
        QString comparison;
        double against = 0;
        if (job.write) {
            comparison = part.family == TYPE_SPI
                             ? QStringLiteral("floor: %1 pages at 1 MHz, 5 ms each").arg(part.size / part.chip_page)
                             : QStringLiteral("floor: %1 words at 2 MHz, 5 ms each").arg(part.size / part.chip_page);
            against = writeFloorMs(part);
        } else {
            comparison = QStringLiteral("line limit of the requests sent");
            against = bench::Median(limits);
        }
        const double ratio = against > 0 ? wall / against : 0;
        const bool met = finished && ratio <= job.target;
        allMet = allMet && met;
        if (!job.write && turnaroundMs > 0) {
            // Context, not the target: what the requests sent take on this
            // board with each exchange's turnaround added to its bytes.
            const double withTurnarounds = against + exchanges * turnaroundMs;
            bench::Print({QStringLiteral("context: %1, firmware").arg(name), int(walls.size()), seconds(wall),
                          QStringLiteral("line limit + %1 exchanges x %2 ms turnaround (the line switch's)")
                              .arg(exchanges)
                              .arg(bench::Number(turnaroundMs, 2)),
                          seconds(withTurnarounds), bench::Number(wall / withTurnarounds, 3)});
        }
        if (!replays.empty()) {
            const double replay = bench::Median(replays);
            bench::Print({QStringLiteral("context: %1, its requests from a bare client").arg(name), int(replays.size()),
                          seconds(replay), QStringLiteral("line limit of the requests sent"), seconds(against),
                          bench::Number(replay / against, 3)});
        }
        bench::Print({QStringLiteral("transfer: %1, %2")
                          .arg(name, job.firmware ? QStringLiteral("firmware") : QStringLiteral("karvelin-boardsim (paced line)")),
                      int(walls.size()),
                      seconds(wall), comparison, seconds(against), bench::Number(ratio, 3),
                      QStringLiteral("<= %1x").arg(job.target), bench::Verdict(met)});
    }
    out << QStringLiteral(
        "limit: per request sent (from the board's log) its bytes and its answer's, 10 bits each at the line's rate;\n"
        "floor: the part's pages (SPI, 1 MHz) or words (Microwire, 2 MHz) with their instruction, plus 5 ms each;\n"
        "board: the firmware on karvelin-avrboard (its parts' pins and 5 ms write cycles);\n"
        "turnaround: (the line switch alone - its line time) / 3, the same board, context only;\n"
        "bare client: the read's requests from the board's log replayed on the device with plain system calls,\n"
        "each sent the moment the answer before it is in: what the board takes for them, context only\n");
    out << QStringLiteral("targets: %1\n").arg(allMet ? QStringLiteral("met") : QStringLiteral("MISSED"));
    return 0;
}
