// SPDX-License-Identifier: GPL-3.0-or-later
// Transfers through the board's firmware on karvelin-avrboard (the simulated
// processor, the memory's timing modelled), side by side in one run: a
// 24C256 read and write at the request table's fixed pauses, with early
// answers at 38400 baud, and on the faster line; then a 24C4096 read on the
// faster line (--quick: a 24C32, then a 24C256), each several times
// (--runs N). The median against its physical limit: the line time of the bytes
// moved (10 bits a byte) or the bus time of the memory's bytes (9 bits a
// byte at the bus rate), whichever is longer, plus 5 ms for each page
// written.

#include "avrboardprocess.h"
#include "benchreport.h"
#include "forwardingdevice.h"
#include "scopedseam.h"
#include "testmain.h"

#include "dialogs/progresstransferui.h"
#include "link/requests.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "memory/transfers.h"
#include "platform/serialdevice.h"
#include "platform/settings.h"
#include "resources/transfertexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using testsupport::AvrBoardProcess;

namespace {

constexpr double kBitsPerLineByte = 10;
constexpr double kBitsPerBusByte = 9;
constexpr double kWriteCycleMs = 5;

enum class Mode { FixedPauses, Early38400, FastLine };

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

// The progress window as the main window shows it; messages are kept.
class BenchUi final : public ProgressTransferUi
{
public:
    void Ended(const memory::TransferResult& result) override { messages << TransferText(result); }
    QStringList messages;
};

struct Job {
    const char* chip;
    int typeIndex;
    bool write;
    Mode mode;
    std::optional<double> target; // times the limit
    double mostMs = 0;            // 0: no bound of its own
};

// The physical limit of a whole read or write of a memory of size bytes.
double limitMs(const Job& job, int size, int lineRate, int busKHz)
{
    const int pages = size / 16;
    // Requests as the request table sends them: reads of 32 bytes (3 bytes
    // each), writes of 16 data bytes (19 bytes and the answer).
    const double lineBytes = job.write ? pages * 20.0 : size + size / 32 * 3.0;
    const double busBytes = job.write ? pages * 19.0 : size;
    const double lineMs = lineBytes * kBitsPerLineByte * 1000.0 / lineRate;
    const double busMs = busBytes * kBitsPerBusByte / busKHz;
    return std::max(lineMs, busMs) + (job.write ? pages * kWriteCycleMs : 0);
}

QString simulationNote(const QString& log)
{
    const QStringList ran = AvrBoardProcess::Notes(log).filter(QStringLiteral("simulated in"));
    return ran.isEmpty() ? QString() : ran.last();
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

    std::vector<Job> jobs = {
        {"24C256", 11, false, Mode::FixedPauses, std::nullopt},
        {"24C256", 11, true, Mode::FixedPauses, std::nullopt},
        {"24C256", 11, false, Mode::Early38400, 1.25},
        {"24C256", 11, true, Mode::Early38400, 1.25},
        {"24C256", 11, false, Mode::FastLine, std::nullopt},
        {"24C256", 11, true, Mode::FastLine, std::nullopt},
        {"24C4096", 15, false, Mode::FastLine, 1.5, 30000},
    };
    if (options.quick) {
        for (Job& job : jobs) {
            const bool big = job.typeIndex == 15;
            job.chip = big ? "24C256" : "24C32";
            job.typeIndex = big ? 11 : 8;
        }
    }

    out << QStringLiteral("%1 %2 %3 %4 %5 %6  %7\n")
               .arg(QStringLiteral("run"), -28)
               .arg(QStringLiteral("requests"), 8)
               .arg(QStringLiteral("wall s"), 7)
               .arg(QStringLiteral("limit s"), 7)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("target"), 22)
               .arg(QStringLiteral("messages"));
    out.flush();
    bool allMet = true;
    std::vector<std::uint8_t> buffer(std::size_t(kMemoryBufferSize), 0);
    QString chip;
    QTemporaryDir dir;
    std::unique_ptr<AvrBoardProcess> board;
    QString log;
    for (const Job& job : jobs) {
        std::vector<double> walls;
        double limit = 0;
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
            link.Open(1);
            if (link.GetState() != LINK_READY) {
                out << "cannot open " << board->DevicePath() << ": " << link.FailureReason() << "\n";
                return 2;
            }
            board::RequestVersion(link);

            WorkingState state;
            const StandardType row = StandardTypeAt(job.typeIndex);
            state.m_nMemType = row.type;
            state.m_nAddrBits = row.addrBits;
            state.m_nMask = row.mask;
            memory::ApplyMemoryType(state);
            state.m_nPage = row.page;
            state.m_bLinkReady = 1;
            for (int a = 0; a < state.m_nMemSize; ++a)
                buffer[std::size_t(a)] = std::uint8_t(a * 13 ^ (a >> 9));

            const int before = int(AvrBoardProcess::Requests(log).size());
            BenchUi ui;
            QElapsedTimer wall;
            wall.start();
            if (job.write)
                memory::OnWriteMemory(state, buffer.data(), link, ui);
            else
                memory::OnReadMemory(state, buffer.data(), link, ui);
            const double wallMs = double(wall.nsecsElapsed()) / 1e6;
            link.Close();
            const int requests = int(AvrBoardProcess::Requests(log).size()) - before;

            const bool fast = job.mode == Mode::FastLine;
            const int busKHz = job.mode != Mode::FixedPauses && row.type == TYPE_WORD_ADDR ? 400 : 100;
            limit = limitMs(job, state.m_nMemSize, fast ? 1000000 : platform::kBaseBaudRate, busKHz);
            const double ratio = wallMs / limit;
            QString target = QStringLiteral("-");
            if (job.target) {
                const bool met = ratio <= *job.target && (job.mostMs == 0 || wallMs <= job.mostMs);
                allMet = allMet && met;
                target = QStringLiteral("<= %1x%2: %3")
                             .arg(*job.target)
                             .arg(job.mostMs > 0 ? QStringLiteral(", < %1 s").arg(job.mostMs / 1000) : QString())
                             .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"));
            }
            out << QStringLiteral("%1 %2 %3 %4 %5 %6  %7\n")
                       .arg(QStringLiteral("%1 %2, %3")
                                .arg(QLatin1String(job.chip),
                                     job.write ? QStringLiteral("write") : QStringLiteral("read"),
                                     QLatin1String(modeName(job.mode))),
                            -28)
                       .arg(requests, 8)
                       .arg(wallMs / 1000, 7, 'f', 2)
                       .arg(limit / 1000, 7, 'f', 2)
                       .arg(ratio, 6, 'f', 3)
                       .arg(target, 22)
                       .arg(ui.messages.join(QStringLiteral("; ")));
            out.flush();
            walls.push_back(wallMs);
        }
        const double wall = bench::Median(walls);
        const QString most = job.mostMs > 0 ? QStringLiteral(", < %1 s").arg(job.mostMs / 1000) : QString();
        const bool met = job.target && wall / limit <= *job.target && (job.mostMs == 0 || wall <= job.mostMs);
        bench::Print({QStringLiteral("transfer: %1 %2, %3, firmware")
                          .arg(QLatin1String(job.chip), job.write ? QStringLiteral("write") : QStringLiteral("read"),
                               QLatin1String(modeName(job.mode))),
                      runs, bench::Number(wall / 1000, 2) + QStringLiteral(" s"),
                      QStringLiteral("line, bus and write limit"),
                      bench::Number(limit / 1000, 2) + QStringLiteral(" s"),
                      bench::Number(wall / limit, 3),
                      job.target ? QStringLiteral("<= %1x%2").arg(*job.target).arg(most) : QStringLiteral("-"),
                      job.target ? bench::Verdict(met) : QStringLiteral("-")});
    }
    if (board) {
        board->Stop();
        out << "   " << simulationNote(log) << "\n";
    }
    out << QStringLiteral("limit: the longer of the line time (38400 or 1000000 baud, 10 bits a byte) of the request\n"
                          "table's requests (reads of 32 bytes, writes of 16) and the bus time (100 or 400 kHz, 9 bits\n"
                          "a byte), plus 5 ms a page written; long reads move fewer bytes than that\n");
    out << QStringLiteral("targets: %1\n").arg(allMet ? QStringLiteral("met") : QStringLiteral("MISSED"));
    // Missed targets are reported above; the status only says whether the
    // benchmark could run.
    return 0;
}
