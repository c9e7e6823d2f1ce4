// SPDX-License-Identifier: GPL-3.0-or-later
#include "messagerecorder.h"
#include "scopedseam.h"
#include "testmain.h"

#include "dialogs/memorytypedlg.h"
#include "memory/memorytype.h"
#include "platform/dialog.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QCheckBox>
#include <QLineEdit>

#include <functional>

using testsupport::MessageRecorder;

namespace {

// The four numbers pass through the dialog in this order: type() writes them into the edits,
// values() reads them back from the dialog's members, and the data rows state what is expected.
// The dialog itself takes the page before the mask, so lists in exchange order swap the last two.
struct Parameters {
    int type, addrBits, mask, page;
};

// Same order as the fields of Parameters and as the texts column of the refusal test, so index i
// means the same value in each of them. Changing the order here means changing those rows too.
constexpr int kEdits[] = {IDC_MEM_TYPE, IDC_ADDR_BITS, IDC_MASK, IDC_PAGE};

// Runs the dialog as the Type command does: preset 0, 1, 0, 1, unticked; the
// test plays the user while it is open.
class TypeDialogRun
{
public:
    // Runs a whole modal session inside the constructor, so when it returns the dialog has ended
    // and the test looks at what is left in dlg and result. The user callback runs while the
    // dialog is open. What it returns becomes the result unless an accepted OK has ended the
    // dialog first, which is why the tests return IDCANCEL and still expect IDOK.
    explicit TypeDialogRun(std::function<int(CMemoryTypeDlg&)> user)
    {
        // The hook refers to the local parameter user, so it must not outlive this constructor;
        // the scoped object takes care of that. The static_cast is unchecked and holds because the
        // dialog run here is dlg.
        testsupport::ScopedSeam hook(platform::SetModalHook, [&](platform::CDialog& dialog) {
            return user(static_cast<CMemoryTypeDlg&>(dialog));
        });
        // The members are set before DoModal because the edits are filled from them on opening; a
        // value set afterwards would not be shown.
        dlg.m_nType = 0;
        dlg.m_nAddrBits = 1;
        dlg.m_nPage = 1;
        dlg.m_nMask = 0;
        dlg.m_bUserDefined = 0;
        result = dlg.DoModal();
    }

    Parameters values() const { return {dlg.m_nType, dlg.m_nAddrBits, dlg.m_nMask, dlg.m_nPage}; }

    // Kept as a member so that its widgets can still be read after the dialog has ended, as the
    // tests do with the page edit and the refused edit.
    CMemoryTypeDlg dlg;
    int result = 0;
};

// The cast gives null for an id that is not a line edit, and the callers use the result unchecked,
// so pass ids from kEdits.
QLineEdit* edit(CMemoryTypeDlg& dlg, int id)
{
    return qobject_cast<QLineEdit*>(dlg.GetDlgItem(id));
}

QCheckBox* userDefined(CMemoryTypeDlg& dlg)
{
    return qobject_cast<QCheckBox*>(dlg.GetDlgItem(IDC_USER_DEFINED));
}

// Changes the texts alone: the dialog's members keep their old values until an exchange takes
// them, through OK, the check box or UpdateData. setText also works on a disabled edit, so this
// does not show that the user could have typed there.
void type(CMemoryTypeDlg& dlg, const Parameters& p)
{
    edit(dlg, IDC_MEM_TYPE)->setText(QString::number(p.type));
    edit(dlg, IDC_ADDR_BITS)->setText(QString::number(p.addrBits));
    edit(dlg, IDC_MASK)->setText(QString::number(p.mask));
    edit(dlg, IDC_PAGE)->setText(QString::number(p.page));
}

// Calls the command handler directly, so the exchange, its message and any closing have happened
// when it returns, and the next line can check them.
void pressOk(CMemoryTypeDlg& dlg)
{
    dlg.OnCommand(IDC_OK, BN_CLICKED, nullptr);
}

} // namespace

// Lets addColumn and QFETCH carry a Parameters value. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Parameters)

