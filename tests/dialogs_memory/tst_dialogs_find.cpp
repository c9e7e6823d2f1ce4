// SPDX-License-Identifier: GPL-3.0-or-later
// The Find dialog on its own: what it enables, what it hands back.

#include "testmain.h"

#include "dialogs/finddlg.h"
#include "platform/dialog.h"
#include "platform/messagebox.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QCheckBox>
#include <QLineEdit>

class TestDialogsFind : public QObject
{
    Q_OBJECT

private slots:
    // Match case only for text; Next Difference only while there are
    // differences; the typed text is where the focus starts.
    void enablesWhatApplies_data()
    {
        QTest::addColumn<bool>("differences");
        QTest::newRow("after a verify") << true;
        QTest::newRow("no differences") << false;
    }
    void enablesWhatApplies()
    {
        QFETCH(bool, differences);
        QList<bool> enabled; // match case: at first, with text, without; Next Difference
        bool focusOnText = false;
        platform::SetModalHook([&](platform::CDialog& dialog) {
            focusOnText = dialog.focusWidget() == dialog.GetDlgItem(IDC_FIND_WHAT);
            auto* text = qobject_cast<QCheckBox*>(dialog.GetDlgItem(IDC_FIND_TEXT));
            QWidget* matchCase = dialog.GetDlgItem(IDC_FIND_CASE);
            enabled << matchCase->isEnabled();
            text->click();
            enabled << matchCase->isEnabled();
            text->click();
            enabled << matchCase->isEnabled() << dialog.GetDlgItem(IDC_NEXT_DIFFERENCE)->isEnabled();
            dialog.OnCommand(IDC_NEXT_DIFFERENCE, BN_CLICKED, nullptr);
            return int(platform::IDCANCEL);
        });
        CFindDlg dlg;
        dlg.m_bDifferences = differences;
        const int result = dlg.DoModal();
        platform::SetModalHook({});
        QVERIFY(focusOnText);
        QCOMPARE(enabled, (QList<bool>{false, true, false, differences}));
        QCOMPARE(result, differences ? IDC_NEXT_DIFFERENCE : int(platform::IDCANCEL));
    }

    // Find Previous hands back the pattern of the text as typed.
    void handsBackThePattern()
    {
        platform::SetModalHook([](platform::CDialog& dialog) {
            qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_FIND_WHAT))->setText(QStringLiteral("Ab"));
            qobject_cast<QCheckBox*>(dialog.GetDlgItem(IDC_FIND_TEXT))->setChecked(true);
            dialog.OnCommand(IDC_FIND_PREVIOUS, BN_CLICKED, nullptr);
            return int(platform::IDCANCEL);
        });
        CFindDlg dlg;
        const int result = dlg.DoModal();
        platform::SetModalHook({});
        QCOMPARE(result, IDC_FIND_PREVIOUS);
        QCOMPARE(dlg.m_strFind, QStringLiteral("Ab"));
        QCOMPARE(dlg.m_pattern.bytes, (std::vector<std::uint8_t>{'A', 'b'}));
        QVERIFY(!dlg.m_pattern.bCaseSensitive);
    }
};

KARVELIN_TEST_MAIN(TestDialogsFind)
#include "tst_dialogs_find.moc"
