// SPDX-License-Identifier: GPL-3.0-or-later
// Data, settings, font, notification, window classes and creation.

#include "hexeditbase.h"

#include "hexfont.h"

#include "platform/clipboard.h"
#include "platform/dialogtemplate.h"
#include "platform/styles.h"
#include "platform/windowclass.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kClassName[] = "CHexEditBase";
constexpr char kSelfCreatingClassName[] = "CHexEditBase_SC";

// The colour groups, one for each setter.
enum OwnColour : unsigned {
    OWN_ADDRESS = 1u << 0,
    OWN_ASCII = 1u << 1,
    OWN_HIGHLIGHT = 1u << 2,
    OWN_HEX = 1u << 3,
    OWN_NOT_FOCUSED_SEL = 1u << 4,
    OWN_FOCUSED_SEL = 1u << 5,
    OWN_BACKGROUND = 1u << 6,
};

} // namespace

CHexEditBase::CHexEditBase(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    // The selection's colours come from the desktop; on a dark one all of them.
    FollowPalette();
    m_font = DefaultHexFont();
    m_nClipboardFormat = platform::RegisterClipboardFormat(QStringLiteral("BinaryData"));
    RegisterWindowClasses();

    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Painting covers every pixel: nothing is erased beforehand.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);

    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        bar->setSingleStep(1);
        bar->installEventFilter(this);
    }
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollBarAction(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollBarAction(Qt::Horizontal, action); });
}

CHexEditBase::~CHexEditBase() = default;

// --- window classes and creation -------------------------------------------

void CHexEditBase::RegisterWindowClasses()
{
    if (!platform::IsWindowClassRegistered(QLatin1String(kClassName))) {
        // The control's own class: a template control of this class has no
        // object behind it and stays an empty window.
        platform::RegisterWindowClass(QLatin1String(kClassName),
                                      [](QWidget* parent, const platform::ControlTemplate&) {
                                          return new QWidget(parent);
                                      });
    }
    if (!platform::IsWindowClassRegistered(QLatin1String(kSelfCreatingClassName))) {
        // A template control of this class makes its own hex view, owned and
        // freed by the dialog. The template's text is not taken.
        platform::RegisterWindowClass(QLatin1String(kSelfCreatingClassName),
                                      [](QWidget* parent, const platform::ControlTemplate& control) {
                                          auto* view = new CHexEditBase(parent);
                                          view->m_bAutoDelete = true;
                                          platform::SetStyle(view, control.style | WS_CHILD);
                                          view->ApplyStyle();
                                          return view;
                                      });
    }
}

bool CHexEditBase::CreateHexEdit(const QString& windowName, std::uint32_t dwStyle, const QRect& rect,
                                 QWidget* pParentWnd, unsigned nID)
{
    return Create(QLatin1String(kClassName), windowName, dwStyle, rect, pParentWnd, nID);
}

bool CHexEditBase::CreateHexEditEx(std::uint32_t dwExStyle, const QString& windowName, std::uint32_t dwStyle, int x,
                                   int y, int nWidth, int nHeight, QWidget* hWndParent, unsigned nIDorHMenu,
                                   void* lpParam)
{
    return CreateHexEditEx(dwExStyle, windowName, dwStyle, QRect(x, y, nWidth, nHeight), hWndParent, nIDorHMenu,
                           lpParam);
}

bool CHexEditBase::CreateHexEditEx(std::uint32_t /*dwExStyle*/, const QString& windowName, std::uint32_t dwStyle,
                                   const QRect& rect, QWidget* pParentWnd, unsigned nID, void* /*lpParam*/)
{
    return Create(QLatin1String(kClassName), windowName, dwStyle, rect, pParentWnd, nID);
}

