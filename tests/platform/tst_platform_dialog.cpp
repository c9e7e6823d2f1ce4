// SPDX-License-Identifier: GPL-3.0-or-later
#include "messagerecorder.h"
#include "scopedseam.h"
#include "testmain.h"

#include "dialogs/comportdlg.h"
#include "platform/dataexchange.h"
#include "platform/dialog.h"
#include "platform/dialogunits.h"
#include "platform/styles.h"
#include "platform/windowclass.h"
#include "resources/resource.h"
#include "resources/templates.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace platform;

namespace {

// Positions and sizes are in dialog units. The order matters as well as the ids, since tab stops
// follow it. Control 12 names a window class that registeredClassMakesTheTemplateControl
// registers.
constexpr ControlTemplate kTwoFields[] = {
    {ControlKind::DefPushButton, IDC_OK, "OK", 5, 50, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {ControlKind::PushButton, IDC_CANCEL, "Cancel", 50, 50, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
    {ControlKind::Edit, 10, "", 5, 5, 30, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER},
    {ControlKind::Edit, 11, "", 5, 20, 30, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER},
    {ControlKind::Custom, 12, "ignored", 50, 5, 40, 30, WS_CHILD | WS_VISIBLE, 0, "TestClass"},
};
// The font is one that should not exist, so that creating the dialog has to choose another.
constexpr DialogTemplate kTwoFieldsTemplate{900, "Two fields", 100, 70, "No Such Font Family", 8,
                                            WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, kTwoFields};

// The second field starts at 7, outside its own range of 0 to 3. A test can therefore tell a field
// that was left alone from one that took an accepted number.
class TwoFieldsDlg : public CDialog
{
public:
    TwoFieldsDlg() : CDialog(kTwoFieldsTemplate) {}
    int m_nFirst = 5;
    int m_nSecond = 7;

protected:
    // The same calls fill the controls and read them back. Each range check follows the transfer
    // of its own field, and control 10 comes before 11, which decides the refusal the user sees
    // first when both are wrong.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, 10, m_nFirst);
        DDV_MinMaxInt(pDX, m_nFirst, 1, 9);
        DDX_Text(pDX, 11, m_nSecond);
        DDV_MinMaxInt(pDX, m_nSecond, 0, 3);
    }
};

// The result is null when the control is missing or is not a line edit; the callers use it without
// asking.
QLineEdit* edit(CDialog& dlg, int id)
{
    return qobject_cast<QLineEdit*>(dlg.GetDlgItem(id));
}

} // namespace

class TestPlatformDialog : public QObject
{
    Q_OBJECT

private slots:
    void mapsDialogUnitsWithRounding_data()
    {
        QTest::addColumn<QRect>("units");
        QTest::addColumn<QSize>("base");
        QTest::addColumn<QRect>("pixels");
        // The edges are mapped and rounded, not the width. Left is 7 * 6 / 4 = 10.5, so 11; right
        // is 396 * 6 / 4 = 594; the width is 594 - 11 = 583, where rounding 389 * 6 / 4 = 583.5 by
        // itself would give 584.
        QTest::newRow("hex view control") << QRect(7, 99, 389, 128) << QSize(6, 13) << QRect(11, 161, 583, 208);
        // The same holds downwards: top 76 * 13 / 8 = 123.5 becomes 124, bottom 90 * 13 / 8 =
        // 146.25 becomes 146, and the height is 22, not the 23 that 14 units alone would round to.
        QTest::newRow("button") << QRect(337, 76, 50, 14) << QSize(6, 13) << QRect(506, 124, 75, 22);
        QTest::newRow("windows default font") << QRect(0, 0, 403, 234) << QSize(6, 13) << QRect(0, 0, 605, 380);
        QTest::newRow("larger font") << QRect(10, 10, 40, 8) << QSize(8, 16) << QRect(20, 20, 80, 16);
    }
    void mapsDialogUnitsWithRounding()
    {
        QFETCH(QRect, units);
        QFETCH(QSize, base);
        QFETCH(QRect, pixels);
        QCOMPARE(MapDialogRect(units, base), pixels);
    }

