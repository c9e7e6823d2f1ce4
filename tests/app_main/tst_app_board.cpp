// SPDX-License-Identifier: GPL-3.0-or-later
#include "appfixture.h"
#include "boardsimprocess.h"
#include "scopedseam.h"
#include "testmain.h"

#include "boardsim/simulatedports.h"
#include "link/seriallink.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QLineEdit>

using testsupport::AppFixture;

namespace {

void answerPort(AppFixture& app, int port)
{
    app.AnswerDialogs([port](platform::CDialog& dialog) {
        qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_PORT_NUMBER))->setText(QString::number(port));
        dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
        return platform::IDCANCEL;
    });
}

} // namespace

class TestAppBoard : public QObject
{
    Q_OBJECT

private slots:
    void versionAnswerDecidesTheLabel_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("warning");
        QTest::newRow("1 and more bytes") << QByteArray("1xyz") << "Ver 1" << false;
        QTest::newRow("0") << QByteArray("0") << "Ver 0" << false;
        QTest::newRow("3") << QByteArray("3") << "Ver 3" << true;
        QTest::newRow("9") << QByteArray("9") << "Ver 9" << true;
        QTest::newRow("letter") << QByteArray("V1") << "Void" << false;
        QTest::newRow("no answer") << QByteArray() << "Void" << false;
    }
    void versionAnswerDecidesTheLabel()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, label);
        QFETCH(bool, warning);
        AppFixture app;
        boardsim::SimulatedPorts ports;
        ports.AddBoard(QStringLiteral("sim-com1")).SetVersionAnswer(answer);
        app.MapPort(1, QStringLiteral("sim-com1"));
        QString labelAtWarning;
        app.messages().onShow = [&](const auto&) { labelAtWarning = app.Label(IDC_FW_VERSION); };

        CProgrammerDlg& dlg = app.Open();
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), label);
        QCOMPARE(dlg.m_bLinkReady, 1);
        if (warning) {
            QCOMPARE(app.messages().texts(), QStringList{"Warning! Higher SW version in Arduino!"});
            QCOMPARE(app.messages().messages().first().caption, QStringLiteral("karvelin"));
            QCOMPARE(labelAtWarning, QStringLiteral("Not"));
        } else {
            QCOMPARE(app.messages().count(), 0);
        }
        // Drain, V, and the 20 ms pause.
        QCOMPARE(ports.Board(QStringLiteral("sim-com1")).RequestLog(), QStringList{"56"});
        QCOMPARE(app.clock().SleptMs(), qint64(20));
        QVERIFY(dlg.GetDlgItem(IDC_PORT_STATUS)->toolTip().contains(QStringLiteral("sim-com1")));
    }

    void refusedSettingsWarnAndShowError()
    {
        AppFixture app;
        boardsim::SimulatedPorts ports;
        ports.AddBoard(QStringLiteral("sim-bad"));
        ports.RefuseLineSettings(QStringLiteral("sim-bad"));
        app.MapPort(1, QStringLiteral("sim-bad"));
        CProgrammerDlg& dlg = app.Open();
        QCOMPARE(app.messages().texts(), QStringList{"Not able to set COM parameters"});
        QCOMPARE(app.messages().messages().first().caption, QStringLiteral("Warning!"));
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Error..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), QStringLiteral("Void"));
        QCOMPARE(dlg.m_bLinkReady, 0);
    }

    void setPortMovesBetweenBoards()
    {
        AppFixture app;
        boardsim::SimulatedPorts ports;
        ports.AddBoard(QStringLiteral("sim-com3")).SetVersion('1');
        app.MapPort(3, QStringLiteral("sim-com3"));
        CProgrammerDlg& dlg = app.Open();
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Error..."));

        answerPort(app, 3);
        dlg.OnSetPort();
        QCOMPARE(app.StoredPort(), 3);
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        QCOMPARE(ports.OpenCount(QStringLiteral("sim-com3")), 1);

        // The same number again: stored, not reopened.
        QFile::remove(platform::SettingsFilePath());
        dlg.OnSetPort();
        QCOMPARE(app.StoredPort(), 3);
        QCOMPARE(ports.OpenCount(QStringLiteral("sim-com3")), 1);
        QCOMPARE(ports.IsOpen(QStringLiteral("sim-com3")), true);

        answerPort(app, 1);
        dlg.OnSetPort();
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Error..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), QStringLiteral("Void"));
        QCOMPARE(dlg.m_bLinkReady, 0);
        // The old port was purged and closed before the new one was tried.
        QCOMPARE(ports.PurgeCount(QStringLiteral("sim-com3")), 1);
        QCOMPARE(ports.IsOpen(QStringLiteral("sim-com3")), false);
    }

    // The same number again opens a link that is not working; only a
    // working one is left as it is.
    void setPortReopensALinkThatIsNotReady_data()
    {
        QTest::addColumn<bool>("refuseSettings");
        QTest::addColumn<int>("opens");
        QTest::newRow("working: kept") << false << 1;
        QTest::newRow("refused settings: opened again") << true << 2;
    }
    void setPortReopensALinkThatIsNotReady()
    {
        QFETCH(bool, refuseSettings);
        QFETCH(int, opens);
        AppFixture app;
        boardsim::SimulatedPorts ports;
        ports.AddBoard(QStringLiteral("sim-com1"));
        ports.RefuseLineSettings(QStringLiteral("sim-com1"), refuseSettings);
        app.MapPort(1, QStringLiteral("sim-com1"));
        CProgrammerDlg& dlg = app.Open();
        ports.RefuseLineSettings(QStringLiteral("sim-com1"), false);
        answerPort(app, 1);
        dlg.OnSetPort();
        QCOMPARE(ports.OpenCount(QStringLiteral("sim-com1")), opens);
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        QCOMPARE(dlg.m_bLinkReady, 1);
    }

    // The board goes away in the middle of a read: the labels and the tip
    // say so, the next command does not start, and Set Port with the same
    // number connects again.
    void aLinkLostDuringATransfer()
    {
        AppFixture app;
        boardsim::SimulatedPorts ports;
        boardsim::SimulatedBoard& board = ports.AddBoard(QStringLiteral("sim-com1"));
        board.AddFault(boardsim::BoardFault::Unplug(1, boardsim::RequestKind::Probe));
        app.MapPort(1, QStringLiteral("sim-com1"));
        CProgrammerDlg& dlg = app.Open();
        dlg.m_nMemType = 2;
        dlg.m_nAddrBits = 8;
        dlg.m_nMask = 0;
        dlg.ApplyMemoryType();
        app.messages().clear();

        dlg.OnReadMemory();
        QCOMPARE(app.messages().texts(), QStringList{"No answer for 'z'!"});
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Error..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), QStringLiteral("Void"));
        QCOMPARE(dlg.GetDlgItem(IDC_PORT_STATUS)->toolTip(), QStringLiteral("sim-com1: the device went away"));
        QCOMPARE(dlg.m_bLinkReady, 0);
        dlg.OnWriteMemory();
        QCOMPARE(app.messages().last(), QStringLiteral("Programmer not ready!"));
        QCOMPARE(board.RequestLog(), (QStringList{"56", "50 50"}));

        board.Replug();
        answerPort(app, 1);
        dlg.OnSetPort();
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        QCOMPARE(dlg.GetDlgItem(IDC_PORT_STATUS)->toolTip(), QStringLiteral("COM1: sim-com1"));
        QCOMPARE(ports.OpenCount(QStringLiteral("sim-com1")), 2);
    }

    void startsAgainstTheBoardProcess()
    {
        // Real time, a real pseudo-terminal and QSerialPort.
        testsupport::BoardSimProcess board({QStringLiteral("--type"), QStringLiteral("24C16"),
                                            QStringLiteral("--version"), QStringLiteral("1")});
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        AppFixture app;
        app.MapPort(1, board.DevicePath());
        CProgrammerDlg& dlg = [&]() -> CProgrammerDlg& {
            testsupport::ScopedSeam realTime(platform::SetClock, nullptr);
            return app.Open();
        }();
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        QCOMPARE(dlg.m_bLinkReady, 1);
        QCOMPARE(app.messages().count(), 0);
    }
};

KARVELIN_TEST_MAIN(TestAppBoard)
#include "tst_app_board.moc"
