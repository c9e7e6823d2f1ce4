// SPDX-License-Identifier: GPL-3.0-or-later
#include "avrboardserver.h"

#include "avrboardoptions.h"
#include "avrmachine.h"
#include "chipmodels.h"
#include "eepromchip.h"
#include "microwirechip.h"
#include "requestlog.h"
#include "spichip.h"

#include "boardshell/boardio.h"
#include "boardshell/boardmain.h"
#include "boardshell/ptyline.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace avrboard {

namespace {

using boardshell::PtyLine;

double seconds(std::uint64_t cycles)
{
    return double(cycles) / AvrMachine::kFrequency;
}

// The simulation runs in slices of this much simulated time against the
// monotonic clock; behind it, it catches up in bursts no longer than
// kBurstMs, looking at the line in between. While the line is busy the
// slices are shorter, so an answer leaves soon after the processor sent
// it; an idle board wakes less often.
constexpr double kSliceMs = 0.5;
constexpr double kBusySliceMs = 0.1;
constexpr double kBusyForMs = 20;
// A request is mostly answered within this long of its last byte: the
// board looks again then, rather than a slice later.
constexpr double kAnswerWithinMs = 0.03;
constexpr double kBurstMs = 5;
// Lag worth a line in the log, and how often at most.
constexpr double kReportLagMs = 10;
constexpr double kLagReportEverySeconds = 1;
// Lines of the same kind before the log only counts them.
constexpr int kNotesShown = 20;
// The board has been powered for this long when the device appears, so the
// firmware is ready for the first request as on a board plugged in before.
constexpr double kPoweredMs = 100;
// An unplugged line stays up this long, so the last answer can be read.
constexpr double kUnplugGraceMs = 100;
// How often a stalled board fills its line up again: the kernel makes room
// in steps.
constexpr double kRefillMs = 5;

class Notes
{
public:
    explicit Notes(RequestLog& log) : m_log(log) {}
    void Add(const QString& text)
    {
        if (++m_nCount <= kNotesShown)
            m_log.Note(text);
        else if (m_nCount == kNotesShown + 1)
            m_log.Note(QStringLiteral("more of these are only counted"));
    }
    int Count() const { return m_nCount; }

private:
    RequestLog& m_log;
    int m_nCount = 0;
};

// The memory the options ask for: a 24Cxx on the I2C bus, or a 25xx or
// 93Cxx on its family's pins; none for an empty socket.
struct Chip {
    std::unique_ptr<EepromChip> i2c;
    std::unique_ptr<WiredChip> spi;
    std::unique_ptr<WiredChip> microwire;

    std::vector<std::uint8_t>* Memory()
    {
        if (i2c)
            return &i2c->Memory();
        if (spi)
            return &spi->Memory();
        if (microwire)
            return &microwire->Memory();
        return nullptr;
    }
};

bool makeChip(const AvrBoardOptions& options, Chip* chip, QString* error)
{
    if (const ChipModel* model = FindChipModel(options.chip)) {
        chip->i2c = std::make_unique<EepromChip>(*model);
        chip->i2c->SetWriteCycleNs(std::int64_t(options.writeCycleMs * 1e6));
        chip->i2c->SetWriteProtected(options.writeProtect);
        if (options.busKhzMax > 0)
            chip->i2c->SetRatedKhz(options.busKhzMax);
    } else {
        WiredChip* wired = nullptr;
        if (const SpiModel* model = FindSpiModel(options.chip))
            wired = (chip->spi = std::make_unique<SpiEeprom>(*model)).get();
        else if (const MicrowireModel* model = FindMicrowireModel(options.chip))
            wired = (chip->microwire = std::make_unique<MicrowireEeprom>(*model)).get();
        if (!wired)
            return true;
        wired->SetWriteCycleNs(std::int64_t(options.writeCycleMs * 1e6));
        wired->SetWriteProtected(options.writeProtect);
        if (options.busKhzMax > 0)
            wired->SetRatedKhz(options.busKhzMax);
    }
    std::vector<std::uint8_t>& memory = *chip->Memory();
    std::fill(memory.begin(), memory.end(), options.fill.value_or(0xFF));
    if (options.pattern) {
        for (std::size_t a = 0; a < memory.size(); ++a)
            memory[a] = boardshell::PatternByte(int(a));
    }
    if (!options.imageFile.isEmpty()) {
        const std::optional<QByteArray> image = boardshell::ReadImage(options.imageFile, qint64(memory.size()), error);
        if (!image)
            return false;
        // The image goes over the contents: past its end the pattern stays.
        std::copy(image->begin(), image->end(), memory.begin());
    }
    return true;
}

class Server
{
public:
    Server(const AvrBoardOptions& options, AvrMachine& machine, PtyLine& line, RequestLog& log)
        : m_options(options)
        , m_machine(machine)
        , m_line(line)
        , m_log(log)
        , m_nStartCycle(machine.Cycle())
    {
    }