    // The point size of the template survives the change of family, and the base units must be
    // those of the font really used, or the controls would not fit their text.
    void missingTemplateFontFallsBackToSystemSans()
    {
        TwoFieldsDlg dlg;
        dlg.Create();
        QVERIFY(dlg.font().family() != QLatin1String("No Such Font Family"));
        QCOMPARE(dlg.font().pointSize(), 8);
        QCOMPARE(dlg.BaseUnits(), DialogBaseUnits(dlg.font()));
    }

    void controlsSitWhereTheTemplatePutsThem()
    {
        CComPortDlg dlg;
        dlg.Create();
        const QSize base = dlg.BaseUnits();
        // With a base of zero the expected rectangles would collapse, and the comparisons below
        // would prove little.
        QVERIFY(base.width() > 0 && base.height() > 0);
        // It grew downwards for the list of ports; the rest kept its place.
        QCOMPARE(dlg.size(), MapDialogRect(QRect(0, 0, 94, 132), base).size());
        QCOMPARE(dlg.GetDlgItem(IDC_PORT_NUMBER)->geometry(), MapDialogRect(QRect(26, 25, 32, 13), base));
        QCOMPARE(dlg.GetDlgItem(IDC_OK)->geometry(), MapDialogRect(QRect(7, 47, 38, 14), base));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Set COM Port"));
    }