class TestDialogsMemoryType : public QObject
{
    Q_OBJECT

private slots:
    void opensOnTheStandardListWithParametersLocked()
    {
        MessageRecorder messages;
        TypeDialogRun run([](CMemoryTypeDlg& dlg) {
            QStringList names;
            for (int i = 0; i < dlg.m_lstTypes.count(); ++i)
                names.append(dlg.m_lstTypes.item(i)->text());
            QStringList expected;
            for (const char* name : MemTypeNames)
                expected.append(QString::fromLatin1(name));
            // A failed QCOMPARE or QVERIFY executes a plain return, which does not compile in a
            // callback that returns int. The inner lambda returns void and takes that return; the
            // callback then goes on to pressOk, so the dialog still ends after a failure.
            [&] {
                QCOMPARE(names, expected);
                QVERIFY(dlg.m_lstTypes.selectedItems().isEmpty());
                QVERIFY(dlg.m_lstTypes.isEnabled());
                QVERIFY(userDefined(dlg)->isEnabled());
                QVERIFY(!userDefined(dlg)->isChecked());
                for (int id : kEdits)
                    QVERIFY(!edit(dlg, id)->isEnabled());
                QCOMPARE(edit(dlg, IDC_MEM_TYPE)->text(), QStringLiteral("0"));
                QCOMPARE(edit(dlg, IDC_ADDR_BITS)->text(), QStringLiteral("1"));
                QCOMPARE(edit(dlg, IDC_MASK)->text(), QStringLiteral("0"));
                QCOMPARE(edit(dlg, IDC_PAGE)->text(), QStringLiteral("1"));
                // focusWidget() names the child that holds the focus within the dialog, whether or
                // not the window is active, so no activation has to be awaited here.
                QCOMPARE(dlg.focusWidget(), dlg.GetDlgItem(IDC_OK));
            }();
            pressOk(dlg);
            // With IDCANCEL returned here, the IDOK expected below can come from pressOk alone.
            return platform::IDCANCEL;
        });
        QCOMPARE(run.result, platform::IDOK);
        const Parameters p = run.values();
        // Parameters has no comparison of its own, so the values are compared as lists. The outer
        // parentheses keep the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE((QList<int>{p.type, p.addrBits, p.mask, p.page}), (QList<int>{0, 1, 0, 1}));
        QCOMPARE(messages.count(), 0);
    }

