// SPDX-License-Identifier: GPL-3.0-or-later
// The soak: cycles of detect, read, verify, write and file round trips
// through the window's code (in this process) and karvelin-cli (a process of
// its own each time) against the simulated boards, with a random fault
// between cycles. scripts/soak runs it.
//   bench_soak [--cycles N | --minutes M] [--seed S]
// The boards, in turn: karvelin-boardsim --tag KEFLS with a 24C4096, the
// same, karvelin-boardsim at the fixed pauses with a 24C32 (a whole 24C4096
// takes 25 minutes there), and karvelin-avrboard (the firmware) with a
// 24C4096 and a 1 ms write cycle. A fault is a board that misbehaves once
// (a wrong, short, long, late or missing answer, garbage, no chip, a line
// that closes or a board that stops reading; on the firmware a line closed,
// a board that stops reading or a processor reset after the nth request),
// met by the window and by karvelin-cli; it is survived when neither takes
// longer than its bound, karvelin-cli ends with an error status and not a
// signal, the window's buffer holds what it held, and the next cycle passes
// (the window's bound does not hold when it recovered and verified the
// whole chip).
// Prints every cycle, then cycles, faults survived, the peak memory of this
// process (the window's code) and its growth, karvelin-cli's peak memory,
// and the bytes that differed.

#include "avrboardprocess.h"
#include "benchreport.h"
#include "boardsimprocess.h"
#include "messagerecorder.h"
#include "scopedseam.h"
#include "testmain.h"
#include "timedprocess.h"

#include "app/memorybuffer.h"
#include "app/programmerdlg.h"
#include "boardsim/simulatedboard.h"
#include "ihex/imagefiles.h"
#include "link/seriallink.h"
#include "platform/appinfo.h"
#include "platform/filedialog.h"
#include "platform/settings.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace {

constexpr qint64 kFaultBoundMs = 60000; // one faulted command, window or CLI

enum class Kind { Tagged, FixedPauses, Firmware };

struct Cycle {
    Kind kind;
    QString chip;
    int size;
};

Cycle cycleAt(int n)
{
    static const Cycle order[] = {
        {Kind::Tagged, QStringLiteral("24C4096"), 524288},
        {Kind::Tagged, QStringLiteral("24C4096"), 524288},
        {Kind::FixedPauses, QStringLiteral("24C32"), 4096},
        {Kind::Firmware, QStringLiteral("24C4096"), 524288},
    };
    return order[n % 4];
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Tagged:
        return QStringLiteral("boardsim --tag");
    case Kind::FixedPauses:
        return QStringLiteral("boardsim");
    case Kind::Firmware:
        return QStringLiteral("avrboard");
    }
    return {};
}

long residentKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Either simulated board, started with its arguments.
class Board
{
public:
    Board(Kind kind, const QString& chip, const QStringList& extra)
    {
        QStringList arguments{QStringLiteral("--type"), chip, QStringLiteral("--pattern")};
        if (kind == Kind::Tagged)
            arguments << QStringLiteral("--tag") << QStringLiteral("KEFLS");
        if (kind == Kind::Firmware) {
            arguments << QStringLiteral("--write-time") << QStringLiteral("1");
            m_board = std::make_unique<testsupport::AvrBoardProcess>(arguments + extra);
        } else {
            m_board = std::make_unique<testsupport::BoardSimProcess>(arguments + extra);
        }
    }
    bool IsRunning() const
    {
        return std::visit([](const auto& b) { return b->IsRunning(); }, m_board);
    }
    QString ErrorText() const
    {
        return std::visit([](const auto& b) { return b->ErrorText(); }, m_board);
    }
    QString DevicePath() const
    {
        return std::visit([](const auto& b) { return b->DevicePath(); }, m_board);
    }

private:
    std::variant<std::unique_ptr<testsupport::BoardSimProcess>, std::unique_ptr<testsupport::AvrBoardProcess>> m_board;
};

