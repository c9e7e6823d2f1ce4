// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory of the programs during whole-chip transfers on a 24C4096
// (--quick: 24C256) on karvelin-boardsim --tag KEFLS, which moves the whole
// chip in seconds: karvelin-cli reading and writing it beside the same
// program only asking for the memory type (detect), and the window's code reading,
// verifying and writing it beside the window opened and closed. The kernel's
// count of each process's peak resident memory, the median of several runs
// (--runs N). karvelin-cli's peak is read while it runs, every 2 ms; the
// window's code reports its own.
//   bench_memory --window idle|transfer FILE   one run of the window's code,
//                                              its peak memory into FILE

#include "benchreport.h"
#include "boardsimprocess.h"
#include "messagerecorder.h"
#include "testmain.h"
#include "timedprocess.h"

#include "app/programmerdlg.h"
#include "link/seriallink.h"
#include "platform/settings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The window's part: 0 when every message was the expected one.
int windowRun(int argc, char** argv, bool transfer, int size, const QString& report)
{
    // main comes here before it makes its own QCoreApplication, because a process may hold just
    // one application object.
    QApplication app(argc, argv);
    testsupport::AfterApplication();
    platform::SetRegistryKey(QStringLiteral("Oldrevant"));
    testsupport::MessageRecorder messages;
    // 0 is a good run, 3 a link that was not ready, 1 unexpected messages, 4 a report that could
    // not be written, which replaces an earlier value. Figure::Add counts a run with any status
    // but 0 as failed.
    int status = 0;
    {
        // The inner block destroys the window before the link is closed and the peak is read, so
        // the figure covers its teardown too.
        CProgrammerDlg dlg;
        dlg.Create();
        if (dlg.m_bLinkReady != 1)
            status = 3;
        if (transfer && status == 0) {
            dlg.OnDetect();
            dlg.OnReadMemory();
            dlg.OnVerify();
            dlg.OnWriteMemory();
            // The lists are compared whole, so a missing, extra or reordered message fails the
            // run. With --quick the second text is "32768 Bytes read".
            const QStringList expected{QStringLiteral("Memory size - %1 Bytes").arg(size),
                                       QStringLiteral("%1 Bytes read").arg(size), QStringLiteral("Memory O.K."),
                                       QStringLiteral("%1 Bytes written").arg(size)};
            if (messages.texts() != expected) {
                std::fprintf(stderr, "messages: %s\n", qPrintable(messages.texts().join(QStringLiteral("; "))));
                status = 1;
            }
        }
    }
    theLink.Open(0);
    // A peak never falls, so reading it this late still gives the highest value of the run.
    const long peak = bench::PeakKiB(QStringLiteral("/proc/self/status"));
    QFile out(report);
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::number(qlonglong(peak))) <= 0)
        status = 4;
    return status;
}

// Gives 0 when the file is missing or holds no number, which Figure::Add takes as nothing
// reported.
long readPeak(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLong() : 0;
}

// The samples of one kind of run. Failed runs are only counted, so they do not pull the median.
struct Figure {
    std::vector<double> peakKiB;
    int failed = 0;

    // A peak the process reported itself wins over the one sampled from outside; the karvelin-cli
    // runs pass none and use the sampled one.
    void Add(const bench::TimedProcess& run, long reported = 0)
    {
        if (run.exited && run.exitCode == 0)
            peakKiB.push_back(double(reported > 0 ? reported : run.peakKiB));
        else
            ++failed;
    }
    double MiB() const { return bench::Median(peakKiB) / 1024; }
};