    void standardTypeHandsBackItsRow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Parameters>("expected");
        // The numbers are type, address bits, mask, page: 24C16 must hand back type 2 with 8
        // address bits, mask 7 and a page of 16.
        QTest::newRow("24C16") << "24C16" << Parameters{2, 8, 7, 16};
        QTest::newRow("24C4096") << "24C4096" << Parameters{3, 8, 7, 32};
        QTest::newRow("AT24C01!") << "AT24C01!" << Parameters{1, 8, 0, 4};
        QTest::newRow("24C01") << "24C01" << Parameters{2, 7, 0, 8};
        QTest::newRow("24C00") << "24C00" << Parameters{2, 4, 0, 1};
        QTest::newRow("None") << "None" << Parameters{0, 1, 0, 1};
        // The families after the 24Cxx, with pages beyond the 24Cxx range.
        QTest::newRow("25LC1024") << "25LC1024" << Parameters{4, 17, 0, 256};
        // A page of 2 is the largest that type 5 accepts, as the refusal rows further down show.
        QTest::newRow("93C56 x16") << "93C56 x16" << Parameters{5, 8, 3, 2};
    }
    void standardTypeHandsBackItsRow()
    {
        QFETCH(QString, name);
        QFETCH(Parameters, expected);
        TypeDialogRun run([&](CMemoryTypeDlg& dlg) {
            // The list is one line high: the user steps down with the arrow
            // key until the name shows.
            dlg.m_lstTypes.setFocus();
            // currentItem() is null until the first key press, so it is tested before its text is
            // read. The count bounds the loop: a name missing from the list ends it after
            // kMemTypeCount presses, and the comparisons below then fail instead of the test
            // hanging.
            for (int i = 0; i < kMemTypeCount && (!dlg.m_lstTypes.currentItem()
                                       || dlg.m_lstTypes.currentItem()->text() != name); ++i)
                QTest::keyClick(&dlg.m_lstTypes, Qt::Key_Down);
            pressOk(dlg);
            return platform::IDCANCEL;
        });
        QCOMPARE(run.result, platform::IDOK);
        const Parameters p = run.values();
        QCOMPARE((QList<int>{p.type, p.addrBits, p.mask, p.page}),
                 (QList<int>{expected.type, expected.addrBits, expected.mask, expected.page}));
        // The page edit must show the row's value as well, not just the member.
        QCOMPARE(edit(run.dlg, IDC_PAGE)->text(), QString::number(expected.page));
    }

    // The parameters follow the selected entry; with none selected they are
    // those of row 0.
    void deselectedListGivesRowZero()
    {
        QString shown;
        TypeDialogRun run([&](CMemoryTypeDlg& dlg) {
            // The row has to be selected first, because a Ctrl+click toggles: on a selected entry
            // it clears the selection, on an unselected one it would select it.
            dlg.m_lstTypes.setCurrentRow(7); // 24C16
            QListWidgetItem* item = dlg.m_lstTypes.item(7);
            const QRect rect = dlg.m_lstTypes.visualItemRect(item);
            // The click goes to the viewport because visualItemRect() gives viewport coordinates
            // and the viewport is the widget that receives a list's mouse events.
            QTest::mouseClick(dlg.m_lstTypes.viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
            // Read before OK, to show that the edits follow the deselection at once. Type, address
            // bits, mask and page are strung together: row 0 gives 0101, while row 7 left in force
            // would give 28716.
            shown = edit(dlg, IDC_MEM_TYPE)->text() + edit(dlg, IDC_ADDR_BITS)->text()
                    + edit(dlg, IDC_MASK)->text() + edit(dlg, IDC_PAGE)->text();
            [&] { QVERIFY(dlg.m_lstTypes.selectedItems().isEmpty()); }();
            pressOk(dlg);
            return platform::IDCANCEL;
        });
        const Parameters p = run.values();
        QCOMPARE((QList<int>{p.type, p.addrBits, p.mask, p.page}), (QList<int>{0, 1, 0, 1}));
        QCOMPARE(shown, QStringLiteral("0101"));
    }

    void focusOnTheListAloneChoosesNothing()
    {
        TypeDialogRun run([](CMemoryTypeDlg& dlg) {
            // Ticking opens the edits, and unticking takes the typed 3, 8, 1, 32 into the members
            // while the list still has no selection. Those are the values that mere focus on the
            // list must not replace.
            userDefined(dlg)->click();
            type(dlg, {3, 8, 1, 32});
            userDefined(dlg)->click();
            // Tab onto the list: nothing is chosen until the user moves.
            dlg.activateWindow();
            // hasFocus() is true only in the active window, so the activation has to arrive before
            // the focus is moved and checked.
            [&] { QVERIFY(QTest::qWaitForWindowActive(&dlg)); }();
            dlg.m_lstTypes.setFocus(Qt::TabFocusReason);
            [&] { QVERIFY(dlg.m_lstTypes.hasFocus()); }();
            pressOk(dlg);
            return platform::IDCANCEL;
        });
        const Parameters p = run.values();
        // A list view that gets the focus without a current entry may make its first one current
        // without selecting it. Had the dialog followed the current entry instead of the
        // selection, row 0 would have given 0, 1, 0, 1 here.
        QCOMPARE((QList<int>{p.type, p.addrBits, p.mask, p.page}), (QList<int>{3, 8, 1, 32}));
    }

    void pageOutsideItsRangeKeepsTheDialogOpen()
    {
        MessageRecorder messages;
        bool stillOpen = false;
        TypeDialogRun run([&](CMemoryTypeDlg& dlg) {
            userDefined(dlg)->click();
            // Type, address bits and mask are within their ranges for type 3; the page of 64 is
            // above the limit of 32 and is the one value to be refused.
            type(dlg, {3, 8, 1, 64});
            pressOk(dlg);
            // Must be read inside the callback, since the dialog ends once the callback returns.
            stillOpen = dlg.isVisible();
            return platform::IDCANCEL;
        });
        QVERIFY(stillOpen);
        // The refused OK did not end the dialog, so the result is what the callback returned.
        QCOMPARE(run.result, platform::IDCANCEL);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Please enter an integer between 1 and 32.")});
    }

    // The edits are taken as type, address bits, page, mask: the first one
    // refused names its range and gets the focus, and it and the fields
    // after it keep their values.
    void firstRefusedEditInExchangeOrder_data()
    {
        QTest::addColumn<QStringList>("texts"); // type, address bits, mask, page
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QList<int>>("kept"); // from the refused field on: type, address bits, page, mask
        const QString between = QStringLiteral("Please enter an integer between %1 and %2.");
        // All four texts are out of range, yet one message is expected, for the type. Nothing was
        // taken, so the members still hold the preset 0, 1, 1, 0 in exchange order.
        QTest::newRow("type first") << QStringList{"6", "9", "9", "64"} << between.arg(0).arg(5)
                                    << int(IDC_MEM_TYPE) << QList<int>{0, 1, 1, 0};
        // The type 3 passes and is taken, so the kept list starts at the address bits: 1, then
        // page 1 and mask 0 from the preset.
        QTest::newRow("address bits") << QStringList{"3", "9", "9", "64"} << between.arg(1).arg(8)
                                      << int(IDC_ADDR_BITS) << QList<int>{1, 1, 0};
        // Page 64 and mask 9 are both out of range; the message with 1 and 32 shows that the page
        // is looked at first.
        QTest::newRow("page before mask") << QStringList{"3", "8", "9", "64"} << between.arg(1).arg(32)
                                          << int(IDC_PAGE) << QList<int>{1, 0};
        QTest::newRow("mask last") << QStringList{"3", "8", "9", "32"} << between.arg(0).arg(7) << int(IDC_MASK)
                                   << QList<int>{0};
        // The families' own ranges, decided by the type field.
        QTest::newRow("SPI address bits") << QStringList{"4", "25", "0", "64"} << between.arg(7).arg(24)
                                          << int(IDC_ADDR_BITS) << QList<int>{1, 1, 0};
        QTest::newRow("SPI fewer address bits") << QStringList{"4", "6", "0", "64"} << between.arg(7).arg(24)
                                                << int(IDC_ADDR_BITS) << QList<int>{1, 1, 0};
        // For type 4 the page limit is 256 and the mask range is 0 to 0, so a mask of 1 is refused
        // although the types up to 3 would accept it.
        QTest::newRow("SPI page of 256 passes, mask refused") << QStringList{"4", "17", "1", "256"}
                                                              << between.arg(0).arg(0) << int(IDC_MASK)
                                                              << QList<int>{0};
        QTest::newRow("SPI page") << QStringList{"4", "15", "0", "257"} << between.arg(1).arg(256) << int(IDC_PAGE)
                                  << QList<int>{1, 0};
        QTest::newRow("Microwire address bits") << QStringList{"5", "12", "0", "1"} << between.arg(6).arg(11)
                                                << int(IDC_ADDR_BITS) << QList<int>{1, 1, 0};
        QTest::newRow("Microwire page") << QStringList{"5", "8", "1", "4"} << between.arg(1).arg(2)
                                        << int(IDC_PAGE) << QList<int>{1, 0};
        QTest::newRow("Microwire mask") << QStringList{"5", "8", "4", "2"} << between.arg(0).arg(3)
                                        << int(IDC_MASK) << QList<int>{0};
        // Text that is no number gets a message without a range, and the 3 before it has already
        // been taken as the type.
        QTest::newRow("a letter") << QStringList{"3", "x", "9", "64"} << QStringLiteral("Please enter an integer.")
                                  << int(IDC_ADDR_BITS) << QList<int>{1, 1, 0};
    }
    void firstRefusedEditInExchangeOrder()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        QFETCH(int, refused);
        QFETCH(QList<int>, kept);
        MessageRecorder messages;
        QWidget* focus = nullptr;
        QList<int> after;
        TypeDialogRun run([&](CMemoryTypeDlg& dlg) {
            userDefined(dlg)->click();
            for (int i = 0; i < 4; ++i)
                edit(dlg, kEdits[i])->setText(texts[i]);
            pressOk(dlg);
            // The focus and the members are recorded while the dialog is still open, before ending
            // it can disturb either.
            focus = dlg.focusWidget();
            const int order[] = {IDC_MEM_TYPE, IDC_ADDR_BITS, IDC_PAGE, IDC_MASK};
            const int values[] = {dlg.m_nType, dlg.m_nAddrBits, dlg.m_nPage, dlg.m_nMask};
            // Turns true at the refused field and stays true, so that field and those after it are
            // collected. With the page refused, type and address bits are skipped and after
            // becomes page, mask: 1, 0.
            bool later = false;
            for (int i = 0; i < 4; ++i) {
                later = later || order[i] == refused;
                if (later)
                    after << values[i];
            }
            return platform::IDCANCEL;
        });
        QCOMPARE(run.result, platform::IDCANCEL);
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(focus, edit(run.dlg, refused));
        QCOMPARE(after, kept);
    }

    void rangeTestAlsoCoversLockedEdits()
    {
        MessageRecorder messages;
        bool stillOpen = false;
        TypeDialogRun run([&](CMemoryTypeDlg& dlg) {
            // The box is unticked, so the mask edit is disabled, yet its text still goes through
            // the exchange. Type 0, address bits 1 and page 1 pass first, then 9 fails against 0
            // to 7.
            edit(dlg, IDC_MASK)->setText(QStringLiteral("9"));
            pressOk(dlg);
            stillOpen = dlg.isVisible();
            return platform::IDCANCEL;
        });
        QVERIFY(stillOpen);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Please enter an integer between 0 and 7.")});
    }

    void typedValuesSurviveUnticking()
    {
        MessageRecorder messages;
        bool listBack = false;
        bool editsLocked = false;
        TypeDialogRun run([&](CMemoryTypeDlg& dlg) {
            // Puts 2, 8, 7, 16 in force first, so the final comparison also shows that unticking
            // does not bring the selected row back.
            dlg.m_lstTypes.setCurrentRow(7); // 24C16 first
            userDefined(dlg)->click();
            // True when the list is disabled and each of the four edits is enabled, which is the
            // state expected while the box is ticked.
            listBack = !dlg.m_lstTypes.isEnabled();
            for (int id : kEdits)
                listBack = listBack && edit(dlg, id)->isEnabled();
            // The page of 12 shows that the range from 1 to 32 is what counts; a power of two is
            // not required.
            type(dlg, {3, 5, 2, 12});
            userDefined(dlg)->click();
            editsLocked = dlg.m_lstTypes.isEnabled();
            for (int id : kEdits)
                editsLocked = editsLocked && !edit(dlg, id)->isEnabled();
            pressOk(dlg);
            return platform::IDCANCEL;
        });
        QVERIFY(listBack);
        QVERIFY(editsLocked);
        QCOMPARE(run.result, platform::IDOK);
        const Parameters p = run.values();
        QCOMPARE((QList<int>{p.type, p.addrBits, p.mask, p.page}), (QList<int>{3, 5, 2, 12}));
        QCOMPARE(run.dlg.m_bUserDefined, 0);
        QCOMPARE(messages.count(), 0);
    }

    // The check box's exchange stops at the page: the box keeps its tick and
    // the edits show the values the fields last took, not the refused one.
    void pageRefusedByTheCheckBoxShowsTheLastValidValues()
    {
        MessageRecorder messages;
        bool ticked = false;
        QStringList shown;
        TypeDialogRun run([&](CMemoryTypeDlg& dlg) {
            userDefined(dlg)->click();
            type(dlg, {3, 8, 1, 64});
            userDefined(dlg)->click();
            ticked = userDefined(dlg)->isChecked();
            // Read in the order of kEdits, so the expected texts below are type, address bits,
            // mask, page.
            for (int id : kEdits)
                shown << edit(dlg, id)->text();
            return platform::IDCANCEL;
        });
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Please enter an integer between 1 and 32.")});
        QVERIFY(ticked);
        // Type and address bits passed; the page was refused; the mask came
        // after it and was not taken.
        QCOMPARE(shown, (QStringList{"3", "8", "0", "1"}));
        const Parameters p = run.values();
        QCOMPARE((QList<int>{p.type, p.addrBits, p.mask, p.page}), (QList<int>{3, 8, 0, 1}));
    }

    void letterRefusedByTheCheckBoxKeepsItsTick()
    {
        MessageRecorder messages;
        bool ticked = false;
        bool editsOpen = false;
        QString shownType;
        TypeDialogRun run([&](CMemoryTypeDlg& dlg) {
            userDefined(dlg)->click();
            type(dlg, {2, 6, 0, 8});
            // Takes 2, 6, 0, 8 into the members, so that the last valid type is 2. Without this
            // call it would still be the preset 0, and the test could not tell a restored typed
            // value from the preset.
            dlg.UpdateData(true);
            edit(dlg, IDC_MEM_TYPE)->setText(QStringLiteral("x"));
            userDefined(dlg)->click();
            ticked = userDefined(dlg)->isChecked();
            editsOpen = edit(dlg, IDC_PAGE)->isEnabled() && !dlg.m_lstTypes.isEnabled();
            shownType = edit(dlg, IDC_MEM_TYPE)->text();
            return platform::IDCANCEL;
        });
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Please enter an integer.")});
        QVERIFY(ticked);
        QVERIFY(editsOpen);
        // The refused exchange leaves the member in step with the box: both still say ticked.
        QCOMPARE(run.dlg.m_bUserDefined, 1);
        QCOMPARE(shownType, QStringLiteral("2"));
    }
};

KARVELIN_TEST_MAIN(TestDialogsMemoryType)
#include "tst_dialogs_memorytype.moc"
