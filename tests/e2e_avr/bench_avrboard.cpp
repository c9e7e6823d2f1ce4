// SPDX-License-Identifier: GPL-3.0-or-later
// The board's firmware on karvelin-avrboard, through the program's own
// requests on a pseudo-terminal. First the firmware's answer time for each
// request kind, from the board's log (simulated time from the end of the
// request to the end of its answer), against the pause the program waits;
// then a whole 24C256 (--quick: 24C32) read and write against the protocol's
// pause budget, the median of several runs (--runs N).

#include "avrboardprocess.h"
#include "benchreport.h"
#include "testmain.h"

#include "link/requests.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "memory/transferui.h"
#include "memory/transfers.h"
#include "platform/settings.h"
#include "resources/transfertexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <vector>

using testsupport::AvrBoardProcess;

namespace {

// How many times each request is timed.
constexpr int kRepeats = 16;

// One line of the answer-time table. The name is more than a label: timeRequests() looks for the
// beginnings "read type 2" and "read type 3" to decide where a begin-read has to go first, so
// renaming those entries changes what is sent. The chip must be one that main() runs, or the entry
// is passed over.
struct RequestKind {
    const char* name;
    const char* chip;
    int pauseMs;
    // Receives the repeat number, 0 to 15, from which the reads and writes can derive a fresh
    // address.
    std::function<void(CSerialLink&, int repeat)> send;
};

const std::array<std::uint8_t, 16> kData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// dataBytes may be at most 16, the size of kData: the span is built from a pointer and a length
// and checks nothing.
void writeAt(CSerialLink& link, std::initializer_list<std::uint8_t> address, int dataBytes)
{
    const std::vector<std::uint8_t> bytes(address);
    board::RequestWrite(link, bytes, std::span(kData.data(), std::size_t(dataBytes)));
}

// One part per family; reads of types 2 and 3 run in the session a
// begin-read opened just before them.
const std::vector<RequestKind>& requestKinds()
{
    // Static, so each entry keeps its address and timeRequests() can recognise a kind by its
    // pointer. The addresses come from the repeat number r. The type 2 read steps to the next
    // block after eight reads, since 8 x 32 = 256 bytes. The type 1 read goes round 0, 32, 64, 96.
    // The type 3 write puts r in the high address byte, so r = 3 writes at 768.
    static const std::vector<RequestKind> kinds = {
        {"version", "24C16", PAUSE_VERSION_MS, [](CSerialLink& l, int) { board::RequestVersion(l); }},
        {"detect 24C16", "24C16", PAUSE_DETECT_MS, [](CSerialLink& l, int) { board::RequestDetect(l); }},
        {"probe", "24C16", PAUSE_PROBE_MS, [](CSerialLink& l, int) { board::RequestProbe(l, TYPE_BYTE_ADDR); }},
        {"begin read z", "24C16", PAUSE_BEGIN_READ_MS,
         [](CSerialLink& l, int) { board::RequestBeginRead(l, TYPE_BYTE_ADDR); }},
        {"read type 2, 32", "24C16", PAUSE_READ_MS,
         [](CSerialLink& l, int r) { board::RequestRead(l, std::uint8_t(DEV_ADDR_BASE | (r / 8)), 32); }},
        {"write type 2, 16", "24C16", PAUSE_WRITE_MS,
         [](CSerialLink& l, int r) { writeAt(l, {std::uint8_t(DEV_ADDR_BASE | (r / 16)), std::uint8_t(r * 16)}, 16); }},
        {"detect AT24C01!", "AT24C01!", PAUSE_DETECT_MS, [](CSerialLink& l, int) { board::RequestDetect(l); }},
        {"probe AT24C01!", "AT24C01!", PAUSE_PROBE_MS,
         [](CSerialLink& l, int) { board::RequestProbe(l, TYPE_AT24C01); }},
        {"read type 1, 32", "AT24C01!", PAUSE_READ_MS,
         [](CSerialLink& l, int r) { board::RequestRead(l, std::uint8_t((r % 4) * 32), 32); }},
        {"write type 1, 4", "AT24C01!", PAUSE_WRITE_MS,
         [](CSerialLink& l, int r) { writeAt(l, {std::uint8_t(r * 4)}, 4); }},
        {"detect 24C256", "24C256", PAUSE_DETECT_MS, [](CSerialLink& l, int) { board::RequestDetect(l); }},
        {"begin read Z", "24C256", PAUSE_BEGIN_READ_MS,
         [](CSerialLink& l, int) { board::RequestBeginRead(l, TYPE_WORD_ADDR); }},
        {"read type 3, 32", "24C256", PAUSE_READ_MS,
         [](CSerialLink& l, int) { board::RequestRead(l, DEV_ADDR_BASE, 32); }},
        {"write type 3, 16", "24C256", PAUSE_WRITE_MS,
         [](CSerialLink& l, int r) { writeAt(l, {DEV_ADDR_BASE, std::uint8_t(r), 0}, 16); }},
    };
    return kinds;
}

// Lets a transfer run without a window: the progress calls do nothing, and the closing messages
// are collected for the result line.
class QuietUi final : public TransferUi
{
public:
    void Ended(const memory::TransferResult& result) override { messages << TransferText(result); }
    void OpenProgress() override {}
    void StepProgress() override {}
    void CloseProgress() override {}

