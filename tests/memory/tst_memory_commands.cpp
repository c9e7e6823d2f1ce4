// SPDX-License-Identifier: GPL-3.0-or-later
#include "appfixture.h"
#include "testmain.h"

#include "app/memorybuffer.h"
#include "boardsim/boardfault.h"
#include "boardsim/simulatedports.h"
#include "dialogs/memorytypedlg.h"
#include "dialogs/progressdlg.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>

using testsupport::AppFixture;

namespace {

// Runs the main window's Detect, Type, Read, Verify and Write commands against a simulated board
// and checks what the user sees and what the board receives. CommandBench opens the window on the
// board, and its helpers answer the type dialog before a command brings it up. A case usually
// chooses a type, clears the messages, runs one command and then compares title, messages, buffer
// and board image. MemoryBuffer is shared by the window and the tests, so cases fill or zero it
// themselves where its contents matter.
const QString kBoard = QStringLiteral("sim-commands");

// The progress windows on screen now.
int visibleProgressWindows()
{
    int n = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The top-level list also holds hidden windows, so a progress window counts only while it
        // is visible.
        if (qobject_cast<CProgressDlg*>(widget) && widget->isVisible())
            ++n;
    }
    return n;
}

// Counts the progress windows that appear.
class ProgressShows final : public QObject
{
public:
    // A filter on the application object sees the events of the other objects too, so a progress
    // window is noticed without the test holding a pointer to it. A window that opens and closes
    // within one command is still counted, which visibleProgressWindows() would miss afterwards.
    ProgressShows() { qApp->installEventFilter(this); }
    ~ProgressShows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<CProgressDlg*>(watched))
            ++shows;
        // Returning false lets the event go on to its receiver; true would swallow it and the
        // window would not get its show event.
        return false;
    }
    int shows = 0;
};

// The main window on a simulated board holding chip.
struct CommandBench {
    // With connected false the board exists and port 1 is still stored as the chosen port, but
    // nothing is mapped to it, so the window comes up without a link. The records are cleared
    // after Open(), which keeps requests made while the window starts out of the counts.
    explicit CommandBench(const QString& chip, bool connected = true)
        : board(ports.AddBoard(kBoard, chip))
    {
        if (connected)
            app.MapPort(1, kBoard);
        app.StorePort(1);
        app.Open();
        board.ClearRecords();
    }

    CProgrammerDlg& dlg() { return app.dlg(); }

    // The hex view shows the first m_nMemSize bytes of the buffer and has
    // the focus.
    bool ShowsBuffer()
    {
        // Both parts are needed: the length tells that the view was given the current memory size,
        // and the focus tells that the command handed the view to the user.
        return dlg().m_ctrlHexView.GetDataLength() == std::uint32_t(dlg().m_nMemSize)
               && dlg().focusWidget() == &dlg().m_ctrlHexView;
    }
    // Something else for the hex view to show, and the focus elsewhere.
    void Detach()
    {
        // A length of 5 matches none of the memory sizes used here, so ShowsBuffer() can turn true
        // again only if a command sets the view's data anew.
        dlg().m_ctrlHexView.SetData(MemoryBuffer, 5, false);
        dlg().GetDlgItem(IDC_OK)->setFocus();
    }

    // Answers the Select Memory Type dialog with the standard type at index.
    void AnswerType(int index)
    {
        // The answer runs later, when a command opens the dialog, so index is captured by value.
        // Pressing OK through OnCommand() is what accepts the choice;
        // cancelledTypeChangesNothing() returns the same IDCANCEL without it and nothing changes.
        app.AnswerDialogs([index](platform::CDialog& dialog) {
            auto& types = static_cast<CMemoryTypeDlg&>(dialog);
            types.m_lstTypes.setCurrentRow(index);
            dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
            return platform::IDCANCEL;
        });
    }