    void tabOrderAndDefaultButtonFollowTheTemplate()
    {
        CComPortDlg dlg;
        dlg.Create();
        auto* ok = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_OK));
        auto* cancel = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_CANCEL));
        QWidget* number = dlg.GetDlgItem(IDC_PORT_NUMBER);
        QVERIFY(ok && ok->isDefault());
        QVERIFY(!cancel->isDefault());
        QCOMPARE(dlg.focusWidget(), ok);
        // The label takes no focus; the tab stops follow in template order.
        QVector<QWidget*> chain;
        // Qt's focus chain is a ring that also holds widgets Tab skips, so the walk filters by
        // focus policy and ends on coming back to OK. The limit of ten ends it should OK not come
        // round again.
        QWidget* w = ok;
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                chain.append(w);
            w = w->nextInFocusChain();
        } while (w != ok && chain.size() < 10);
        QCOMPARE(chain, (QVector<QWidget*>{ok, cancel, number, dlg.GetDlgItem(IDC_PORT_LIST)}));
    }

    void groupBoxesDoNotCoverTheirButtons()
    {
        // Notes the id of the last button clicked, OK excepted, and then hands the command on to
        // the normal handling.
        struct Probe : CDialog {
            Probe() : CDialog(resources::DialogTemplate(IDD_PROGRAMMER_DIALOG)) {}
            unsigned clicked = 0;
            bool OnCommand(unsigned id, unsigned code, QWidget* control) override
            {
                if (code == BN_CLICKED && id != IDC_OK)
                    clicked = id;
                return CDialog::OnCommand(id, code, control);
            }
        } dlg;
        dlg.Create();
        QWidget* button = dlg.GetDlgItem(IDC_FILL_BUFFER);
        // childAt gives the topmost child at that point, so a group box lying above the button
        // would be found instead. The simulated click alone would not show this, because it is
        // sent straight to the button.
        QCOMPARE(dlg.childAt(button->geometry().center()), button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(dlg.clicked, unsigned(IDC_FILL_BUFFER));
    }

    void refusedFieldStopsTheExchange_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focusId");
        QTest::addColumn<int>("expectFirst");
        QTest::addColumn<int>("expectSecond");
        QTest::newRow("letters in the first") << "x" << "2" << "Please enter an integer." << 10 << 5 << 7;
        // A refused number never reaches its field.
        QTest::newRow("first out of range") << "10" << "2" << "Please enter an integer between 1 and 9." << 10 << 5 << 7;
        // The exchange goes field by field: the 3 is already stored when the 4 is refused, so the
        // first member changes and the second keeps its 7.
        QTest::newRow("second out of range") << "3" << "4" << "Please enter an integer between 0 and 3." << 11 << 3 << 7;
        QTest::newRow("empty second") << "3" << "" << "Please enter an integer." << 11 << 3 << 7;
        // The blanks around the 9 are ignored. The focus id of 0 is not looked at, since a row
        // without a message skips that check.
        QTest::newRow("both good, blanks allowed") << " 9 " << "0" << "" << 0 << 9 << 0;
    }
    void refusedFieldStopsTheExchange()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(int, focusId);
        QFETCH(int, expectFirst);
        QFETCH(int, expectSecond);

        // This has to exist before OK is pressed, for it collects the texts that the refusals
        // show.
        testsupport::MessageRecorder boxes;
        TwoFieldsDlg dlg;
        dlg.Create();
        dlg.activateWindow();
        // Creating the dialog has already carried the members out to the controls.
        QCOMPARE(edit(dlg, 10)->text(), QStringLiteral("5"));
        edit(dlg, 10)->setText(first);
        edit(dlg, 11)->setText(second);
        dlg.OnCommand(IDC_OK, BN_CLICKED, nullptr);
        QCOMPARE(dlg.m_nFirst, expectFirst);
        QCOMPARE(dlg.m_nSecond, expectSecond);
        if (message.isEmpty()) {
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(dlg.Result(), IDOK);
        } else {
            QCOMPARE(boxes.texts(), QStringList{message});
            // A refusal leaves the dialog open, with the focus in the field to be corrected.
            QVERIFY(dlg.isVisible());
            QCOMPARE(dlg.focusWidget(), dlg.GetDlgItem(focusId));
        }
    }

    // The 2 typed here would be accepted by OK, so an unchanged 5 shows that Escape skipped the
    // exchange altogether.
    void cancelEndsWithoutExchange()
    {
        TwoFieldsDlg dlg;
        dlg.Create();
        edit(dlg, 10)->setText(QStringLiteral("2"));
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QCOMPARE(dlg.Result(), IDCANCEL);
        QCOMPARE(dlg.m_nFirst, 5);
    }

    void modalHookAnswersTheDialog()
    {
        // The hook stands in for the user. It presses OK itself and then returns IDCANCEL, and the
        // test expects IDOK: the result the dialog ended with outranks the hook's return value.
        testsupport::ScopedSeam hook(SetModalHook, [](CDialog& dlg) {
            edit(dlg, IDC_PORT_NUMBER)->setText(QStringLiteral("3"));
            dlg.OnCommand(IDC_OK, BN_CLICKED, nullptr);
            return IDCANCEL;
        });
        CComPortDlg dlg;
        dlg.m_nPort = 1;
        QCOMPARE(dlg.DoModal(), IDOK);
        QCOMPARE(dlg.m_nPort, 3);
    }

    // A second registration under the same name is refused and not counted.
    void registeredClassMakesTheTemplateControl()
    {
        int made = 0;
        const auto factory = [&made](QWidget* parent, const ControlTemplate&) {
            ++made;
            return new QLabel(parent);
        };
        QVERIFY(RegisterWindowClass(QStringLiteral("TestClass"), factory));
        QVERIFY(!RegisterWindowClass(QStringLiteral("TestClass"), factory));
        QCOMPARE(WindowClassRegistrations(QStringLiteral("TestClass")), 1);
        // A QPointer turns null when its widget is destroyed, which shows after the inner block
        // that the control went with its dialog.
        QPointer<QWidget> control;
        {
            TwoFieldsDlg dlg;
            dlg.Create();
            control = dlg.GetDlgItem(12);
            QVERIFY(qobject_cast<QLabel*>(control));
            // The factory sets no id; the control receives the template's 12 after it is made.
            QCOMPARE(GetDlgCtrlID(control), 12);
        }
        QCOMPARE(made, 1);
        QVERIFY(control.isNull());
    }
};

KARVELIN_TEST_MAIN(TestPlatformDialog)
#include "tst_platform_dialog.moc"