    void Serve(const sigset_t& waitMask);
    void Summary();

private:
    std::uint64_t WallCycles() const;
    void ReadLine();
    void WriteLine();
    void CheckLag();
    // The board's own faults, as each request comes in whole.
    void CountRequest();
    void Unplugging();
    double WallMs() const;

    const AvrBoardOptions& m_options;
    AvrMachine& m_machine;
    PtyLine& m_line;
    RequestLog& m_log;
    std::uint64_t m_nStartCycle;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    QByteArray m_output; // answer bytes the pty has not taken yet
    double m_nWorstLagMs = 0;
    double m_nLastLagReport = -kLagReportEverySeconds;
    int m_nCounted = 0;
    bool m_bDeaf = false;     // unplugged: bytes from the program are dropped
    bool m_bStalled = false;  // the board reads nothing more
    double m_nCloseAtMs = -1; // wall ms at which an unplugged line closes
    double m_nReplugAtMs = -1;
    double m_nFilledAtMs = -kRefillMs;
    double m_nLineUsedAtMs = -kBusyForMs; // wall ms of the last byte either way
    std::uint64_t m_nLookAgainAt = 0;     // cycle: the last byte in, and its answer's time
};

double Server::WallMs() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
}

void Server::CountRequest()
{
    const int n = m_log.CompleteRequests();
    if (n == m_nCounted)
        return;
    m_nCounted = n;
    if (n == m_options.resetAfter) {
        m_line.DropUnread();
        m_output.clear();
        m_machine.Reset(AvrMachine::MsToCycles(m_options.bootDelayMs));
        m_log.Note(QStringLiteral("reset at %1").arg(seconds(m_machine.Cycle()), 0, 'f', 6));
    }
    if (n == m_options.unplugAfter) {
        m_bDeaf = true;
        m_nCloseAtMs = WallMs() + kUnplugGraceMs;
    }
    if (n == m_options.stallAfter) {
        m_bStalled = true;
        m_log.Note(QStringLiteral("stalled"));
    }
}

void Server::Unplugging()
{
    const double now = WallMs();
    if (m_nCloseAtMs >= 0 && now >= m_nCloseAtMs) {
        m_nCloseAtMs = -1;
        m_line.Unplug();
        m_output.clear();
        m_log.Note(QStringLiteral("unplugged"));
        if (m_options.replugMs >= 0)
            m_nReplugAtMs = now + m_options.replugMs;
    }
    if (m_nReplugAtMs >= 0 && now >= m_nReplugAtMs) {
        m_nReplugAtMs = -1;
        QString error;
        if (!m_line.Replug(&error)) {
            boardshell::Complain(QStringLiteral("replug: %1").arg(error));
            return;
        }
        m_bDeaf = false;
        boardshell::AnnounceDevice(m_line.DevicePath());
        m_log.Note(QStringLiteral("replugged %1").arg(m_line.DevicePath()));
    }
}

std::uint64_t Server::WallCycles() const
{
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    return m_nStartCycle
           + std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count())
                 * (AvrMachine::kFrequency / 1'000'000) / 1000;
}

