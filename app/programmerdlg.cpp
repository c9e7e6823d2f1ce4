// SPDX-License-Identifier: GPL-3.0-or-later
#include "programmerdlg.h"

#include "commandrunning.h"

#include "dialogs/aboutdlg.h"
#include "dialogs/comportdlg.h"
#include "link/requests.h"
#include "link/seriallink.h"
#include "platform/dataexchange.h"
#include "platform/dragdrop.h"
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
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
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

// The window's keys: a button's (its tooltip names the key) or a command
// of the keyboard alone.
struct KeyRoute {
    const char* keys;
    int button; // 0: no button
    void (CProgrammerDlg::*handler)();
};

constexpr KeyRoute kKeyRoutes[] = {
    {"Ctrl+O", IDC_OPEN_FILE, nullptr},
    {"Ctrl+S", IDC_SAVE_FILE, nullptr},
    {"Ctrl+R", IDC_READ_MEMORY, nullptr},
    {"Ctrl+W", IDC_WRITE_MEMORY, nullptr},
    {"Ctrl+T", IDC_VERIFY, nullptr},
    {"Ctrl+D", IDC_DETECT, nullptr},
    {"F1", IDC_HELP, nullptr},
    {"Ctrl+Q", int(IDC_OK), nullptr},
    {"Ctrl+Z", 0, &CProgrammerDlg::OnUndo},
    {"Ctrl+Shift+Z", 0, &CProgrammerDlg::OnRedo},
    {"Ctrl+Y", 0, &CProgrammerDlg::OnRedo},
    {"Ctrl+F", 0, &CProgrammerDlg::OnFind},
    {"F3", 0, &CProgrammerDlg::OnFindNext},
    {"Shift+F3", 0, &CProgrammerDlg::OnFindPrevious},
    {"Ctrl+G", 0, &CProgrammerDlg::OnGoTo},
};

// The buttons' labels with the letter that Alt takes them by; without the
// '&' each is the template's text.
struct Mnemonic {
    int id;
    const char* text;
};

constexpr Mnemonic kMnemonics[] = {
    {int(IDC_OK), "&Quit"},
    {IDC_OPEN_FILE, "&Open File"},
    {IDC_SAVE_FILE, "&Save File"},
    {IDC_TYPE, "&Type"},
    {IDC_SET_PORT, "Set &Port"},
    {IDC_DETECT, "&Detect"},
    {IDC_READ_MEMORY, "&Read Memory"},
    {IDC_VERIFY, "&Verify"},
    {IDC_WRITE_MEMORY, "&Write Memory"},
    {IDC_FILL_BUFFER, "&Fill Buffer"},
    {IDC_ABOUT, "&About"},
    {IDC_HELP, "&Help"},
};

constexpr char kEmptyStamp[] = "Buffer is empty!";
const QString kSection = QStringLiteral("Rovanter");

// Stat the lost device's path this often; nothing else runs meanwhile.
constexpr int kReconnectPollMs = 1000;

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
    // The view goes after this: its last events are none of the window's.
    if (m_pViewViewport)
        m_pViewViewport->removeEventFilter(this);
    m_pViewViewport = nullptr;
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
    m_ctrlHexView.SetBeforeChange([this](const HexChange& change) { BeforeViewChange(change); });
    // Every caret move and selection repaints the view: the status lines
    // follow its paints.
    m_pViewViewport = m_ctrlHexView.viewport();
    m_pViewViewport->installEventFilter(this);
    RestoreMemoryType();
    SetUpKeyboard();
    setAcceptDrops(true);

    // A value that is no number names no port, as 0 does.
    m_nPort = platform::GetProfileInt(QStringLiteral("Rovanter"), QStringLiteral("Port"), 1, 0);
    theLink.SetLostHandler([this] { OnLinkLost(); });
    ConnectProgrammer();

    m_ctrlFillValue.SetValue(0, false);

    // Enter in the value field fills the buffer; anywhere else it presses
    // at most the button that has the focus (keyPressEvent), never Quit for
    // another control.
    connect(&m_ctrlFillValue, &QLineEdit::returnPressed, this, [this] {
        CommandRunning running(m_nCommandsRunning);
        OnFillBuffer();
    });

    // Open File's own button offers the files used last.
    if (QWidget* open = GetDlgItem(IDC_OPEN_FILE)) {
        open->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(open, &QWidget::customContextMenuRequested, this, [this, open](const QPoint& at) {
            QMenu menu(this);
            FillRecentMenu(menu);
            menu.exec(open->mapToGlobal(at));
        });
    }

    if (QWidget* caret = GetDlgItem(IDC_STATUS_CARET))
        caret->setToolTip(QStringLiteral("The caret's address (hex)"));
    if (QWidget* selection = GetDlgItem(IDC_STATUS_SELECTION))
        selection->setToolTip(QStringLiteral("The selection: its first byte (hex) and its length in bytes"));
    UpdateCrc();
    RestoreWindowPlacement();
    m_bInitDone = true;
    if (!m_strStartFile.isEmpty()) {
        // Its messages belong over the window, once it shows.
        QTimer::singleShot(0, this, [this] {
            const QString path = std::exchange(m_strStartFile, QString());
            CommandRunning running(m_nCommandsRunning);
            LoadFile(path);
        });
    }
    return true;
}

