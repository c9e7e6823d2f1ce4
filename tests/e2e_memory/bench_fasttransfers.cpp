// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers through the board's firmware on karvelin-avrboard (the simulated
// processor, the memory's timing modelled), side by side in one run: a
// 24C256 read and write at the request table's fixed pauses, with early
// answers at 38400 baud, and on the faster line, where the write also
// rewrites what the chip holds; then a 24C4096 read, write and rewrite on
// the faster line and a read with the bus at 1 MHz where the firmware
// offers it (--quick: a 24C32, then a 24C256), each several times
// (--runs N).
//
// Every figure stands beside what it is compared with, from the same run:
// - a read: the limit of the requests it actually sent, taken from the
//   board's log: for each request the longer of its line time (its bytes
//   and its answer's, 10 bits each at the line's rate then) and its bus
//   time (9 bits a byte at the bus speed then), one after the other;
// - a write at 38400 baud: the same limit of its requests, with the write
//   cycle (5 ms) of each write request on top, or for a page write, which
//   the next one follows while the part writes, the longer of its line
//   time and its bus time with the write cycle;
// - a write on the faster line: the chip's floor, its real pages at
//   400 kHz (the device byte, the address bytes and the page) and one write
//   cycle each;
// - a rewrite of what the chip holds: the read of the same chip.

#include "avrboardprocess.h"
#include "benchreport.h"
#include "benchui.h"
#include "forwardingdevice.h"
#include "scopedseam.h"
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
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using testsupport::AvrBoardProcess;

namespace {

constexpr double kBitsPerLineByte = 10;
constexpr double kBitsPerBusByte = 9;
// karvelin-avrboard's chips finish a write cycle in 5 ms unless told
// otherwise.
constexpr double kWriteCycleMs = 5;
constexpr int kFloorBusKHz = 400;

enum class Mode { FixedPauses, Early38400, FastLine };
enum class Kind { Read, Write, Rewrite };

const char* modeName(Mode mode)
{
    switch (mode) {
    case Mode::FixedPauses:
        return "fixed pauses";
    case Mode::Early38400:
        return "early, 38400";
    case Mode::FastLine:
        return "faster line";
    }
    return "";
}

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Read:
        return "read";
    case Kind::Write:
        return "write";
    case Kind::Rewrite:
        return "rewrite of what it holds";
    }
    return "";
}

// The real device; at 38400 it takes no other rate, so the program keeps to
// early answers on the slow line.
class PortOfMode final : public ForwardingDevice
{
public:
    explicit PortOfMode(const Mode& mode)
        : m_mode(mode)
    {
    }
    bool SetBaudRate(int baud) override
    {
        if (m_mode == Mode::Early38400 && baud != platform::kBaseBaudRate)
            return false;
        return m_device->SetBaudRate(baud);
    }

private:
    const Mode& m_mode;
};

struct Job {
    const char* chip;
    Kind kind;
    Mode mode;
    int busKHz = 0; // asked for; 0: the default
    std::optional<double> target = std::nullopt; // times its comparison
    double mostMs = 0;                            // 0: no bound of its own
};

// The limit of the requests a run sent, from the board's log.
struct WireLimit {
    double ms = 0;
    int requests = 0;
};

