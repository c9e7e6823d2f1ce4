// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hexchange.h"
#include "hexcolours.h"
#include "hexcursor.h"
#include "hexglyphs.h"
#include "hexlayout.h"
#include "hexmarks.h"
#include "hexrange.h"
#include "hexrows.h"

#include "platform/control.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QKeyEvent;
class QMenu;

// A view of a block of bytes in three columns (addresses, hex digits,
// characters) with a block caret on the hex digits, in-place hex typing,
// mouse and keyboard selection, an owner-set highlight and marks, scrolling
// and clipboard copy, cut and paste. The bytes are attached, not copied:
// edits land in the caller's buffer at once, and the owner hears of each one
// before it is made (SetBeforeChange) and after it (EN_CHANGE).
//
// The style bit ES_MULTILINE of the control (platform::GetStyle) selects the
// multi-line editor with scroll bars; without it all bytes sit on one row.
class CHexEditBase : public QAbstractScrollArea, public platform::Subclassable, public platform::CommandTarget
{
    Q_OBJECT

public:
    // The edit commands the control answers, also when sent by id.
    static constexpr unsigned ID_EDIT_CLEAR = 0xE120;
    static constexpr unsigned ID_EDIT_COPY = 0xE122;
    static constexpr unsigned ID_EDIT_CUT = 0xE123;
    static constexpr unsigned ID_EDIT_PASTE = 0xE125;
    static constexpr unsigned ID_EDIT_SELECT_ALL = 0xE12A;
    static constexpr unsigned AUTOSCROLL_TIMER_ID = 0x400;
    static constexpr unsigned CARET_BLINK_TIMER_ID = 0x401;
    static constexpr std::uint32_t NONE = HexRange::NONE;

    explicit CHexEditBase(QWidget* parent = nullptr);
    ~CHexEditBase() override;

    // Window classes and creation. "CHexEditBase" is the control's own class;
    // a dialog template control of class "CHexEditBase_SC" becomes a hex view
    // owned (and freed) by its dialog.
    static void RegisterWindowClasses();
    bool CreateHexEdit(const QString& windowName, std::uint32_t dwStyle, const QRect& rect, QWidget* pParentWnd,
                       unsigned nID);
    bool CreateHexEditEx(std::uint32_t dwExStyle, const QString& windowName, std::uint32_t dwStyle, int x, int y,
                         int nWidth, int nHeight, QWidget* hWndParent, unsigned nIDorHMenu,
                         void* lpParam = nullptr);
    bool CreateHexEditEx(std::uint32_t dwExStyle, const QString& windowName, std::uint32_t dwStyle,
                         const QRect& rect, QWidget* pParentWnd, unsigned nID, void* lpParam = nullptr);
    virtual bool Create(const QString& className, const QString& windowName, std::uint32_t dwStyle,
                        const QRect& rect, QWidget* pParentWnd, unsigned nID);
    // Called once the control sits in the place of a dialog template control.
    void PreSubclassWindow() override;

    // Data. Marks stay only when the same buffer comes back with the same length.
    void SetData(std::uint8_t* pData, std::uint32_t nLength, bool bRepaint = true);
    void SetDataCopy(const std::uint8_t* pData, std::uint32_t nLength, bool bRepaint = true);
    // Copies min(nSize, length) bytes and returns the full length.
    std::uint32_t GetData(std::uint8_t* pBuffer, std::uint32_t nSize) const;
    std::uint32_t GetDataLength() const { return m_nLength; }

    // Selection and highlight; ends are inclusive, NONE marks an unset end.
    bool IsSelection() const;
    bool IsHighlight() const;
    bool GetSelection(std::uint32_t& nBegin, std::uint32_t& nEnd) const;
    bool GetHighlight(std::uint32_t& nBegin, std::uint32_t& nEnd) const;
    void SetSelection(std::uint32_t nBegin, std::uint32_t nEnd, bool bMakeVisible = true, bool bRepaint = true);
    void SetHighlight(std::uint32_t nBegin, std::uint32_t nEnd, bool bMakeVisible = true, bool bRepaint = true);

