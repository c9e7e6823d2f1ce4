// The fault matrix: the real program (window and karvelin-cli) against the
// simulated boards on a pseudo-terminal, in real time, for each way a board,
// its line or its chip can fail. Every row checks the same things: the
// message, how long the program took to give it, the CPU it costs after
// the fault, what the memory buffer holds, and that the board can be used
// again afterwards.

#include "childrun.h"
#include "faultboard.h"
#include "messagerecorder.h"
#include "scopedseam.h"
#include "testmain.h"

#include "app/memorybuffer.h"
#include "app/programmerdlg.h"
#include "boardsim/simulatedboard.h"
#include "link/requests.h"
#include "link/seriallink.h"
#include "platform/dialog.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <vector>

using faults::BoardKind;
using faults::FaultBoard;
using testsupport::MessageRecorder;

namespace {

// A 24C04: two blocks, so the progress window is up during its transfers;
// 16 reads of 32 bytes, 32 writes of 16.
constexpr int kChipSize = 512;
// The share of a core the program may use once the fault has happened.
constexpr double kIdleCpuShare = 0.05;
constexpr int kIdleMeasureMs = 500;

enum class Step { Startup, Idle, Detect, Read, Verify, Write, InMessageBox };
// What shows the board can be used again.
enum class Then {
    GoodRead,     // the next read is whole and right
    Replugged,    // the window connects by itself when the device is back
    SetPort,      // the device is back and Set Port with the same number connects
    StillStalled, // Set Port ends in time with the line still blocked
    VersionOnly,  // the board answers the version (it has no chip)
};

struct Row {
    const char* name;
    BoardKind board;
    QStringList args;
    Step step;
    QStringList messages;
    int boundMs = 0;         // 0: the step's own bound
    bool lost = false;       // the window shows the line as lost
    Then then = Then::GoodRead;
    int goodPrefix = -1;     // bytes from 0 holding the chip's; -1: whole requests up to the position
    bool fixedPauses = false; // the window's FastTransfers setting is 0
    QString version = QStringLiteral("Ver 1"); // the version label after the step
};

// How long a step may take at the fixed pauses (24C04: a read is 16 reads
// of 30 ms, a write 64 writes of 30 ms), with room for a loaded machine.
int stepBoundMs(Step step)
{
    switch (step) {
    case Step::Startup:
        return 400;
    case Step::Idle:
        return 1500;
    case Step::Detect:
        return 700;
    case Step::Read:
    case Step::Verify:
        return 1000;
    case Step::Write:
        return 2600;
    case Step::InMessageBox:
        return 2000;
    }
    return 0;
}

struct CliRow {
    const char* name;
    BoardKind board;
    QStringList args;
    QStringList command; // after -P and -t
    int exitCode;
    QString says;        // a line of its standard error
    int boundMs;
    Then then = Then::GoodRead;
};

QStringList fault(const QString& text)
{
    return {QStringLiteral("--fault"), text};
}

// The position a read message names: where the buffer stops holding what
// came from the chip.
int positionOf(const QString& message)
{
    static const QRegularExpression errorAt(QStringLiteral("^Error at (\\d+) Byte!$"));
    static const QRegularExpression bytesRead(QStringLiteral("^(\\d+) Bytes read$"));
    for (const QRegularExpression* pattern : {&errorAt, &bytesRead}) {
        const QRegularExpressionMatch match = pattern->match(message);
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return 0;
}

// What the buffer held before each row: unlike the chip at every address.
std::uint8_t heldByte(int a)
{
    return std::uint8_t(boardsim::SimulatedBoard::PatternByte(a) ^ 0xA5);
}

QByteArray bufferBytes(int from, int to)
{
    return QByteArray(reinterpret_cast<const char*>(MemoryBuffer) + from, to - from);
}

// clang-format off
std::vector<Row> windowRows()
{
    std::vector<Row> rows = {
        // The line closed.
        {"closed at start-up", BoardKind::Sim, fault("unplug,on=version,nth=1,delay=0"), Step::Startup, {}, 600, true, Then::SetPort},
        {"closed while idle", BoardKind::Sim, fault("unplug,on=version,nth=1,delay=300"), Step::Idle, {}, 1500, true, Then::Replugged},
        {"closed during detect", BoardKind::Sim, fault("unplug,on=detect,nth=1,delay=0"), Step::Detect, {"Memory size - 1024 Bytes"}, 600, true, Then::SetPort},
        {"closed during read", BoardKind::Sim, fault("unplug,on=read,nth=5"), Step::Read, {"Error at 160 Byte!"}, 800, true, Then::SetPort},
        {"closed during verify", BoardKind::Sim, fault("unplug,on=read,nth=5"), Step::Verify, {"Error at 160 Byte!"}, 800, true, Then::SetPort},
        {"closed during write", BoardKind::Sim, fault("unplug,on=write,nth=3"), Step::Write, {"Write error!"}, 800, true, Then::SetPort},
        {"closed under a message box", BoardKind::Sim, fault("unplug,on=read,nth=16,delay=200"), Step::InMessageBox, {"512 Bytes read"}, 1500, true, Then::Replugged},
        // The board stops reading.
        {"stops reading during read", BoardKind::Sim, fault("stall,on=read,nth=5"), Step::Read, {"Error at 160 Byte!"}, 1500, true, Then::StillStalled},
        {"stops reading during write", BoardKind::Sim, fault("stall,on=write,nth=3"), Step::Write, {"Write error!"}, 1500, true, Then::StillStalled},
        // No chip in the socket.
        {"no chip: read", BoardKind::Sim, fault("no-chip"), Step::Read, {"No memory!"}, 300, false, Then::VersionOnly},
        {"no chip: write", BoardKind::Sim, fault("no-chip"), Step::Write, {"No memory!"}, 300, false, Then::VersionOnly},
        {"no chip: detect", BoardKind::Sim, {"--type", "None"}, Step::Detect, {"Memory size - 1024 Bytes"}, 600, false, Then::VersionOnly},
    };
    // Late, garbage, short, long and missing answers, once each, for each
    // request kind. A missing answer to a probe, begin-read or write counts
    // as a good one; a read is judged by its count; a late answer holds
    // back the answers after it.
    const struct {
        const char* fault;
        Step step;
        const char* message; // "": none; the version label for start-up
    } answers[] = {
        {"late,on=version,nth=1,delay=400", Step::Startup, "Void"},
        {"garbage,on=version,nth=1,bytes=3F3F3F3F", Step::Startup, "Void"},
        {"short,on=version,nth=1", Step::Startup, "Void"},
        {"long,on=version,nth=1,count=2", Step::Startup, "Ver 1"},
        {"no-answer,on=version,nth=1", Step::Startup, "Void"},
        {"late,on=detect,nth=1,delay=400", Step::Detect, "Memory size - 1024 Bytes"},
        {"garbage,on=detect,nth=1,bytes=3F3F3F3F", Step::Detect, "Memory size - 1024 Bytes"},
        {"short,on=detect,nth=1", Step::Detect, "Memory size - 1024 Bytes"},
        {"long,on=detect,nth=1,count=2", Step::Detect, "Memory size - 1024 Bytes"},
        {"no-answer,on=detect,nth=1", Step::Detect, "Memory size - 1024 Bytes"},
        {"late,on=probe,nth=1,delay=400", Step::Read, "Error at 0 Byte!"},
        {"garbage,on=probe,nth=1,bytes=3F3F3F3F", Step::Read, "No memory!"},
        {"short,on=probe,nth=1", Step::Read, "512 Bytes read"},
        {"long,on=probe,nth=1,count=2", Step::Read, "512 Bytes read"},
        {"no-answer,on=probe,nth=1", Step::Read, "512 Bytes read"},
        {"late,on=begin-read,nth=1,delay=400", Step::Read, "Error at 0 Byte!"},
        {"garbage,on=begin-read,nth=1,bytes=3F3F3F3F", Step::Read, "No answer for 'z'!"},
        {"short,on=begin-read,nth=1", Step::Read, "512 Bytes read"},
        {"long,on=begin-read,nth=1,count=2", Step::Read, "512 Bytes read"},
        {"no-answer,on=begin-read,nth=1", Step::Read, "512 Bytes read"},
        {"late,on=read,nth=3,delay=400", Step::Read, "Error at 64 Byte!"},
        {"garbage,on=read,nth=3,bytes=3F3F3F3F", Step::Read, "Error at 68 Byte!"},
        {"short,on=read,nth=3", Step::Read, "Error at 95 Byte!"},
        {"long,on=read,nth=3,count=2", Step::Read, "Error at 98 Byte!"},
        {"no-answer,on=read,nth=3", Step::Read, "Error at 64 Byte!"},
        {"late,on=write,nth=3,delay=400", Step::Write, "512 Bytes written"},
        {"garbage,on=write,nth=3,bytes=3F3F3F3F", Step::Write, "Write error!"},
        {"short,on=write,nth=3", Step::Write, "512 Bytes written"},
        {"long,on=write,nth=3,count=2", Step::Write, "512 Bytes written"},
        {"no-answer,on=write,nth=3", Step::Write, "512 Bytes written"},
    };
    for (const auto& answer : answers) {
        Row row{answer.fault, BoardKind::Sim, fault(QLatin1String(answer.fault)), answer.step, {}};
        if (answer.step == Step::Startup)
            row.version = QLatin1String(answer.message);
        else
            row.messages << QLatin1String(answer.message);
        rows.push_back(row);
    }
    return rows;
}
// clang-format on

// Lines of the window's end-to-end run: the board, the window on COM1
// (which names the board's link), recorded message boxes.
class WindowRun
{
public:
    WindowRun(BoardKind kind, const QStringList& args, bool fixedPauses)
        : m_board(kind, QStringList{QStringLiteral("--type"), QStringLiteral("24C04"), QStringLiteral("--pattern")}
                            + args)
    {
        platform::SetRegistryKey(QStringLiteral("Oldrevant"));
        platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), m_board.LinkPath());
        platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1);
        platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("FastTransfers"), fixedPauses ? 0 : 1);
    }
    ~WindowRun()
    {
        m_dlg.reset();
        theLink.Open(0);
    }

    FaultBoard& board() { return m_board; }
    MessageRecorder& messages() { return m_messages; }
    CProgrammerDlg& Open()
    {
        m_dlg = std::make_unique<CProgrammerDlg>();
        m_dlg->Create();
        return *m_dlg;
    }
    CProgrammerDlg& dlg() { return *m_dlg; }
    QString Label(int id) const { return m_dlg->GetDlgItemText(id); }

    // The 24C04 by hand: Detect would be a request of its own.
    void ChooseChip()
    {
        m_dlg->m_nMemType = 2;
        m_dlg->m_nAddrBits = 8;
        m_dlg->m_nMask = 1;
        m_dlg->ApplyMemoryType();
    }
    void SetPortSameNumber()
    {
        testsupport::ScopedSeam answer(platform::SetModalHook, [](platform::CDialog& dialog) {
            qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_PORT_NUMBER))->setText(QStringLiteral("1"));
            dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
            return platform::IDCANCEL;
        });
        m_dlg->OnSetPort();
    }