WireLimit limitOf(const QVector<AvrBoardProcess::Exchange>& exchanges)
{
    WireLimit limit;
    int rate = platform::kBaseBaudRate;
    int kHz = 100;
    int session = 0; // address bytes of the read session; 0: none
    for (const AvrBoardProcess::Exchange& exchange : exchanges) {
        const QByteArray bytes = QByteArray::fromHex(exchange.request.toLatin1());
        if (bytes.isEmpty())
            continue;
        ++limit.requests;
        const auto at = [&](int i) { return i < bytes.size() ? int(std::uint8_t(bytes.at(i))) : 0; };
        const double lineMs = double(bytes.size() + exchange.answer.size()) * kBitsPerLineByte * 1000.0 / rate;
        double busBytes = 0;
        double cycleMs = 0;
        switch (std::uint8_t(bytes.at(0))) {
        case CMD_VERSION:
            kHz = 100;
            session = 0;
            break;
        case CMD_BEGIN_SHORT:
            session = 1;
            break;
        case CMD_BEGIN_LONG:
            session = 2;
            break;
        case CMD_PROBE:
            busBytes = 1;
            session = 0;
            break;
        // The device byte to write, the session's address bytes, the device
        // byte to read, then the data.
        case CMD_READ:
            busBytes = 2 + session + at(2);
            break;
        case CMD_LONG_READ: {
            const int count = at(2) << 8 | at(3);
            busBytes = 2 + session + (count == 0 ? 0x10000 : count);
            break;
        }
        case CMD_WRITE:
            busBytes = at(1);
            cycleMs = kWriteCycleMs;
            session = 0;
            break;
        case CMD_PAGE_WRITE:
            busBytes = 1 + (at(1) & PAGE_FLAGS_ADDRESS_BYTES) + (at(5) << 8 | at(6));
            cycleMs = kWriteCycleMs;
            session = 0;
            break;
        default:
            break;
        }
        const double busMs = busBytes * kBitsPerBusByte / kHz;
        // A page write's successor travels while the part writes: the line
        // and the part overlap. A write request is answered only once its
        // write cycle is over, and nothing follows it before.
        // Its answer comes the other way while the next request goes out.
        const double requestLineMs = double(bytes.size()) * kBitsPerLineByte * 1000.0 / rate;
        limit.ms += std::uint8_t(bytes.at(0)) == CMD_PAGE_WRITE ? std::max(requestLineMs, busMs + cycleMs)
                                                                 : std::max(lineMs, busMs) + cycleMs;
        // The speed requests take effect once answered.
        if (std::uint8_t(bytes.at(0)) == CMD_BUS_SPEED && exchange.answer.startsWith(char(CMD_BUS_SPEED)))
            kHz = at(1) == BUS_SPEED_1MHZ ? 1000 : at(1) == BUS_SPEED_400KHZ ? 400 : 100;
        if (std::uint8_t(bytes.at(0)) == CMD_LINE_SPEED && exchange.answer.startsWith(char(CMD_LINE_SPEED)))
            rate = hardware::LineSpeedBaud(std::uint8_t(at(1)));
    }
    return limit;
}

// The chip's own floor for a whole write: each of its pages on the bus at
// 400 kHz, then its write cycle.
double writeFloorMs(const hardware::Part& part)
{
    const int addressBytes = part.family == TYPE_WORD_ADDR ? 2 : part.family == TYPE_BYTE_ADDR ? 1 : 0;
    const int pages = int(part.size) / part.chip_page;
    return pages * ((1 + addressBytes + part.chip_page) * kBitsPerBusByte / kFloorBusKHz + kWriteCycleMs);
}

QString simulationNote(const QString& log)
{
    const QStringList ran = AvrBoardProcess::Notes(log).filter(QStringLiteral("simulated in"));
    return ran.isEmpty() ? QString() : ran.last();
}

QString seconds(double ms)
{
    return bench::Seconds(ms, 2);
}

} // namespace

