// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmerdlg.h"

#include "dialogs/aboutdlg.h"
#include "dialogs/comportdlg.h"
#include "link/requests.h"
#include "link/seriallink.h"
#include "platform/dataexchange.h"
#include "platform/icons.h"
#include "platform/messagebox.h"
#include "platform/portnames.h"
#include "platform/serialdevice.h"
#include "platform/settings.h"
#include "platform/styles.h"
#include "platform/sysmenu.h"
#include "resources/resource.h"
#include "resources/templates.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>

#include <cstring>

namespace {

struct CommandRoute {
    unsigned id;
    void (CProgrammerDlg::*handler)();
};

// Which handler answers which button.
constexpr CommandRoute kCommandRoutes[] = {
    {IDC_OPEN_FILE, &CProgrammerDlg::OnOpenFile},
    {IDC_SAVE_FILE, &CProgrammerDlg::OnSaveFile},
    {IDC_TYPE, &CProgrammerDlg::OnType},
    {IDC_SET_PORT, &CProgrammerDlg::OnSetPort},
    {IDC_DETECT, &CProgrammerDlg::OnDetect},
    {IDC_READ_MEMORY, &CProgrammerDlg::OnReadMemory},
    {IDC_VERIFY, &CProgrammerDlg::OnVerify},
    {IDC_WRITE_MEMORY, &CProgrammerDlg::OnWriteMemory},
    {IDC_FILL_BUFFER, &CProgrammerDlg::OnFillBuffer},
    {IDC_ABOUT, &CProgrammerDlg::OnAbout},
    {IDC_HELP, &CProgrammerDlg::OnHelp},
};

constexpr char kEmptyStamp[] = "Buffer is empty!";

// Stat the lost device's path this often; nothing else runs meanwhile.
constexpr int kReconnectPollMs = 1000;

// Counts a command for as long as it runs.
class Running
{
public:
    explicit Running(int& count)
        : m_count(count)
    {
        ++m_count;
    }
    ~Running() { --m_count; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    int& m_count;
};

} // namespace

CProgrammerDlg::CProgrammerDlg(QWidget* parent)
    : platform::CDialog(resources::DialogTemplate(IDD_PROGRAMMER_DIALOG), parent)
    , m_hIcon(platform::LoadIcon(IDR_MAINFRAME))
{
    m_reconnectTimer.setInterval(kReconnectPollMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] { WatchForDevice(); });
}

CProgrammerDlg::~CProgrammerDlg()
{
    theLink.SetLostHandler({});
}

void CProgrammerDlg::DoDataExchange(platform::CDataExchange* pDX)
{
    platform::CDialog::DoDataExchange(pDX);
    platform::DDX_Control(pDX, IDC_HEXVIEW, m_ctrlHexView);
    platform::DDX_Control(pDX, IDC_FILL_VALUE, m_ctrlFillValue);
}

bool CProgrammerDlg::OnInitDialog()
{
    platform::CDialog::OnInitDialog();

    // Where the window system owns the real window menu, the program keeps
    // its own copy and offers it on a right click into the window.
    m_sysMenu = {{SC_MINIMIZE, QStringLiteral("Mi&nimize")}, {SC_CLOSE, QStringLiteral("&Close")}};
    const QString aboutMenu = resources::LoadString(IDS_ABOUTBOX);
    if (!aboutMenu.isEmpty()) {
        m_sysMenu.append({0, QString()});
        m_sysMenu.append({IDM_ABOUTBOX, aboutMenu});
        m_bNativeSysMenu = platform::AppendToSystemMenu(this, IDM_ABOUTBOX, aboutMenu);
    }

    setWindowIcon(m_hIcon);

    m_bVerify = 0;
    m_nMemSize = 0x400;
    m_nMemType = 0;

    std::memset(MemoryBuffer, 0, sizeof MemoryBuffer);
    std::memcpy(MemoryBuffer, kEmptyStamp, sizeof kEmptyStamp - 1);

    m_ctrlHexView.SetAddressSize(5, false);
    m_ctrlHexView.SetShowAddress(true, false);
    m_ctrlHexView.SetShowAscii(true, false);
    m_ctrlHexView.SetBytesPerRow(16, false, true);
    m_ctrlHexView.SetData(MemoryBuffer, std::uint32_t(m_nMemSize), false);

    // A value that is no number names no port, as 0 does.
    m_nPort = platform::GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1, 0);
    theLink.SetLostHandler([this] { OnLinkLost(); });
    ConnectProgrammer();

    m_ctrlFillValue.SetValue(0, false);

    // Enter in the value field fills the buffer; anywhere else it presses
    // at most the button that has the focus (keyPressEvent), never Quit for
    // another control.
    connect(&m_ctrlFillValue, &QLineEdit::returnPressed, this, [this] {
        Running running(m_nCommandsRunning);
        OnFillBuffer();
    });

    return true;
}

