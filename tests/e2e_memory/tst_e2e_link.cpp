// SPDX-License-Identifier: GPL-3.0-or-later
// The real program against karvelin-boardsim on a pseudo-terminal, in real
// time, when the board goes away, stops reading or comes back.

#include "boardprocess.h"
#include "boardsimprocess.h"
#include "cpuusage.h"
#include "messagerecorder.h"
#include "scopedseam.h"
#include "testmain.h"

#include "app/memorybuffer.h"
#include "app/programmerdlg.h"
#include "link/seriallink.h"
#include "platform/dialog.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "resources/resource.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <csignal>
#include <memory>


using testsupport::BoardSimProcess;
using testsupport::IdleCpuShare;
using testsupport::ProcessCpuMs;
using testsupport::MessageRecorder;

namespace {

// The main window on COM1, which names the board's --link path; the board
// logs its requests.
class Bench
{
public:
    // The board process starts in this initializer list, and its paths come from m_dir, so m_dir
    // must stay declared before m_board. The argument list is taken by value because the << calls
    // append to it.
    explicit Bench(QStringList boardArguments)
        : m_board(boardArguments << QStringLiteral("--link") << LinkPath() << QStringLiteral("--log") << LogPath())
    {
        // Without a board no settings are written, so a test has to check Started() before it
        // calls Open().
        if (!m_board.IsRunning())
            return;
        // Nothing else hands the port to the window, so these settings have to be in place before
        // Open() creates it.
        platform::SetRegistryKey(QStringLiteral("Oldrevant"));
        platform::WriteProfileString(QStringLiteral("Ports"), QStringLiteral("COM1"), LinkPath());
        platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1);
        // Every row starts without a memory type, whatever the last one chose.
        platform::WriteProfileString(QStringLiteral("Rovanter"), QStringLiteral("MemoryType"), QString());
    }
    // The window goes first, then the global theLink, which outlives the bench, is set to port 0.
    // Both happen while the board process and its directory still exist, because members are
    // destroyed only after this body has run.
    ~Bench()
    {
        m_dlg.reset();
        theLink.Open(0);
    }

    bool Started() const { return m_board.IsRunning(); }
    QString Why() const { return m_board.ErrorText(); }
    // Has to come before dlg(), Label() and PortTip(), which dereference m_dlg unchecked. Message
    // boxes can already appear in here, so a handler for them must be set earlier.
    CProgrammerDlg& Open()
    {
        m_dlg = std::make_unique<CProgrammerDlg>();
        m_dlg->Create();
        return *m_dlg;
    }
    CProgrammerDlg& dlg() { return *m_dlg; }
    MessageRecorder& messages() { return m_messages; }
    QString Label(int id) const { return m_dlg->GetDlgItemText(id); }
    QString PortTip() const { return m_dlg->GetDlgItem(IDC_PORT_STATUS)->toolTip(); }

    // The version requests the board has seen.
    int VersionRequests() const
    {
        QFile file(LogPath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return 0;
        return int(QString::fromLatin1(file.readAll()).split(QLatin1Char('\n')).count(QStringLiteral("56")));
    }
    // Only sends the signal and returns; the device may not be back yet, so follow it with
    // WaitForDevice().
    void Replug() const { ::kill(pid_t(m_board.ProcessId()), SIGUSR1); }
    // Waits, without letting the window's timers run, until the link path
    // names a device again.
    bool WaitForDevice(int timeoutMs) const { return testsupport::WaitForDevicePath(LinkPath(), true, timeoutMs); }

private:
    QString LinkPath() const { return m_dir.filePath(QStringLiteral("board")); }
    QString LogPath() const { return m_dir.filePath(QStringLiteral("requests.log")); }

    QTemporaryDir m_dir;
    MessageRecorder m_messages;
    BoardSimProcess m_board;
    std::unique_ptr<CProgrammerDlg> m_dlg;
};

enum class Op { Detect, Read, Verify, Write };

} // namespace

// Has to stand at global scope, outside the unnamed namespace; it makes Op a type that the test
// table can carry as a column.
Q_DECLARE_METATYPE(Op)