int main(int argc, char** argv)
{
    // A private settings folder: the port mapping must not land in the
    // user's own settings.
    testsupport::PrepareEnvironment();
    const bench::Options options = bench::ParseOptions(argc, argv);
    const int runs = bench::Runs(options, 3, 3);
    QApplication app(argc, argv);
    testsupport::AfterApplication();
    QTextStream out(stdout);
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));

    Mode mode = Mode::FixedPauses;
    testsupport::ScopedSeam ports(platform::SetSerialDeviceFactory,
                                  [&mode] { return std::make_unique<PortOfMode>(mode); });

    const char* small = options.quick ? "24C32" : "24C256";
    const char* large = options.quick ? "24C256" : "24C4096";
    const std::vector<Job> jobs = {
        {small, Kind::Read, Mode::FixedPauses},
        {small, Kind::Write, Mode::FixedPauses},
        {small, Kind::Read, Mode::Early38400, 0, 1.25},
        {small, Kind::Write, Mode::Early38400, 0, 1.25},
        {small, Kind::Read, Mode::FastLine},
        {small, Kind::Write, Mode::FastLine, 0, 1.3},
        {small, Kind::Rewrite, Mode::FastLine, 0, 1.2},
        {large, Kind::Read, Mode::FastLine, 0, 1.1},
        {large, Kind::Write, Mode::FastLine, 0, 1.3},
        {large, Kind::Rewrite, Mode::FastLine, 0, 1.2},
        {large, Kind::Read, Mode::FastLine, 1000, std::nullopt, 6000},
    };

    out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
               .arg(QStringLiteral("run"), -44)
               .arg(QStringLiteral("requests"), 8)
               .arg(QStringLiteral("wall s"), 7)
               .arg(QStringLiteral("limit s"), 7)
               .arg(QStringLiteral("floor s"), 7)
               .arg(QStringLiteral("messages"));
    out.flush();
    bool allMet = true;
    std::vector<std::uint8_t> buffer(std::size_t(kMemoryBufferSize), 0);
    int generation = 0;
    // The median read of each chip on the faster line, which its rewrite is
    // compared with.
    QMap<QString, double> fastReads;
    QString chip;
    QTemporaryDir dir;
    std::unique_ptr<AvrBoardProcess> board;
    QString log;
    for (const Job& job : jobs) {
        const int typeIndex = hardware::StandardTypeIndex(job.chip);
        const hardware::Part& part = hardware::kStandardParts[std::size_t(typeIndex)];
        QString name = QStringLiteral("%1 %2, %3").arg(QLatin1String(job.chip), QLatin1String(kindName(job.kind)),
                                                       QLatin1String(modeName(job.mode)));
        if (job.busKHz)
            name += QStringLiteral(", bus at %1 kHz").arg(job.busKHz);
        std::vector<double> walls, limits;
        QString tag;
        bool finished = true;
        for (int run = 0; run < runs; ++run) {
            if (chip != QLatin1String(job.chip)) {
                if (board) {
                    board->Stop();
                    out << "   " << simulationNote(log) << "\n";
                }
                chip = QLatin1String(job.chip);
                log = dir.filePath(chip + QStringLiteral(".log"));
                board = std::make_unique<AvrBoardProcess>(
                    QStringList{QStringLiteral("--type"), chip, QStringLiteral("--pattern"), QStringLiteral("--log"),
                                log});
                if (!board->IsRunning()) {
                    out << "karvelin-avrboard did not start: " << board->ErrorText() << "\n";
                    return 2;
                }
                platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), board->DevicePath());
            }
            mode = job.mode;
            CSerialLink link;
            link.AllowExtensions(job.mode != Mode::FixedPauses);
            link.SetBusSpeed(job.busKHz);
            link.Open(1);
            if (link.GetState() != LINK_READY) {
                out << "cannot open " << board->DevicePath() << ": " << link.FailureReason() << "\n";
                return 2;
            }
            board::RequestVersion(link);
            tag = QString::fromLatin1(link.BoardTag());
            if (job.busKHz == 1000 && !board::ExtensionsOf(link).bus1MHz)
                break;

            WorkingState state;
            const StandardType row = StandardTypeAt(typeIndex);
            state.m_nMemType = row.type;
            state.m_nAddrBits = row.addrBits;
            state.m_nMask = row.mask;
            memory::ApplyMemoryType(state);
            state.m_nPage = row.page;
            state.m_bLinkReady = 1;
            if (job.kind == Kind::Write)
                ++generation;
            bench::FillGeneration(buffer, state.m_nMemSize, generation);

            const int before = int(AvrBoardProcess::Exchanges(log).size());
            BenchUi ui;
            QElapsedTimer wall;
            wall.start();
            if (job.kind == Kind::Read)
                memory::OnReadMemory(state, buffer.data(), link, ui);
            else
                memory::OnWriteMemory(state, buffer.data(), link, ui);
            const double wallMs = double(wall.nsecsElapsed()) / 1e6;
            link.Close();
            // The log's last answer is written once the line has been quiet.
            QThread::msleep(100);
            const WireLimit limit = limitOf(AvrBoardProcess::Exchanges(log).mid(before));
            const memory::TransferResult& result = ui.results.back();
            finished = finished && result.Finished();

            QString detail = ui.messages.join(QStringLiteral("; "));
            if (job.kind != Kind::Read)
                detail += QStringLiteral("; pages: %1 written, %2 skipped")
                              .arg(result.pagesWritten)
                              .arg(result.pagesSkipped);
            detail += QStringLiteral("; bus %1 kHz").arg(result.busKHz);
            out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
                       .arg(name, -44)
                       .arg(limit.requests, 8)
                       .arg(wallMs / 1000, 7, 'f', 2)
                       .arg(limit.ms / 1000, 7, 'f', 2)
                       .arg(job.kind == Kind::Read ? QStringLiteral("-") : bench::Number(writeFloorMs(part) / 1000, 2),
                            7)
                       .arg(detail);
            out.flush();
            walls.push_back(wallMs);
            limits.push_back(limit.ms);
        }

        const QString figure = QStringLiteral("transfer: %1, firmware").arg(name);
        if (walls.empty()) {
            bench::Print({figure, 0, QStringLiteral("not offered by the firmware (tag %1)").arg(tag)});
            continue;
        }
        const double wall = bench::Median(walls);
        if (job.kind == Kind::Read && job.mode == Mode::FastLine && job.busKHz == 0)
            fastReads.insert(chip, wall);
        QString comparison;
        double against = 0;
        if (job.kind == Kind::Rewrite) {
            comparison = QStringLiteral("the read of the same chip");
            against = fastReads.value(chip);
        } else if (job.kind == Kind::Write && job.mode == Mode::FastLine) {
            comparison = QStringLiteral("floor: %1 pages at 400 kHz, 5 ms each").arg(part.size / part.chip_page);
            against = writeFloorMs(part);
        } else {
            comparison = QStringLiteral("line and bus limit of the requests sent");
            if (job.kind == Kind::Write)
                comparison += QStringLiteral(", 5 ms a write");
            against = bench::Median(limits);
        }
        const double ratio = against > 0 ? wall / against : 0;
        const QString most = job.mostMs > 0 ? QStringLiteral("< %1 s").arg(job.mostMs / 1000) : QString();
        QString target = QStringLiteral("-");
        QString verdict = QStringLiteral("-");
        if (job.target || job.mostMs > 0) {
            const bool met = finished && (!job.target || ratio <= *job.target) && (job.mostMs == 0 || wall < job.mostMs);
            allMet = allMet && met;
            QStringList bounds;
            if (job.target)
                bounds << QStringLiteral("<= %1x").arg(*job.target);
            if (!most.isEmpty())
                bounds << most;
            target = bounds.join(QStringLiteral(", "));
            verdict = bench::Verdict(met);
        }
        bench::Print({figure, int(walls.size()), seconds(wall), comparison, seconds(against), bench::Number(ratio, 3),
                      target, verdict});
    }
    if (board) {
        board->Stop();
        out << "   " << simulationNote(log) << "\n";
    }
    out << QStringLiteral(
        "limit: per request sent (from the board's log) the longer of its line time (its bytes and its answer's,\n"
        "10 bits each at the line's rate) and its bus time (9 bits a byte at the bus speed), plus 5 ms a write\n"
        "(for a page write, which the next one follows at once, the longer of its own bytes' line time and its\n"
        "bus time + 5 ms);\n"
        "floor: the part's own pages at 400 kHz, with the device and address bytes, plus 5 ms each\n");
    out << QStringLiteral("targets: %1\n").arg(allMet ? QStringLiteral("met") : QStringLiteral("MISSED"));
    // Missed targets are reported above; the status only says whether the
    // benchmark could run.
    return 0;
}
