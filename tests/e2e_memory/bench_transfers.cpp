// SPDX-License-Identifier: GPL-3.0-or-later
// Read, verify and write of a 24C16 and a 24C32 (--quick: the 24C16 only)
// over a pseudo-terminal with karvelin-boardsim, in real time, several runs
// each (--runs N). Per run: wall time, the protocol's pause
// budget (the pauses the transfer asks for), their ratio, and CPU time; then
// where the time above the budget went: pauses that ran long, and the rest
// (writing the requests, reading the answers, the progress window).

#include "benchreport.h"
#include "benchui.h"
#include "boardsimprocess.h"
#include "forwardingdevice.h"
#include "scopedseam.h"
#include "testmain.h"

#include "hardware/parttable.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "memory/transferui.h"
#include "memory/transfers.h"
#include "platform/clock.h"
#include "platform/serialdevice.h"
#include "platform/settings.h"
#include "resources/transfertexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// A run whose pauses add up to 10000 ms may take at most 10300 ms of wall time.
constexpr double kWallTarget = 1.03; // wall time / pause budget
constexpr double kCpuTarget = 0.05;  // CPU time / wall time

// The real clock, with the pauses added up.
class CountingClock final : public platform::Clock
{
public:
    // Only a reference is kept, so the wrapped clock must outlive this one.
    explicit CountingClock(platform::Clock& real)
        : m_real(real)
    {
    }
    qint64 NowMs() const override { return m_real.NowMs(); }
    void Sleep(int ms) override
    {
        // The requested pause goes into the budget whatever the real sleep turns out to be, and
        // the real length is measured apart from it. If a pause of 10 ms takes 10.4 ms, the budget
        // grows by 10 and the slept time by 10.4; the 0.4 ms shows up as a late pause.
        m_pausesMs += ms;
        QElapsedTimer slept;
        slept.start();
        m_real.Sleep(ms);
        m_sleptNs += slept.nsecsElapsed();
    }
    // Passed on without touching either counter, so only Sleep() adds to the budget.
    void Advance(int ms) override { m_real.Advance(ms); }

    // Both counters run on until main() sets them to zero before each run.
    qint64 m_pausesMs = 0;
    qint64 m_sleptNs = 0; // real time spent in the pauses

private:
    platform::Clock& m_real;
};

// Time spent sending bytes and collecting answers.
struct LineTimes {
    qint64 writeNs = 0;
    qint64 readNs = 0;
};

// One call, its time added to ns.
template <typename Call>
auto Timed(qint64& ns, Call call)
{
    // The result is held in a variable so that the timer can be read after the call and before
    // returning; a call that returns nothing would therefore not compile here.
    QElapsedTimer timer;
    timer.start();
    const auto result = call();
    ns += timer.nsecsElapsed();
    return result;
}

// The real serial device, timed.
class TimedDevice final : public ForwardingDevice
{
public:
    // Each device the factory makes adds to the same LineTimes, which must outlive them all.
    explicit TimedDevice(LineTimes& times)
        : m_times(times)
    {
    }
    int Read(std::uint8_t* buffer, int max) override
    {
        // Time spent waiting inside the device for bytes to arrive counts as reading too, not just
        // the copying.
        return Timed(m_times.readNs, [&] { return m_device->Read(buffer, max); });
    }
    int ReadWithin(std::uint8_t* buffer, int max, int waitMs) override
    {
        return Timed(m_times.readNs, [&] { return m_device->ReadWithin(buffer, max, waitMs); });
    }
    bool WriteByte(std::uint8_t byte) override
    {
        return Timed(m_times.writeNs, [&] { return m_device->WriteByte(byte); });
    }
    bool Write(std::span<const std::uint8_t> bytes) override
    {
        return Timed(m_times.writeNs, [&] { return m_device->Write(bytes); });
    }

private:
    LineTimes& m_times;
};

