// SPDX-License-Identifier: GPL-3.0-or-later
// karvelin-cli against karvelin-boardsim on a pseudo-terminal, in real time:
// a read and a write of a 24C256 (--quick: 24C32), wall time against the
// pause budget of the requests the board heard (about 31 s and 61 s), the
// median of several runs (--runs N); then the time from starting the program
// to its first request reaching the board, beside the time it takes to start
// and end with nothing to do (--version); then a whole karvelin-cli convert
// of a 512 KiB image between Intel HEX and raw, beside objcopy and srec_cat
// doing the same, each a whole process started and waited for alike.

#include "benchprocess.h"
#include "benchreport.h"
#include "cliprocess.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>


#include <algorithm>
#include <cstdio>
#include <functional>


using namespace clitest;

namespace {

constexpr double kWallTarget = 1.03; // wall time / pause budget
constexpr qint64 kStartTargetMs = 100;
constexpr int kStarts = 7;

struct Timed {
    CliResult result;
    qint64 wallMs = 0;
};

Timed timedRun(const QStringList& arguments, const QByteArray& input = {})
{
    CliRun run;
    run.arguments = arguments;
    run.input = input;
    run.timeoutMs = 300000;
    QElapsedTimer timer;
    timer.start();
    Timed timed;
    timed.result = RunCli(run);
    timed.wallMs = timer.elapsed();
    return timed;
}

// Milliseconds from starting the program until the board logs its first
// request.
qint64 timeToFirstRequest()
{
    Board board({QStringLiteral("--type"), QStringLiteral("24C02")});
    if (!board.Started())
        return -1;
    QTemporaryDir dir;
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(CliExecutable(), {QStringLiteral("-P"), board.Device(), QStringLiteral("-t"), QStringLiteral("24C02"),
                                    QStringLiteral("read"), dir.filePath(QStringLiteral("x.bin"))});
    qint64 first = -1;
    while (first < 0 && timer.elapsed() < 10000) {
        if (!board.Log().isEmpty())
            first = timer.elapsed();
        else
            QThread::usleep(200);
    }
    process.waitForFinished();
    return first;
}

// Milliseconds from starting the program to its end, with nothing to do.
qint64 timeToVersion()
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(CliExecutable(), {QStringLiteral("--version")});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return -1;
    return timer.elapsed();
}

// Median wall time of the process's runs; -1 when one failed.
double medianProcessMs(const QString& tool, const QStringList& arguments, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!bench::RunProcess(tool, arguments))
            return -1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return bench::Median(times);
}