// The main window on COM1, which names the board's device.
class Window
{
public:
    explicit Window(const QString& device)
    {
        platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), device);
        platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1);
        m_dlg = std::make_unique<CProgrammerDlg>();
        m_dlg->Create();
    }
    ~Window()
    {
        m_dlg.reset();
        theLink.Open(0);
    }
    bool Ready() const { return m_dlg->m_bLinkReady == 1; }
    CProgrammerDlg& dlg() { return *m_dlg; }
    testsupport::MessageRecorder& messages() { return m_messages; }

    // The last message of a command, or "" when it gave none.
    template <typename Command>
    QString Run(Command command)
    {
        m_messages.clear();
        command(*m_dlg);
        return m_messages.last();
    }

private:
    testsupport::MessageRecorder m_messages;
    std::unique_ptr<CProgrammerDlg> m_dlg;
};

QByteArray bufferBytes(int size)
{
    return QByteArray(reinterpret_cast<const char*>(MemoryBuffer), size);
}

QByteArray pattern(int size)
{
    // As karvelin-boardsim --pattern and karvelin-avrboard --pattern fill it.
    QByteArray bytes(size, 0);
    for (int a = 0; a < size; ++a)
        bytes[a] = char(boardsim::SimulatedBoard::PatternByte(a));
    return bytes;
}

int differences(const QByteArray& a, const QByteArray& b)
{
    int count = int(std::abs(a.size() - b.size()));
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        count += a[i] != b[i];
    return count;
}