void CProgrammerDlg::keyPressEvent(QKeyEvent* event)
{
    // A focused button takes its own Enter; what comes here is Enter in a
    // control that had no use for it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    platform::CDialog::keyPressEvent(event);
}

bool CProgrammerDlg::MayDiscardBuffer()
{
    if (!m_bBufferChanged)
        return true;
    return platform::AskYesNo(QStringLiteral("The buffer holds changes that were neither saved nor written.\n"
                                             "Quit and lose them?"),
                              QString(), this)
           == platform::IDYES;
}

void CProgrammerDlg::OnOK()
{
    if (MayDiscardBuffer())
        platform::CDialog::OnOK();
}

void CProgrammerDlg::OnCancel()
{
    if (MayDiscardBuffer())
        platform::CDialog::OnCancel();
}

QString CProgrammerDlg::PortTip() const
{
    const QString portName = platform::PortName(m_nPort);
    if (portName.isEmpty())
        return QStringLiteral("Port number %1 names no port (1 to 9)").arg(m_nPort);
    if (theLink.DeviceName().isEmpty())
        return QStringLiteral("%1: %2").arg(portName, theLink.FailureReason());
    if (!theLink.FailureReason().isEmpty())
        return QStringLiteral("%1: %2").arg(theLink.DeviceName(), theLink.FailureReason());
    return QStringLiteral("%1: %2").arg(portName, theLink.DeviceName());
}

void CProgrammerDlg::ConnectProgrammer()
{
    // Its pause and its warning let timers run; the watch must wait.
    Running running(m_nCommandsRunning);
    theLink.Open(m_nPort);
    if (QWidget* portLabel = GetDlgItem(IDC_PORT_STATUS))
        portLabel->setToolTip(PortTip());

    // Faster transfers with a board that offers them, unless the user keeps
    // to the fixed pauses.
    theLink.AllowExtensions(
        platform::GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("FastTransfers"), 1) != 0);
    theLink.SetBusSpeed(platform::GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("BusSpeed"), 0));
    if (theLink.GetState() == LINK_READY) {
        m_bLinkReady = 1;
        m_reconnectTimer.stop();
        SetDlgItemText(IDC_PORT_STATUS, QStringLiteral("Ready..."));
        const char version = QueryFirmwareVersion();
        if (version == 0) {
            SetDlgItemText(IDC_FW_VERSION, QStringLiteral("Void"));
            // At start-up the window is shown first.
            if (isVisible())
                AwaitBoard();
            else
                QTimer::singleShot(0, this, [this] { AwaitBoard(); });
        } else {
            ShowVersion(version);
        }
    } else {
        m_bLinkReady = 0;
        SetDlgItemText(IDC_PORT_STATUS, QStringLiteral("Error..."));
        SetDlgItemText(IDC_FW_VERSION, QStringLiteral("Void"));
    }
}

void CProgrammerDlg::ShowVersion(char version)
{
    if (version > '1')
        platform::MessageBox(QStringLiteral("Warning! Higher SW version in Arduino!"), QString(), this);
    // The board may have gone while the warning was up.
    if (m_bLinkReady)
        SetDlgItemText(IDC_FW_VERSION, QStringLiteral("Ver %1").arg(QLatin1Char(version)));
}

