// SPDX-License-Identifier: GPL-3.0-or-later
#include "boardprocess.h"
#include "windowonboard.h"
#include "messagerecorder.h"
#include "testmain.h"

#include "app/memorybuffer.h"
#include "app/programmerdlg.h"
#include "boardsim/chiptypes.h"
#include "boardsim/simulatedboard.h"
#include "dialogs/memorytypedlg.h"
#include "hardware/parttable.h"
#include "link/seriallink.h"
#include "memory/memorytype.h"
#include "platform/dialog.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QCheckBox>
#include <QLineEdit>


using testsupport::BoardProcess;
using testsupport::MessageRecorder;

namespace {

using Board = testsupport::BoardKind;

using EndToEnd = testsupport::WindowOnBoard;

// A memory type as the Select Memory Type dialog takes it by hand.
struct OwnType {
    int type = 0;
    int addrBits = 0;
    int mask = 0;
    int page = 0;
};

// Type, with the four parameters typed in.
void chooseOwnType(CProgrammerDlg& dlg, const OwnType& own)
{
    platform::ModalHook previous = platform::SetModalHook([&own](platform::CDialog& dialog) {
        auto& types = static_cast<CMemoryTypeDlg&>(dialog);
        qobject_cast<QCheckBox*>(types.GetDlgItem(IDC_USER_DEFINED))->click();
        const std::pair<int, int> fields[] = {
            {IDC_MEM_TYPE, own.type}, {IDC_ADDR_BITS, own.addrBits}, {IDC_MASK, own.mask}, {IDC_PAGE, own.page}};
        for (const auto& [id, value] : fields)
            qobject_cast<QLineEdit*>(types.GetDlgItem(id))->setText(QString::number(value));
        types.OnCommand(IDC_OK, BN_CLICKED, nullptr);
        return platform::IDCANCEL;
    });
    dlg.OnType();
    platform::SetModalHook(std::move(previous));
}


QByteArray buffer(int size)
{
    return QByteArray(reinterpret_cast<const char*>(MemoryBuffer), size);
}

int countStarting(const QStringList& lines, const char* start)
{
    return int(std::count_if(lines.begin(), lines.end(),
                             [start](const QString& line) { return line.startsWith(QLatin1String(start)); }));
}

// The bytes the read requests of a log ask for: a read's count byte, a
// long read's two (0 for 65536).
int bytesAsked(const QStringList& requests)
{
    int total = 0;
    for (const QString& request : requests) {
        const QStringList bytes = request.split(QLatin1Char(' '));
        if (bytes.first() == QLatin1String("52") && bytes.size() == 3)
            total += bytes.at(2).toInt(nullptr, 16);
        else if (bytes.first() == QLatin1String("4C") && bytes.size() == 4) {
            const int count = (bytes.at(2) + bytes.at(3)).toInt(nullptr, 16);
            total += count == 0 ? 0x10000 : count;
        }
    }
    return total;
}

// The whole-chip runs of the big parts at the fixed pauses, or through the
// firmware, take minutes; they run with scripts/test --long.
bool longRuns()
{
    return qEnvironmentVariableIntValue("KARVELIN_TEST_LONG") == 1;
}

void addBoardColumn()
{
    QTest::addColumn<Board>("board");
}

} // namespace

Q_DECLARE_METATYPE(Board)
Q_DECLARE_METATYPE(OwnType)

