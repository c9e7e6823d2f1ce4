// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memorybuffer.h"

#include "entryfield/hexedit.h"
#include "hexview/hexeditbase.h"
#include "memory/transferresult.h"
#include "memory/workingstate.h"
#include "platform/dialog.h"

#include <QIcon>
#include <QTimer>
#include <QVector>

class QContextMenuEvent;

// The main window: the memory image in the hex view, the command buttons,
// the port and firmware status, and the working state of the program.
class CProgrammerDlg : public platform::CDialog, public WorkingState
{
    Q_OBJECT

public:
    explicit CProgrammerDlg(QWidget* parent = nullptr);
    ~CProgrammerDlg() override;

    bool OnCommand(unsigned id, unsigned code, QWidget* control) override;
    void OnSysCommand(unsigned id);

    // Command handlers, one per button.
    void OnOpenFile();
    void OnSaveFile();
    void OnType();
    void OnSetPort();
    void OnDetect();
    void OnReadMemory();
    void OnVerify();
    void OnWriteMemory();
    void OnFillBuffer();
    void OnAbout();
    void OnHelp();

    void ConnectProgrammer();
    char QueryFirmwareVersion();
    // A board that did not name its version may be booting: it is asked
    // again for a while, the window kept drawn meanwhile.
    void AwaitBoard();
    void ApplyMemoryType();
    void LoadHexFile(QString name);
    void SaveHexFile(QString name);

    // The window menu the program adds to: the window system's own commands
    // and the About item, in order. A separator has id 0 and no text.
    struct SysMenuItem {
        unsigned id;
        QString text;
    };
    QVector<SysMenuItem> SystemMenu() const { return m_sysMenu; }

    // Window menu command ids of the window system.
    static constexpr unsigned SC_MINIMIZE = 0xF020;
    static constexpr unsigned SC_CLOSE = 0xF060;

    CHexEdit m_ctrlFillValue;
    CHexEditBase m_ctrlHexView;
    QIcon m_hIcon;

    // The buffer holds changes (edited, loaded or filled) that were neither
    // saved nor written since; Quit and closing ask before they go.
    bool BufferChanged() const { return m_bBufferChanged; }
    void SetBufferChanged(bool changed) { m_bBufferChanged = changed; }

    // How the last transfer (read, verify or write) ended.
    const memory::TransferResult& LastTransfer() const { return m_lastTransfer; }
    void SetLastTransfer(const memory::TransferResult& result) { m_lastTransfer = result; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // The link lost its device (possibly in the middle of a request): the
    // labels say so and the window watches for the device to come back.
    void OnLinkLost();
    // Once a second while watching: a new device under the lost one's name
    // is connected as Set Port would, unless a command is running.
    void WatchForDevice();
    QString PortTip() const;
    void ShowVersion(char version);
    // True when nothing would be lost by ending now, or the user said so.
    bool MayDiscardBuffer();

    QVector<SysMenuItem> m_sysMenu;
    bool m_bNativeSysMenu = false;
    QTimer m_reconnectTimer;
    QString m_strLostDevice;
    QString m_strLostIdentity;
    int m_nCommandsRunning = 0;
    bool m_bBufferChanged = false;
    memory::TransferResult m_lastTransfer;
};