void CProgrammerDlg::SetUpKeyboard()
{
    QList<QKeySequence> windowKeys;
    for (const KeyRoute& route : kKeyRoutes) {
        const QKeySequence keys(QString::fromLatin1(route.keys));
        windowKeys.append(keys);
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        const int button = route.button;
        const auto handler = route.handler;
        connect(shortcut, &QShortcut::activated, this, [this, button, handler] {
            if (button != 0) {
                OnCommand(unsigned(button), BN_CLICKED, GetDlgItem(button));
                return;
            }
            CommandRunning running(m_nCommandsRunning);
            (this->*handler)();
        });
        if (QWidget* control = button ? GetDlgItem(button) : nullptr) {
            control->setToolTip(QStringLiteral("%1 (%2)").arg(GetDlgItemText(button),
                                                               keys.toString(QKeySequence::PortableText)));
        }
    }
    for (const Mnemonic& mnemonic : kMnemonics) {
        auto* button = qobject_cast<QPushButton*>(GetDlgItem(mnemonic.id));
        if (!button)
            continue;
        const QString text = QString::fromLatin1(mnemonic.text);
        // Read aloud as the user reads it, without the marker.
        button->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        button->setText(text);
        windowKeys.append(QKeySequence::mnemonic(text));
    }
    m_ctrlHexView.SetWindowShortcuts(windowKeys);
}

bool CProgrammerDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pViewViewport && event->type() == QEvent::Paint)
        UpdateStatus();
    return platform::CDialog::eventFilter(watched, event);
}

void CProgrammerDlg::FitViewToWindow()
{
    if (!IsBuilt())
        return;
    const auto& controls = Template().controls;
    const auto view = std::find_if(controls.begin(), controls.end(),
                                   [](const platform::ControlTemplate& c) { return c.id == IDC_HEXVIEW; });
    if (view == controls.end())
        return;
    const QSize base = MapDialogRect(QRect(0, 0, Template().cx, Template().cy)).size();
    const QSize grown(std::max(0, width() - base.width()), std::max(0, height() - base.height()));
    const QRect placed = MapDialogRect(QRect(view->x, view->y, view->cx, view->cy));
    m_ctrlHexView.setGeometry(QRect(placed.topLeft(), placed.size() + grown));
    // Wider: as many bytes a row as fit, in eights, never fewer than 16.
    std::uint32_t bytesPerRow = 16;
    if (grown.width() > 0) {
        m_ctrlHexView.SetBytesPerRow(16, true, false);
        m_ctrlHexView.CalculateLayout();
        bytesPerRow = std::max<std::uint32_t>(16, m_ctrlHexView.Layout().nBytesPerRow / 8 * 8);
    }
    m_ctrlHexView.SetBytesPerRow(bytesPerRow, false, true);
}

void CProgrammerDlg::resizeEvent(QResizeEvent* event)
{
    platform::CDialog::resizeEvent(event);
    FitViewToWindow();
}

void CProgrammerDlg::RestoreWindowPlacement()
{
    // Resizable, never smaller than the layout.
    const QSize base = size();
    setMinimumSize(base);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    QSize wanted(platform::GetProfileInt(kSection, QStringLiteral("WindowWidth"), 0),
                 platform::GetProfileInt(kSection, QStringLiteral("WindowHeight"), 0));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableGeometry().size());
    resize(wanted.expandedTo(base));

    const QPoint at(platform::GetProfileInt(kSection, QStringLiteral("WindowX"), -1),
                    platform::GetProfileInt(kSection, QStringLiteral("WindowY"), -1));
    // Only where a screen still is.
    if (at.x() >= 0 && at.y() >= 0 && QGuiApplication::screenAt(at + QPoint(8, 8)))
        move(at);
}

void CProgrammerDlg::SaveWindowPlacement()
{
    const QRect placed = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    const QPoint at = isMaximized() || isFullScreen() ? normalGeometry().topLeft() : pos();
    platform::WriteProfileInt(kSection, QStringLiteral("WindowWidth"), placed.width());
    platform::WriteProfileInt(kSection, QStringLiteral("WindowHeight"), placed.height());
    platform::WriteProfileInt(kSection, QStringLiteral("WindowX"), at.x());
    platform::WriteProfileInt(kSection, QStringLiteral("WindowY"), at.y());
}

void CProgrammerDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_nCommandsRunning == 0 && platform::DroppedFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CProgrammerDlg::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_nCommandsRunning == 0 && platform::DroppedFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CProgrammerDlg::dropEvent(QDropEvent* event)
{
    const std::optional<QString> path = platform::DroppedFile(event->mimeData());
    // Not into a running command (a transfer, a message box of one).
    if (!path || m_nCommandsRunning > 0) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    CommandRunning running(m_nCommandsRunning);
    LoadFile(*path);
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
    if (!BufferChanged())
        return true;
    return platform::AskYesNo(QStringLiteral("The buffer holds changes that were neither saved nor written.\n"
                                             "Quit and lose them?"),
                              QString(), this)
           == platform::IDYES;
}

void CProgrammerDlg::OnOK()
{
    if (!MayDiscardBuffer())
        return;
    SaveWindowPlacement();
    platform::CDialog::OnOK();
}

void CProgrammerDlg::OnCancel()
{
    if (!MayDiscardBuffer())
        return;
    SaveWindowPlacement();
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
    CommandRunning running(m_nCommandsRunning);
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
    CommandRunning running(m_nCommandsRunning);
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
    CommandRunning running(m_nCommandsRunning);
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
        AfterViewChange();
        return true;
    }
    if (code == BN_CLICKED) {
        for (const CommandRoute& route : kCommandRoutes) {
            if (route.id == id) {
                CommandRunning running(m_nCommandsRunning);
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
    menu.addSeparator();
    FillRecentMenu(*menu.addMenu(QStringLiteral("&Recent files")));
    menu.exec(event->globalPos());
    event->accept();
}