    QStringList messages;
};

// One simulated board with its log folder and the link to it. Members are destroyed in reverse
// order, so the link goes first, then the process, and the folder holding the log last.
struct Board {
    QTemporaryDir dir;
    std::unique_ptr<AvrBoardProcess> process;
    CSerialLink link;

    QString Log() const { return dir.filePath(QStringLiteral("requests.log")); }
    // Returns false with a line of explanation when the board does not run or the port does not
    // open; the caller must then send nothing.
    bool Start(const QString& chip, QTextStream& out)
    {
        process = std::make_unique<AvrBoardProcess>(
            QStringList{QStringLiteral("--type"), chip, QStringLiteral("--pattern"), QStringLiteral("--log"), Log()});
        if (!process->IsRunning()) {
            out << "karvelin-avrboard did not start: " << process->ErrorText() << "\n";
            return false;
        }
        // The pseudo-terminal's path is known only once the process runs, and the mapping for COM1
        // has to be written before port 1 is opened.
        platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), process->DevicePath());
        link.Open(1);
        if (link.GetState() != LINK_READY) {
            out << "cannot open " << process->DevicePath() << ": " << link.FailureReason() << "\n";
            return false;
        }
        return true;
    }
    // The link is closed while the board still runs, then the board is stopped. The dir member
    // stays, so the log can still be read afterwards.
    void Stop()
    {
        link.Close();
        process->Stop();
    }
};

// The log's times are in seconds: an answer ending 0.012 s after its request gives 12 ms. A
// request without an answer gives -1, which no real answer time can be mistaken for.
double answerMs(const AvrBoardProcess::Exchange& e)
{
    return e.answer.isEmpty() ? -1 : (e.answerEnd - e.requestEnd) * 1000.0;
}

QString simulationNote(const QString& log)
{
    const QStringList ran = AvrBoardProcess::Notes(log).filter(QStringLiteral("simulated in"));
    // The last matching note is taken; without one the line stays empty.
    return ran.isEmpty() ? QString() : ran.last();
}

// Every request of one part, kRepeats times each; the log tells the times.
bool timeRequests(const QString& chip, QTextStream& out, bool* allMet)
{
    Board board;
    if (!board.Start(chip, out))
        return false;
    // Runs parallel to the log: entry i is the kind behind exchange i. A null pointer marks a
    // begin-read sent just to open a session, which is left out of the times.
    std::vector<const RequestKind*> sent;
    for (const RequestKind& kind : requestKinds()) {
        if (QLatin1String(kind.chip) != chip)
            continue;
        for (int r = 0; r < kRepeats; ++r) {
            // Type 2 reads change block at r = 0 and r = 8, and each block gets a session of its
            // own. Type 3 reads stay in the one session opened at r = 0.
            if (QLatin1String(kind.name).startsWith(QLatin1String("read type 2")) && r % 8 == 0) {
                board::RequestBeginRead(board.link, TYPE_BYTE_ADDR);
                sent.push_back(nullptr);
            } else if (QLatin1String(kind.name).startsWith(QLatin1String("read type 3")) && r == 0) {
                board::RequestBeginRead(board.link, TYPE_WORD_ADDR);
                sent.push_back(nullptr);
            }
            kind.send(board.link, r);
            sent.push_back(&kind);
        }
    }
    // The board is stopped before the log is read, so that the log is complete.
    board.Stop();
    const QVector<AvrBoardProcess::Exchange> exchanges = AvrBoardProcess::Exchanges(board.Log());
    // Times are matched to kinds by position, so one missing or extra log entry would shift all
    // those after it. For the 24C16 the count is 6 kinds x 16 repeats plus 2 begin-reads, 98 in
    // all.
    if (exchanges.size() != qsizetype(sent.size())) {
        out << chip << ": the log holds " << exchanges.size() << " requests, " << sent.size() << " were sent\n";
        return false;
    }
    for (const RequestKind& kind : requestKinds()) {
        if (QLatin1String(kind.chip) != chip)
            continue;
        std::vector<double> times;
        int unanswered = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            // The comparison is of addresses, which also passes over the null entries.
            if (sent[i] != &kind)
                continue;
            const double ms = answerMs(exchanges[qsizetype(i)]);
            if (ms < 0)
                ++unanswered;
            else
                times.push_back(ms);
        }
        // Once sorted, the first entry is the minimum, the last the maximum and the middle one the
        // median.
        std::sort(times.begin(), times.end());
        const double worst = times.empty() ? 0 : times.back();
        // One unanswered request is enough to miss, and an answer that takes exactly the pause
        // misses too. allMet is combined with the old value, so a later success cannot wipe out an
        // earlier miss.
        const bool met = unanswered == 0 && worst < kind.pauseMs;
        *allMet = *allMet && met;
        out.flush();
        // With 16 times this is the ninth, the upper of the two middle ones.
        const double median = times.empty() ? 0 : times[times.size() / 2];
        bench::Print({QStringLiteral("firmware answer, simulated: %1, median (max)").arg(QLatin1String(kind.name)),
                      kRepeats, QStringLiteral("%1 ms (%2)").arg(bench::Number(median, 2), bench::Number(worst, 2)),
                      QStringLiteral("the program's pause"), QStringLiteral("%1 ms").arg(kind.pauseMs),
                      bench::Number(worst / kind.pauseMs, 3), QStringLiteral("max < pause"), bench::Verdict(met)});
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8\n")
                   .arg(QLatin1String(kind.name), -18)
                   .arg(int(times.size()), 3)
                   .arg(times.empty() ? 0 : times.front(), 8, 'f', 2)
                   .arg(times.empty() ? 0 : times[times.size() / 2], 8, 'f', 2)
                   .arg(worst, 8, 'f', 2)
                   .arg(kind.pauseMs, 6)
                   .arg(worst / kind.pauseMs * 100.0, 6, 'f', 1)
                   .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED (%1 unanswered)").arg(unanswered));
    }
    out << "   " << simulationNote(board.Log()) << "\n";
    out.flush();
    // True means that the measurement took place; missed targets are told through allMet alone.
    return true;
}