    // Marks: bytes the owner points out (a verify's differences), any number,
    // drawn like highlighted ones. Offsets past the data are dropped.
    void SetMarks(std::vector<std::uint32_t> offsets, bool bRepaint = true);
    void ClearMarks(bool bRepaint = true);
    const HexMarks& Marks() const { return m_marks; }
    // The caret to the next (previous) mark after (before) the caret's byte,
    // coming round at the ends, as GoToOffset goes. None without marks.
    std::optional<HexMarkHit> GoToNextMark();
    std::optional<HexMarkHit> GoToPreviousMark();

    // Where Find and Go to take the user, scrolled into view and repainted.
    // The bytes nBegin..nEnd (inclusive) become the selection with the caret
    // on the first one's high digit; Shift with the cursor keys then moves
    // that end. Ends past the data are pulled onto its last byte.
    void SelectAndShow(std::uint32_t nBegin, std::uint32_t nEnd);
    // The caret onto the byte's high digit as a move without Shift goes: no
    // selection left. An offset past the data stops at its last byte.
    void GoToOffset(std::uint32_t nOffset);

    // Layout settings.
    void SetBytesPerRow(std::uint32_t nBytesPerRow, bool bAutoBytesPerRow = false, bool bRepaint = true);
    void SetShowAddress(bool bShow, bool bRepaint = true);
    void SetShowAscii(bool bShow, bool bRepaint = true);
    void SetAddressSize(std::uint8_t nAddressSize, bool bRepaint = true);

    // Colours.
    void SetAddressColors(QColor crBk, QColor crText, bool bRepaint = true);
    void SetAsciiColors(QColor crBk, QColor crText, bool bRepaint = true);
    void SetHighlightColors(QColor crFrame, QColor crBk, QColor crText, bool bRepaint = true);
    void SetHexColors(QColor crBk, QColor crText, bool bRepaint = true);
    void SetNotFocusedSelectionColors(QColor crBk, QColor crText, bool bRepaint = true);
    // Text first, unlike the others.
    void SetFocusedSelectionColors(QColor crText, QColor crBk, bool bRepaint = true);
    void SetBackgroundColor(QColor crBackground, bool bRepaint = true);
    // The colours in use. Those the owner has not set follow the palette: a
    // dark one gets colours derived from it (HexColoursFor).
    HexColours Colours() const;

    virtual void SetReadOnly(bool bReadOnly, bool bRepaint = true);
    bool IsReadOnly() const { return m_bReadOnly; }

    // Font: only a fixed-pitch font is taken; a proportional one is ignored.
    void SetFont(const QFont& font, bool bRedraw = true);
    QFont GetFont() const { return m_font; }

    // Tells the parent (with the control's id) as a command and a signal.
    void NotifyParent(std::uint16_t nCode);

    // Called before every change the user makes to the bytes (typing, paste,
    // cut, delete) with the bytes it will overwrite, so the owner can keep
    // them; EN_CHANGE follows once they are written. The hook must leave the
    // view and its data alone.
    using BeforeChangeHook = std::function<void(const HexChange&)>;
    void SetBeforeChange(BeforeChangeHook hook) { m_beforeChange = std::move(hook); }
    // What cut and delete leave in the bytes: 0xFF, as an erased chip holds.
    void SetEraseValue(std::uint8_t nValue) { m_nEraseValue = nValue; }
    std::uint8_t GetEraseValue() const { return m_nEraseValue; }

    // The view takes every key, so no shortcut of its window fires while it
    // has the focus; these key sequences are left to the window (its undo,
    // find or go to, say). A key the view uses itself (Ctrl+C) given here
    // goes to the window instead.
    void SetWindowShortcuts(QList<QKeySequence> keys) { m_windowShortcuts = std::move(keys); }

    // Geometry, scrolling and the caret.
    void CalculateLayout();
    const HexLayout& Layout() const { return m_layout; }
    void PointToOffset(QPoint point, std::uint32_t& nOffset, bool& bHighNibble);
    void SetTopRow(std::uint32_t nRow, bool bRepaint = true);
    void SetScrollX(std::uint32_t nScrollX, bool bRepaint = true);
    void ScrollRows(int nRows, bool bRepaint = true);
    void ScrollPixels(int nPixels, bool bRepaint = true);
    void MakeVisible(std::uint32_t nBegin, std::uint32_t nEnd, bool bRepaint = true);
    void UpdateScrollBars();
    void PlaceCaret(std::uint32_t nOffset, bool bHighNibble);
    std::uint32_t GetCaretPos() const { return m_cursor.Caret().nOffset; }
    bool IsCaretHighNibble() const { return m_cursor.Caret().bHighNibble; }
    // The caret, the selection and the anchor of a Shift-key or mouse selection.
    const HexCursor& Cursor() const { return m_cursor; }
    // The block the caret covers in viewport coordinates; empty without one.
    QRect CaretRect() const { return m_bHasCaret ? m_rcCaret : QRect(); }