void Server::Serve(const sigset_t& waitMask)
{
    const std::uint64_t idleSlice = AvrMachine::MsToCycles(kSliceMs);
    const std::uint64_t busySlice = AvrMachine::MsToCycles(kBusySliceMs);
    const std::uint64_t burst = AvrMachine::MsToCycles(kBurstMs);
    while (!boardshell::StopRequested()) {
        m_machine.RunUntil(std::min(WallCycles(), m_machine.Cycle() + burst));
        CheckLag();
        while (const std::optional<SerialLine::Byte> byte = m_machine.TakeSent()) {
            m_output.append(char(byte->value));
            m_log.FromBoard(byte->value, seconds(byte->endCycle));
            m_nLineUsedAtMs = WallMs();
        }
        WriteLine();
        m_log.Idle(seconds(m_machine.Cycle()));
        Unplugging();

        const std::uint64_t wall = WallCycles();
        const std::uint64_t slice = WallMs() - m_nLineUsedAtMs < kBusyForMs ? busySlice : idleSlice;
        std::uint64_t next = m_machine.Cycle() + slice;
        if (m_nLookAgainAt > m_machine.Cycle())
            next = std::min(next, m_nLookAgainAt);
        const std::int64_t waitNs = next > wall ? AvrMachine::CyclesToNs(next - wall) : 0;
        if (m_bStalled && WallMs() >= m_nFilledAtMs + kRefillMs) {
            m_line.Fill();
            m_nFilledAtMs = WallMs();
        }
        pollfd fds[2] = {{m_line.MasterFd(), short(m_bStalled ? 0 : POLLIN), 0}, {m_line.WatchFd(), POLLIN, 0}};
        if (!m_output.isEmpty())
            fds[0].events |= POLLOUT;
        const timespec timeout = {time_t(waitNs / 1'000'000'000), long(waitNs % 1'000'000'000)};
        const int ready = ppoll(fds, m_line.WatchFd() >= 0 ? 2 : 1, &timeout, &waitMask);
        if (ready <= 0)
            continue;
        if (fds[1].revents & POLLIN) {
            if (m_line.TakeOpened()) {
                m_line.DropUnread();
                m_output.clear();
                m_machine.Reset(AvrMachine::MsToCycles(m_options.bootDelayMs));
                m_log.Note(QStringLiteral("reset at %1").arg(seconds(m_machine.Cycle()), 0, 'f', 6));
            }
        }
        if (fds[0].revents & POLLIN)
            ReadLine();
        else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Nobody but us holds the device; do not spin on it.
            const timespec pause = {0, 1'000'000};
            nanosleep(&pause, nullptr);
        }
    }
}

void Server::ReadLine()
{
    char buffer[256];
    const ssize_t n = ::read(m_line.MasterFd(), buffer, sizeof buffer);
    if (n <= 0)
        return;
    m_nLineUsedAtMs = WallMs();
    const std::uint64_t at = std::max(WallCycles(), m_machine.Cycle());
    for (ssize_t i = 0; i < n && !m_bDeaf; ++i) {
        const SerialLine::Byte byte = m_machine.Send(std::uint8_t(buffer[i]), at);
        m_log.FromProgram(byte.value, seconds(byte.endCycle));
        m_nLookAgainAt = byte.endCycle + AvrMachine::MsToCycles(kAnswerWithinMs);
        if (m_machine.Held(byte.startCycle))
            m_log.Note(QStringLiteral("%1 lost: the processor is booting").arg(byte.value, 2, 16, QLatin1Char('0')));
        CountRequest();
    }
}