    // Type picks the standard type at index, and the board holds that part
    // filled with its pattern.
    void ChooseType(int index)
    {
        // The answer has to be in place before OnType() opens the dialog. The chip is changed
        // before the pattern is filled, so the pattern covers the new part. The index is also used
        // in MemTypeNames, so it must be a valid position here, not the -1 that AnswerType()
        // accepts.
        AnswerType(index);
        dlg().OnType();
        board.SetChip(QString::fromLatin1(MemTypeNames[std::size_t(index)]));
        board.FillPattern();
    }

    // The ports are declared first and so destroyed last: the window in app goes away while they
    // still exist, and board refers to an object they handed out.
    boardsim::SimulatedPorts ports;
    AppFixture app;
    boardsim::SimulatedBoard& board;
};

} // namespace

class TestMemoryCommands : public QObject
{
    Q_OBJECT

private slots:
    // With a board that offers faster transfers the window uses them, unless
    // [Rovanter] FastTransfers is 0: then it sends what it sends to any
    // board, at the request table's pauses.
    void theSettingKeepsTheFixedPauses_data()
    {
        QTest::addColumn<int>("setting"); // -1: not in the file
        QTest::addColumn<bool>("fast");
        QTest::newRow("not set") << -1 << true;
        QTest::newRow("on") << 1 << true;
        QTest::newRow("off") << 0 << false;
    }
    void theSettingKeepsTheFixedPauses()
    {
        QFETCH(int, setting);
        QFETCH(bool, fast);
        boardsim::SimulatedPorts ports;
        boardsim::SimulatedBoard& board = ports.AddBoard(kBoard, QStringLiteral("24C256"));
        // The tag is set before the window opens, because the version label is already filled when
        // Open() returns.
        board.SetTag("KEFLS");
        board.FillPattern();
        AppFixture app;
        app.MapPort(1, kBoard);
        app.StorePort(1);
        // For -1 nothing is written, so that row tests the default, which must act like 1.
        if (setting >= 0)
            platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("FastTransfers"), setting);
        CProgrammerDlg& dlg = app.Open();
        QCOMPARE(app.Label(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        app.AnswerDialogs([](platform::CDialog& dialog) {
            static_cast<CMemoryTypeDlg&>(dialog).m_lstTypes.setCurrentRow(11);
            dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
            return platform::IDCANCEL;
        });
        dlg.OnType();
        // Cleared after the type is chosen, so that the log and the pauses below belong to the
        // read alone.
        board.ClearRecords();
        app.clock().Reset();
        dlg.OnReadMemory();
        QCOMPARE(app.messages().texts().last(), QStringLiteral("32768 Bytes read"));
        QVERIFY(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 32768) == board.Image());
        const QStringList log = board.RequestLog();
        if (fast) {
            // Only the first six requests are compared, which is enough to see that the faster way
            // was taken. It makes no fixed pauses at all.
            QCOMPARE(log.mid(0, 6), (QStringList{"50 50", "53 33", "55", "46 34", "5A", "4C 50 10 00"}));
            QCOMPARE(app.clock().SleptMs(), 0);
        } else {
            // Two opening requests, then 1024 reads of 32 bytes for the 32768 bytes. The pauses
            // add up to 50 + 20 + 30720 = 30790 ms, all of it virtual.
            QCOMPARE(log.size(), 1 + 1 + 1024);
            QCOMPARE(log.filter(QStringLiteral("52 50 20")).size(), 1024);
            QCOMPARE(app.clock().SleptMs(), 50 + 20 + 1024 * 30);
        }
    }

