// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "memorybuffer.h"

#include "entryfield/hexedit.h"
#include "hexview/hexeditbase.h"
#include "hexview/hexfind.h"
#include "hexview/hexhistory.h"
#include "memory/transferresult.h"
#include "memory/workingstate.h"
#include "platform/dialog.h"

#include <QIcon>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QContextMenuEvent;
class QMenu;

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

    // Commands of the keyboard (and the find dialog).
    void OnUndo();
    void OnRedo();
    void OnFind();
    // F3 and Shift+F3: through a verify's differences while the view marks
    // them, else the last find again (the find dialog when there was none).
    void OnFindNext();
    void OnFindPrevious();
    void OnGoTo();

    // A file named when the program starts, opened as Open File opens one.
    // Before the window is up it waits until the window shows.
    void OpenFileAtStart(const QString& path);
    // The files opened or saved last, newest first, as the Open File
    // button's menu and the window menu offer them.
    QStringList RecentFiles() const;
    void OpenRecentFile(int index);
    void FillRecentMenu(QMenu& menu);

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

    // The buffer holds changes (edited, loaded, filled or read) that were
    // neither saved nor written since; Quit and closing ask before they go.
    // Undoing back to what was saved or written makes it unchanged again.
    bool BufferChanged() const { return m_bChangedAside || !m_history.IsClean(); }
    // false: the buffer as it is now is kept (saved, written or read). true:
    // it was changed behind the undo history's back.
    void SetBufferChanged(bool changed);
    const HexHistory& History() const { return m_history; }

    // The start's "Buffer is empty!" is a notice, not bytes: while it shows,
    // a save, a write, a verify and the CRC take zeros there; the first
    // change of the buffer takes it away.
    bool EmptyNoticeShown() const;
    // The CRC-32 of the memory's bytes as a save would write them.
    std::uint32_t BufferCrc() const { return m_nCrc; }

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
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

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

    // The keys and the labels' underlined letters; the hex view leaves them
    // to the window.
    void SetUpKeyboard();
    // The hex view takes the room the window has grown by.
    void FitViewToWindow();
    void RestoreWindowPlacement();
    void SaveWindowPlacement();

    // A change of the buffer by the window itself (fill, load, read): one
    // undo step. The empty notice goes, unless keepNotice and the change
    // left every byte as it was.
    void ChangeBuffer(const std::function<void()>& change, bool keepNotice = true);
    // Bytes changed (or the size shown): the marks on them go (all of them
    // when allMarks), the CRC and the status lines follow.
    void BytesChanged(std::uint32_t offset, std::uint32_t count, bool allMarks);
    void BeforeViewChange(const HexChange& change);
    void AfterViewChange();
    void AfterHistoryStep(const HexChange& change);
    void UpdateStatus();
    void UpdateCrc();
    // The bytes a save, a write or a verify takes: the buffer, or a copy of
    // it with zeros where the empty notice shows.
    const std::uint8_t* OutputBytes();
    // Finds the pattern again from the caret; false when it is not there.
    bool FindAgain(HexFindDirection direction);
    void ShowMarkHit(const std::optional<HexMarkHit>& hit);

    // Open File's work for a path from anywhere: the dialog, the desktop,
    // the start, the recent files.
    void LoadFile(const QString& path);
    void RememberFile(const QString& path);
    QString LastFolder() const;

    // The memory type across restarts: a standard one by its name, one made
    // by hand by its four numbers.
    void StoreMemoryType(bool byNumbers);
    void RestoreMemoryType();

    QVector<SysMenuItem> m_sysMenu;
    bool m_bNativeSysMenu = false;
    QTimer m_reconnectTimer;
    QString m_strLostDevice;
    QString m_strLostIdentity;
    int m_nCommandsRunning = 0;
    bool m_bChangedAside = false;
    memory::TransferResult m_lastTransfer;

    HexHistory m_history;
    std::optional<HexChange> m_viewChange;
    QWidget* m_pViewViewport = nullptr;
    std::uint32_t m_nCrc = 0;
    std::vector<std::uint8_t> m_output;
    // What Find looks for, and where it found it last.
    QString m_strFind;
    int m_bFindText = 0;
    int m_bFindCase = 0;
    std::optional<HexPattern> m_findPattern;
    std::optional<std::uint32_t> m_nLastMatch;
    QString m_strGoTo;
    QString m_strStartFile;
    bool m_bInitDone = false;
};