class TestE2eAvr : public QObject
{
    Q_OBJECT

private slots:
    // Start-up opens the port and asks for the version; an Arduino that
    // resets on the open still answers. One whose bootloader holds the line
    // for a while is asked again once the window shows, and then works at
    // full speed: its version answer names the fast transfers.
    void startUpReadsTheVersion_data()
    {
        addBoardColumn();
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("booting");
        for (Board board : {Board::Sim, Board::Avr})
            QTest::addRow("%s", testsupport::BoardKindName(board)) << board << QStringList{} << false;
        QTest::newRow("avrboard reset on open") << Board::Avr << QStringList{"--reset-on-open"} << false;
        QTest::newRow("avrboard reset on open, bootloader waiting")
            << Board::Avr << QStringList{"--reset-on-open", "--boot-delay", "1200"} << true;
    }
    void startUpReadsTheVersion()
    {
        QFETCH(Board, board);
        QFETCH(QStringList, options);
        QFETCH(bool, booting);
        EndToEnd run(board, QStringList{"--type", "24C16", "--pattern"} + options);
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        QCOMPARE(run.dlg().GetDlgItemText(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        QCOMPARE(run.dlg().GetDlgItemText(IDC_FW_VERSION), booting ? QStringLiteral("Void") : QStringLiteral("Ver 1"));
        QCoreApplication::processEvents();
        QCOMPARE(run.dlg().GetDlgItemText(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        QCOMPARE(run.messages().count(), 0);
        if (booting) {
            CProgrammerDlg& dlg = run.dlg();
            dlg.OnDetect();
            dlg.OnReadMemory();
            QCOMPARE(run.messages().texts(), (QStringList{"Memory size - 2048 Bytes", "2048 Bytes read"}));
            QCOMPARE(buffer(2048), boardsim::SimulatedBoard::PatternImage(2048));
        }
        QVERIFY(run.StopBoard());
        const QStringList requests = run.Requests();
        if (!booting) {
            QCOMPARE(requests, QStringList{QStringLiteral("56")});
            return;
        }
        QVERIFY(countStarting(requests, "56") > 1);
        // Long reads: the board's tag came with the version.
        QVERIFY(countStarting(requests, "4C ") > 0);
    }

    // Detect names every standard part filled with contents that do not
    // repeat; an empty socket gives "None" and keeps the size.
    void detectsEachType_data()
    {
        addBoardColumn();
        QTest::addColumn<int>("index");
        for (Board board : {Board::Sim, Board::Avr}) {
            // The standard I2C parts and an empty socket; a banked part is
            // no type of the table and detects as one of them.
            for (int index = 0; index < kMemTypeCount; ++index) {
                const hardware::Part& part = hardware::kParts[std::size_t(index)];
                // The 25xx and 93Cxx parts on the firmware; a 93Cxx follows
                // its ORG pin, and Detect asks for x8.
                const bool family = board == Board::Avr
                                    && (part.family == TYPE_SPI
                                        || (part.family == TYPE_MICROWIRE && !(part.mask & MICROWIRE_MASK_X16)));
                if (index == 0 || hardware::IsI2cPart(part) || family)
                    QTest::addRow("%s %s", testsupport::BoardKindName(board), boardsim::kChipTypes[index].name)
                        << board << index;
            }
        }
    }
    void detectsEachType()
    {
        QFETCH(Board, board);
        QFETCH(int, index);
        const boardsim::ChipType& chip = boardsim::kChipTypes[index];
        EndToEnd run(board, {"--type", QLatin1String(chip.name), "--pattern"});
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        CProgrammerDlg& dlg = run.dlg();
        dlg.OnDetect();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Karvelin - ") + QLatin1String(chip.name));
        QCOMPARE(run.messages().texts(),
                 QStringList{QStringLiteral("Memory size - %1 Bytes").arg(chip.type == 0 ? 1024 : chip.size)});
        QCOMPARE(dlg.m_nMemType, chip.type);
        QCOMPARE(dlg.m_nMask, chip.mask);
        if (chip.type != 0)
            QCOMPARE(dlg.m_nAddrBits, chip.addrBits);
        QVERIFY(run.StopBoard());
        const QStringList log = run.Requests();
        if (chip.type == TYPE_SPI || chip.type == TYPE_MICROWIRE) {
            // The I2C bus first, then the family requests' detects: SPI, and
            // Microwire after it; nothing written.
            QCOMPARE(log.mid(0, 2), (QStringList{QStringLiteral("56"), QStringLiteral("54")}));
            QCOMPARE(countStarting(log, "51 53 54 "), 1);
            QCOMPARE(countStarting(log, "51 4D 54 "), chip.type == TYPE_MICROWIRE ? 1 : 0);
            QCOMPARE(countStarting(log, "51 53 57 ") + countStarting(log, "51 4D 57 ") + countStarting(log, "51 4D 45 "), 0);
        } else {
            // No type found: the probe tells a blank chip from an empty socket.
            QStringList requests{QStringLiteral("56"), QStringLiteral("54")};
            if (chip.type == 0)
                requests << QStringLiteral("50 50");
            QCOMPARE(log.mid(0, requests.size()), requests);
            if (chip.type != 0)
                QCOMPARE(log, requests);
        }
        // Detect reads and never writes.
        QCOMPARE(run.SavedImage(), chip.type == 0 ? QByteArray() : boardsim::SimulatedBoard::PatternImage(chip.size));
    }

    // Read, verify, write and verify again, then the part's contents. The
    // big families run on a type of their own made small by hand, which
    // sends the same requests to the big part; the whole big parts run on
    // the board that names the extensions, and on the firmware in the long
    // mode. Every run visits the part in address order; with the extensions
    // each on the faster line, in long reads.
    void readVerifyWrite_data()
    {
        addBoardColumn();
        QTest::addColumn<QString>("chip");
        QTest::addColumn<OwnType>("own"); // type 0: Detect chooses
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("reads"); // of 32 bytes, at the fixed pauses
        QTest::addColumn<int>("writes");
        QTest::addColumn<bool>("fixedPauses");
        QTest::addColumn<QStringList>("options"); // more for the board
        // A write cycle of 10 ms, the longest the datasheets allow.
        const QStringList slowWrites{"--write-time", "10"};
        if (longRuns()) {
            for (bool fixed : {true, false}) {
                const char* how = fixed ? "fixed pauses" : "fast";
                QTest::addRow("avrboard 24C256, %s", how) << Board::Avr << "24C256" << OwnType{} << 32768 << 1024 << 2048
                                                          << fixed << QStringList{};
                QTest::addRow("avrboard 24C1024, %s", how) << Board::Avr << "24C1024" << OwnType{} << 131072 << 4096
                                                           << 8192 << fixed << QStringList{};
            }
            QTest::newRow("avrboard 24C256, fast, 10 ms write cycle")
                << Board::Avr << "24C256" << OwnType{} << 32768 << 1024 << 2048 << false << slowWrites;
            return;
        }
        for (Board board : {Board::Sim, Board::Avr}) {
            const char* name = testsupport::BoardKindName(board);
            QTest::addRow("%s AT24C01!", name) << board << "AT24C01!" << OwnType{} << 128 << 4 << 32 << false
                                               << QStringList{};
            QTest::addRow("%s 24C02", name) << board << "24C02" << OwnType{} << 256 << 8 << 32 << false << QStringList{};
            QTest::addRow("%s 24C16", name) << board << "24C16" << OwnType{} << 2048 << 64 << 128 << false
                                            << QStringList{};
            QTest::addRow("%s 24C256 as 512 bytes", name)
                << board << "24C256" << OwnType{3, 1, 0, 32} << 512 << 16 << 32 << false << QStringList{};
            QTest::addRow("%s 24C1024 as 512 bytes", name)
                << board << "24C1024" << OwnType{3, 1, 0, 32} << 512 << 16 << 32 << false << QStringList{};
        }
        QTest::newRow("avrboard 24C02, fixed pauses")
            << Board::Avr << "24C02" << OwnType{} << 256 << 8 << 32 << true << QStringList{};
        // The slowest parts: at the fixed pauses the bus runs at 100 kHz, with
        // the fast transfers the 24C256 at 400 kHz on the faster line.
        for (bool fixed : {true, false}) {
            const char* how = fixed ? "fixed pauses" : "fast";
            QTest::addRow("avrboard 24C02, %s, 10 ms write cycle", how)
                << Board::Avr << "24C02" << OwnType{} << 256 << 8 << 32 << fixed << slowWrites;
            QTest::addRow("avrboard 24C256 as 512 bytes, %s, 10 ms write cycle", how)
                << Board::Avr << "24C256" << OwnType{3, 1, 0, 32} << 512 << 16 << 32 << fixed << slowWrites;
        }
        QTest::newRow("boardsim --tag 24C256") << Board::FastSim << "24C256" << OwnType{} << 32768 << 1024 << 2048
                                               << false << QStringList{};
        QTest::newRow("boardsim --tag 24C1024") << Board::FastSim << "24C1024" << OwnType{} << 131072 << 4096 << 8192
                                                << false << QStringList{};
    }
    void readVerifyWrite()
    {
        QFETCH(Board, board);
        QFETCH(QString, chip);
        QFETCH(OwnType, own);
        QFETCH(int, size);
        QFETCH(int, reads);
        QFETCH(int, writes);
        QFETCH(bool, fixedPauses);
        QFETCH(QStringList, options);
        EndToEnd run(board, QStringList{"--type", chip, "--pattern"} + options, fixedPauses);
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        CProgrammerDlg& dlg = run.dlg();
        if (own.type == 0)
            dlg.OnDetect();
        else
            chooseOwnType(dlg, own);
        const QByteArray before = boardsim::SimulatedBoard::PatternImage(boardsim::FindChipType(chip)->size);
        // A type made small by hand on a larger part: the firmware's detect
        // names the part, and the window asks before it writes.
        const bool asks = own.type != 0 && board == Board::Avr;
        run.messages().answer = platform::IDYES;

        dlg.OnReadMemory();
        QCOMPARE(buffer(size).toHex(), before.left(size).toHex());
        dlg.OnVerify();
        for (int p = 0; p < size; ++p)
            MemoryBuffer[p] = std::uint8_t(0xC3 ^ p ^ (p >> 8) * 7);
        const QByteArray written = buffer(size);
        dlg.OnWriteMemory();
        dlg.OnVerify();
        QStringList shown{QStringLiteral("Memory size - %1 Bytes").arg(size), QStringLiteral("%1 Bytes read").arg(size),
                          QStringLiteral("Memory O.K.")};
        if (asks)
            shown << QStringLiteral("The board detects a %1 in the socket, not the chosen type 3, address bits 1, "
                                    "mask 0 (512 bytes).\nWrite anyway?")
                         .arg(chip);
        shown << QStringLiteral("%1 Bytes written").arg(size) << QStringLiteral("Memory O.K.");
        QCOMPARE(run.messages().texts(), shown);

        QVERIFY(run.StopBoard());
        QVERIFY(run.SavedImage() == written + before.mid(size));
        const QStringList requests = run.Requests();
        const bool extended = board != Board::Sim && !fixedPauses;
        QCOMPARE(countStarting(requests, "52 "), extended ? 0 : 3 * reads);
        // With long reads the write reads first; the chip differs from its
        // first page on, so it stops after one, as long as the read's first.
        const auto firstLongRead = std::find_if(requests.begin(), requests.end(),
                                                [](const QString& r) { return r.startsWith(QLatin1String("4C ")); });
        QCOMPARE(bytesAsked(requests), 3 * size + (extended ? bytesAsked({*firstLongRead}) : 0));
        // The firmware takes a whole page of the part in one request; a
        // type made by hand keeps the table's writes.
        const bool pageWrites = board == Board::Avr && !fixedPauses && own.type == 0;
        QCOMPARE(countStarting(requests, "57 "), pageWrites ? 0 : writes);
        QCOMPARE(countStarting(requests, "58 "), pageWrites ? size / boardsim::FindChipType(chip)->pageSize : 0);
        QCOMPARE(countStarting(requests, "53 33"), extended ? 4 : 0);
        QCOMPARE(countStarting(requests, "53 30"), extended ? 4 : 0);
    }

    // A page set larger than the part's makes every request run past the
    // end of its page: the part wraps inside the page, as a real one does,
    // and Verify finds the first byte overwritten.
    void writeCrossingPagesWrapsInsideThem_data()
    {
        addBoardColumn();
        for (Board board : {Board::Sim, Board::Avr})
            QTest::addRow("%s", testsupport::BoardKindName(board)) << board;
    }
    void writeCrossingPagesWrapsInsideThem()
    {
        QFETCH(Board, board);
        EndToEnd run(board, {"--type", "24C02", "--pattern"});
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        CProgrammerDlg& dlg = run.dlg();
        chooseOwnType(dlg, {2, 8, 0, 16});
        for (int p = 0; p < 256; ++p)
            MemoryBuffer[p] = std::uint8_t(p * 7 + 3);
        const QByteArray written = buffer(256);
        dlg.OnWriteMemory();
        dlg.OnVerify();
        QCOMPARE(run.messages().texts(),
                 (QStringList{QStringLiteral("Memory size - 256 Bytes"), QStringLiteral("256 Bytes written"),
                              QStringLiteral("Error at 0 Byte: Buffer 3 - Memory 3B!")}));

        QVERIFY(run.StopBoard());
        // Sixteen bytes to an 8-byte page: the second eight land on the first.
        QByteArray after = boardsim::SimulatedBoard::PatternImage(256);
        for (int p = 0; p < 256; p += 16) {
            for (int i = 0; i < 16; ++i)
                after[p + (i & 7)] = written[p + i];
        }
        QCOMPARE(run.SavedImage().toHex(), after.toHex());
        QCOMPARE(countStarting(run.Requests(), "57 12 50 "), 16);
    }

    // A 25xx and a 93Cxx part through the window and the firmware: Detect
    // finds it, read, verify, write and verify again go through the family
    // request, and the part holds what was written.
    void eachFamilyThroughTheWindow_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("size");
        QTest::newRow("25LC040") << "25LC040" << 512;
        QTest::newRow("25LC256") << "25LC256" << 32768;
        QTest::newRow("93C46") << "93C46" << 128;
        QTest::newRow("93C86") << "93C86" << 2048;
    }
    void eachFamilyThroughTheWindow()
    {
        QFETCH(QString, chip);
        QFETCH(int, size);
        EndToEnd run(Board::Avr, {"--type", chip, "--pattern"});
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        QByteArray written(size, 0);
        for (int a = 0; a < size; ++a)
            written[a] = char(0xC3 ^ a ^ (a >> 8) ^ (a >> 12));
        const EndToEnd::Cycle cycle = run.DetectReadVerifyWrite(written);
        QCOMPARE(cycle.titleAfterDetect, QStringLiteral("Karvelin - ") + chip);
        QCOMPARE(cycle.read, boardsim::SimulatedBoard::PatternImage(size));
        QCOMPARE(run.messages().texts(), EndToEnd::CycleMessages(size));
        QVERIFY(run.StopBoard());
        QCOMPARE(run.SavedImage(), written);
        const QStringList log = run.Requests();
        QVERIFY(countStarting(log, chip.startsWith(QLatin1String("25")) ? "51 53 57 " : "51 4D 57 ") > 0);
        QCOMPARE(countStarting(log, "57 ") + countStarting(log, "58 ") + countStarting(log, "4C "), 0);
    }

    // A part that will not be written says so, and a part of one family
    // chosen while the other is wired is no memory: never a write reported
    // done, nothing written.
    void refusedWritesSaySo_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("index"); // of the type chosen
        QTest::addColumn<QString>("message");

        const auto indexOf = [](const char* name) {
            return int(hardware::FindPart(name) - hardware::kParts.data());
        };
        const QString protectedText = QStringLiteral("Memory write protected (WP pin or block protection)!");
        QTest::newRow("25LC256, BP bits set") << QStringList{"--type", "25LC256", "--write-protect"}
                                              << indexOf("25LC256") << protectedText;
        QTest::newRow("93C66 ignoring EWEN") << QStringList{"--type", "93C66", "--write-protect"} << indexOf("93C66")
                                             << protectedText;
        QTest::newRow("25LC256 chosen, a 93C66 wired") << QStringList{"--type", "93C66"} << indexOf("25LC256")
                                                       << QStringLiteral("No memory!");
        QTest::newRow("93C66 chosen, a 25LC256 wired") << QStringList{"--type", "25LC256"} << indexOf("93C66")
                                                       << QStringLiteral("No memory!");
        QTest::newRow("93C66 chosen, a 24C256 wired") << QStringList{"--type", "24C256"} << indexOf("93C66")
                                                      << QStringLiteral("No memory!");
    }
    void refusedWritesSaySo()
    {
        QFETCH(QStringList, options);
        QFETCH(int, index);
        QFETCH(QString, message);
        EndToEnd run(Board::Avr, options + QStringList{"--pattern"});
        QVERIFY2(run.Started(), qPrintable(run.Why()));
        CProgrammerDlg& dlg = run.dlg();
        {
            platform::ModalHook previous = platform::SetModalHook([index](platform::CDialog& dialog) {
                auto& types = static_cast<CMemoryTypeDlg&>(dialog);
                types.m_lstTypes.setCurrentRow(index);
                dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
                return platform::IDCANCEL;
            });
            dlg.OnType();
            platform::SetModalHook(std::move(previous));
        }
        const int size = dlg.m_nMemSize;
        for (int a = 0; a < size; ++a)
            MemoryBuffer[a] = std::uint8_t(0x5A ^ a);
        // Asked whether to write a part other than the one detected: yes.
        run.messages().answer = platform::IDYES;
        run.messages().clear();
        dlg.OnWriteMemory();
        QVERIFY2(!run.messages().texts().isEmpty(), "no message");
        QCOMPARE(run.messages().last(), message);
        for (const QString& text : run.messages().texts())
            QVERIFY2(!text.contains(QLatin1String("written")), qPrintable(text));
        QVERIFY(run.StopBoard());
        const QByteArray image = run.SavedImage();
        QCOMPARE(image, boardsim::SimulatedBoard::PatternImage(int(image.size())));
    }
};

KARVELIN_TEST_MAIN(TestE2eAvr)
#include "tst_e2e_avr.moc"
