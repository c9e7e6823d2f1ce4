// SPDX-License-Identifier: GPL-3.0-or-later
// Times the hex view's painting headless: a full repaint of a large view and
// paging through a large buffer, each also with 100 000 marked bytes (a
// verify's differences). Prints the figures and the targets.
//   bench_hexview [--save picture.png]

#include "../support/benchreport.h"
#include "hexview/hexeditbase.h"

#include "platform/styles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// At 16 bytes a row this makes 32768 rows, far more than a 1080 pixel high view can show at once,
// so paging has a long way to go.
constexpr std::uint32_t kLength = 512 * 1024;
constexpr int kRepaints = 300;
constexpr std::uint32_t kMarks = 100000;

// kMarks offsets spread over the buffer at random, a run of neighbours now
// and then, as the differences of a bad write come.
std::vector<std::uint32_t> ScatteredMarks()
{
    // The fixed seed gives the same marks on every run, so figures from different runs compare
    // like with like. Each step is 1 to 9 bytes: the first seed shifted right by 16 is 41700,
    // 41700 % 9 is 3, and the first mark lands at offset 4. A step of 1 makes neighbours. At about
    // 5 bytes a step, 100 000 marks cover nearly the whole buffer; the modulo keeps offsets inside
    // it should the sum run past the end.
    std::vector<std::uint32_t> marks;
    std::uint32_t seed = 777;
    std::uint32_t at = 0;
    while (marks.size() < kMarks) {
        seed = seed * 1103515245u + 12345u;
        at = (at + 1 + (seed >> 16) % 9) % kLength;
        marks.push_back(at);
    }
    return marks;
}

// Takes its own copy, so sorting leaves the caller's times in order. An even count averages the
// middle two: 4, 1, 3, 2 gives 2.5. An empty list gives 0.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void SetUp(CHexEditBase& view, std::uint8_t* data, bool autoFit)
{
    view.CreateHexEdit(QString(), WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL,
                       QRect(0, 0, 1920, 1080), nullptr, 1000);
    view.SetAddressSize(5, false);
    view.SetShowAddress(true, false);
    view.SetShowAscii(true, false);
    view.SetBytesPerRow(16, autoFit, true);
    view.SetData(data, kLength, false);
    view.show();
    view.activateWindow();
    view.setFocus();
    // Handles the events that showing and focusing have queued, so that their cost does not fall
    // into the first timed frame.
    QApplication::processEvents();
}

double Repaint(std::uint8_t* data, bool autoFit, const QString& save, bool marked = false)
{
    CHexEditBase view;
    SetUp(view, data, autoFit);
    view.SetSelection(100, 300, false, false);
    if (marked)
        view.SetMarks(ScatteredMarks(), false);
    // Untimed warm-up, so that one-off costs of the first paints stay out of the figures.
    for (int i = 0; i < 20; ++i)
        view.viewport()->repaint();
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < kRepaints; ++i) {
        timer.start();
        // repaint() paints before it returns, where update() would only queue a paint and the
        // timer would measure next to nothing.
        view.viewport()->repaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Grabbing renders the view once more, so it waits until the timing is over.
    if (!save.isEmpty())
        view.grab().save(save);
    return Median(times);
}