    // Keyboard.
    void OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags);
    unsigned OnChar(unsigned wParam, unsigned lParam);
    void MoveCaret(int nDelta, bool bHighNibble);
    bool EnterHexDigit(unsigned nChar);

    // Mouse.
    void OnLButtonDown(unsigned nFlags, QPoint point);
    void OnLButtonUp(unsigned nFlags, QPoint point);
    void OnLButtonDblClk(unsigned nFlags, QPoint point);
    void OnMouseMove(unsigned nFlags, QPoint point);
    void OnTimer(unsigned nIDEvent);
    void StartAutoScroll(QPoint point, int nRows, short nInterval);
    void StopAutoScroll();

    // Clipboard and context menu.
    virtual bool PreTranslateMessage(QKeyEvent* pMsg);
    void OnEditCopy();
    void OnEditPaste();
    void OnEditSelectAll();
    // Cut copies the selection and erases it; delete (the Delete key) only
    // erases it. Neither changes the length, the selection or the caret;
    // both refuse while read-only.
    void OnEditCut();
    void OnEditClear();
    // point in global coordinates, or (-1, -1) when asked for from the keyboard.
    void OnContextMenu(QWidget* pWnd, QPoint point);
    bool OnCommand(unsigned id, unsigned code, QWidget* control) override;

signals:
    // Sent with every notification to the parent (EN_CHANGE after an edit).
    void parentNotified(int nCtrlId, unsigned nCode);

protected:
    // Lets a derived class add items before the menu shows.
    virtual void OnPrepareContextMenu(QMenu* pMenu);
    // Shows the menu at a global point and returns the chosen item.
    virtual QAction* TrackPopupMenu(QMenu& menu, QPoint point);
    // The control's timers (auto-scroll, caret blink); a tick arrives at OnTimer.
    virtual void SetTimer(unsigned nIDEvent, unsigned nElapse);
    virtual void KillTimer(unsigned nIDEvent);

    void CreateEditCaret(std::uint32_t nHeight, std::uint32_t nWidth);
    void DestroyEditCaret();

    // Message handlers.
    void OnPaint(QPainter& dc);
    void OnSize();
    void OnVScroll(int nSBCode, int nPos);
    void OnHScroll(int nSBCode, int nPos);
    bool OnMouseWheel(unsigned nFlags, short zDelta, QPoint point);
    void OnSetFocus();
    void OnKillFocus();

    void PaintAddresses(QPainter& dc);
    void PaintHexData(QPainter& dc);
    void PaintAsciiData(QPainter& dc);
    // The hex digits of a row with marks on it, R being the row's rectangle.
    void PaintMarkedRow(QPainter& dc, const HexRect& R, const char* line, const HexRowPaint& row, int nLength,
                        const QColor* inkColour);

    // Qt's side.
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    // Fields.
    bool m_bAutoDelete = false;
    bool m_bOwnsData = true;
    HexLayout m_layout;
    std::uint8_t* m_pData = nullptr;
    std::uint32_t m_nBytesPerRow = 16;
    std::uint32_t m_nAddressSize = 8;
    HexRange m_highlight;
    // Caret, selection, anchor and moving end.
    HexCursor m_cursor;
    std::uint32_t m_nCaretHeight = 0;
    std::uint32_t m_nLength = 0;
    std::uint32_t m_nTopRow = 0;
    std::uint32_t m_nMaxTopRow = 0;
    std::uint32_t m_nScrollX = 0;
    std::uint32_t m_nMaxScrollX = 0;
    std::uint32_t m_nCaretWidth = 0;
    QString m_nClipboardFormat;
    bool m_bRecalcLayout = true;
    bool m_bHasCaret = false;
    bool m_bAutoBytesPerRow = false;
    bool m_bShowAddress = false;
    bool m_bShowAscii = false;
    bool m_bReadOnly = false;
    QColor m_crAddressBk{90, 0, 0};
    QColor m_crAddressText{255, 0, 0};
    QColor m_crAsciiBk{0, 20, 0};
    QColor m_crAsciiText{0, 255, 0};
    QColor m_crHighlightBk{0, 90, 210};
    QColor m_crHighlightText{0, 200, 0};
    QColor m_crHighlightFrame{0, 255, 255};
    QColor m_crHexText{0, 0, 255};
    QColor m_crHexBk{180, 210, 190};
    QColor m_crBackground{210, 210, 210};
    QColor m_crNotFocusedSelText;
    QColor m_crNotFocusedSelBk;
    QColor m_crFocusedSelText;
    QColor m_crFocusedSelBk;
    QString m_strCopy = QStringLiteral("Copy");
    QString m_strPaste = QStringLiteral("Paste");
    QFont m_font;
    HexRect m_rcDragStart;
    QPoint m_ptAutoScroll;
    std::int32_t m_nAutoScrollRows = 0;
    std::int16_t m_nAutoScrollInterval = 0;
    std::int16_t m_nAutoScrollCountdown = 0;
    bool m_bAutoScrollTimer = false;
    // Parts of a notch from fine-grained wheels and touchpads, kept until
    // they make a whole one.
    int m_nWheelRest = 0;

