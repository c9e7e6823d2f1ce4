// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "dialogs/progressdlg.h"
#include "dialogs/progresstransferui.h"
#include "platform/clock.h"
#include "platform/dialogunits.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// Counts the paints a widget gets.
class PaintCounter final : public QObject
{
public:
    // Read directly by the test, which compares the count before and after a step instead of
    // relying on absolute numbers.
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // The base class returns false, so the paint event still reaches the widget and counting
        // does not change the drawing.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Drives the progress window from outside, as a transfer would: Open, then Step or Moved, then
// Close. The tests that depend on time put a virtual clock in place before they create the window,
// so its times come from a clock that they move themselves.
class TestDialogsProgress : public QObject
{
    Q_OBJECT

private slots:
    void opensEmptyCentredAndWithoutCloseBox()
    {
        CProgressDlg dlg;
        dlg.Open();
        QVERIFY(dlg.isVisible());
        // Open() returns while the window is shown, because the transfer has to go on running
        // beneath it.
        QVERIFY(!dlg.isModal());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Data transfer - wait, please!"));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(dlg.Bar()->minimum(), 0);
        QCOMPARE(dlg.Bar()->maximum(), 32);
        QCOMPARE(dlg.Bar()->value(), 0);
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // manhattanLength() adds the horizontal and vertical distances, so 2 leaves a pixel of
        // rounding in each direction.
        QVERIFY((dlg.frameGeometry().center() - centre).manhattanLength() <= 2);
        dlg.Close();
        QVERIFY(!dlg.isVisible());
    }

    void stepsFillTheBarInThirtyTwo()
    {
        CProgressDlg dlg;
        dlg.Open();
        for (int i = 0; i < 16; ++i)
            dlg.Step();
        QCOMPARE(dlg.Bar()->value(), 16);
        for (int i = 0; i < 16; ++i)
            dlg.Step();
        QCOMPARE(dlg.Bar()->value(), 32);
        // A step beyond the thirty-second leaves the bar full at 32.
        dlg.Step();
        QCOMPARE(dlg.Bar()->value(), 32);
        dlg.Close();
    }

    // A step a frame or more after the last drawing is drawn at once; the
    // steps within one frame are drawn together, the next time.
    void stepsAreDrawnWithoutTheEventLoopOncePerFrame()
    {
        platform::ScopedVirtualClock clock;
        CProgressDlg dlg;
        dlg.Open(256);
        // The first drawing of the window must be over before the counter is installed, or its
        // paints could be taken for those of a step.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        PaintCounter counter;
        dlg.Bar()->installEventFilter(&counter);
        for (int i = 0; i < 3; ++i) {
            // A full frame is let pass before each step, and no event loop runs between reading
            // the count and checking it, so a new paint must have happened inside Step() itself.
            platform::CurrentClock().Advance(CProgressDlg::kFrameMs);
            const int before = counter.paints;
            dlg.Step();
            QVERIFY(counter.paints > before);
        }
        const int before = counter.paints;
        for (int i = 0; i < 5; ++i)
            dlg.Step();
        // The clock has stood still, so none of the five steps is drawn, yet the value has already
        // moved on to 3 + 5 = 8.
        QCOMPARE(counter.paints, before);
        QCOMPARE(dlg.Bar()->value(), 8);
        platform::CurrentClock().Advance(CProgressDlg::kFrameMs);
        // Moved() draws as well once a frame has passed, and so brings the held-back steps onto
        // the screen.
        dlg.Moved(100);
        QVERIFY(counter.paints > before);
        dlg.Close();
    }

    // The bar keeps its place; the window grew downwards for the count, the
    // time left and Cancel.
    void theBarKeepsItsPlace()
    {
        CProgressDlg dlg;
        dlg.Open(2048);
        // Both sides are in dialog units mapped by the dialog itself, so the check holds for
        // whatever font size is in use.
        QCOMPARE(dlg.Bar()->geometry(), dlg.MapDialogRect(QRect(11, 13, 168, 14)));
        QCOMPARE(dlg.size(), dlg.MapDialogRect(QRect(0, 0, 186, 67)).size());
        for (const int id : {IDC_PROGRESS_BYTES, IDC_PROGRESS_TIME, int(IDC_CANCEL)}) {
            const QRect placed = dlg.GetDlgItem(id)->geometry();
            QVERIFY(placed.top() >= dlg.Bar()->geometry().bottom());
            QVERIFY(dlg.rect().contains(placed));
        }
        dlg.Close();
    }