// One row of the report, with the ratio of the two medians: 30 MiB against 12 MiB gives 2.50. A
// peer median of 0 prints "-" instead of dividing by it. The run count is that of the good runs of
// ours, while the failures are summed over both figures.
void printRow(const QString& figure, const Figure& ours, const QString& comparison, const Figure& peer)
{
    bench::Print({figure, int(ours.peakKiB.size()), bench::Number(ours.MiB(), 1) + QStringLiteral(" MiB"), comparison,
                  bench::Number(peer.MiB(), 1) + QStringLiteral(" MiB"),
                  peer.MiB() > 0 ? bench::Number(ours.MiB() / peer.MiB(), 2) : QStringLiteral("-"),
                  QStringLiteral("-"),
                  ours.failed + peer.failed ? QStringLiteral("%1 runs failed").arg(ours.failed + peer.failed)
                                            : QStringLiteral("-")});
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::ParseOptions(argc, argv);
    const QString chip = options.quick ? QStringLiteral("24C256") : QStringLiteral("24C4096");
    // The chip's size in bytes, 4096 * 1024 / 8 = 524288 or 256 * 1024 / 8 = 32768. It must agree
    // with the chip above, since windowRun expects it in the messages.
    const int size = options.quick ? 32768 : 524288;
    // The bound leaves room for the two values after --window. Any word but "transfer" gives the
    // idle run.
    for (int i = 1; i + 2 < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0)
            return windowRun(argc, argv, std::strcmp(argv[i + 1], "transfer") == 0, size,
                             QFile::decodeName(argv[i + 2]));
    }

    testsupport::PrepareEnvironment();
    const int runs = bench::Runs(options, 5, 3);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    testsupport::BoardSimProcess board({QStringLiteral("--type"), chip, QStringLiteral("--pattern"),
                                        QStringLiteral("--tag"), QStringLiteral("KEFLS")});
    if (!board.IsRunning()) {
        out << "karvelin-boardsim did not start: " << board.ErrorText() << "\n";
        return 2;
    }
    // The window runs get no device path as an argument, so the board is remembered in the
    // settings before the first of them starts.
    bench::RememberBoardOnCom1(board.DevicePath());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("image.bin"));
    const QString report = dir.filePath(QStringLiteral("peak"));
    const QString cli = QStringLiteral(KARVELIN_CLI_PATH);
    // The window's code runs in a new process of this same program each time, so no run inherits
    // the peak of an earlier one.
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList common{QStringLiteral("-P"), board.DevicePath(), QStringLiteral("-t"), chip,
                             QStringLiteral("-q")};
    // Handed on so that the child works out the same size; without it, it would expect 524288
    // bytes from a 24C256 and end with status 1.
    const QStringList quick = options.quick ? QStringList{QStringLiteral("--quick")} : QStringList{};
    Figure cliRead, cliWrite, cliIdle, window, windowIdle;
    for (int i = 0; i < runs; ++i) {
        cliIdle.Add(bench::RunTimed(cli, {QStringLiteral("-P"), board.DevicePath(), QStringLiteral("detect")}));
        cliRead.Add(bench::RunTimed(cli, common + QStringList{QStringLiteral("read"), file}));
        // Writes the image that the read just before left in the file, so the read has to come
        // first.
        cliWrite.Add(bench::RunTimed(cli, common + QStringList{QStringLiteral("write"), file}));
        for (Figure* figure : {&windowIdle, &window}) {
            const QString what = figure == &window ? QStringLiteral("transfer") : QStringLiteral("idle");
            // Without this, a run that wrote no report would leave the previous run's number for
            // readPeak to find.
            QFile::remove(report);
            const bench::TimedProcess run =
                bench::RunTimed(self, quick + QStringList{QStringLiteral("--window"), what, report});
            figure->Add(run, readPeak(report));
        }
    }
    out << QStringLiteral("peak resident memory, median of %1 runs, %2 on karvelin-boardsim --tag KEFLS:\n")
               .arg(runs)
               .arg(chip);
    out << QStringLiteral("  karvelin-cli detect %1 MiB, read %2 MiB, write and verify %3 MiB\n")
               .arg(bench::Number(cliIdle.MiB(), 1), bench::Number(cliRead.MiB(), 1),
                    bench::Number(cliWrite.MiB(), 1));
    out << QStringLiteral("  the window opened and closed %1 MiB, detect, read, verify and write %2 MiB\n")
               .arg(bench::Number(windowIdle.MiB(), 1), bench::Number(window.MiB(), 1));
    // Flushed before the rows, which bench::Print puts out without this stream, so that buffered
    // text does not come after them.
    out.flush();
    printRow(QStringLiteral("peak memory: karvelin-cli reading a whole %1").arg(chip), cliRead,
             QStringLiteral("karvelin-cli detect"), cliIdle);
    printRow(QStringLiteral("peak memory: karvelin-cli writing and verifying a whole %1").arg(chip), cliWrite,
             QStringLiteral("karvelin-cli detect"), cliIdle);
    printRow(QStringLiteral("peak memory: the window's code, detect, read, verify, write of a whole %1").arg(chip),
             window, QStringLiteral("the window opened and closed"), windowIdle);
    // Failed runs do not change the status; they show in the last column of the rows.
    return 0;
}
