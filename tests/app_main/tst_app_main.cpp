// SPDX-License-Identifier: GPL-3.0-or-later
#include "appfixture.h"
#include "testmain.h"

#include "app/memorybuffer.h"
#include "link/seriallink.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <QPushButton>

using testsupport::AppFixture;

// Checks the programmer window without any board: start-up state, the choice and storing of the
// port, the About box, the ways to quit and the keyboard. A test prepares stored settings, port
// mappings and message answers on the fixture, opens the window, acts on it by clicks, keys or
// direct handler calls, and then compares the dialog's fields, the recorded messages and the
// settings. MemoryBuffer and theLink are globals shared by all tests in the process, so a test
// that relies on their contents sets them up itself or lets Open do it.
class TestAppMain : public QObject
{
    Q_OBJECT

private slots:
    void startUpClearsAndStampsTheBuffer()
    {
        AppFixture app;
        // Fills the buffer with a value that start-up never leaves, so the zeros found below must
        // come from Open and not from fresh memory.
        std::memset(MemoryBuffer, 0x5A, sizeof MemoryBuffer);
        CProgrammerDlg& dlg = app.Open();
        // The length is given because the text has 16 characters and the 17th byte, its
        // terminator, is compared too; without it the array would end before the zero.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 17), QByteArray("Buffer is empty!\0", 17));
        QVERIFY(std::all_of(MemoryBuffer + 16, MemoryBuffer + sizeof MemoryBuffer, [](auto b) { return b == 0; }));
        QCOMPARE(dlg.m_nMemSize, 1024);
        QCOMPARE(dlg.m_nMemType, 0);
        QCOMPARE(dlg.m_bVerify, 0);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Karvelin - none"));
        QCOMPARE(dlg.focusWidget(), dlg.GetDlgItem(IDC_OK));
        QCOMPARE(dlg.m_ctrlFillValue.text(), QStringLiteral("0"));
        // Compares addresses: looking up the id must find the member control itself, not a second
        // widget with the same id.
        QCOMPARE(dlg.GetDlgItem(IDC_FILL_VALUE), &dlg.m_ctrlFillValue);
        QCOMPARE(dlg.GetDlgItem(IDC_HEXVIEW), &dlg.m_ctrlHexView);
    }