    void countsTheBytesAndTheTimeLeft()
    {
        platform::ScopedVirtualClock time;
        CProgressDlg dlg;
        dlg.Open(2048);
        QCOMPARE(dlg.GetDlgItemText(IDC_PROGRESS_BYTES), QStringLiteral("0 of 2048 bytes"));
        // Without a byte moved there is no rate to reckon from, so the text stays empty.
        QCOMPARE(dlg.GetDlgItemText(IDC_PROGRESS_TIME), QString());
        time.clock().Sleep(1000);
        dlg.Moved(512);
        QCOMPARE(dlg.GetDlgItemText(IDC_PROGRESS_BYTES), QStringLiteral("512 of 2048 bytes"));
        // 512 bytes took 1000 ms; the remaining 1536 are three times as many and need 3000 ms.
        QCOMPARE(dlg.GetDlgItemText(IDC_PROGRESS_TIME), QStringLiteral("3 s left"));
        dlg.Close();
    }

    void timeLeft_data()
    {
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        // An empty text is expected while either the time or the byte count is zero, and again
        // when nothing is left to move.
        QTest::newRow("nothing yet") << 500 << 0 << 2048 << "";
        QTest::newRow("no time yet") << 0 << 32 << 2048 << "";
        QTest::newRow("done") << 4000 << 2048 << 2048 << "";
        // 1048 bytes are left at 10 bytes per ms, about 105 ms, which is rounded up to a whole
        // second.
        QTest::newRow("a part of a second, up") << 100 << 1000 << 2048 << "1 s left";
        QTest::newRow("a minute exactly") << 30000 << 1024 << 3072 << "1 min 0 s left";
        // 130048 bytes are left, 127 times the 1024 done in 30 s: 3810 s, or 63 min 30 s.
        // Multiplying 30000 by 130048 first gives 3901440000, which does not fit a 32-bit int.
        QTest::newRow("a 24C1024 at the fixed pauses") << 30000 << 1024 << 131072 << "63 min 30 s left";
    }
    void timeLeft()
    {
        QFETCH(int, elapsedMs);
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(TimeLeftText(elapsedMs, done, total), text);
    }

    // Cancel and Esc ask the transfer to stop; the window stays until the
    // transfer closes it.
    void cancelAndEscapeAskToStop_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Esc") << true;
    }
    void cancelAndEscapeAskToStop()
    {
        QFETCH(bool, escape);
        struct Ui final : ProgressTransferUi {
            Ui() : ProgressTransferUi(2048) {}
            void Ended(const memory::TransferResult&) override {}
        } ui;
        ui.OpenProgress();
        CProgressDlg* dlg = ui.Progress();
        QVERIFY(!ui.StopRequested());
        if (escape)
            QTest::keyClick(dlg, Qt::Key_Escape);
        else
            QTest::mouseClick(dlg->GetDlgItem(IDC_CANCEL), Qt::LeftButton);
        QVERIFY(ui.StopRequested());
        // Esc would normally hide a QDialog, so the window staying visible shows that the key is
        // turned into a request.
        QVERIFY(dlg->isVisible());
        QVERIFY(!dlg->GetDlgItem(IDC_CANCEL)->isEnabled());
        ui.CloseProgress();
        // The request must outlast the window, so that the transfer can still ask for it after
        // closing.
        QVERIFY(ui.StopRequested());
    }

    // A transfer's pause swallows the input of every window but the
    // progress window's.
    void onlyItsInputPassesAPause()
    {
        QPushButton other(QStringLiteral("elsewhere"));
        other.show();
        int otherClicks = 0;
        connect(&other, &QPushButton::clicked, this, [&] { ++otherClicks; });
        CProgressDlg dlg;
        dlg.Open(2048);
        // The clicks fall 10 ms into the 100 ms pause, so they arrive while the pause loop is
        // filtering input.
        QTimer::singleShot(10, this, [&] {
            QTest::mouseClick(&other, Qt::LeftButton);
            QTest::mouseClick(dlg.GetDlgItem(IDC_CANCEL), Qt::LeftButton);
        });
        QEventLoop loop;
        QVERIFY(platform::RunPauseLoop(loop, 100));
        QVERIFY(dlg.StopRequested());
        QCOMPARE(otherClicks, 0);
        dlg.Close();
        // Closed, it lets nothing through any more.
        QPushButton later(QStringLiteral("later"));
        later.show();
        int laterClicks = 0;
        connect(&later, &QPushButton::clicked, this, [&] { ++laterClicks; });
        // The same again with no progress window open: the click falls inside the 60 ms pause and
        // must be swallowed.
        QTimer::singleShot(10, this, [&] { QTest::mouseClick(&later, Qt::LeftButton); });
        QVERIFY(platform::RunPauseLoop(loop, 60));
        QCOMPARE(laterClicks, 0);
    }
};

KARVELIN_TEST_MAIN(TestDialogsProgress)
#include "tst_dialogs_progress.moc"