private:
    bool IsMultiLine() const;
    bool HasFocusNow() const;
    bool IsShiftDown() const;
    // Invalidates the whole view when asked to and the window exists.
    void Repaint(bool bRepaint);
    void InvalidateView();
    // Tells the owner of a change about to be made.
    void BeforeChange(std::uint32_t nOffset, std::uint32_t nCount, HexChangeKind kind);
    // Puts the selection on the clipboard; false when there was nothing to copy
    // or the clipboard could not be had.
    bool CopySelection();
    // Erases the selection's bytes at the user's hand.
    void EraseSelection(HexChangeKind kind);
    // The colours the owner has not set, anew from the palette.
    void FollowPalette();
    // The caret to a mark found, or nothing.
    std::optional<HexMarkHit> GoToMark(std::optional<HexMarkHit> hit);
    bool IsWindowShortcut(const QKeyEvent* event) const;
    // The selection and the highlight share one getter and what follows a change.
    static bool GetRange(HexRange range, std::uint32_t& nBegin, std::uint32_t& nEnd);
    void ShowRange(HexRange range, bool bMakeVisible, bool bRepaint);
    // New data: the caret on the first byte's high digit, no selection,
    // anchor or highlight.
    void ResetCursor();
    // Shows the caret where the cursor has it.
    void RefreshCaret();
    HexPosition PositionAt(QPoint point);
    // Scrolls the cursor's new caret into view and shows it there.
    void MoveCaretBy(HexStep step);
    // The drag's moving end under the pointer: caret, selection, repaint.
    void DragCaretTo(QPoint point);
    void ApplyStyle();
    void ShowCaretBlock(const QRect& rect);
    void PaintCaret(QPainter& dc);
    void UpdateCaretArea(const QRect& rect);
    void BlinkCaret();
    void OnScrollBarAction(Qt::Orientation orientation, int action);
    void ReleaseData();

    // The block the control owns (SetDataCopy); m_pData points into it.
    std::unique_ptr<std::uint8_t[]> m_pOwnedData;
    std::vector<char> m_line;
    // A row's characters of one ink, where marks cut it into many runs.
    std::vector<char> m_inkLine;
    HexGlyphs m_glyphs;
    QRect m_rcCaret;
    bool m_bGlyphsStale = true;
    bool m_bCaretBlinkOn = true;
    bool m_bCaretShown = false;
    int m_nAutoScrollQtTimer = 0;
    int m_nBlinkQtTimer = 0;
    // Shift state of the key event being handled (-1 outside key events).
    int m_nEventShift = -1;

    HexMarks m_marks;
    // A paint's row with its marks, kept for its room.
    HexRowPaint m_rowPaint;
    BeforeChangeHook m_beforeChange;
    std::uint8_t m_nEraseValue = 0xFF;
    QList<QKeySequence> m_windowShortcuts;
    // The colour groups the owner set (bits of OwnColour): they no longer
    // follow the palette.
    unsigned m_nOwnColours = 0;
};