double cpuMs()
{
    // This clock sums the CPU time of all threads of this process and of no other process. Only
    // differences between two calls are of use.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

int StandardIndex(const char* name)
{
    // A negative index is raised to 0, so StandardTypeAt() is never asked for a row before the
    // first.
    return std::max(hardware::StandardTypeIndex(name), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // Headless unless told otherwise, and a private settings folder: the
    // port mapping below must not land in the user's own settings.
    testsupport::PrepareEnvironment();
    const bench::Options options = bench::ParseOptions(argc, argv);
    const int runs = bench::Runs(options, 5, 3);
    QApplication app(argc, argv);
    testsupport::AfterApplication();
    QTextStream out(stdout);
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));

    // The current clock is fetched before the seam below installs the counting one; the other way
    // round, the counting clock would forward to itself. It is also declared before the seam, so
    // it is destroyed after it.
    CountingClock clock(platform::CurrentClock());
    testsupport::ScopedSeam countedPauses(platform::SetClock, &clock);
    LineTimes line;
    // The factory captures the line times by reference, so they are declared first and stay in
    // place for as long as it is installed.
    testsupport::ScopedSeam timedDevices(platform::SetSerialDeviceFactory,
                                         [&line] { return std::make_unique<TimedDevice>(line); });

    std::vector<std::uint8_t> buffer(std::size_t(kMemoryBufferSize), 0);
    // Cleared by any single run that misses a target, so the last line can say MISSED although the
    // medians printed for each operation all meet theirs.
    bool allMet = true;
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11\n")
               .arg(QStringLiteral("run"), -14)
               .arg(QStringLiteral("wall ms"), 9)
               .arg(QStringLiteral("budget ms"), 9)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("cpu ms"), 8)
               .arg(QStringLiteral("cpu %"), 6)
               .arg(QStringLiteral("late pauses"), 11)
               .arg(QStringLiteral("writes"), 7)
               .arg(QStringLiteral("reads"), 7)
               .arg(QStringLiteral("rest"), 7)
               .arg(QStringLiteral("targets"));

    std::vector<const char*> chips{"24C16"};
    if (!options.quick)
        chips.push_back("24C32");
    for (const char* chip : chips) {
        // Each chip gets its own simulator, which lives for one pass of the loop. The link is
        // declared after it and so is gone before it.
        testsupport::BoardSimProcess board({QStringLiteral("--type"), QString::fromLatin1(chip),
                                            QStringLiteral("--pattern")});
        if (!board.IsRunning()) {
            out << "karvelin-boardsim did not start: " << board.ErrorText() << "\n";
            return 2;
        }
        // The port mapping has to be stored before the link opens port 1, since the simulator's
        // device path is known only once it runs.
        platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), board.DevicePath());
        CSerialLink link;
        link.Open(1);
        if (link.GetState() != LINK_READY) {
            out << "cannot open " << board.DevicePath() << ": " << link.FailureReason() << "\n";
            return 2;
        }

        WorkingState state;
        const StandardType row = StandardTypeAt(StandardIndex(chip));
        state.m_nMemType = row.type;
        state.m_nAddrBits = row.addrBits;
        state.m_nMask = row.mask;
        memory::ApplyMemoryType(state);
        // Set after ApplyMemoryType(), so the table's page size stands whatever that call leaves
        // in the state.
        state.m_nPage = row.page;
        state.m_bLinkReady = 1;

        // One buffer serves all three operations in this order: the read comes first, and verify
        // and write are then handed the buffer it was given.
        for (const char* op : {"read", "verify", "write"}) {
            std::vector<double> walls, budgets, shares;
            for (int run = 0; run < runs; ++run) {
                BenchUi ui;
                clock.m_pausesMs = 0;
                clock.m_sleptNs = 0;
                // Assigned in place, because the open device holds a reference to this object.
                // Resetting here also keeps the pauses and line traffic of opening the link out of
                // the first run.
                line = LineTimes();
                QElapsedTimer wall;
                // CPU time is sampled just outside the wall timer at both ends, so the share errs
                // slightly upwards, if at all.
                const double cpuStart = cpuMs();
                wall.start();
                const QString what = QLatin1String(op);
                if (what == QLatin1String("read"))
                    memory::OnReadMemory(state, buffer.data(), link, ui);
                else if (what == QLatin1String("verify"))
                    memory::OnVerify(state, buffer.data(), link, ui);
                else
                    memory::OnWriteMemory(state, buffer.data(), link, ui);
                const double wallMs = double(wall.nsecsElapsed()) / 1e6;
                const double cpu = cpuMs() - cpuStart;
                const double budget = double(clock.m_pausesMs);
                // A transfer that asked for no pause has a budget of 0; the floating-point
                // division then gives infinity, and the run counts as missed.
                const double ratio = wallMs / budget;
                const double cpuShare = cpu / wallMs;
                const bool met = ratio <= kWallTarget && cpuShare <= kCpuTarget;
                allMet = allMet && met;
                // The four columns split up wall time minus budget. With a wall time of 10250 ms,
                // a budget of 10000, 10120 slept, 20 writing and 80 reading, late pauses are 120
                // and the rest is 30; 120 + 20 + 80 + 30 = 250. The split assumes that no counted
                // pause happens inside a device call, which would be subtracted twice.
                const double sleptMs = double(clock.m_sleptNs) / 1e6;
                const double writeMs = double(line.writeNs) / 1e6;
                const double readMs = double(line.readNs) / 1e6;
                // The messages are filled in last, so a percent marker inside them cannot swallow
                // a later value.
                out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11  (%12)\n")
                           .arg(QStringLiteral("%1 %2").arg(QLatin1String(chip), what), -14)
                           .arg(wallMs, 9, 'f', 1)
                           .arg(budget, 9, 'f', 0)
                           .arg(ratio, 6, 'f', 3)
                           .arg(cpu, 8, 'f', 1)
                           .arg(cpuShare * 100.0, 6, 'f', 2)
                           .arg(sleptMs - budget, 11, 'f', 1)
                           .arg(writeMs, 7, 'f', 1)
                           .arg(readMs, 7, 'f', 1)
                           .arg(wallMs - sleptMs - writeMs - readMs, 7, 'f', 1)
                           .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"))
                           .arg(ui.messages.join(QStringLiteral("; ")));
                out.flush();
                walls.push_back(wallMs);
                budgets.push_back(budget);
                // Kept in percent, unlike cpuShare, hence the factor of 100 where the median is
                // compared with the target.
                shares.push_back(cpuShare * 100.0);
            }
            const QString name = QStringLiteral("%1 %2, fixed pauses, boardsim")
                                     .arg(QLatin1String(chip), QLatin1String(op));
            // Wall time and budget get their medians separately, so the ratio reported below is
            // one of medians and need not equal that of any single run.
            const double wall = bench::Median(walls);
            const double budget = bench::Median(budgets);
            const double share = bench::Median(shares);
            bench::Print({QStringLiteral("pacing: ") + name, runs,
                          bench::Number(wall / 1000, 2) + QStringLiteral(" s"), QStringLiteral("its pauses"),
                          bench::Number(budget / 1000, 2) + QStringLiteral(" s"), bench::Number(wall / budget, 3),
                          QStringLiteral("<= %1").arg(kWallTarget), bench::Verdict(wall / budget <= kWallTarget)});
            bench::Print({QStringLiteral("CPU share: ") + name, runs,
                          bench::Number(share, 2) + QStringLiteral(" %"), QStringLiteral("a core"),
                          QStringLiteral("100 %"), bench::Number(share / 100, 4),
                          QStringLiteral("<= %1 %").arg(kCpuTarget * 100), bench::Verdict(share <= kCpuTarget * 100)});
        }
        // Closed while the simulator at the other end is still running.
        link.Close();
    }
    out << QStringLiteral("targets: wall <= %1 x budget, CPU <= %2% of wall: %3\n")
               .arg(kWallTarget)
               .arg(kCpuTarget * 100.0)
               .arg(allMet ? QStringLiteral("met") : QStringLiteral("MISSED"));
    out << QStringLiteral("late pauses, writes, reads, rest: ms of the wall time above the budget spent in\n"
                          "pauses that ran long, sending request bytes, collecting answers, and elsewhere\n");
    // Missed targets are reported above; the status only says whether the
    // benchmark could run, so that the other benchmarks still run after it.
    return 0;
}