private:
    MessageRecorder m_messages;
    FaultBoard m_board;
    std::unique_ptr<CProgrammerDlg> m_dlg;
};

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Then)
Q_DECLARE_METATYPE(BoardKind)

class TestFaultsMatrix : public QObject
{
    Q_OBJECT

private slots:
    void window_data() { addRows(windowRows(), BoardKind::Sim); }
    void window() { runWindowRow(); }

private:
    void addRows(const std::vector<Row>& rows, BoardKind kind)
    {
        QTest::addColumn<BoardKind>("board");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<Then>("then");
        QTest::addColumn<int>("goodPrefix");
        QTest::addColumn<bool>("fixedPauses");
        QTest::addColumn<QString>("version");
        for (const Row& row : rows) {
            if (row.board != kind)
                continue;
            QTest::newRow(row.name) << row.board << row.args << row.step << row.messages
                                    << (row.boundMs > 0 ? row.boundMs : stepBoundMs(row.step)) << row.lost
                                    << row.then << row.goodPrefix << row.fixedPauses << row.version;
        }
    }

    void runWindowRow()
    {
        QFETCH(BoardKind, board);
        QFETCH(QStringList, args);
        QFETCH(Step, step);
        QFETCH(QStringList, messages);
        QFETCH(int, boundMs);
        QFETCH(bool, lost);
        QFETCH(Then, then);
        QFETCH(int, goodPrefix);
        QFETCH(bool, fixedPauses);
        QFETCH(QString, version);

        if (then == Then::Replugged && board != BoardKind::Avr)
            args << QStringLiteral("--replug") << QStringLiteral("300");
        WindowRun run(board, args, fixedPauses);
        QVERIFY2(run.board().Started(), qPrintable(run.board().Why()));
        const QByteArray chip = faults::PatternImage(kChipSize);
        // What the buffer holds before the step (the window starts with it
        // empty).
        // A verify starts from the chip's own bytes, so it has something to
        // compare up to the fault.
        QByteArray held;
        const auto fillBuffer = [&] {
            for (int a = 0; a < kMemoryBufferSize; ++a)
                MemoryBuffer[a] = heldByte(a);
            if (step == Step::Verify)
                std::memcpy(MemoryBuffer, chip.constData(), kChipSize);
            held = bufferBytes(0, kMemoryBufferSize);
        };

        double cpuShare = -1;
        QString labelUnderBox;
        QElapsedTimer elapsed;
        elapsed.start();
        if (step == Step::Startup) {
            run.Open();
            fillBuffer();
        } else {
            CProgrammerDlg& dlg = run.Open();
            QCOMPARE(run.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
            if (step != Step::Detect && step != Step::Idle)
                run.ChooseChip();
            run.messages().clear();
            fillBuffer();
            if (step == Step::InMessageBox) {
                run.messages().onShow = [&](const MessageRecorder::Message&) {
                    cpuShare = faults::IdleCpuShare(kIdleMeasureMs + 300);
                    labelUnderBox = run.Label(IDC_PORT_STATUS);
                };
            }
            elapsed.restart();
            switch (step) {
            case Step::Idle:
                QTRY_COMPARE_WITH_TIMEOUT(run.Label(IDC_PORT_STATUS), QStringLiteral("Error..."), boundMs);
                break;
            case Step::Detect:
                dlg.OnDetect();
                break;
            case Step::Read:
            case Step::InMessageBox:
                dlg.OnReadMemory();
                break;
            case Step::Verify:
                dlg.OnVerify();
                break;
            case Step::Write:
                dlg.OnWriteMemory();
                break;
            case Step::Startup:
                break;
            }
        }
        const qint64 tookMs = elapsed.elapsed();
        run.messages().onShow = nullptr;

        // The message, in time.
        QCOMPARE(run.messages().texts(), messages);
        QVERIFY2(tookMs <= boundMs, qPrintable(QStringLiteral("%1 ms, bound %2 ms").arg(tookMs).arg(boundMs)));
        // The line's state, and nothing spinning once the fault has happened.
        if (lost)
            QTRY_COMPARE_WITH_TIMEOUT(run.Label(IDC_PORT_STATUS), QStringLiteral("Error..."), 2000);
        else
            QCOMPARE(run.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        if (!lost)
            QCOMPARE(run.Label(IDC_FW_VERSION), version);
        if (step == Step::InMessageBox)
            QCOMPARE(labelUnderBox, QStringLiteral("Error..."));
        else
            cpuShare = faults::IdleCpuShare(kIdleMeasureMs);
        QVERIFY2(cpuShare >= 0 && cpuShare < kIdleCpuShare,
                 qPrintable(QStringLiteral("%1 % of a core").arg(cpuShare * 100, 0, 'f', 1)));
        // The buffer: what came from the chip in order, the rest as it was.
        if (step == Step::Read || step == Step::InMessageBox) {
            const int position = messages.isEmpty() ? 0 : positionOf(messages.last());
            const int good = goodPrefix >= 0 ? goodPrefix : position / 32 * 32;
            QCOMPARE(bufferBytes(0, good), chip.left(good));
            QCOMPARE(bufferBytes(position, kMemoryBufferSize), held.mid(position));
        } else {
            QVERIFY(bufferBytes(0, kMemoryBufferSize) == held);
        }

        // The board can be used again.
        switch (then) {
        case Then::Replugged:
            QTRY_COMPARE_WITH_TIMEOUT(run.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."), 5000);
            break;
        case Then::SetPort:
            run.board().Replug();
            QVERIFY(run.board().WaitForDevice(5000));
            run.SetPortSameNumber();
            QCOMPARE(run.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
            break;
        case Then::StillStalled: {
            QElapsedTimer setPort;
            setPort.start();
            run.SetPortSameNumber();
            QVERIFY2(setPort.elapsed() < 1500, qPrintable(QStringLiteral("%1 ms").arg(setPort.elapsed())));
            QTRY_COMPARE_WITH_TIMEOUT(run.Label(IDC_PORT_STATUS), QStringLiteral("Error..."), 2000);
            return;
        }
        case Then::GoodRead:
        case Then::VersionOnly:
            break;
        }
        if (then != Then::GoodRead && then != Then::VersionOnly)
            QCOMPARE(run.Label(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        QCOMPARE(board::RequestVersion(theLink), '1');
        if (then == Then::VersionOnly)
            return;
        run.ChooseChip();
        run.messages().clear();
        run.dlg().OnReadMemory();
        QCOMPARE(run.messages().texts(), QStringList{QStringLiteral("%1 Bytes read").arg(kChipSize)});
        // After a write, whole pages of it from the start, then the chip as
        // it was.
        int written = 0;
        if (step == Step::Write) {
            while (written < kChipSize && MemoryBuffer[written] == std::uint8_t(held[written]))
                ++written;
            QCOMPARE(written % run.dlg().m_nPage, 0);
        }
        QCOMPARE(bufferBytes(written, kChipSize), chip.mid(written));
    }
};

KARVELIN_TEST_MAIN(TestFaultsMatrix)
#include "tst_faults_matrix.moc"