// A whole 24C256 through the firmware with the program's transfers.
bool timeWholeChip(QTextStream& out, bool* allMet, const char* chip, int typeIndex, int runCount)
{
    Board board;
    if (!board.Start(QLatin1String(chip), out))
        return false;
    WorkingState state;
    // typeIndex has to be the row of the same part as chip: the name sets up the board, the row
    // sets up the program, and nothing here compares the two.
    const StandardType row = StandardTypeAt(typeIndex);
    state.m_nMemType = row.type;
    state.m_nAddrBits = row.addrBits;
    state.m_nMask = row.mask;
    // Comes after the type, address bits and mask it works from. The page is set after it, so the
    // row's own value is the one that stands.
    memory::ApplyMemoryType(state);
    state.m_nPage = row.page;
    state.m_bLinkReady = 1;
    // Starts as zeros and is filled by the first read; the write that follows then sends back what
    // was read.
    std::vector<std::uint8_t> buffer(std::size_t(kMemoryBufferSize), 0);

    struct Run {
        const char* name;
        double wallMs;
        int firstExchange;
        QStringList messages;
    };
    std::vector<Run> runs;
    for (int run = 0; run < runCount; ++run) {
        for (const char* name : {"read", "write"}) {
            // A new object for each transfer, so its messages belong to that transfer alone.
            QuietUi ui;
            // The number of exchanges logged so far is the index of the first one this transfer
            // will make. The log is read before the stopwatch starts, so parsing it is not part of
            // the wall time.
            const int first = int(AvrBoardProcess::Exchanges(board.Log()).size());
            QElapsedTimer wall;
            wall.start();
            if (QLatin1String(name) == QLatin1String("read"))
                memory::OnReadMemory(state, buffer.data(), board.link, ui);
            else
                memory::OnWriteMemory(state, buffer.data(), board.link, ui);
            runs.push_back({name, double(wall.nsecsElapsed()) / 1e6, first, ui.messages});
        }
    }
    board.Stop();

    const QVector<AvrBoardProcess::Exchange> exchanges = AvrBoardProcess::Exchanges(board.Log());
    struct Figures {
        std::vector<double> walls, budgets, worst;
    };
    std::map<QString, Figures> figures;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        // A run's exchanges end where the next run's begin, and the last run's at the end of the
        // log. With starts at 0 and 10, the first run owns 0 to 9.
        const int end = r + 1 < runs.size() ? runs[r + 1].firstExchange : int(exchanges.size());
        double budget = 0;
        double worst = 0;
        for (int i = runs[r].firstExchange; i < end; ++i) {
            const QString& request = exchanges[i].request;
            // Requests are told apart by their bytes as hex text: a first byte of 50 is a probe, a
            // lone 5A is the begin-read for word addresses, and whatever else is left counts as a
            // data request.
            const int pause = request.startsWith(QLatin1String("50 "))   ? PAUSE_PROBE_MS
                              : request == QLatin1String("5A")           ? PAUSE_BEGIN_READ_MS
                                                                         : PAUSE_READ_MS; // reads and writes
            budget += pause;
            // The answers to probes and begin-reads are left out, because worst is held against
            // the pause for data requests.
            if (pause == PAUSE_READ_MS)
                worst = std::max(worst, answerMs(exchanges[i]));
        }
        const double ratio = runs[r].wallMs / budget;
        // The pauses are the least a transfer can take, so the ratio shows what is added on top of
        // them. A budget of 10000 ms allows a wall time of up to 10500 ms.
        const bool met = worst < PAUSE_READ_MS && ratio <= 1.05;
        *allMet = *allMet && met;
        Figures& f = figures[QLatin1String(runs[r].name)];
        f.walls.push_back(runs[r].wallMs);
        f.budgets.push_back(budget);
        f.worst.push_back(worst);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6  %7 (%8)\n")
                   .arg(QLatin1String(runs[r].name), -6)
                   .arg(end - runs[r].firstExchange, 9)
                   .arg(runs[r].wallMs, 10, 'f', 0)
                   .arg(budget, 10, 'f', 0)
                   .arg(ratio, 6, 'f', 3)
                   .arg(worst, 12, 'f', 2)
                   .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"))
                   .arg(runs[r].messages.join(QStringLiteral("; ")));
    }
    out << "   " << simulationNote(board.Log()) << "\n";
    out.flush();
    for (const auto& [name, f] : figures) {
        // Wall time and budget are medians, so one slow run does not decide the ratio. The worst
        // answer is the maximum over the runs, so a single late answer still misses the target.
        const double wall = bench::Median(f.walls);
        const double budget = bench::Median(f.budgets);
        const double worst = *std::max_element(f.worst.begin(), f.worst.end());
        bench::Print({QStringLiteral("pacing: %1 %2, fixed pauses, firmware").arg(QLatin1String(chip), name),
                      runCount,
                      bench::Number(wall / 1000, 2) + QStringLiteral(" s"), QStringLiteral("its pauses"),
                      bench::Number(budget / 1000, 2) + QStringLiteral(" s"), bench::Number(wall / budget, 3),
                      QStringLiteral("<= 1.05, answers < 30 ms"),
                      bench::Verdict(wall / budget <= 1.05 && worst < PAUSE_READ_MS)});
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // A private settings folder: the port mapping must not land in the
    // user's own settings.
    testsupport::PrepareEnvironment();
    // Read before QApplication is created, since that removes the arguments it recognises from
    // argc and argv.
    const bench::Options options = bench::ParseOptions(argc, argv);
    QApplication app(argc, argv);
    testsupport::AfterApplication();
    QTextStream out(stdout);
    // Has to come before the first Board::Start(), which writes the port mapping into the
    // settings.
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));

    bool allMet = true;
    out << "Answer times of the firmware, end of request to end of answer, simulated ms:\n";
    // The column widths repeat those of the result lines in timeRequests(); change both together
    // or the table no longer lines up.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8\n")
               .arg(QStringLiteral("request"), -18)
               .arg(QStringLiteral("n"), 3)
               .arg(QStringLiteral("min"), 8)
               .arg(QStringLiteral("median"), 8)
               .arg(QStringLiteral("max"), 8)
               .arg(QStringLiteral("pause"), 6)
               .arg(QStringLiteral("max %"), 6)
               .arg(QStringLiteral("target: max below the pause"));
    // Each part gets a board of its own, started and stopped within the call. These must be the
    // chip names used in requestKinds().
    for (const char* chip : {"24C16", "AT24C01!", "24C256"}) {
        if (!timeRequests(QLatin1String(chip), out, &allMet))
            return 2;
    }

    const char* chip = options.quick ? "24C32" : "24C256";
    out << "\nA whole " << chip << " through the firmware:\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6  %7\n")
               .arg(QStringLiteral("run"), -6)
               .arg(QStringLiteral("requests"), 9)
               .arg(QStringLiteral("wall ms"), 10)
               .arg(QStringLiteral("budget ms"), 10)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("worst answer"), 12)
               .arg(QStringLiteral("target: answers inside 30 ms, wall <= 1.05 x budget"));
    // 8 and 11 are the list rows of the 24C32 and the 24C256, so the choice has to follow the one
    // made for chip above. A status of 2 means that the benchmark could not run.
    if (!timeWholeChip(out, &allMet, chip, options.quick ? 8 : 11, bench::Runs(options, 3, 3)))
        return 2;
    out << QStringLiteral("targets: %1\n").arg(allMet ? QStringLiteral("met") : QStringLiteral("MISSED"));
    // Missed targets are reported above; the status only says whether the
    // benchmark could run.
    return 0;
}
