// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving a 512 KiB image as Intel HEX, in process: the time of
// the conversion itself, with no process to start. objcopy's whole
// processes are printed for information only; the comparison of like with
// like, karvelin-cli convert against objcopy and srec_cat as processes, is
// bench_cli's. Median of several runs each.

#include "../support/benchprocess.h"
#include "../support/benchreport.h"
#include "ihex/imagefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>


#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>


namespace {

constexpr int kRuns = 21;

double medianMs(const std::function<bool()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work())
            return -1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, double ours, const char* peerCommand, double peer)
{
    if (ours < 0) {
        std::printf("%s: failed\n", what);
        return;
    }
    // A process of its own also starts and ends: no comparison with this.
    std::printf("%s: karvelin in process %.2f ms; for information, %s as a whole process %.2f ms\n", what, ours,
                peerCommand, peer);
    std::fflush(stdout);
    bench::Print({QStringLiteral("Intel HEX: %1 of 512 KiB, in process (no process started)").arg(QLatin1String(what)),
                  kRuns, bench::Number(ours, 2) + QStringLiteral(" ms")});
}

struct Figures {
    double load = -1;
    double save = -1;
    double peerLoad = -1;
    double peerSave = -1;
};

// Both sides read and write in the same folder.
bool measure(const QString& folder, const std::vector<std::uint8_t>& image, Figures& figures)
{
    QTemporaryDir dir(folder + QStringLiteral("/bench_ihex-XXXXXX"));
    if (!dir.isValid())
        return false;
    const QString hex = dir.filePath(QStringLiteral("image.hex"));
    const QString bin = dir.filePath(QStringLiteral("image.bin"));
    const QString outHex = dir.filePath(QStringLiteral("out.hex"));
    const QString outBin = dir.filePath(QStringLiteral("out.bin"));

    const ihex::ConstImage source(image.data(), ihex::kImageSize);
    if (ihex::SaveHexImage(hex, source, ihex::kImageSize) != ihex::FileStatus::Ok
        || ihex::SaveRawImage(bin, source, ihex::kImageSize) != ihex::FileStatus::Ok)
        return false;

    std::vector<std::uint8_t> target(ihex::kImageSize);
    const ihex::Image buffer(target.data(), ihex::kImageSize);
    figures.load = medianMs([&] { return ihex::LoadHexImage(hex, buffer).status == ihex::FileStatus::Ok; });
    figures.save = medianMs(
        [&] { return ihex::SaveHexImage(outHex, source, ihex::kImageSize) == ihex::FileStatus::Ok; });

    const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
    if (!objcopy.isEmpty()) {
        figures.peerLoad = medianMs([&] {
            return bench::RunProcess(objcopy, {QStringLiteral("-I"), QStringLiteral("ihex"), QStringLiteral("-O"),
                                        QStringLiteral("binary"), hex, outBin});
        });
        figures.peerSave = medianMs([&] {
            return bench::RunProcess(objcopy, {QStringLiteral("-I"), QStringLiteral("binary"), QStringLiteral("-O"),
                                        QStringLiteral("ihex"), bin, outHex});
        });
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    std::vector<std::uint8_t> image(ihex::kImageSize);
    QRandomGenerator generator(512);
    for (auto& byte : image)
        byte = std::uint8_t(generator.generate());

    // A save replaces the file only after flushing it to the disk, which
    // objcopy does not do; in a memory-backed folder that flush is free, so
    // the comparison there is of the conversions themselves.
    const QString memoryFolder = QStringLiteral("/dev/shm");
    const QString diskFolder = QDir::tempPath();
    const bool inMemory = QFileInfo(memoryFolder).isDir() && QFileInfo(memoryFolder).isWritable();

    Figures figures;
    const QString folder = inMemory ? memoryFolder : diskFolder;
    if (!measure(folder, image, figures)) {
        std::fprintf(stderr, "cannot write the sample files in %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("Intel HEX, 512 KiB image, median of %d runs, files in %s\n", kRuns, qPrintable(folder));
    report("load", figures.load, "objcopy -I ihex -O binary", figures.peerLoad);
    report("save", figures.save, "objcopy -I binary -O ihex", figures.peerSave);

    if (inMemory) {
        Figures disk;
        if (measure(diskFolder, image, disk))
            std::printf("on the disk (%s), for information: load %.2f ms, save %.2f ms with its flush; "
                        "objcopy %.2f ms and %.2f ms\n",
                        qPrintable(diskFolder), disk.load, disk.save, disk.peerLoad, disk.peerSave);
    }
    return 0;
}
