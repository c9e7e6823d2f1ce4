// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowonboard.h"
#include "messagerecorder.h"
#include "scopedseam.h"
#include "testmain.h"

#include "app/memorybuffer.h"
#include "app/programmerdlg.h"
#include "boardsim/simulatedboard.h"
#include "dialogs/memorytypedlg.h"
#include "dialogs/progressdlg.h"
#include "link/seriallink.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>


using testsupport::MessageRecorder;

namespace {


// Returns a deep copy of the first size bytes, so a later transfer into the shared MemoryBuffer
// does not change what a test has kept.
QByteArray buffer(int size)
{
    return QByteArray(reinterpret_cast<const char*>(MemoryBuffer), size);
}

// The window against karvelin-boardsim.
class EndToEnd : public testsupport::WindowOnBoard
{
public:
    // Leaves the base class's third argument at its default; the cancel test needs it set and
    // therefore uses WindowOnBoard directly.
    explicit EndToEnd(const QStringList& boardArguments)
        : WindowOnBoard(testsupport::BoardKind::Sim, boardArguments)
    {
    }
    QStringList Log() const { return Requests(); }
};

} // namespace

// Each test starts a board of its own, drives the window through the handlers behind its buttons
// and compares the messages shown. Tests that look at the saved image or the request log call
// StopBoard() first.
class TestE2eMemory : public QObject
{
    Q_OBJECT

private slots:
    void detectReadVerifyWrite_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("writes");
        // A read request brings 32 bytes and a write request carries one page: 256 / 32 = 8 reads
        // and 256 / 8 = 32 writes here, 2048 / 32 = 64 and 2048 / 16 = 128 for the 24C16.
        QTest::newRow("24C02") << "24C02" << 256 << 8 << 32;
        QTest::newRow("24C16") << "24C16" << 2048 << 64 << 128;
    }
    void detectReadVerifyWrite()
    {
        QFETCH(QString, chip);
        QFETCH(int, size);
        QFETCH(int, reads);
        QFETCH(int, writes);
        EndToEnd run({QStringLiteral("--type"), chip, QStringLiteral("--pattern")});
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        // Filled with bytes that depend on the block as well as on the offset, so data landing in
        // the wrong 256-byte block is noticed. Address 0x123 gives 0xC3 ^ 0x123 ^ 0x01 = 0x1E1,
        // cut to 0xE1 by the cast.
        QByteArray written(size, 0);
        for (int a = 0; a < size; ++a)
            written[a] = char(0xC3 ^ a ^ (a >> 8));
        const EndToEnd::Cycle cycle = run.DetectReadVerifyWrite(written);
        QCOMPARE(cycle.titleAfterDetect, QStringLiteral("Karvelin - ") + chip);
        QCOMPARE(cycle.read, boardsim::SimulatedBoard::PatternImage(size));
        QCOMPARE(run.messages().texts(), EndToEnd::CycleMessages(size));

        QVERIFY(run.StopBoard());
        // Compares what the board itself holds, so a write and a verify that were wrong in the
        // same way would still be caught.
        QCOMPARE(run.SavedImage(), written);
        const QStringList log = run.Log();
        QCOMPARE(log.mid(0, 2), (QStringList{QStringLiteral("56"), QStringLiteral("54")}));
        // One probe opens each of the four transfers. Three of them read and start with 7A, the
        // fourth writes; hence 3 x 8 = 24 read requests for a 24C02 but only 32 writes in all.
        QCOMPARE(log.count(QStringLiteral("50 50")), 4);
        QCOMPARE(log.count(QStringLiteral("7A")), 3);
        QCOMPARE(int(std::count_if(log.begin(), log.end(), [](const QString& l) { return l.startsWith("52 "); })),
                 3 * reads);
        QCOMPARE(int(std::count_if(log.begin(), log.end(), [](const QString& l) { return l.startsWith("57 "); })),
                 writes);
    }

    // The SPI and Microwire parts through the window on a board that offers
    // them: Detect finds them after the I2C bus, the transfers go through Q.
    void theOtherFamiliesThroughTheWindow_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("size");
        QTest::newRow("25LC256") << "25LC256" << 32768;
        QTest::newRow("93C46 x16") << "93C46 x16" << 128;
    }
    void theOtherFamiliesThroughTheWindow()
    {
        QFETCH(QString, chip);
        QFETCH(int, size);
        EndToEnd run({QStringLiteral("--type"), chip, QStringLiteral("--pattern"), QStringLiteral("--tag"),
                      QStringLiteral("KEFLSPMIO")});
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        // Address 0x1234 gives 0xC3 ^ 0x34 ^ 0x12 ^ 0x01 = 0xE4 after the cast. In the 128 bytes
        // of the 93C46 both shifts are 0 and only the low address bits vary the value.
        QByteArray written(size, 0);
        for (int a = 0; a < size; ++a)
            written[a] = char(0xC3 ^ a ^ (a >> 8) ^ (a >> 12));
        const EndToEnd::Cycle cycle = run.DetectReadVerifyWrite(written);
        QCOMPARE(cycle.titleAfterDetect, QStringLiteral("Karvelin - ") + chip);
        QCOMPARE(cycle.read, boardsim::SimulatedBoard::PatternImage(size));
        QCOMPARE(run.messages().texts(), EndToEnd::CycleMessages(size));
        QVERIFY(run.StopBoard());
        QCOMPARE(run.SavedImage(), written);
        // Nothing of the I2C side after the detect.
        const QStringList log = run.Log();
        // The single probe is Detect's own look at the I2C bus; a second one would mean that a
        // transfer had treated the part as an I2C memory.
        QCOMPARE(log.count(QStringLiteral("50 50")), 1);
        QVERIFY(!std::any_of(log.begin(), log.end(), [](const QString& l) { return l.startsWith("4C ") || l.startsWith("46 "); }));
    }

    // Detect of a blank part says so plainly; a family the board's firmware
    // lacks is never asked.
    void aBlankPartAndABoardWithoutTheFamily()
    {
        {
            // Started with neither --pattern nor --fill, so the contents are all alike, as the
            // message says. The enclosing braces end this run before the next board and window
            // start, because the process has only one MemoryBuffer and one link.
            EndToEnd run({QStringLiteral("--type"), QStringLiteral("93C66"), QStringLiteral("--tag"),
                          QStringLiteral("KELSPIO")});
            QVERIFY2(run.Started(), qPrintable(run.Why()));
            run.dlg().OnDetect();
            QCOMPARE(run.messages().texts().last(),
                     QStringLiteral("A Microwire memory (93Cxx) answers, but its contents (all bytes alike) do not "
                                    "tell its size: choose its type with Type."));
        }
        // The same part that the previous test transfers, but behind a shorter tag; the tag is
        // what makes the window refuse it here.
        EndToEnd run({QStringLiteral("--type"), QStringLiteral("25LC256"), QStringLiteral("--pattern"),
                      QStringLiteral("--tag"), QStringLiteral("KELSP")});
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        CProgrammerDlg& dlg = run.dlg();
        {
            // Chooses a row and clicks OK in place of the user. The static_cast is unchecked, so
            // the hook must be in force only while OnType() opens its dialog; the block around it
            // sees to that.
            testsupport::ScopedSeam answer(platform::SetModalHook, [](platform::CDialog& dialog) {
                auto& types = static_cast<CMemoryTypeDlg&>(dialog);
                types.m_lstTypes.setCurrentRow(24); // the 25LC256, after the 24Cxx
                dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
                return platform::IDCANCEL;
            });
            dlg.OnType();
        }
        // Shows that row 24 really is the intended part; if the list changes its order, this fails
        // before the transfer is tried.
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Karvelin - 25LC256"));
        QCOMPARE(dlg.m_nPage, 64);
        run.messages().clear();
        dlg.OnReadMemory();
        QCOMPARE(run.messages().texts(),
                 QStringList{QStringLiteral("The programmer's firmware cannot drive this memory family!")});
        QVERIFY(run.StopBoard());
        const QStringList log = run.Log();
        // 0x51 is the letter Q, with which the SPI and Microwire requests begin. The refusal has
        // to come before anything is sent, so the log may not hold even one.
        QVERIFY(!std::any_of(log.begin(), log.end(), [](const QString& l) { return l.startsWith("51"); }));
    }

    // Type picks the part from the list; its requests are checked line by
    // line: probe 50 78, reads naming their start address, writes of four
    // bytes.
    void typeThenTransfersOfAnAt24c01()
    {
        EndToEnd run({QStringLiteral("--type"), QStringLiteral("AT24C01!"), QStringLiteral("--pattern")});
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        CProgrammerDlg& dlg = run.dlg();
        {
            testsupport::ScopedSeam answer(platform::SetModalHook, [](platform::CDialog& dialog) {
                auto& types = static_cast<CMemoryTypeDlg&>(dialog);
                // The row number depends on the order of the list; the title checked below
                // confirms that it is still the AT24C01!.
                types.m_lstTypes.setCurrentRow(1);
                dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
                return platform::IDCANCEL;
            });
            dlg.OnType();
        }
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Karvelin - AT24C01!"));
        QCOMPARE(dlg.m_nPage, 4);

        dlg.OnReadMemory();
        QCOMPARE(buffer(128), boardsim::SimulatedBoard::PatternImage(128));
        dlg.OnVerify();
        // New contents, so the second verify can succeed only if the write took effect. Address
        // 100 gives 0x5A ^ 300 = 0x176, stored as 0x76; the 128 values all differ, so swapped
        // bytes show up.
        for (int a = 0; a < 128; ++a)
            MemoryBuffer[a] = std::uint8_t(0x5A ^ (a * 3));
        // Taken before the write and the verify, so that the saved image and the expected requests
        // are compared with what was meant to be sent.
        const QByteArray written = buffer(128);
        dlg.OnWriteMemory();
        dlg.OnVerify();
        QCOMPARE(run.messages().texts(),
                 (QStringList{QStringLiteral("Memory size - 128 Bytes"), QStringLiteral("128 Bytes read"),
                              QStringLiteral("Memory O.K."), QStringLiteral("128 Bytes written"),
                              QStringLiteral("Memory O.K.")}));

        QVERIFY(run.StopBoard());
        QCOMPARE(run.SavedImage(), written);
        // Four requests of 0x20 = 32 bytes cover the 128 bytes, starting at 00, 20, 40 and 60.
        const QStringList reads{QStringLiteral("50 78"), QStringLiteral("52 00 20"), QStringLiteral("52 20 20"),
                                QStringLiteral("52 40 20"), QStringLiteral("52 60 20")};
        // Follows the calls above in order: the version request at opening, the read, the first
        // verify, then probe and writes, and the last verify. No 54 is expected, because Detect is
        // never called.
        QStringList expected = QStringList{QStringLiteral("56")} + reads + reads;
        expected << QStringLiteral("50 78");
        // The length 05 counts the address byte and four data bytes. Position 8 gives 57 05 08 42
        // 41 44 7B, as 0x5A ^ 24 is 0x42; 128 / 4 makes 32 such requests.
        for (int position = 0; position < 128; position += 4) {
            QByteArray request = QByteArray::fromHex("5705");
            request.append(char(position));
            request.append(written.mid(position, 4));
            expected << boardsim::SimulatedBoard::LogLine(request);
        }
        expected += reads;
        QCOMPARE(run.Log(), expected);
    }

    // A board that names the firmware's extensions, in real time: answers
    // taken as they come on the faster line, judged at the pause when they
    // come late, and the silence after a switch that did not work. A second
    // read shows both ends of the line agree again.
    void aFastBoardOnAPseudoTerminal_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("leastMs");
        QTest::addColumn<int>("mostMs");

        // At the fixed pauses the read takes 64 x 30 ms and more.
        QTest::newRow("answers taken early") << QStringList{} << "2048 Bytes read" << 0 << 1000;
        // A long read brings 256 bytes, so the chip takes eight of them, each with its last byte
        // held back for 20 ms: at least 160 ms in all.
        QTest::newRow("slow last byte") << QStringList{"--fault", "late-last,on=long-read,delay=20"}
                                        << "2048 Bytes read" << 8 * 20 << 1500;
        // The very first long read fails, so no byte has been taken and the message names position
        // 0.
        QTest::newRow("a late answer judged at the pause")
            << QStringList{"--fault", "late,on=long-read,nth=1,delay=100"} << "Error at 0 Byte!" << 1100 << 3000;
        // The floor of 1100 ms lies above the first row's ceiling of 1000, so this row passes only
        // if the silence was really waited out. The read must still succeed.
        QTest::newRow("no echo: at 38400 after a silence")
            << QStringList{"--fault", "no-answer,on=line-confirm,nth=1"} << "2048 Bytes read" << 1100 << 3000;
    }
    void aFastBoardOnAPseudoTerminal()
    {
        QFETCH(QStringList, fault);
        QFETCH(QString, message);
        QFETCH(int, leastMs);
        QFETCH(int, mostMs);
        EndToEnd run(QStringList{"--type", "24C16", "--pattern", "--tag", "KEFLS"} + fault);
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        CProgrammerDlg& dlg = run.dlg();
        // Detect supplies the type the read needs. Its message is cleared and the timer starts
        // only afterwards, so the limits apply to the read alone.
        dlg.OnDetect();
        run.messages().clear();
        QElapsedTimer timer;
        timer.start();
        dlg.OnReadMemory();
        const qint64 ms = timer.elapsed();
        QCOMPARE(run.messages().texts(), QStringList{message});
        QVERIFY2(ms >= leastMs && ms <= mostMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        dlg.OnReadMemory();
        QCOMPARE(run.messages().texts().last(), QStringLiteral("2048 Bytes read"));
        QCOMPARE(buffer(2048), boardsim::SimulatedBoard::PatternImage(2048));
        QVERIFY(run.StopBoard());
        const QStringList log = run.Log();
        // The same opening is expected in every row, with or without a fault: the faults change
        // what the board answers, not what the window asks up to this point.
        QCOMPARE(log.mid(0, 5), (QStringList{"56", "54", "50 50", "53 33", "55"}));
        // 01 00 is the length, 256 bytes in one request. Together with the next check it shows
        // that long reads took the place of the 32-byte ones.
        QVERIFY(log.contains(QStringLiteral("4C 50 01 00")));
        QVERIFY(!log.contains(QStringLiteral("52 50 20")));
    }

    // The verify reads on to the end to mark every difference; its message
    // names the first.
    void verifyFindsTheBoardsOwnByte()
    {
        EndToEnd run({QStringLiteral("--type"), QStringLiteral("24C16"), QStringLiteral("--fill"),
                      QStringLiteral("0xFF")});
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        CProgrammerDlg& dlg = run.dlg();
        dlg.OnDetect();
        std::memset(MemoryBuffer, 0xFF, 2048);
        // The message prints position and values in hex without leading zeros, so 0x0A at 0x123
        // becomes Buffer A at 123.
        MemoryBuffer[0x123] = 0x0A;
        // Lies in block 6, well behind the first difference, so it is marked only if the verify
        // does not stop at 0x123.
        MemoryBuffer[0x6F0] = 0x00;
        run.messages().clear();
        dlg.OnVerify();
        QCOMPARE(run.messages().texts(), QStringList{QStringLiteral("Error at 123 Byte: Buffer A - Memory FF!")});
        QCOMPARE(dlg.m_ctrlHexView.Marks().Offsets(), (std::vector<std::uint32_t>{0x123, 0x6F0}));
        QVERIFY(run.StopBoard());
        // Probe, begin-read, then every block.
        QStringList reads;
        // Eight reads of 32 bytes make up a block of 256, and the block number is part of the
        // second byte: block 3 gives 52 53 20 eight times. These requests carry no address, so
        // their order and number matter.
        for (int block = 0; block < 8; ++block)
            reads += QStringList(8, QStringLiteral("52 5%1 20").arg(block));
        // The first two entries, 56 from opening the window and 54 from Detect, are skipped.
        QCOMPARE(run.Log().mid(2), QStringList({QStringLiteral("50 50"), QStringLiteral("7A")}) + reads);
    }

    // Cancel pressed in the progress window while the pauses run: the write
    // ends after the request under way, the chip holds whole requests only,
    // and the window says it is only partly written.
    void cancelAWriteHalfWay()
    {
        testsupport::WindowOnBoard run(testsupport::BoardKind::Sim,
                                       {QStringLiteral("--type"), QStringLiteral("24C16"), QStringLiteral("--pattern")},
                                       true);
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        CProgrammerDlg& dlg = run.dlg();
        dlg.OnDetect();
        std::memset(MemoryBuffer, 0x5A, 2048);
        run.messages().clear();
        QTimer press;
        bool pressed = false;
        // Fires while OnWriteMemory() is still running, which works only because the transfer lets
        // events through. The progress window does not exist yet when the timer starts, so each
        // tick searches the top-level windows for it.
        connect(&press, &QTimer::timeout, this, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<CProgressDlg*>(window);
                // Waiting for the bar lets part of the chip be written first, which the lower
                // bound of 512 bytes below relies on. The pressed flag keeps later ticks from
                // clicking again.
                if (!pressed && progress && progress->isVisible() && progress->Bar()->value() >= 8) {
                    QTest::mouseClick(progress->GetDlgItem(IDC_CANCEL), Qt::LeftButton);
                    pressed = true;
                }
            }
        });
        // Has to start before the write, since OnWriteMemory() returns only when the transfer is
        // over.
        press.start(5);
        dlg.OnWriteMemory();
        press.stop();
        QVERIFY(pressed);
        const int written = dlg.LastTransfer().position;
        QCOMPARE(dlg.LastTransfer().status, memory::TransferStatus::Interrupted);
        QVERIFY2(written >= 512 && written < 2048, qPrintable(QString::number(written)));
        // A 24C16 is written in pages of 16 bytes, so any other remainder would mean a request cut
        // in two.
        QCOMPARE(written % 16, 0);
        QCOMPARE(run.messages().texts(),
                 QStringList{QStringLiteral("Write cancelled after %1 of 2048 bytes: the memory is only partly written!")
                                 .arg(written)});
        QVERIFY(run.StopBoard());
        const QByteArray image = run.SavedImage();
        // With 528 bytes written, the first 528 must be 0x5A, the rest must still be the start
        // pattern at its own addresses, and the log must hold 528 / 16 = 33 write requests.
        QCOMPARE(image.left(written), QByteArray(written, '\x5A'));
        QCOMPARE(image.mid(written), boardsim::SimulatedBoard::PatternImage(2048).mid(written));
        const QStringList log = run.Requests();
        QCOMPARE(int(std::count_if(log.begin(), log.end(), [](const QString& l) { return l.startsWith("57 "); })),
                 written / 16);
    }
};

// As the test class is defined in this .cpp, its moc output has to be included here for the
// program to link.
KARVELIN_TEST_MAIN(TestE2eMemory)
#include "tst_e2e_memory.moc"