QByteArray randomImage(QRandomGenerator& random, int size)
{
    QByteArray bytes(size, 0);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Totals {
    int cycles = 0;
    int failedCycles = 0;
    int faults = 0;
    int survived = 0;
    long differences = 0;
    long silentBytes = 0; // changed by the board where the line cannot tell
    long cliPeakMin = 0;
    long cliPeakMax = 0;
    std::vector<long> resident; // after each cycle, KiB

    void Cli(const bench::TimedProcess& run)
    {
        if (run.peakKiB <= 0)
            return;
        cliPeakMin = cliPeakMin == 0 ? run.peakKiB : std::min(cliPeakMin, run.peakKiB);
        cliPeakMax = std::max(cliPeakMax, run.peakKiB);
    }
};

class Soak
{
public:
    explicit Soak(quint32 seed)
        : m_random(seed)
    {
    }

    // One good cycle; false with the reason when a step went wrong.
    bool RunCycle(const Cycle& cycle, QString& why, int& differed);
    // One fault, met by the window and karvelin-cli; false when not survived.
    bool RunFault(const Cycle& cycle, QString& what, QString& why);

    Totals totals;

private:
    bench::TimedProcess Cli(const QStringList& arguments, qint64 timeoutMs)
    {
        const bench::TimedProcess run =
            bench::RunTimed(QStringLiteral(KARVELIN_CLI_PATH), arguments, {}, int(timeoutMs));
        totals.Cli(run);
        return run;
    }

    QRandomGenerator m_random;
    QTemporaryDir m_dir;
    std::optional<QString> m_fileAnswer;
    testsupport::ScopedSeam<platform::FileDialogHandler> m_files{
        platform::SetFileDialogHandler, [this](const platform::FileDialogRequest&) { return m_fileAnswer; }};
};

bool Soak::RunCycle(const Cycle& cycle, QString& why, int& differed)
{
    differed = 0;
    Board board(cycle.kind, cycle.chip, {});
    if (!board.IsRunning()) {
        why = QStringLiteral("board did not start: ") + board.ErrorText();
        return false;
    }
    const int size = cycle.size;
    const QString sized = QString::number(size);
    auto expect = [&why](const QString& step, const QString& got, const QString& wanted) {
        if (got == wanted)
            return true;
        why = QStringLiteral("%1: \"%2\", not \"%3\"").arg(step, got, wanted);
        return false;
    };
    const QString saved = m_dir.filePath(QStringLiteral("window.hex"));
    const QString written = m_dir.filePath(QStringLiteral("cli.hex"));
    const QString readBack = m_dir.filePath(QStringLiteral("read.bin"));
    const QStringList cli{QStringLiteral("-P"), board.DevicePath(), QStringLiteral("-t"), cycle.chip,
                          QStringLiteral("-q")};
    const qint64 bound = 600000;
    const QByteArray image = randomImage(m_random, size);
    const QByteArray next = randomImage(m_random, size);
    {
        Window window(board.DevicePath());
        if (!window.Ready()) {
            why = QStringLiteral("the window did not open the port");
            return false;
        }
        if (!expect(QStringLiteral("detect"), window.Run([](CProgrammerDlg& d) { d.OnDetect(); }),
                    QStringLiteral("Memory size - %1 Bytes").arg(size))
            || !expect(QStringLiteral("read"), window.Run([](CProgrammerDlg& d) { d.OnReadMemory(); }),
                       sized + QStringLiteral(" Bytes read")))
            return false;
        differed += differences(bufferBytes(size), pattern(size));
        if (!expect(QStringLiteral("verify"), window.Run([](CProgrammerDlg& d) { d.OnVerify(); }),
                    QStringLiteral("Memory O.K.")))
            return false;
        std::memcpy(MemoryBuffer, image.constData(), std::size_t(size));
        if (!expect(QStringLiteral("write"), window.Run([](CProgrammerDlg& d) { d.OnWriteMemory(); }),
                    sized + QStringLiteral(" Bytes written"))
            || !expect(QStringLiteral("verify after write"), window.Run([](CProgrammerDlg& d) { d.OnVerify(); }),
                       QStringLiteral("Memory O.K.")))
            return false;
        m_fileAnswer = saved;
        window.Run([](CProgrammerDlg& d) { d.OnSaveFile(); });
    }
    {
        // The window has closed the port: karvelin-cli takes it. The
        // program: the file the window saved against the memory, the
        // memory back into a file, then a new image written and verified.
        const bench::TimedProcess verified = Cli(cli + QStringList{QStringLiteral("verify"), saved}, bound);
        const bench::TimedProcess read = Cli(cli + QStringList{QStringLiteral("read"), readBack}, bound);
        differed += differences(readFile(readBack), image);
        // The new image as Intel HEX, as the window saves it.
        std::memcpy(MemoryBuffer, next.constData(), std::size_t(size));
        if (ihex::SaveHexImage(written, MemoryBuffer, size) != ihex::FileStatus::Ok) {
            why = QStringLiteral("cannot save ") + written;
            return false;
        }
        const bench::TimedProcess wrote = Cli(cli + QStringList{QStringLiteral("write"), written}, bound);
        if (verified.exitCode != 0 || read.exitCode != 0 || wrote.exitCode != 0) {
            why = QStringLiteral("karvelin-cli verify, read, write: status %1, %2, %3")
                      .arg(verified.exitCode)
                      .arg(read.exitCode)
                      .arg(wrote.exitCode);
            return false;
        }
    }
    {
        // The window, opened again, opens the file and finds it in the memory.
        Window window(board.DevicePath());
        if (!expect(QStringLiteral("detect again"), window.Run([](CProgrammerDlg& d) { d.OnDetect(); }),
                    QStringLiteral("Memory size - %1 Bytes").arg(size)))
            return false;
        m_fileAnswer = written;
        window.Run([](CProgrammerDlg& d) { d.OnOpenFile(); });
        differed += differences(bufferBytes(size), next);
        if (!expect(QStringLiteral("verify of the opened file"), window.Run([](CProgrammerDlg& d) { d.OnVerify(); }),
                    QStringLiteral("Memory O.K.")))
            return false;
    }
    if (differed > 0) {
        why = QStringLiteral("%1 bytes differed").arg(differed);
        return false;
    }
    return true;
}

bool Soak::RunFault(const Cycle& cycle, QString& what, QString& why)
{
    // The fault meets a whole-chip command early, after a few requests.
    const int nth = 1 + int(m_random.bounded(12));
    QStringList extra;
    bool silentData = false;
    if (cycle.kind == Kind::Firmware) {
        static const char* const faults[] = {"--unplug-after", "--stall-after", "--reset-after"};
        const char* fault = faults[m_random.bounded(3)];
        extra << QLatin1String(fault) << QString::number(nth + 2);
        what = QStringLiteral("avrboard %1 %2").arg(QLatin1String(fault)).arg(nth + 2);
    } else {
        static const char* const faults[] = {"no-answer", "wrong-byte", "short", "long",  "late",
                                             "garbage",   "no-chip",    "unplug", "stall"};
        // The requests the program sends to each board: a tagged one gets
        // long reads and the switches of bus and line.
        static const char* const fixedKinds[] = {"read", "write", "detect", "begin-read", "any"};
        static const char* const taggedKinds[] = {"long-read", "write",     "detect",       "begin-read",
                                                  "bus-speed", "line-speed", "line-confirm", "any"};
        const bool tagged = cycle.kind == Kind::Tagged;
        const char* kind = tagged ? taggedKinds[m_random.bounded(8)] : fixedKinds[m_random.bounded(5)];
        // Reads and writes come by the thousand, the rest once or twice.
        const QByteArray name(kind);
        const bool many = name == "read" || name == "long-read" || name == "write" || name == "any";
        QString fault = QLatin1String(faults[m_random.bounded(9)]);
        fault += QStringLiteral(",on=%1,nth=%2").arg(QLatin1String(kind)).arg(many ? nth : 1);
        if (fault.startsWith(QLatin1String("late")))
            fault += QStringLiteral(",delay=%1").arg(50 + m_random.bounded(500));
        extra << QStringLiteral("--fault") << fault;
        what = kindName(cycle.kind) + QStringLiteral(" --fault ") + fault;
        // The line has no checksums: a wrong data byte in a read's answer
        // is the memory's byte as far as any program can tell.
        silentData = fault.startsWith(QLatin1String("wrong-byte")) && (many && name != "write");
    }
    const int size = cycle.size;
    const QByteArray held = randomImage(m_random, size);
    {
        // The window: a write, then a verify, each with what it holds.
        Board board(cycle.kind, cycle.chip, extra);
        if (!board.IsRunning()) {
            why = QStringLiteral("board did not start: ") + board.ErrorText();
            return false;
        }
        Window window(board.DevicePath());
        std::memcpy(MemoryBuffer, held.constData(), std::size_t(size));
        QElapsedTimer timer;
        timer.start();
        QStringList messages;
        if (window.Ready()) {
            messages << window.Run([](CProgrammerDlg& d) { d.OnDetect(); });
            messages << window.Run([](CProgrammerDlg& d) { d.OnWriteMemory(); });
            messages << window.Run([](CProgrammerDlg& d) { d.OnVerify(); });
        }
        const qint64 took = timer.elapsed();
        what += QStringLiteral("; window (%1 s): ").arg(bench::Number(double(took) / 1000, 1))
                + messages.join(QStringLiteral(" / "));
        // A board that recovers (a processor reset, a late answer) may let
        // the whole write and verify run, on a slower line: no bound then.
        const bool recovered = !messages.isEmpty() && messages.last() == QLatin1String("Memory O.K.");
        if (!recovered && took > 3 * kFaultBoundMs) {
            why = QStringLiteral("the window took %1 ms").arg(took);
            return false;
        }
        // Detect sets the type of the chip the board names; with the
        // fault's chip the size may differ, so only what it still holds.
        const int kept = std::min(size, window.dlg().m_nMemSize);
        if (differences(bufferBytes(kept), held.left(kept)) != 0) {
            why = QStringLiteral("the window's buffer changed");
            return false;
        }
    }
    {
        Board board(cycle.kind, cycle.chip, extra);
        if (!board.IsRunning()) {
            why = QStringLiteral("board did not start: ") + board.ErrorText();
            return false;
        }
        const QString file = m_dir.filePath(QStringLiteral("fault.bin"));
        QElapsedTimer timer;
        timer.start();
        // A read that recovers runs to its end, perhaps on a slower line;
        // one that gives up must do so within the bound.
        const bench::TimedProcess read =
            Cli({QStringLiteral("-P"), board.DevicePath(), QStringLiteral("-t"), cycle.chip, QStringLiteral("-q"),
                 QStringLiteral("read"), file},
                20 * kFaultBoundMs);
        const qint64 took = timer.elapsed();
        what += QStringLiteral("; karvelin-cli read (%1 s): status %2")
                    .arg(bench::Number(double(took) / 1000, 1))
                    .arg(read.exitCode);
        if (!read.exited) {
            why = QStringLiteral("karvelin-cli did not end by itself (killed after %1 ms or by a signal)").arg(took);
            return false;
        }
        if (read.exitCode != 0 && took > kFaultBoundMs) {
            why = QStringLiteral("karvelin-cli gave up after %1 ms").arg(took);
            return false;
        }
        // A read that says it is complete holds the memory, but for what
        // the line cannot tell.
        const int wrong = read.exitCode == 0 ? differences(readFile(file), pattern(size)) : 0;
        if (silentData) {
            totals.silentBytes += wrong;
            what += QStringLiteral(", %1 bytes as the board changed them").arg(wrong);
        } else if (wrong > 0) {
            totals.differences += wrong;
            why = QStringLiteral("karvelin-cli read ended well, with %1 bytes wrong").arg(wrong);
            return false;
        }
        if (read.exitCode != 0 && read.exitCode != 3) {
            why = QStringLiteral("karvelin-cli ended with status %1").arg(read.exitCode);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::PrepareEnvironment();
    int cycles = 0;
    double minutes = 60;
    quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--cycles") == 0)
            cycles = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = quint32(std::strtoul(argv[++i], nullptr, 10));
    }
    QApplication app(argc, argv);
    testsupport::AfterApplication();
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));
    QTextStream out(stdout);
    out << QStringLiteral("soak: %1, seed %2\n")
               .arg(cycles > 0 ? QStringLiteral("%1 cycles").arg(cycles) : QStringLiteral("%1 minutes").arg(minutes))
               .arg(seed);
    out.flush();

    Soak soak(seed);
    Totals& totals = soak.totals;
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 deadline = qint64(minutes * 60000);
    bool faultPending = false; // the last fault, until the cycle after it passes
    for (int n = 0;; ++n) {
        const Cycle cycle = cycleAt(n);
        QString why;
        int differed = 0;
        QElapsedTimer took;
        took.start();
        const bool passed = soak.RunCycle(cycle, why, differed);
        ++totals.cycles;
        totals.differences += differed;
        totals.failedCycles += passed ? 0 : 1;
        totals.survived += passed && faultPending ? 1 : 0;
        faultPending = false;
        totals.resident.push_back(residentKiB("VmRSS:"));
        out << QStringLiteral("cycle %1 %2 %3: %4 in %5 s, resident %6 KiB\n")
                   .arg(n + 1, 4)
                   .arg(kindName(cycle.kind), cycle.chip)
                   .arg(passed ? QStringLiteral("passed") : QStringLiteral("FAILED (%1)").arg(why))
                   .arg(bench::Number(double(took.elapsed()) / 1000, 1))
                   .arg(totals.resident.back());
        out.flush();
        if (cycles > 0 ? n + 1 >= cycles : elapsed.elapsed() >= deadline)
            break;
        // The fault between this cycle and the next, on the next one's board.
        QString what;
        QString faultWhy;
        ++totals.faults;
        faultPending = soak.RunFault(cycleAt(n + 1), what, faultWhy);
        out << QStringLiteral("  fault %1: %2%3\n")
                   .arg(totals.faults)
                   .arg(what)
                   .arg(faultPending ? QString() : QStringLiteral(" -- NOT SURVIVED: ") + faultWhy);
        out.flush();
    }

    const long peak = residentKiB("VmHWM:");
    const std::vector<long>& resident = totals.resident;
    const long first = resident.empty() ? 0 : resident.front();
    const long last = resident.empty() ? 0 : resident.back();
    out << QStringLiteral("\nsoak done in %1 min: %2 cycles (%3 failed), %4 of %5 faults survived, %6 bytes differed\n")
               .arg(bench::Number(double(elapsed.elapsed()) / 60000, 1))
               .arg(totals.cycles)
               .arg(totals.failedCycles)
               .arg(totals.survived)
               .arg(totals.faults)
               .arg(totals.differences);
    out << QStringLiteral("the window's code (this process): peak %1 KiB, resident after the first cycle %2 KiB, "
                          "after the last %3 KiB, growth %4 KiB\n")
               .arg(peak)
               .arg(first)
               .arg(last)
               .arg(last - first);
    out << QStringLiteral("bytes a wrong data byte of the board changed in a complete read, as no program can tell: "
                          "%1\n")
               .arg(totals.silentBytes);
    out << QStringLiteral("karvelin-cli: peak memory %1 to %2 KiB over its runs\n")
               .arg(totals.cliPeakMin)
               .arg(totals.cliPeakMax);
    out.flush();
    return totals.failedCycles == 0 && totals.survived == totals.faults && totals.differences == 0 ? 0 : 1;
}