bool CHexEditBase::Create(const QString& /*className*/, const QString& /*windowName*/, std::uint32_t dwStyle,
                          const QRect& rect, QWidget* pParentWnd, unsigned nID)
{
    // A child window needs a parent. The control shows no window text.
    if ((dwStyle & WS_CHILD) && !pParentWnd)
        return false;
    if (pParentWnd != parentWidget())
        setParent(pParentWnd);
    setGeometry(rect);
    platform::SetDlgCtrlID(this, int(nID));
    platform::SetStyle(this, dwStyle);
    ApplyStyle();
    setVisible(dwStyle & WS_VISIBLE);
    return true;
}

void CHexEditBase::PreSubclassWindow()
{
    ApplyStyle();
}

void CHexEditBase::ApplyStyle()
{
    const std::uint32_t style = platform::GetStyle(this);
    if (style & WS_BORDER)
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else
        setFrameStyle(QFrame::NoFrame);
    setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    if (!(style & ES_MULTILINE)) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_bRecalcLayout = true;
    InvalidateView();
}

bool CHexEditBase::IsMultiLine() const
{
    return platform::GetStyle(this) & ES_MULTILINE;
}

// --- data -------------------------------------------------------------------

void CHexEditBase::ResetCursor()
{
    m_cursor.Reset();
    m_highlight = HexRange{};
}

void CHexEditBase::ReleaseData()
{
    if (m_bOwnsData)
        m_pOwnedData.reset();
    m_pData = nullptr;
    m_nLength = 0;
}

void CHexEditBase::SetData(std::uint8_t* pData, std::uint32_t nLength, bool bRepaint)
{
    // The owner attaches its buffer again after every transfer: marks of the
    // same bytes survive that, not other bytes.
    if (pData != m_pData || nLength != m_nLength)
        m_marks.Clear();
    ResetCursor();
    ReleaseData();
    m_bOwnsData = false;
    m_nLength = nLength;
    m_pData = pData;
    m_bRecalcLayout = true;
    Repaint(bRepaint);
    RefreshCaret();
}

void CHexEditBase::SetDataCopy(const std::uint8_t* pData, std::uint32_t nLength, bool bRepaint)
{
    m_marks.Clear();
    ResetCursor();
    // The old block goes first: should the new one not be had, the control
    // is left empty rather than pointing at freed memory.
    ReleaseData();
    m_bOwnsData = false;
    if (pData) {
        m_pOwnedData = std::make_unique<std::uint8_t[]>(nLength);
        std::memcpy(m_pOwnedData.get(), pData, nLength);
        m_bOwnsData = true;
        m_pData = m_pOwnedData.get();
        m_nLength = nLength;
    }
    m_bRecalcLayout = true;
    Repaint(bRepaint);
    RefreshCaret();
}

std::uint32_t CHexEditBase::GetData(std::uint8_t* pBuffer, std::uint32_t nSize) const
{
    if (!m_pData)
        return 0;
    if (pBuffer)
        std::memcpy(pBuffer, m_pData, std::min(nSize, m_nLength));
    return m_nLength;
}

// --- selection and highlight -----------------------------------------------

bool CHexEditBase::IsSelection() const
{
    return m_cursor.Selection().IsSet();
}

bool CHexEditBase::IsHighlight() const
{
    return m_highlight.IsSet();
}

bool CHexEditBase::GetSelection(std::uint32_t& nBegin, std::uint32_t& nEnd) const
{
    return GetRange(m_cursor.Selection(), nBegin, nEnd);
}

bool CHexEditBase::GetHighlight(std::uint32_t& nBegin, std::uint32_t& nEnd) const
{
    return GetRange(m_highlight, nBegin, nEnd);
}

void CHexEditBase::SetSelection(std::uint32_t nBegin, std::uint32_t nEnd, bool bMakeVisible, bool bRepaint)
{
    // The caret and the anchor stay where they are.
    if (m_cursor.SetSelection(nBegin, nEnd, m_nLength))
        ShowRange(m_cursor.Selection(), bMakeVisible, bRepaint);
}