class TestE2eLink : public QObject
{
    Q_OBJECT

private slots:
    // A hung-up line costs nothing while the window waits: idle, after a
    // transfer that the unplug ended, and under an open message box.
    void anUnpluggedBoardCostsNoCpu_data()
    {
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("inMessageBox");
        // The version request is the one the window makes while it opens, so in this row the board
        // is gone without any transfer having been started.
        QTest::newRow("idle") << QStringList{"--fault", "unplug,on=version,nth=1"} << false << false;
        QTest::newRow("after a write") << QStringList{"--fault", "unplug,on=write,nth=3"} << true << false;
        QTest::newRow("under the version warning")
            << QStringList{"--version", "3", "--fault", "unplug,on=version,nth=1"} << false << true;
    }
    void anUnpluggedBoardCostsNoCpu()
    {
        QFETCH(QStringList, board);
        QFETCH(bool, write);
        QFETCH(bool, inMessageBox);
        Bench bench(board);
        QVERIFY2(bench.Started(), qPrintable(bench.Why()));
        // The negative start makes the share >= 0 check fail if the warning box never appears, as
        // the handler would then never have measured.
        double share = -1;
        // Set before Open(), because the version warning comes up while the window is being
        // created and the share has to be measured while that box is still open.
        if (inMessageBox)
            bench.messages().onShow = [&](const MessageRecorder::Message&) { share = IdleCpuShare(2000); };
        CProgrammerDlg& dlg = bench.Open();
        // Detect has to run first, since the bench starts without a memory type. It leaves a
        // message of its own, hence last() and not a comparison of the whole list.
        if (write) {
            dlg.OnDetect();
            dlg.OnWriteMemory();
            QCOMPARE(bench.messages().last(), QStringLiteral("Write error!"));
        }
        if (!inMessageBox)
            share = IdleCpuShare(2000);
        // The limit is 5 % of a core: a share of 0.03 passes, 0.06 fails and is printed as 6 %.
        QVERIFY2(share >= 0 && share < 0.05, qPrintable(QStringLiteral("%1 % of a core").arg(share * 100)));
        QCOMPARE(bench.Label(IDC_PORT_STATUS), QStringLiteral("Error..."));
        QCOMPARE(bench.Label(IDC_FW_VERSION), QStringLiteral("Void"));
        QVERIFY2(bench.PortTip().contains(QLatin1String("went away")), qPrintable(bench.PortTip()));
        QCOMPARE(dlg.m_bLinkReady, 0);
    }

