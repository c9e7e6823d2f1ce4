// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmain.h"

#include "dialogs/progressdlg.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

namespace {

// Counts the paints a widget gets.
class PaintCounter final : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestDialogsProgress : public QObject
{
    Q_OBJECT

private slots:
    void opensEmptyCentredAndWithoutCloseBox()
    {
        CProgressDlg dlg;
        dlg.Open();
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.isModal());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Data transfer - wait, please!"));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(dlg.Bar()->minimum(), 0);
        QCOMPARE(dlg.Bar()->maximum(), 32);
        QCOMPARE(dlg.Bar()->value(), 0);
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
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
        dlg.Step();
        QCOMPARE(dlg.Bar()->value(), 32);
        dlg.Close();
    }

    void eachStepIsDrawnWithoutTheEventLoop()
    {
        CProgressDlg dlg;
        dlg.Open();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        PaintCounter counter;
        dlg.Bar()->installEventFilter(&counter);
        for (int i = 0; i < 3; ++i) {
            const int before = counter.paints;
            dlg.Step();
            QVERIFY(counter.paints > before);
        }
        dlg.Close();
    }
};

KARVELIN_TEST_MAIN(TestDialogsProgress)
#include "tst_dialogs_progress.moc"