void CProgrammerDlg::AwaitBoard()
{
    // An Arduino without the reset capacitor boots for a second or two
    // after its port opened; asked too early it names neither its version
    // nor what it offers, and a read started meanwhile would fail.
    Running running(m_nCommandsRunning);
    if (!m_bLinkReady || theLink.GetState() != LINK_READY)
        return;
    const char version = board::RequestVersionWithin(theLink, BOARD_BOOT_WAIT_MS);
    if (version != 0)
        ShowVersion(version);
}

void CProgrammerDlg::OnLinkLost()
{
    m_bLinkReady = 0;
    SetDlgItemText(IDC_PORT_STATUS, QStringLiteral("Error..."));
    SetDlgItemText(IDC_FW_VERSION, QStringLiteral("Void"));
    if (QWidget* portLabel = GetDlgItem(IDC_PORT_STATUS))
        portLabel->setToolTip(PortTip());
    m_strLostDevice = theLink.DeviceName();
    m_strLostIdentity = theLink.OpenedIdentity();
    m_reconnectTimer.start();
}

void CProgrammerDlg::WatchForDevice()
{
    // Not under a running command (nor its message boxes or dialogs).
    if (m_nCommandsRunning > 0)
        return;
    const QString identity = platform::SerialDeviceIdentity(m_strLostDevice);
    if (identity.isEmpty() || identity == m_strLostIdentity)
        return;
    m_strLostIdentity = identity;
    ConnectProgrammer();
}

char CProgrammerDlg::QueryFirmwareVersion()
{
    if (!m_bLinkReady)
        return 0;
    return board::RequestVersion(theLink);
}

void CProgrammerDlg::OnSetPort()
{
    CComPortDlg dlg(this);
    dlg.m_nPort = m_nPort;
    const int oldPort = m_nPort;
    if (dlg.DoModal() != platform::IDOK)
        return;
    m_nPort = dlg.m_nPort;
    platform::WriteProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), m_nPort);
    // Only a working link is kept as it is; one that failed or was lost is
    // opened again.
    if (m_nPort == oldPort && m_bLinkReady && theLink.GetState() == LINK_READY)
        return;
    // Another port: the lost device is no longer the one wanted.
    if (m_nPort != oldPort)
        m_reconnectTimer.stop();
    ConnectProgrammer();
}

void CProgrammerDlg::OnAbout()
{
    CAboutDlg dlg(this);
    dlg.DoModal();
}

void CProgrammerDlg::OnSysCommand(unsigned id)
{
    Running running(m_nCommandsRunning);
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlg(this);
        dlg.DoModal();
        return;
    }
    switch (id & 0xFFF0) {
    case SC_MINIMIZE:
        showMinimized();
        break;
    case SC_CLOSE:
        close();
        break;
    default:
        break;
    }
}

bool CProgrammerDlg::OnCommand(unsigned id, unsigned code, QWidget* control)
{
    // Typed, pasted, cut or deleted in the hex view.
    if (id == IDC_HEXVIEW && code == EN_CHANGE) {
        m_bBufferChanged = true;
        return true;
    }
    if (code == BN_CLICKED) {
        for (const CommandRoute& route : kCommandRoutes) {
            if (route.id == id) {
                Running running(m_nCommandsRunning);
                (this->*route.handler)();
                return true;
            }
        }
    }
    return platform::CDialog::OnCommand(id, code, control);
}

bool CProgrammerDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    unsigned id = 0;
    if (platform::SystemMenuCommand(eventType, message, &id) && (id & 0xFFF0) == IDM_ABOUTBOX) {
        OnSysCommand(id);
        *result = 0;
        return true;
    }
    return platform::CDialog::nativeEvent(eventType, message, result);
}

void CProgrammerDlg::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_bNativeSysMenu) {
        event->ignore();
        return;
    }
    // Only the window's empty area, its frames and labels offer the window
    // menu; the controls have menus of their own or none.
    QWidget* under = childAt(event->pos());
    if (under && !qobject_cast<QLabel*>(under) && !qobject_cast<QGroupBox*>(under)) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    for (const SysMenuItem& item : m_sysMenu) {
        if (item.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.text);
        const unsigned id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnSysCommand(id); });
    }
    menu.exec(event->globalPos());
    event->accept();
}
