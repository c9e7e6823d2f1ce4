// SPDX-License-Identifier: GPL-3.0-or-later
#include "appfixture.h"
#include "boardsimprocess.h"
#include "scopedseam.h"
#include "testmain.h"

#include "boardsim/simulatedports.h"
#include "link/requests.h"
#include "link/seriallink.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QLineEdit>

using testsupport::AppFixture;

namespace {

// Installs a dialog answer that types the port and presses OK. The port is captured by value
// because the handler runs later, inside OnSetPort, when this call has long returned. The handler
// stays installed until another one replaces it, so one call can serve several OnSetPort calls. It
// only fits a dialog that has the IDC_PORT_NUMBER edit field.
void answerPort(AppFixture& app, int port)
{
    app.AnswerDialogs([port](platform::CDialog& dialog) {
        qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_PORT_NUMBER))->setText(QString::number(port));
        dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
        // The result that counts was already decided by the OK command above: the tests see the
        // typed port stored although IDCANCEL is returned here.
        return platform::IDCANCEL;
    });
}

} // namespace

// Runs the programmer window against boards on the other end of a serial port and checks what the
// user sees (labels, tips, messages) together with what the board received. A test builds the
// fixture, sets up the board and its faults, maps a COM number to the device name and only then
// calls Open, because Open already tries the port and asks for the version. Later steps call the
// dialog's handlers directly and compare the board's request log or the port's open count. Qt Test
// runs a slot once for each row of the slot with the same name plus _data, and each run has its
// own fixture.
class TestAppBoard : public QObject
{
    Q_OBJECT

private slots:
    void versionAnswerDecidesTheLabel_data()
    {
        // Qt Test stores a plain string literal in a row as a QString, so the cells of a byte
        // column have to be built as QByteArray or the column type would not match.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("warning");
        // Only the first byte decides: "1xyz" gives "Ver 1", while "V1" below gives "Void"
        // although a digit follows.
        QTest::newRow("1 and more bytes") << QByteArray("1xyz") << "Ver 1" << false;
        QTest::newRow("0") << QByteArray("0") << "Ver 0" << false;
        // From the rows, 0 and 1 pass quietly, while 3 and 9 bring the warning and still end up
        // with their number in the label.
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
        // Reads the label at the moment a message appears. This shows an order that the final
        // state hides: for "3" the label is still "Not" during the warning and turns to "Ver 3"
        // afterwards.
        app.messages().onShow = [&](const auto&) { labelAtWarning = app.Label(IDC_FW_VERSION); };

        CProgrammerDlg& dlg = app.Open();
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), label);
        // Holds for the "Void" rows too: a port that opened with its settings accepted counts as
        // ready even when no usable version came back.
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

    // A port that opens but refuses its line settings ends like one that failed to open, with the
    // addition of a message to the user.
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
        // Nothing is stored or mapped for port 1, the number used on a first run, so Open ends in
        // "Error..." and the test starts without a link.
        AppFixture app;
        boardsim::SimulatedPorts ports;
        ports.AddBoard(QStringLiteral("sim-com3")).SetVersion('1');
        app.MapPort(3, QStringLiteral("sim-com3"));
        CProgrammerDlg& dlg = app.Open();
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Error..."));

        // This answer serves both OnSetPort calls that follow, until port 1 replaces it.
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

        // No device is mapped to port 1, so the move fails. The window must then show the failure
        // and not keep "Ready..." from the port it left.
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
        // The first open counts as well: a working link stays at 1, and a refused one goes from 1
        // to 2 when the same number is confirmed.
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
        // Set before Open so that the first attempt meets the refusal; in the working row the
        // argument is false and nothing is refused.
        ports.RefuseLineSettings(QStringLiteral("sim-com1"), refuseSettings);
        app.MapPort(1, QStringLiteral("sim-com1"));
        CProgrammerDlg& dlg = app.Open();
        // Lifts the refusal so that the second attempt can succeed. Both rows must therefore end
        // in "Ready...", and only the open count tells them apart.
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
        // The unplugging is tied to the first probe request, so the version exchange during Open
        // still works and the link is ready when the read begins.
        board.AddFault(boardsim::BoardFault::Unplug(1, boardsim::RequestKind::Probe));
        app.MapPort(1, QStringLiteral("sim-com1"));
        CProgrammerDlg& dlg = app.Open();
        // Type 2 with 8 address bits and no mask is the 24C02 with its 256 bytes. The fields have
        // no effect on the rest of the window until ApplyMemoryType is called, so it comes last.
        dlg.m_nMemType = 2;
        dlg.m_nAddrBits = 8;
        dlg.m_nMask = 0;
        dlg.ApplyMemoryType();
        // Drops whatever came up during the set-up, so that the comparison below sees the messages
        // of the read alone.
        app.messages().clear();

        dlg.OnReadMemory();
        QCOMPARE(app.messages().texts(), QStringList{"No answer for 'z'!"});
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Error..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), QStringLiteral("Void"));
        QCOMPARE(dlg.GetDlgItem(IDC_PORT_STATUS)->toolTip(), QStringLiteral("sim-com1: the device went away"));
        QCOMPARE(dlg.m_bLinkReady, 0);
        dlg.OnWriteMemory();
        QCOMPARE(app.messages().last(), QStringLiteral("Programmer not ready!"));
        // One version request from Open and one probe from the read. The write added nothing, so
        // it stopped at the ready check before sending a byte.
        QCOMPARE(board.RequestLog(), (QStringList{"56", "50 50"}));

        board.Replug();
        // Port 1 is already the current number; it is opened again only because the lost link had
        // cleared m_bLinkReady.
        answerPort(app, 1);
        dlg.OnSetPort();
        QCOMPARE(app.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        QCOMPARE(app.Label(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        QCOMPARE(dlg.GetDlgItem(IDC_PORT_STATUS)->toolTip(), QStringLiteral("COM1: sim-com1"));
        QCOMPARE(ports.OpenCount(QStringLiteral("sim-com1")), 2);
    }

    // A board that boots after its port opened answers a moment later: the
    // window, shown first, asks again for a while, and no longer.
    void aBootingBoardIsAskedAgain_data()
    {
        // The number of version requests in a row that stay unanswered, counted from the one Open
        // sends.
        QTest::addColumn<int>("silent");
        QTest::addColumn<QString>("label");
        QTest::newRow("answers at once") << 0 << "Ver 1";
        QTest::newRow("answers the fourth time") << 3 << "Ver 1";
        // 100 is more than the wait has room for, as the test expects 30 requests at most, so this
        // board stays silent to the end.
        QTest::newRow("never answers") << 100 << "Void";
    }
    void aBootingBoardIsAskedAgain()
    {
        QFETCH(int, silent);
        QFETCH(QString, label);
        AppFixture app;
        boardsim::SimulatedPorts ports;
        boardsim::SimulatedBoard& board = ports.AddBoard(QStringLiteral("sim-com1"));
        // Each fault silences the version request with its number. With silent = 3, requests 1, 2
        // and 3 get nothing and the fourth is answered.
        for (int n = 1; n <= silent; ++n)
            board.AddFault(boardsim::BoardFault::NoAnswer(boardsim::RequestKind::Version, n));
        app.MapPort(1, QStringLiteral("sim-com1"));
        app.Open();
        // Open itself asks once and returns; repeating there would hold back the window.
        QCOMPARE(board.RequestLog().size(), 1);
        // The repeated requests run from the event loop. One call covers the whole wait because
        // the time is the fixture's clock, not real time.
        QCoreApplication::processEvents();
        QCOMPARE(app.Label(IDC_FW_VERSION), label);
        const int asked = int(board.RequestLog().size());
        // The upper limit for every row: the window gives up at the end of the wait, with 200 ms
        // allowed for the last request.
        QVERIFY(app.clock().NowMs() <= BOARD_BOOT_WAIT_MS + 200);
        if (label == QLatin1String("Void")) {
            // A request and a short pause each, for the whole wait.
            QVERIFY(app.clock().NowMs() >= BOARD_BOOT_WAIT_MS);
            QVERIFY2(asked >= 20 && asked <= 30, qPrintable(QString::number(asked)));
        } else {
            // Asking stops at the first answer: 0 silent requests make 1 in the log, 3 make 4.
            QCOMPARE(asked, silent + 1);
        }
    }

    // Writing with a type chosen by hand asks first when Karvelin's firmware
    // finds another part in the socket; a blank chip, which it cannot size,
    // and any other board write as before.
    void writeAsksWhenTheSocketHoldsAnotherType_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QString>("chip");
        // An empty value leaves the simulated detection as it is, so the board reports the chip it
        // was given.
        QTest::addColumn<QByteArray>("detect");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        // The enum values are cast to int because Qt Test requires a cell to have exactly the type
        // of its column.
        QTest::newRow("24C256 in, no") << QByteArray("K") << "24C256" << QByteArray() << int(platform::IDNO) << true << false;
        QTest::newRow("24C256 in, yes") << QByteArray("K") << "24C256" << QByteArray() << int(platform::IDYES) << true << true;
        // The rows that expect no question answer No on purpose: if one were asked after all, the
        // write would be refused and the last column would fail too.
        QTest::newRow("the chosen part") << QByteArray("KEFLS") << "24C02" << QByteArray() << int(platform::IDNO) << false << true;
        QTest::newRow("blank chip") << QByteArray("K") << "24C256" << QByteArray("000") << int(platform::IDNO) << false << true;
        QTest::newRow("another board") << QByteArray() << "24C256" << QByteArray() << int(platform::IDNO) << false << true;
    }
    // Chooses a 24C02 by hand while the row decides what sits in the socket, then checks
    // separately whether the question came and whether any write request reached the board.
    void writeAsksWhenTheSocketHoldsAnotherType()
    {
        QFETCH(QByteArray, tag);
        QFETCH(QString, chip);
        QFETCH(QByteArray, detect);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        AppFixture app;
        boardsim::SimulatedPorts ports;
        boardsim::SimulatedBoard& board = ports.AddBoard(QStringLiteral("sim-com1"), chip);
        board.SetTag(tag);
        if (!detect.isEmpty())
            board.SetDetectAnswer(detect);
        app.MapPort(1, QStringLiteral("sim-com1"));
        // The recorder gives this answer to the messages that follow, so it has to be set before
        // the write.
        app.messages().answer = answer;
        CProgrammerDlg& dlg = app.Open();
        dlg.m_nMemType = 2;
        dlg.m_nAddrBits = 8;
        dlg.m_nMask = 0;
        dlg.ApplyMemoryType();
        app.messages().clear();

        dlg.OnWriteMemory();
        const QVector<testsupport::MessageRecorder::Message>& shown = app.messages().messages();
        // The question must be the first message of the write, since it has to come before any
        // byte changes. The empty check goes first because first() needs an element.
        QCOMPARE(!shown.isEmpty() && shown.first().bQuestion, asked);
        if (asked)
            QCOMPARE(shown.first().text,
                     QStringLiteral("The board detects a 24C256 in the socket, not the chosen 24C02.\nWrite anyway?"));
        QCOMPARE(board.RequestCount(boardsim::RequestKind::Write) > 0, written);
        // The count follows the chosen type, not the part found: 256 bytes even where a 24C256 is
        // in the socket.
        if (written)
            QCOMPARE(app.messages().last(), QStringLiteral("256 Bytes written"));
    }

    // A bus faster than the part keeps up with, which BusSpeed asked for:
    // the read still comes whole, and the window says which bus it took.
    void aReadThatFallsBackToTheDefaultBusSaysSo()
    {
        AppFixture app;
        // Asks for 1000 kHz, well above the 400 kHz the simulated part is rated for below, which
        // is what forces the fallback.
        platform::WriteProfileString(QStringLiteral("Rovanter"), QStringLiteral("BusSpeed"), QStringLiteral("1000"));
        boardsim::SimulatedPorts ports;
        boardsim::SimulatedBoard& board = ports.AddBoard(QStringLiteral("sim-com1"), QStringLiteral("24C256"));
        board.SetTag("KEFLSPM");
        board.SetRatedBusKHz(400);
        // Start-up leaves the buffer mostly zero, so the chip needs other contents for the
        // comparison at the end to mean anything.
        board.FillPattern();
        app.MapPort(1, QStringLiteral("sim-com1"));
        CProgrammerDlg& dlg = app.Open();
        // Type 3 with 7 address bits makes 32768 bytes here (256 shifted left by 7), the size of
        // the 24C256 in the socket.
        dlg.m_nMemType = 3;
        dlg.m_nAddrBits = 7;
        dlg.m_nMask = 0;
        dlg.m_nPage = 32;
        dlg.ApplyMemoryType();
        app.messages().clear();

        dlg.OnReadMemory();
        QCOMPARE(app.messages().texts(),
                 (QStringList{"32768 Bytes read", "The bus at 1000 kHz read this memory short or wrong, so it ran at "
                                                  "400 kHz instead, as it will until the port opens again."}));
        // Compares the whole memory, so a part read at the failing speed and left in the buffer
        // would show.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 32768), board.Image());
    }

    // Detect of a blank chip: no type, but it answers, so the window says
    // what to do; an empty socket says nothing more.
    void detectSaysWhenABlankChipAnswers_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("blank chip") << true
                                    << QStringList{"Memory size - 1024 Bytes",
                                                   "A memory answers, but its contents (all bytes alike) do not "
                                                   "tell its size: choose its type with Type."};
        // Both rows report 1024 bytes, the size the window also starts with, so the size line
        // alone cannot tell a blank chip from an empty socket.
        QTest::newRow("empty socket") << false << QStringList{"Memory size - 1024 Bytes"};
    }
    void detectSaysWhenABlankChipAnswers()
    {
        QFETCH(bool, present);
        QFETCH(QStringList, messages);
        AppFixture app;
        boardsim::SimulatedPorts ports;
        boardsim::SimulatedBoard& board = ports.AddBoard(QStringLiteral("sim-com1"), QStringLiteral("24C16"));
        // Both rows get the same detect answer and differ only in whether a chip is present. The
        // advice must therefore rest on something other than that answer.
        board.SetDetectAnswer("000");
        board.SetChipPresent(present);
        app.MapPort(1, QStringLiteral("sim-com1"));
        CProgrammerDlg& dlg = app.Open();
        dlg.OnDetect();
        QCOMPARE(app.messages().texts(), messages);
        // An undecided detection leaves the type at 0 in both cases, so the user still has to
        // choose one.
        QCOMPARE(dlg.m_nMemType, 0);
    }

    void startsAgainstTheBoardProcess()
    {
        // Real time, a real pseudo-terminal and QSerialPort.
        testsupport::BoardSimProcess board({QStringLiteral("--type"), QStringLiteral("24C16"),
                                            QStringLiteral("--version"), QStringLiteral("1")});
        // Stops here with the process's own error text if it did not start, as the labels below
        // would only say that the port failed. The process object is declared before the fixture
        // and so outlives it.
        QVERIFY2(board.IsRunning(), qPrintable(board.ErrorText()));
        AppFixture app;
        app.MapPort(1, board.DevicePath());
        // The lambda limits the clock seam to the Open call. Its return type is spelled out
        // because a deduced one would try to copy the dialog; the reference stays valid as the
        // dialog belongs to the fixture.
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

// The class has Q_OBJECT in a .cpp file, so its meta-object code comes in through the .moc include
// that follows.
KARVELIN_TEST_MAIN(TestAppBoard)
#include "tst_app_board.moc"