// One conversion by karvelin-cli beside the same one by a peer tool, as
// processes both, in a folder in memory where there is one (the save's
// flush to the disk, which the peers do not do, is free there).
void compareConversions(QTextStream& out, int runs)
{
    const QString shm = QStringLiteral("/dev/shm");
    const QString base = QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/bench_cli-XXXXXX"));
    const QString bin = dir.filePath(QStringLiteral("image.bin"));
    const QString hex = dir.filePath(QStringLiteral("image.hex"));
    const QString outBin = dir.filePath(QStringLiteral("out.bin"));
    const QString outHex = dir.filePath(QStringLiteral("out.hex"));
    QByteArray image(512 * 1024, 0);
    QRandomGenerator generator(512);
    for (char& byte : image)
        byte = char(generator.generate());
    const QString cli = CliExecutable();
    if (!testsupport::WriteFile(bin, image) || !bench::RunProcess(cli, {QStringLiteral("convert"), bin, hex})) {
        out << "conversions: cannot write the sample files in " << dir.path() << '\n';
        return;
    }
    const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
    const QString srecCat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    struct Peer {
        QString name;
        QString tool;
        QStringList load; // Intel HEX to raw
        QStringList save; // raw to Intel HEX
    };
    // srec_cat told to write karvelin's 32-byte records; objcopy writes 16
    // and takes no other length.
    const Peer peers[] = {
        {QStringLiteral("objcopy (16-byte records)"), objcopy,
         {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"), QStringLiteral("binary"), hex, outBin},
         {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"), QStringLiteral("ihex"), bin, outHex}},
        {QStringLiteral("srec_cat"), srecCat,
         {hex, QStringLiteral("-Intel"), QStringLiteral("-o"), outBin, QStringLiteral("-Binary")},
         {bin, QStringLiteral("-Binary"), QStringLiteral("-o"), outHex, QStringLiteral("-Intel"),
          QStringLiteral("-Output_Block_Size"), QStringLiteral("32")}},
    };
    const double cliLoad = medianProcessMs(cli, {QStringLiteral("convert"), hex, outBin}, runs);
    const double cliSave = medianProcessMs(cli, {QStringLiteral("convert"), bin, outHex}, runs);
    for (const Peer& peer : peers) {
        for (bool load : {true, false}) {
            const double ours = load ? cliLoad : cliSave;
            const double theirs = peer.tool.isEmpty() ? -1 : medianProcessMs(peer.tool, load ? peer.load : peer.save, runs);
            const QString what = load ? QStringLiteral("Intel HEX to raw") : QStringLiteral("raw to Intel HEX");
            out << QStringLiteral("convert %1, 512 KiB, processes: karvelin-cli %2 ms, %3 %4 ms\n")
                       .arg(what)
                       .arg(ours, 0, 'f', 2)
                       .arg(peer.name)
                       .arg(theirs, 0, 'f', 2);
            bench::Print({QStringLiteral("Intel HEX: karvelin-cli convert, %1 of 512 KiB, a whole process")
                              .arg(load ? QStringLiteral("load") : QStringLiteral("save")),
                          runs, ours < 0 ? QStringLiteral("failed") : bench::Number(ours, 2) + QStringLiteral(" ms"),
                          QStringLiteral("%1, a whole process").arg(peer.name),
                          theirs < 0 ? QStringLiteral("not measured") : bench::Number(theirs, 2) + QStringLiteral(" ms"),
                          ours > 0 && theirs > 0 ? bench::Number(ours / theirs, 2) : QStringLiteral("-")});
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::PrepareEnvironment();
    const bench::Options options = bench::ParseOptions(argc, argv);
    const int runs = bench::Runs(options, 3, 3);
    const QString chip = options.quick ? QStringLiteral("24C32") : QStringLiteral("24C256");
    const int size = options.quick ? 4096 : 32768;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    bool allMet = true;

    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("run"), -16)
               .arg(QStringLiteral("wall ms"), 9)
               .arg(QStringLiteral("budget ms"), 9)
               .arg(QStringLiteral("ratio"), 6);
    Board board({QStringLiteral("--type"), chip, QStringLiteral("--pattern")});
    if (!board.Started()) {
        out << "karvelin-boardsim did not start: " << board.Why() << '\n';
        return 1;
    }
    QTemporaryDir dir;
    const QStringList common{QStringLiteral("-P"), board.Device(), QStringLiteral("-t"), chip, QStringLiteral("-q")};
    struct Job {
        const char* name;
        QStringList arguments;
    };
    const Job jobs[] = {
        {"read", common + QStringList{QStringLiteral("read"), dir.filePath(QStringLiteral("dump.bin"))}},
        {"write", common + QStringList{QStringLiteral("write"), QStringLiteral("-"), QStringLiteral("--no-verify")}},
    };
    const QByteArray image(size, '\x5A');
    for (const Job& job : jobs) {
        std::vector<double> walls, budgets;
        bool ran = true;
        for (int run = 0; run < runs; ++run) {
            const int before = int(board.Log().size());
            const Timed timed = timedRun(job.arguments, image);
            const qint64 budget = PauseBudgetMs(board.Log().mid(before));
            const double ratio = budget > 0 ? double(timed.wallMs) / double(budget) : 0;
            const bool met = timed.result.exitCode == 0 && ratio <= kWallTarget;
            allMet = allMet && met;
            walls.push_back(double(timed.wallMs));
            budgets.push_back(double(budget));
            ran = ran && timed.result.exitCode == 0;
            out << QStringLiteral("%1 %2 %3 %4 %5\n")
                       .arg(QStringLiteral("%1 %2").arg(QLatin1String(job.name), chip), -16)
                       .arg(timed.wallMs, 9)
                       .arg(budget, 9)
                       .arg(ratio, 6, 'f', 3)
                       .arg(met ? QStringLiteral("ok") : QStringLiteral("MISSED (exit %1)").arg(timed.result.exitCode));
            out.flush();
        }
        const double wall = bench::Median(walls);
        const double budget = bench::Median(budgets);
        bench::Print({QStringLiteral("pacing: karvelin-cli %1 %2, fixed pauses, boardsim")
                          .arg(QLatin1String(job.name), chip),
                      runs,
                      bench::Number(wall / 1000, 2) + QStringLiteral(" s"), QStringLiteral("its pauses"),
                      bench::Number(budget / 1000, 2) + QStringLiteral(" s"), bench::Number(wall / budget, 3),
                      QStringLiteral("<= %1").arg(kWallTarget), bench::Verdict(ran && wall / budget <= kWallTarget)});
    }

    std::vector<qint64> starts;
    std::vector<double> bare;
    for (int i = 0; i < kStarts; ++i) {
        starts.push_back(timeToFirstRequest());
        bare.push_back(double(timeToVersion()));
    }
    std::sort(starts.begin(), starts.end());
    const qint64 median = starts[starts.size() / 2];
    const bool startMet = median >= 0 && median <= kStartTargetMs;
    allMet = allMet && startMet;
    out << QStringLiteral("start to first request: median %1 ms of %2 starts (fastest %3, slowest %4), "
                          "target %5 ms %6\n")
               .arg(median)
               .arg(kStarts)
               .arg(starts.front())
               .arg(starts.back())
               .arg(kStartTargetMs)
               .arg(startMet ? QStringLiteral("ok") : QStringLiteral("MISSED"));
    out << QStringLiteral("wall time target: at most %1 x the pause budget\n").arg(kWallTarget);
    out.flush();
    const double bareMedian = bench::Median(bare);
    bench::Print({QStringLiteral("start-up: karvelin-cli to its first request"), kStarts,
                  QStringLiteral("%1 ms").arg(median), QStringLiteral("karvelin-cli --version, start to end"),
                  bench::Number(bareMedian, 0) + QStringLiteral(" ms"),
                  bareMedian > 0 ? bench::Number(double(median) / bareMedian, 2) : QStringLiteral("-"),
                  QStringLiteral("<= %1 ms").arg(kStartTargetMs), bench::Verdict(startMet)});
    compareConversions(out, options.quick ? 7 : 21);
    out.flush();
    std::printf("targets: %s\n", allMet ? "met" : "MISSED");
    // Missed targets are reported above; the status only says whether the
    // benchmark could run.
    return 0;
}