    void detectNamesTheMemory_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("page");
        QTest::newRow("2, 8, 3") << true << QByteArray("283") << "Karvelin - 24C08" << 1024 << 8;
        QTest::newRow("3, 9, 0") << true << QByteArray("390") << "Karvelin - 24C02" << 256 << 8;
        QTest::newRow("3, 8, 7") << true << QByteArray("387") << "Karvelin - 24C4096" << 524288 << 32;
        // Detect gives this part a page of 8, while choosing it through the Type dialog gives 4,
        // as typeTakesTheDialogsParameters() expects.
        QTest::newRow("1, 8, 0") << true << QByteArray("180") << "Karvelin - AT24C01!" << 128 << 8;
        // An answer that is too short names no memory, and the window ends with the same size and
        // page as when there is no link.
        QTest::newRow("two bytes") << true << QByteArray("28") << "Karvelin - None" << 1024 << 8;
        QTest::newRow("no link") << false << QByteArray("283") << "Karvelin - None" << 1024 << 8;
    }
    void detectNamesTheMemory()
    {
        QFETCH(bool, connected);
        QFETCH(QByteArray, answer);
        QFETCH(QString, title);
        QFETCH(int, size);
        QFETCH(int, page);
        CommandBench bench(QStringLiteral("24C08"), connected);
        // The answer is set by hand, so the title follows the three digits and not the chip on the
        // board: "390" gives 24C02 although a 24C08 is fitted.
        bench.board.SetDetectAnswer(answer);
        bench.app.messages().clear();
        bench.dlg().OnDetect();
        QCOMPARE(bench.dlg().windowTitle(), title);
        QCOMPARE(bench.app.messages().texts(), QStringList{QStringLiteral("Memory size - %1 Bytes").arg(size)});
        QCOMPARE(bench.dlg().m_nMemSize, size);
        QCOMPARE(bench.dlg().m_nPage, page);
        // Detection costs a single request. Without a link nothing is sent, yet the size message
        // still comes and the view is still set.
        QCOMPARE(bench.board.RequestLog(), connected ? QStringList{QStringLiteral("54")} : QStringList{});
        QVERIFY(bench.ShowsBuffer());
    }

    void typeTakesTheDialogsParameters_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("page");
        QTest::newRow("24C16") << 7 << "Karvelin - 24C16" << 2048 << 16;
        QTest::newRow("AT24C01! keeps the dialog's page") << 1 << "Karvelin - AT24C01!" << 128 << 4;
        QTest::newRow("24C00") << 2 << "Karvelin - 24C00" << 16 << 1;
        // Row -1 leaves the list without a selection, so this is OK pressed with nothing picked:
        // no name, 1024 bytes and a page of 1.
        QTest::newRow("OK at once") << -1 << "Karvelin - None" << 1024 << 1;
    }
    void typeTakesTheDialogsParameters()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(int, size);
        QFETCH(int, page);
        CommandBench bench(QStringLiteral("24C16"));
        bench.AnswerType(index);
        bench.app.messages().clear();
        bench.dlg().OnType();
        QCOMPARE(bench.app.dialogsShown(), QStringList{QStringLiteral("Select Memory Type")});
        QCOMPARE(bench.dlg().windowTitle(), title);
        QCOMPARE(bench.app.messages().texts(), QStringList{QStringLiteral("Memory size - %1 Bytes").arg(size)});
        QCOMPARE(bench.dlg().m_nMemSize, size);
        QCOMPARE(bench.dlg().m_nPage, page);
        // Choosing a type is settled within the program; the board is not asked anything.
        QVERIFY(bench.board.RequestLog().isEmpty());
        QVERIFY(bench.ShowsBuffer());
    }

    void cancelledTypeChangesNothing()
    {
        CommandBench bench(QStringLiteral("24C16"));
        // A first, accepted choice gives the cancelled one something to leave alone: a title and
        // size that differ from the start values.
        bench.AnswerType(7);
        bench.dlg().OnType();
        bench.app.messages().clear();
        bench.app.AnswerDialogs([](platform::CDialog&) { return platform::IDCANCEL; });
        // Detached before the cancelled dialog, so a view that was needlessly set again would show
        // up in ShowsBuffer().
        bench.Detach();
        bench.dlg().OnType();
        QVERIFY(!bench.ShowsBuffer());
        QCOMPARE(bench.dlg().windowTitle(), QStringLiteral("Karvelin - 24C16"));
        QCOMPARE(bench.dlg().m_nMemSize, 2048);
        QCOMPARE(bench.app.messages().count(), 0);
    }

    void readShowsTheProgressWindowUntilItsMessage_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("shown");   // progress windows opened
        QTest::addColumn<int>("windows"); // progress windows on screen at the message
        // The 24C02 is read without a progress window. The larger parts open one and must close it
        // before the message appears, hence one shown but none on screen.
        QTest::newRow("24C02: none") << 4 << 0 << 0;
        QTest::newRow("24C16: closed first") << 7 << 1 << 0;
        QTest::newRow("24C32: closed first") << 8 << 1 << 0;
    }
    void readShowsTheProgressWindowUntilItsMessage()
    {
        QFETCH(int, index);
        QFETCH(int, shown);
        QFETCH(int, windows);
        CommandBench bench(QStringLiteral("24C32"));
        bench.ChooseType(index);
        bench.app.messages().clear();
        QList<int> seen;
        // Called as the message is shown, the only moment at which a window still open behind it
        // can be seen.
        bench.app.messages().onShow = [&](const auto&) { seen << visibleProgressWindows(); };
        // Created after the type is chosen, so only windows opened by the read are counted.
        ProgressShows shows;
        bench.dlg().OnReadMemory();
        QCOMPARE(shows.shows, shown);
        QCOMPARE(bench.app.messages().texts(),
                 QStringList{QStringLiteral("%1 Bytes read").arg(bench.dlg().m_nMemSize)});
        QCOMPARE(seen, QList<int>{windows});
        QCOMPARE(visibleProgressWindows(), 0);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), bench.dlg().m_nMemSize),
                 bench.board.Image());
    }

    void verifyDifferenceAgainstTheWindow_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("windows");
        // Here the two kinds differ: a 24C16 reports the difference with its progress window still
        // open, a 24C32 closes the window first. In both cases it is gone once OnVerify() returns.
        QTest::newRow("type 2: window still up") << 7 << 1;
        QTest::newRow("type 3: window gone") << 8 << 0;
    }
    void verifyDifferenceAgainstTheWindow()
    {
        QFETCH(int, index);
        QFETCH(int, windows);
        CommandBench bench(QStringLiteral("24C32"));
        bench.ChooseType(index);
        bench.dlg().OnReadMemory();
        // After the read the buffer equals the board. Both sides are then set at one address, so
        // the message is known in full: address and bytes appear in hexadecimal without leading
        // zeros, 0x0A as "A". Address 0x123 is 291, inside the smaller part of 2048 bytes as well.
        MemoryBuffer[0x123] = 0x0A;
        bench.board.SetByte(0x123, 0xFF);
        bench.app.messages().clear();
        QList<int> seen;
        bench.app.messages().onShow = [&](const auto&) { seen << visibleProgressWindows(); };
        bench.dlg().OnVerify();
        QCOMPARE(bench.app.messages().texts(),
                 QStringList{QStringLiteral("Error at 123 Byte: Buffer A - Memory FF!")});
        QCOMPARE(seen, QList<int>{windows});
        QCOMPARE(visibleProgressWindows(), 0);
        // The verify flag must be back at 0 after a difference too, or it would carry over into
        // the next command.
        QCOMPARE(bench.dlg().m_bVerify, 0);
    }

    void onlyAFinishedReadShowsTheBufferAgain_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("shown");
        QTest::newRow("read") << false << "" << true;
        QTest::newRow("verify") << true << "" << true;
        QTest::newRow("read stopped") << false << "short,on=read,nth=2" << false;
        QTest::newRow("verify stopped") << true << "no-chip" << false;
    }
    void onlyAFinishedReadShowsTheBufferAgain()
    {
        QFETCH(bool, verify);
        QFETCH(QString, fault);
        QFETCH(bool, shown);
        CommandBench bench(QStringLiteral("24C16"));
        bench.AnswerType(7);
        bench.dlg().OnType();
        // This read makes the buffer equal to the board, so the verify that follows can succeed.
        // The fault is added only afterwards, so it hits the command under test and not this
        // preparation.
        bench.dlg().OnReadMemory();
        if (!fault.isEmpty())
            bench.board.AddFault(*boardsim::ParseFault(fault));
        // Has to follow the first read, which itself sets the view and would undo the detaching.
        bench.Detach();
        bench.app.messages().clear();
        if (verify)
            bench.dlg().OnVerify();
        else
            bench.dlg().OnReadMemory();
        // Success and failure both end in exactly one message; what tells them apart here is
        // whether the view was set again.
        QCOMPARE(bench.app.messages().count(), 1);
        QCOMPARE(bench.ShowsBuffer(), shown);
        QCOMPARE(bench.dlg().m_bVerify, 0);
    }

    // What the screen shows of the hex view after a transfer that changed
    // the buffer: a read that stopped half way too, in a window that does
    // not have the focus.
    void theViewShowsTheBufferAfterEveryRead_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        // The reads before the third have already changed the start of the buffer, so the view
        // must be repainted although the transfer failed.
        QTest::newRow("read stopped") << "short,on=read,nth=3" << "Error at 95 Byte!";
        QTest::newRow("read finished") << "" << "2048 Bytes read";
    }
    void theViewShowsTheBufferAfterEveryRead()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        CommandBench bench(QStringLiteral("24C16"));
        bench.ChooseType(7);
        // The board holds its pattern and the buffer zeros, so even a partial read changes the
        // picture.
        std::memset(MemoryBuffer, 0, 2048);
        bench.Detach();
        // Gives the view its full length again after Detach() cut it to 5 bytes, while the focus
        // stays on the other control.
        bench.dlg().m_ctrlHexView.SetData(MemoryBuffer, 2048, true);
        QVERIFY(QTest::qWaitForWindowExposed(&bench.dlg()));
        CHexEditBase& view = bench.dlg().m_ctrlHexView;
        // Pending paint events are handled and then the screen itself is grabbed. Nothing is asked
        // to repaint, so a view that was not updated keeps its old picture and is caught.
        auto onScreen = [&] {
            QCoreApplication::processEvents();
            // grabWindow() takes coordinates relative to the window, so the viewport's corner is
            // mapped into the dialog first.
            const QRect area(view.viewport()->mapTo(&bench.dlg(), QPoint(0, 0)), view.viewport()->size());
            return bench.dlg().screen()->grabWindow(bench.dlg().winId(), area.x(), area.y(), area.width(),
                                                    area.height()).toImage();
        };
        const QImage before = onScreen();
        if (!fault.isEmpty())
            bench.board.AddFault(*boardsim::ParseFault(fault));
        bench.app.messages().clear();

        bench.dlg().OnReadMemory();
        QCOMPARE(bench.app.messages().texts(), QStringList{message});
        const QImage after = onScreen();
        QVERIFY(after != before);
        // grab() renders the viewport afresh from its present data, which is what the screen
        // should already show. The formats are matched because images of different formats compare
        // as unequal.
        QCOMPARE(after, view.viewport()->grab().toImage().convertToFormat(after.format()));
    }

    // A 24LC515 through numbers typed by hand: both banks written, verified
    // and read back.
    void aBankedChipThroughAHandMadeType()
    {
        CommandBench bench(QStringLiteral("24LC515"));
        bench.app.AnswerDialogs([](platform::CDialog& dialog) {
            // The box is clicked before the fields are filled, so the typed numbers are the last
            // values set before OK.
            qobject_cast<QCheckBox*>(dialog.GetDlgItem(IDC_USER_DEFINED))->click();
            const std::pair<int, const char*> fields[] = {
                {IDC_MEM_TYPE, "3"}, {IDC_ADDR_BITS, "7"}, {IDC_MASK, "4"}, {IDC_PAGE, "32"}};
            for (const auto& [id, text] : fields)
                qobject_cast<QLineEdit*>(dialog.GetDlgItem(id))->setText(QLatin1String(text));
            dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
            return platform::IDCANCEL;
        });
        bench.dlg().OnType();
        // The name comes from the typed numbers and not from the chip on the board, so a 24LC515
        // appears as 24C512.
        QCOMPARE(bench.dlg().windowTitle(), QStringLiteral("Karvelin - 24C512"));
        QCOMPARE(bench.dlg().m_nMemSize, 65536);
        // The last term applies only from 0x8000 on, so the two halves differ at every offset:
        // byte 0 is 0x00 and byte 0x8000 is 0x80 ^ 0x5A = 0xDA. Writing both halves into one bank
        // would therefore be noticed.
        for (int a = 0; a < 65536; ++a)
            MemoryBuffer[a] = std::uint8_t(a ^ (a >> 8) ^ (a >> 15) * 0x5A);
        // A copy is needed, since the buffer is zeroed before the read and could not serve as the
        // reference afterwards.
        const QByteArray image(reinterpret_cast<const char*>(MemoryBuffer), 65536);
        bench.app.messages().clear();

        bench.dlg().OnWriteMemory();
        QCOMPARE(bench.board.Image(), image);
        bench.dlg().OnVerify();
        // Without the zeros a read that delivered nothing would still find the right bytes in the
        // buffer.
        std::memset(MemoryBuffer, 0, 65536);
        bench.dlg().OnReadMemory();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 65536), image);
        QCOMPARE(bench.app.messages().texts(),
                 (QStringList{"65536 Bytes written", "Memory O.K.", "65536 Bytes read"}));
        // Verify and read each fetch the whole memory: 65536 / 32 = 2048 reads apiece, 4096
        // together.
        QCOMPARE(bench.board.RequestCount(boardsim::RequestKind::Read), 2 * 2048);
    }

    void writeSendsTheBuffer()
    {
        CommandBench bench(QStringLiteral("24C16"));
        // Only the window's type is set; the board is not filled with its pattern, because the
        // write has to supply its contents.
        bench.AnswerType(7);
        bench.dlg().OnType();
        for (int a = 0; a < 2048; ++a)
            MemoryBuffer[a] = std::uint8_t(a ^ 0xA5);
        bench.app.messages().clear();
        bench.Detach();
        bench.dlg().OnWriteMemory();
        QCOMPARE(bench.app.messages().texts(), QStringList{QStringLiteral("2048 Bytes written")});
        // Writing does not change the buffer, so the view is left as it was, unlike after a
        // finished read or verify.
        QVERIFY(!bench.ShowsBuffer());
        QCOMPARE(bench.board.Image(), QByteArray(reinterpret_cast<const char*>(MemoryBuffer), 2048));
        QCOMPARE(visibleProgressWindows(), 0);
    }

    void transfersRefuseWithoutTheProgrammer()
    {
        CommandBench bench(QStringLiteral("24C16"), false);
        // A type can be chosen without a link, so the refusals below are due to the missing
        // programmer and not to a missing type.
        bench.AnswerType(7);
        bench.dlg().OnType();
        bench.app.messages().clear();
        bench.dlg().OnReadMemory();
        bench.dlg().OnVerify();
        bench.dlg().OnWriteMemory();
        // One message for each of the three commands. The zero pause time below shows that they
        // refuse before any request's pause is made.
        QCOMPARE(bench.app.messages().texts(), QStringList(3, QStringLiteral("Programmer not ready!")));
        QCOMPARE(bench.dlg().m_bVerify, 0);
        QCOMPARE(bench.app.clock().SleptMs(), 0);
    }
};

KARVELIN_TEST_MAIN(TestMemoryCommands)
#include "tst_memory_commands.moc"