void Paging(std::uint8_t* data, double& median, double& worst, int& frames, bool marked = false)
{
    CHexEditBase view;
    SetUp(view, data, false);
    if (marked)
        view.SetMarks(ScatteredMarks(), false);
    std::vector<double> times;
    QElapsedTimer timer;
    // Ends once the caret stands on the last byte, offset 524287. The cap of 100000 frames ends
    // the loop even if the caret stops short of it.
    while (view.GetCaretPos() + 1 < kLength && times.size() < 100000) {
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        // sendEvent delivers the key at once and leaves ownership here, so the event can live on
        // the stack. One frame's time thus covers both handling the key and painting the result.
        QApplication::sendEvent(&view, &press);
        view.viewport()->repaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    median = Median(times);
    // max_element returns end() for an empty list, which must not be dereferenced.
    worst = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
    frames = int(times.size());
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication is constructed, which picks the platform then. A value
    // already set in the environment wins, so the run can also use a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString save;
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--save"));
    // A --save with no path after it is ignored.
    if (at >= 0 && at + 1 < args.size())
        save = args[at + 1];

    static std::vector<std::uint8_t> data(kLength);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : data) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods.
        byte = std::uint8_t(seed >> 16);
    }

    {
        // Never shown, so the layout is calculated by hand before its cell size is read. The block
        // destroys the probe before the timed runs start.
        CHexEditBase probe;
        probe.CreateHexEdit(QString(), ES_MULTILINE, QRect(0, 0, 400, 200), nullptr, 1);
        probe.CalculateLayout();
        std::printf("hexview font %s %dpx: cells %ux%u px\n", qPrintable(probe.GetFont().family()),
                    probe.GetFont().pixelSize(), probe.Layout().nCharWidth, probe.Layout().nCharHeight);
    }
    // Also the baseline for the auto-fit and marked rows of the report below, and the one run that
    // can save a picture.
    const double repaint = Repaint(data.data(), false, save);
    std::printf("hexview repaint 1920x1080 512KiB: median %.2f ms (target < 4 ms)\n", repaint);
    const double wide = Repaint(data.data(), true, QString());
    std::printf("hexview repaint 1920x1080 512KiB auto-fit rows: median %.2f ms (wide rows, no target)\n", wide);
    double median = 0, worst = 0;
    int frames = 0;
    Paging(data.data(), median, worst, frames);
    std::printf("hexview paging 512KiB: median %.2f ms, max %.2f ms over %d frames (target: no frame over 8 ms)\n",
                median, worst, frames);
    const double marked = Repaint(data.data(), false, QString(), true);
    std::printf("hexview repaint 1920x1080 512KiB, %u marks: median %.2f ms (target < 4 ms)\n", kMarks, marked);
    double markedMedian = 0, markedWorst = 0;
    int markedFrames = 0;
    Paging(data.data(), markedMedian, markedWorst, markedFrames, true);
    std::printf("hexview paging 512KiB, %u marks: median %.2f ms, max %.2f ms over %d frames "
                "(target: no frame over 8 ms)\n",
                kMarks, markedMedian, markedWorst, markedFrames);
    // Pushes the buffered lines out before the report rows are printed.
    std::fflush(stdout);
    bench::Print({QStringLiteral("hex view: repaint of 1920x1080, 512 KiB, 16 a row"), kRepaints,
                  bench::Number(repaint, 2) + QStringLiteral(" ms"), QStringLiteral("auto-fit rows (wide)"),
                  bench::Number(wide, 2) + QStringLiteral(" ms"), bench::Number(repaint / wide, 2),
                  QStringLiteral("< 4 ms"), bench::Verdict(repaint < 4)});
    // The verdict rests on the slowest frame, not the median, so a single frame of 8 ms or more
    // misses the target.
    bench::Print({QStringLiteral("hex view: paging through 512 KiB, median (max) a frame"), frames,
                  QStringLiteral("%1 ms (%2)").arg(bench::Number(median, 2), bench::Number(worst, 2)),
                  QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("max < 8 ms"),
                  bench::Verdict(worst < 8)});
    // The ratio is marked over unmarked: 1.50 would mean that the marks add half again to a
    // repaint.
    bench::Print({QStringLiteral("hex view: repaint of 1920x1080 with 100 000 marks"), kRepaints,
                  bench::Number(marked, 2) + QStringLiteral(" ms"), QStringLiteral("without marks"),
                  bench::Number(repaint, 2) + QStringLiteral(" ms"), bench::Number(marked / repaint, 2),
                  QStringLiteral("< 4 ms"), bench::Verdict(marked < 4)});
    bench::Print({QStringLiteral("hex view: paging with 100 000 marks, median (max) a frame"), markedFrames,
                  QStringLiteral("%1 ms (%2)").arg(bench::Number(markedMedian, 2), bench::Number(markedWorst, 2)),
                  QStringLiteral("without marks"),
                  QStringLiteral("%1 ms (%2)").arg(bench::Number(median, 2), bench::Number(worst, 2)),
                  bench::Number(markedMedian / median, 2), QStringLiteral("max < 8 ms"),
                  bench::Verdict(markedWorst < 8)});
    // A missed target shows only in the printed verdicts; the exit code stays 0.
    return 0;
}