void CHexEditBase::SetHighlight(std::uint32_t nBegin, std::uint32_t nEnd, bool bMakeVisible, bool bRepaint)
{
    if (m_highlight.Assign(nBegin, nEnd, m_nLength))
        ShowRange(m_highlight, bMakeVisible, bRepaint);
}

bool CHexEditBase::GetRange(HexRange range, std::uint32_t& nBegin, std::uint32_t& nEnd)
{
    const HexRange given = range.IsSet() ? range : HexRange{};
    nBegin = given.nBegin;
    nEnd = given.nEnd;
    return given.IsSet();
}

void CHexEditBase::ShowRange(HexRange range, bool bMakeVisible, bool bRepaint)
{
    if (bMakeVisible && range.IsSet())
        MakeVisible(range.nBegin, range.nEnd, false);
    Repaint(bRepaint);
}

// --- layout settings --------------------------------------------------------

void CHexEditBase::SetBytesPerRow(std::uint32_t nBytesPerRow, bool bAutoBytesPerRow, bool bRepaint)
{
    if (bAutoBytesPerRow == m_bAutoBytesPerRow && nBytesPerRow == m_nBytesPerRow)
        return;
    m_bAutoBytesPerRow = bAutoBytesPerRow;
    m_nBytesPerRow = nBytesPerRow;
    m_bRecalcLayout = true;
    RefreshCaret();
    Repaint(bRepaint);
}

void CHexEditBase::SetShowAddress(bool bShow, bool bRepaint)
{
    if (bShow == m_bShowAddress)
        return;
    m_bShowAddress = bShow;
    m_bRecalcLayout = true;
    RefreshCaret();
    Repaint(bRepaint);
}

void CHexEditBase::SetShowAscii(bool bShow, bool bRepaint)
{
    if (bShow == m_bShowAscii)
        return;
    m_bShowAscii = bShow;
    m_bRecalcLayout = true;
    RefreshCaret();
    Repaint(bRepaint);
}

void CHexEditBase::SetAddressSize(std::uint8_t nAddressSize, bool bRepaint)
{
    m_nAddressSize = nAddressSize;
    m_bRecalcLayout = true;
    RefreshCaret();
    Repaint(bRepaint);
}

// --- colours ----------------------------------------------------------------

void CHexEditBase::SetAddressColors(QColor crBk, QColor crText, bool bRepaint)
{
    m_nOwnColours |= OWN_ADDRESS;
    m_crAddressBk = crBk;
    m_crAddressText = crText;
    Repaint(bRepaint);
}

void CHexEditBase::SetAsciiColors(QColor crBk, QColor crText, bool bRepaint)
{
    m_nOwnColours |= OWN_ASCII;
    m_crAsciiBk = crBk;
    m_crAsciiText = crText;
    Repaint(bRepaint);
}

void CHexEditBase::SetHighlightColors(QColor crFrame, QColor crBk, QColor crText, bool bRepaint)
{
    m_nOwnColours |= OWN_HIGHLIGHT;
    m_crHighlightFrame = crFrame;
    m_crHighlightBk = crBk;
    m_crHighlightText = crText;
    Repaint(bRepaint);
}

void CHexEditBase::SetHexColors(QColor crBk, QColor crText, bool bRepaint)
{
    m_nOwnColours |= OWN_HEX;
    m_crHexBk = crBk;
    m_crHexText = crText;
    Repaint(bRepaint);
}

void CHexEditBase::SetNotFocusedSelectionColors(QColor crBk, QColor crText, bool bRepaint)
{
    m_nOwnColours |= OWN_NOT_FOCUSED_SEL;
    m_crNotFocusedSelBk = crBk;
    m_crNotFocusedSelText = crText;
    Repaint(bRepaint);
}

void CHexEditBase::SetFocusedSelectionColors(QColor crText, QColor crBk, bool bRepaint)
{
    m_nOwnColours |= OWN_FOCUSED_SEL;
    m_crFocusedSelText = crText;
    m_crFocusedSelBk = crBk;
    Repaint(bRepaint);
}