    void portOutsideOneToNineOpensNothing_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("port");
        QTest::newRow("0") << "0" << 0;
        // The number is kept as stored even when it is out of range, so m_nPort is 10 here, while
        // text that is no number becomes 0.
        QTest::newRow("10") << "10" << 10;
        QTest::newRow("no number") << "abc" << 0;
        // The one row with a valid number: it gets as far as a device and must fail in the same
        // quiet way.
        QTest::newRow("no device behind COM1") << "1" << 1;
    }
    void portOutsideOneToNineOpensNothing()
    {
        QFETCH(QString, stored);
        QFETCH(int, port);
        AppFixture app;
        // Written before Open, which reads the port while the window starts.
        platform::WriteProfileString(QStringLiteral("Rovanter"), QStringLiteral("Port"), stored);
        CProgrammerDlg& dlg = app.Open();
        QCOMPARE(dlg.m_nPort, port);
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Error..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), QStringLiteral("Void"));
        QCOMPARE(dlg.m_bLinkReady, 0);
        QCOMPARE(theLink.GetState(), LINK_CLOSED);
        // A failed port at start-up opens no message box; the labels and the tip carry the news.
        QCOMPARE(app.messages().count(), 0);
        QVERIFY(!dlg.GetDlgItem(IDC_PORT_STATUS)->toolTip().isEmpty());
    }

    void firstRunUsesComOne()
    {
        AppFixture app;
        // The path does not exist, so nothing opens, but the link keeps the name it tried. That
        // shows port 1 was really used and not merely shown.
        app.MapPort(1, QStringLiteral("/nonexistent/first-run"));
        CProgrammerDlg& dlg = app.Open();
        QCOMPARE(dlg.m_nPort, 1);
        QCOMPARE(theLink.DeviceName(), QStringLiteral("/nonexistent/first-run"));
    }

    void setPortStoresOnlyOnOk_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        // -1 stands for nothing stored.
        QTest::addColumn<int>("stored");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cancel") << "5" << int(platform::IDCANCEL) << -1 << QStringList();
        // Confirming the number already in use still writes it.
        QTest::newRow("ok unchanged") << "2" << int(platform::IDOK) << 2 << QStringList();
        QTest::newRow("ok 9") << "9" << int(platform::IDOK) << 9 << QStringList();
        QTest::newRow("ok 1") << "1" << int(platform::IDOK) << 1 << QStringList();
        QTest::newRow("0 refused") << "0" << int(platform::IDOK) << -1
                                   << QStringList{"Please enter an integer between 1 and 9."};
        QTest::newRow("10 refused") << "10" << int(platform::IDOK) << -1
                                    << QStringList{"Please enter an integer between 1 and 9."};
        QTest::newRow("text refused") << "two" << int(platform::IDOK) << -1
                                      << QStringList{"Please enter an integer."};
    }
    // Starts from port 2, lets the dialog answer with the typed text, and checks that a refused or
    // cancelled entry changes neither the settings nor the current port.
    void setPortStoresOnlyOnOk()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(int, stored);
        QFETCH(QStringList, messages);
        AppFixture app;
        app.StorePort(2);
        app.Open();
        // Removes the 2 stored above once the window has read it. Any number found later was
        // written by the dialog.
        QFile::remove(platform::SettingsFilePath());
        QString shown;
        app.AnswerDialogs([&](platform::CDialog& dialog) {
            auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_PORT_NUMBER));
            // Taken before the text is replaced, to show that the dialog starts with the current
            // port.
            shown = edit->text();
            edit->setText(typed);
            // For a refused entry, OK only brings up the message; the IDCANCEL returned afterwards
            // then ends the dialog with nothing stored.
            if (answer == platform::IDOK)
                dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
            return platform::IDCANCEL;
        });
        // A real click also covers the connection from the button to its handler.
        QTest::mouseClick(app.dlg().GetDlgItem(IDC_SET_PORT), Qt::LeftButton);
        QCOMPARE(app.dialogsShown(), QStringList{"Set COM Port"});
        QCOMPARE(shown, QStringLiteral("2"));
        QCOMPARE(app.StoredPort(), stored);
        QCOMPARE(app.messages().texts(), messages);
        // With "10" typed the port stays 2; with "9" it becomes 9.
        QCOMPARE(app.dlg().m_nPort, stored == -1 ? 2 : stored);
    }

    void aboutFromButtonAndWindowMenu()
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        QTest::mouseClick(dlg.GetDlgItem(IDC_ABOUT), Qt::LeftButton);
        dlg.OnSysCommand(IDM_ABOUTBOX);
        // Windows uses the low four bits of a system command itself, so the handler has to ignore
        // them: with all four set it is still the About command.
        dlg.OnSysCommand(IDM_ABOUTBOX | 0x000F);
        QCOMPARE(app.dialogsShown(), (QStringList{"About Karvelin", "About Karvelin", "About Karvelin"}));

        const auto menu = dlg.SystemMenu();
        // Guards the access to the last but one entry below.
        QVERIFY(menu.size() >= 2);
        QCOMPARE(menu[menu.size() - 2].id, 0u);
        QCOMPARE(menu.last().id, IDM_ABOUTBOX);
        QCOMPARE(menu.last().text, QStringLiteral("&About Karvelin..."));
    }

    // Every way out asks first when the buffer holds changes that were
    // neither saved nor written, and only then.
    void quitEscapeAndCloseEndTheWindow_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ends");
        const struct {
            const char* name;
            int how;
            int result;
        } ways[] = {{"quit", 0, platform::IDOK},
                    {"escape", 1, platform::IDCANCEL},
                    {"close box", 2, platform::IDCANCEL},
                    {"window menu close", 3, platform::IDCANCEL}};
        for (const auto& way : ways) {
            // Answers No although no question is expected: a needless one would keep the window
            // open and fail the row.
            QTest::addRow("%s, unchanged", way.name) << way.how << way.result << "" << int(platform::IDNO) << true;
            QTest::addRow("%s, typed, stay", way.name) << way.how << way.result << "typed" << int(platform::IDNO) << false;
            QTest::addRow("%s, filled, leave", way.name) << way.how << way.result << "filled" << int(platform::IDYES) << true;
        }
        // Covers staying after a fill as well; the loop pairs "filled" only with leaving.
        QTest::newRow("quit, filled, stay") << 0 << int(platform::IDOK) << "filled" << int(platform::IDNO) << false;
    }
    // Makes the change, leaves by the chosen way, and then checks visibility, result and number of
    // questions.
    void quitEscapeAndCloseEndTheWindow()
    {
        QFETCH(int, how);
        QFETCH(int, result);
        QFETCH(QString, change);
        QFETCH(int, answer);
        QFETCH(bool, ends);
        AppFixture app;
        app.messages().answer = answer;
        CProgrammerDlg& dlg = app.Open();
        // Keys reach a control only when its window is active and it has the focus.
        dlg.activateWindow();
        if (change == QLatin1String("typed")) {
            dlg.m_ctrlHexView.setFocus();
            QTest::keyClick(&dlg.m_ctrlHexView, Qt::Key_A);
        } else if (change == QLatin1String("filled")) {
            dlg.OnFillBuffer();
        }
        // Makes sure the change really registered; otherwise the rows would test an unchanged
        // buffer.
        QCOMPARE(dlg.BufferChanged(), !change.isEmpty());
        switch (how) {
        case 0: QTest::mouseClick(dlg.GetDlgItem(IDC_OK), Qt::LeftButton); break;
        case 1: QTest::keyClick(&dlg, Qt::Key_Escape); break;
        case 2: dlg.close(); break;
        case 3: dlg.OnSysCommand(CProgrammerDlg::SC_CLOSE); break;
        }
        QCOMPARE(dlg.isVisible(), !ends);
        // The result is compared only when the window has ended; Quit gives IDOK, the other three
        // ways IDCANCEL.
        if (ends)
            QCOMPARE(dlg.Result(), result);
        // Counts questions alone, so other messages do not matter, and asking twice fails just
        // like not asking.
        const int questions = int(std::count_if(app.messages().messages().begin(), app.messages().messages().end(),
                                                [](const auto& m) { return m.bQuestion; }));
        QCOMPARE(questions, change.isEmpty() ? 0 : 1);
    }

    // Enter in the value field fills the buffer and the window stays; Enter
    // on the hex view quits nothing either.
    void enterFillsTheBufferAndNeverQuits()
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        dlg.activateWindow();
        dlg.m_ctrlFillValue.setFocus();
        dlg.m_ctrlFillValue.selectAll();
        // The field takes hexadecimal with the 0x prefix; selecting all first makes the typing
        // replace the initial 0.
        QTest::keyClicks(&dlg.m_ctrlFillValue, QStringLiteral("0x5A"));
        QTest::keyClick(&dlg.m_ctrlFillValue, Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QVERIFY(std::all_of(MemoryBuffer, MemoryBuffer + sizeof MemoryBuffer, [](auto b) { return b == 0x5A; }));
        QVERIFY(dlg.BufferChanged());

        dlg.m_ctrlHexView.setFocus();
        // Qt has separate codes for the main Return key and the keypad Enter, so both are tried.
        QTest::keyClick(&dlg.m_ctrlHexView, Qt::Key_Return);
        QTest::keyClick(&dlg.m_ctrlHexView, Qt::Key_Enter);
        QVERIFY(dlg.isVisible());
        // The fill left unsaved changes, so an attempt to quit would have asked. No message means
        // neither key tried.
        QVERIFY2(app.messages().count() == 0, qPrintable(app.messages().texts().join(QLatin1Char('|'))));
    }

    void buttonsAreAnnouncedByTheirText()
    {
        AppFixture app;
        CProgrammerDlg& dlg = app.Open();
        // The cast gives the braced list a single element type, which the loop needs to deduce it.
        for (int id : {int(IDC_OK), IDC_OPEN_FILE, IDC_SAVE_FILE, IDC_TYPE, IDC_SET_PORT, IDC_DETECT,
                       IDC_READ_MEMORY, IDC_VERIFY, IDC_WRITE_MEMORY, IDC_FILL_BUFFER, IDC_ABOUT, IDC_HELP}) {
            auto* button = qobject_cast<QPushButton*>(dlg.GetDlgItem(id));
            // The pointer is null if the id is missing or is no push button, so it is tested
            // before its text; the id is printed to tell which one failed.
            QVERIFY2(button && !button->text().isEmpty(), qPrintable(QString::number(id)));
        }
    }
};

// As the class is declared in this .cpp, the .moc include below is needed for its meta-object
// code.
KARVELIN_TEST_MAIN(TestAppMain)
#include "tst_app_main.moc"