    // Each transfer ends soon after the board goes away or stops reading,
    // with the message a wrong answer gets there.
    void aTransferEndsWhenTheBoardFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("why");
        // The message expected here reads like a find, so the test also checks the window title,
        // which must still say None.
        QTest::newRow("detect, unplugged") << "unplug,on=detect" << Op::Detect << "Memory size - 1024 Bytes"
                                           << "went away";
        // The board answers the fifth read before it goes, and a read brings 32 bytes: 5 x 32 =
        // 160, the position named in the message.
        QTest::newRow("read, unplugged") << "unplug,on=read,nth=5" << Op::Read << "Error at 160 Byte!"
                                         << "went away";
        QTest::newRow("verify, unplugged") << "unplug,on=read,nth=5" << Op::Verify << "Error at 160 Byte!"
                                           << "went away";
        QTest::newRow("write, unplugged") << "unplug,on=write,nth=3" << Op::Write << "Write error!" << "went away";
        QTest::newRow("read, board stops reading") << "stall,on=read,nth=5" << Op::Read << "Error at 160 Byte!"
                                                   << "stopped reading";
        QTest::newRow("write, board stops reading") << "stall,on=write,nth=3" << Op::Write << "Write error!"
                                                    << "stopped reading";
    }
    void aTransferEndsWhenTheBoardFails()
    {
        QFETCH(QString, fault);
        QFETCH(Op, op);
        QFETCH(QString, message);
        QFETCH(QString, why);
        // The fill of 0 has to match the buffer set below, or Verify would report a difference
        // before the fault strikes.
        Bench bench({QStringLiteral("--type"), QStringLiteral("24C16"), QStringLiteral("--fill"), QStringLiteral("0"),
                     QStringLiteral("--fault"), fault});
        QVERIFY2(bench.Started(), qPrintable(bench.Why()));
        CProgrammerDlg& dlg = bench.Open();
        if (op != Op::Detect) {
            // The type by hand: Detect would be a request of its own.
            dlg.m_nMemType = 2;
            // Eight address bits reach 256 bytes, and mask 7 allows blocks 0 to 7: 8 x 256 = 2048
            // bytes, the size of a 24C16. The fields are set before ApplyMemoryType() is called.
            dlg.m_nAddrBits = 8;
            dlg.m_nMask = 7;
            dlg.ApplyMemoryType();
            std::memset(MemoryBuffer, 0, 2048);
        }
        // Drops whatever opening the window has shown, since the list is compared as a whole
        // below.
        bench.messages().clear();
        QElapsedTimer elapsed;
        elapsed.start();
        switch (op) {
        case Op::Detect:
            dlg.OnDetect();
            break;
        case Op::Read:
            dlg.OnReadMemory();
            break;
        case Op::Verify:
            dlg.OnVerify();
            break;
        case Op::Write:
            dlg.OnWriteMemory();
            break;
        }
        // A whole 24C16 takes 2 s to read and 4 s to write.
        QVERIFY2(elapsed.elapsed() < 1500, qPrintable(QStringLiteral("%1 ms").arg(elapsed.elapsed())));
        QCOMPARE(bench.messages().texts(), QStringList{message});
        if (op == Op::Detect)
            QCOMPARE(dlg.windowTitle(), QStringLiteral("Karvelin - None"));
        // Polled and not read once, because the label may change only after the transfer has
        // returned and the window's events have run.
        QTRY_COMPARE_WITH_TIMEOUT(bench.Label(IDC_PORT_STATUS), QStringLiteral("Error..."), 2000);
        QVERIFY2(bench.PortTip().contains(why), qPrintable(bench.PortTip()));
    }

    // Set Port with the same number opens a lost link again.
    void setPortReconnectsTheSamePort()
    {
        Bench bench({QStringLiteral("--fault"), QStringLiteral("unplug,on=version,nth=1")});
        QVERIFY2(bench.Started(), qPrintable(bench.Why()));
        CProgrammerDlg& dlg = bench.Open();
        // The board answers the version request before it goes away, so the window first shows a
        // good version; the loss is noticed later, when events run.
        QCOMPARE(bench.Label(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        QTRY_COMPARE_WITH_TIMEOUT(bench.Label(IDC_PORT_STATUS), QStringLiteral("Error..."), 2000);

        // The window would reconnect by itself if its timers ran now, as the next test shows, and
        // that would hide what Set Port does. The wait that follows therefore keeps them from
        // running.
        bench.Replug();
        QVERIFY(bench.WaitForDevice(5000));
        // Plays the user in the port dialog: enters 1, then sends the click on OK. The guard has
        // to live until OnSetPort() has returned, or a real dialog would open and wait.
        testsupport::ScopedSeam answer(platform::SetModalHook, [](platform::CDialog& dialog) {
            qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_PORT_NUMBER))->setText(QStringLiteral("1"));
            dialog.OnCommand(IDC_OK, BN_CLICKED, nullptr);
            return platform::IDCANCEL;
        });
        dlg.OnSetPort();
        QCOMPARE(bench.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."));
        QCOMPARE(bench.Label(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        QCOMPARE(dlg.m_bLinkReady, 1);
        // One request from opening the window and one from Set Port; 1 would mean that the link
        // was not asked again.
        QCOMPARE(bench.VersionRequests(), 2);
    }

    // The same device back under its name: the window connects by itself.
    void aBoardPluggedInAgainIsConnected()
    {
        // The board comes back on its own here, so the test makes no call to Replug().
        Bench bench({QStringLiteral("--fault"), QStringLiteral("unplug,on=version,nth=1"), QStringLiteral("--replug"),
                     QStringLiteral("300")});
        QVERIFY2(bench.Started(), qPrintable(bench.Why()));
        CProgrammerDlg& dlg = bench.Open();
        // The QTRY checks run the event loop between polls, which the window's timers need to
        // notice the loss and later the return. The error has to be seen first, or a window that
        // never lost its link would pass.
        QTRY_COMPARE_WITH_TIMEOUT(bench.Label(IDC_PORT_STATUS), QStringLiteral("Error..."), 2000);
        QCOMPARE(bench.Label(IDC_FW_VERSION), QStringLiteral("Void"));
        QTRY_COMPARE_WITH_TIMEOUT(bench.Label(IDC_PORT_STATUS), QStringLiteral("Ready..."), 4000);
        QCOMPARE(bench.Label(IDC_FW_VERSION), QStringLiteral("Ver 1"));
        QCOMPARE(dlg.m_bLinkReady, 1);
        QCOMPARE(bench.VersionRequests(), 2);
        // Neither losing nor regaining the board may open a message box.
        QCOMPARE(bench.messages().count(), 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included below; without it
// the test does not link.
KARVELIN_TEST_MAIN(TestE2eLink)
#include "tst_e2e_link.moc"