void CHexEditBase::SetBackgroundColor(QColor crBackground, bool bRepaint)
{
    m_nOwnColours |= OWN_BACKGROUND;
    m_crBackground = crBackground;
    Repaint(bRepaint);
}

HexColours CHexEditBase::Colours() const
{
    return {.addressBk = m_crAddressBk,
            .addressText = m_crAddressText,
            .asciiBk = m_crAsciiBk,
            .asciiText = m_crAsciiText,
            .highlightBk = m_crHighlightBk,
            .highlightText = m_crHighlightText,
            .highlightFrame = m_crHighlightFrame,
            .hexText = m_crHexText,
            .hexBk = m_crHexBk,
            .background = m_crBackground,
            .notFocusedSelText = m_crNotFocusedSelText,
            .notFocusedSelBk = m_crNotFocusedSelBk,
            .focusedSelText = m_crFocusedSelText,
            .focusedSelBk = m_crFocusedSelBk};
}

void CHexEditBase::FollowPalette()
{
    const HexColours c = HexColoursFor(palette());
    if (!(m_nOwnColours & OWN_ADDRESS)) {
        m_crAddressBk = c.addressBk;
        m_crAddressText = c.addressText;
    }
    if (!(m_nOwnColours & OWN_ASCII)) {
        m_crAsciiBk = c.asciiBk;
        m_crAsciiText = c.asciiText;
    }
    if (!(m_nOwnColours & OWN_HIGHLIGHT)) {
        m_crHighlightBk = c.highlightBk;
        m_crHighlightText = c.highlightText;
        m_crHighlightFrame = c.highlightFrame;
    }
    if (!(m_nOwnColours & OWN_HEX)) {
        m_crHexBk = c.hexBk;
        m_crHexText = c.hexText;
    }
    if (!(m_nOwnColours & OWN_NOT_FOCUSED_SEL)) {
        m_crNotFocusedSelBk = c.notFocusedSelBk;
        m_crNotFocusedSelText = c.notFocusedSelText;
    }
    if (!(m_nOwnColours & OWN_FOCUSED_SEL)) {
        m_crFocusedSelBk = c.focusedSelBk;
        m_crFocusedSelText = c.focusedSelText;
    }
    if (!(m_nOwnColours & OWN_BACKGROUND))
        m_crBackground = c.background;
}

void CHexEditBase::changeEvent(QEvent* event)
{
    // Also when the desktop switches between light and dark while running.
    if (event->type() == QEvent::PaletteChange) {
        FollowPalette();
        InvalidateView();
    }
    QAbstractScrollArea::changeEvent(event);
}

void CHexEditBase::SetReadOnly(bool bReadOnly, bool bRepaint)
{
    m_bReadOnly = bReadOnly;
    Repaint(bRepaint);
}

// --- font and notification --------------------------------------------------

void CHexEditBase::SetFont(const QFont& font, bool bRedraw)
{
    // Every cell is one width: a proportional font would break the columns.
    if (IsFixedPitchFont(font)) {
        m_font = font;
        m_bGlyphsStale = true;
    }
    m_bRecalcLayout = true;
    if (bRedraw)
        InvalidateView();
}

void CHexEditBase::NotifyParent(std::uint16_t nCode)
{
    if (parentWidget())
        platform::NotifyParent(this, nCode);
    emit parentNotified(platform::GetDlgCtrlID(this), nCode);
}

void CHexEditBase::BeforeChange(std::uint32_t nOffset, std::uint32_t nCount, HexChangeKind kind)
{
    if (m_beforeChange)
        m_beforeChange(HexChange{nOffset, nCount, kind});
}

void CHexEditBase::Repaint(bool bRepaint)
{
    if (bRepaint)
        InvalidateView();
}

void CHexEditBase::InvalidateView()
{
    viewport()->update();
}