void Server::WriteLine()
{
    while (!m_output.isEmpty()) {
        const ssize_t n = ::write(m_line.MasterFd(), m_output.constData(), std::size_t(m_output.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                m_output.clear();
            return;
        }
        m_output.remove(0, qsizetype(n));
    }
}

void Server::CheckLag()
{
    const std::uint64_t wall = WallCycles();
    if (wall <= m_machine.Cycle())
        return;
    const double lagMs = seconds(wall - m_machine.Cycle()) * 1000;
    m_nWorstLagMs = std::max(m_nWorstLagMs, lagMs);
    const double now = seconds(m_machine.Cycle());
    if (lagMs >= kReportLagMs && now - m_nLastLagReport >= kLagReportEverySeconds) {
        m_log.Note(QStringLiteral("lagging %1 ms behind the wall clock at %2").arg(lagMs, 0, 'f', 1).arg(now, 0, 'f', 6));
        m_nLastLagReport = now;
    }
}

void Server::Summary()
{
    const double wall = seconds(WallCycles() - m_nStartCycle);
    const double simulated = seconds(m_machine.Cycle() - m_nStartCycle);
    m_log.Note(QStringLiteral("ran %1 s simulated in %2 s, worst lag %3 ms")
                   .arg(simulated, 0, 'f', 3)
                   .arg(wall, 0, 'f', 3)
                   .arg(m_nWorstLagMs, 0, 'f', 1));
}

} // namespace

int RunAvrBoard(const AvrBoardOptions& options)
{
    const sigset_t waitMask = boardshell::BlockStopSignals();
    // Its waits are a slice or less: the kernel's default 50 us of slack
    // would be a good part of each.
    prctl(PR_SET_TIMERSLACK, 1000UL);
    QString error;
    auto fail = [&error](int status) {
        boardshell::Complain(error);
        return status;
    };

    Chip chip;
    if (!makeChip(options, &chip, &error))
        return fail(2);
    AvrMachine machine;
    if (!machine.Load(options.firmware, &error))
        return fail(2);
    if (chip.i2c)
        machine.Bus().Attach(chip.i2c.get());
    machine.AttachSpi(chip.spi.get());
    machine.AttachMicrowire(chip.microwire.get());

    boardshell::LogStream logStream;
    if (!logStream.Open(options.logFile, &error))
        return fail(1);
    RequestLog log([&logStream](const QString& line) { logStream.Line(line); });
    Notes busNotes(log);
    Notes boardNotes(log);
    machine.Bus().SetWarningSink([&busNotes](const std::string& text, std::int64_t timeNs) {
        busNotes.Add(QStringLiteral("bus: %1 at %2").arg(QString::fromStdString(text)).arg(timeNs / 1e9, 0, 'f', 6));
    });
    // The SPI and Microwire parts check their clocks as the bus does.
    for (WiredChip* wired : {chip.spi.get(), chip.microwire.get()}) {
        if (wired)
            wired->SetWarningSink([&busNotes](const std::string& text, std::int64_t timeNs) {
                busNotes.Add(
                    QStringLiteral("bus: %1 at %2").arg(QString::fromStdString(text)).arg(timeNs / 1e9, 0, 'f', 6));
            });
    }
    machine.SetNoteSink([&boardNotes, &machine](const std::string& text) {
        boardNotes.Add(QStringLiteral("board: %1 at %2")
                           .arg(QString::fromStdString(text))
                           .arg(seconds(machine.Cycle()), 0, 'f', 6));
    });

    {
        PtyLine line;
        if (!line.Open(&error) || (!options.linkPath.isEmpty() && !line.Link(options.linkPath, &error))
            || (options.resetOnOpen && !line.WatchOpens(&error)))
            return fail(1);
        machine.RunUntil(AvrMachine::MsToCycles(kPoweredMs));
        boardshell::AnnounceDevice(line.DevicePath());
        Server server(options, machine, line, log);
        server.Serve(waitMask);
        log.Flush();
        if (busNotes.Count() > 0)
            log.Note(QStringLiteral("%1 bus timing warnings").arg(busNotes.Count()));
        server.Summary();
    }

    // An empty socket saves an empty image.
    if (!options.saveFile.isEmpty()) {
        const std::vector<std::uint8_t>* memory = chip.Memory();
        const QByteArray image = memory ? QByteArray(reinterpret_cast<const char*>(memory->data()),
                                                     qsizetype(memory->size()))
                                        : QByteArray();
        if (!boardshell::SaveImage(options.saveFile, image, &error))
            return fail(1);
    }
    return 0;
}

} // namespace avrboard
