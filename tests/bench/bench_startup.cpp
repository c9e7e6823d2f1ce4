// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the window, karvelin, on the offscreen platform (or the one
// QT_QPA_PLATFORM names): from starting the program to its main window
// painted for the first time, with a simulated board on its port, beside the
// least Qt program that shows a window; each the median of several runs
// (--runs N, --quick fewer), with the peak memory each had by then. A small
// library loaded with LD_PRELOAD ends each program at its first paint.

#include "benchreport.h"
#include "boardsimprocess.h"
#include "testmain.h"
#include "timedprocess.h"


#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <vector>

namespace {

struct Figures {
    std::vector<double> ms;
    std::vector<double> peakKiB;
    int failed = 0;
};

void run(Figures& figures, const QString& program, const QString& report)
{
    QFile::remove(report);
    const QStringList environment{QStringLiteral("LD_PRELOAD=" KARVELIN_FIRSTPAINT_PATH),
                                  QStringLiteral("KARVELIN_FIRSTPAINT_TITLE=Karvelin - "),
                                  QStringLiteral("KARVELIN_FIRSTPAINT_REPORT=") + report};
    const bench::TimedProcess run = bench::RunTimed(program, {}, environment);
    const long peak = bench::PeakKiB(report);
    if (!run.exited || run.exitCode != 0 || peak <= 0) {
        ++figures.failed;
        return;
    }
    figures.ms.push_back(run.wallMs);
    figures.peakKiB.push_back(double(peak));
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::PrepareEnvironment();
    const bench::Options options = bench::ParseOptions(argc, argv);
    const int runs = bench::Runs(options, 11, 5);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    // The window opens the port it remembers at start-up: COM1, on a board.
    testsupport::BoardSimProcess board({QStringLiteral("--type"), QStringLiteral("24C16")});
    if (!board.IsRunning()) {
        out << "karvelin-boardsim did not start: " << board.ErrorText() << "\n";
        return 2;
    }
    bench::RememberBoardOnCom1(board.DevicePath());

    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("status"));
    Figures program;
    Figures peer;
    for (int i = 0; i < runs; ++i) {
        run(program, QStringLiteral(KARVELIN_APP_PATH), report);
        run(peer, QStringLiteral(KARVELIN_STARTUP_PEER_PATH), report);
    }
    if (program.ms.empty() || peer.ms.empty()) {
        out << "no start-up measured: karvelin failed " << program.failed << " times, the peer " << peer.failed
            << " times\n";
        return 2;
    }
    const QString platformName = qEnvironmentVariable("QT_QPA_PLATFORM");
    const double ms = bench::Median(program.ms);
    const double peerMs = bench::Median(peer.ms);
    const double kiB = bench::Median(program.peakKiB);
    const double peerKiB = bench::Median(peer.peakKiB);
    out << QStringLiteral("karvelin to its first painted window (%1): median %2 ms of %3 (failed %4); "
                          "a bare Qt window %5 ms\n")
               .arg(platformName, bench::Number(ms, 1))
               .arg(program.ms.size())
               .arg(program.failed)
               .arg(bench::Number(peerMs, 1));
    out << QStringLiteral("peak memory by then: karvelin %1 MiB, the bare Qt window %2 MiB\n")
               .arg(bench::Number(kiB / 1024, 1), bench::Number(peerKiB / 1024, 1));
    out.flush();
    bench::Print({QStringLiteral("start-up: karvelin to its first painted window, %1").arg(platformName),
                  int(program.ms.size()), bench::Number(ms, 0) + QStringLiteral(" ms"),
                  QStringLiteral("a bare Qt window"), bench::Number(peerMs, 0) + QStringLiteral(" ms"),
                  bench::Number(ms / peerMs, 2), QStringLiteral("-"), QStringLiteral("-")});
    bench::Print({QStringLiteral("peak memory: karvelin at its first painted window"), int(program.ms.size()),
                  bench::Number(kiB / 1024, 1) + QStringLiteral(" MiB"), QStringLiteral("a bare Qt window"),
                  bench::Number(peerKiB / 1024, 1) + QStringLiteral(" MiB"), bench::Number(kiB / peerKiB, 2),
                  QStringLiteral("-"), QStringLiteral("-")});
    return 0;
}
