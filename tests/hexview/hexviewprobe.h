// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "hexview/hexeditbase.h"

#include "platform/styles.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMap>
#include <QMenu>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

// A hex view whose state a test can read where no public getter tells it,
// and whose timers and popup menu a test drives: no real timer runs (ticks
// are given by hand) and the menu is recorded instead of shown.
class HexViewProbe : public CHexEditBase
{
public:
    using CHexEditBase::CHexEditBase;

    using CHexEditBase::m_bAutoScrollTimer;
    using CHexEditBase::m_bHasCaret;
    using CHexEditBase::m_bOwnsData;
    using CHexEditBase::m_bRecalcLayout;
    using CHexEditBase::m_crFocusedSelBk;
    using CHexEditBase::m_crFocusedSelText;
    using CHexEditBase::m_nAutoScrollInterval;
    using CHexEditBase::m_nAutoScrollRows;
    using CHexEditBase::m_nClipboardFormat;
    using CHexEditBase::m_nMaxScrollX;
    using CHexEditBase::m_nMaxTopRow;
    using CHexEditBase::m_nScrollX;
    using CHexEditBase::m_nTopRow;
    using CHexEditBase::m_pData;
    using CHexEditBase::OnHScroll;
    using CHexEditBase::OnMouseWheel;
    using CHexEditBase::OnVScroll;

    // Timers set and not yet killed, by id, with their interval.
    QMap<unsigned, unsigned> timers;

    struct MenuItem {
        QString text;
        bool enabled;
    };
    QList<MenuItem> menuItems;
    QPoint menuAt;
    int menusShown = 0;
    int menusPrepared = 0;
    // The item a test picks from the next menu ("" picks none).
    QString pick;

protected:
    void SetTimer(unsigned nIDEvent, unsigned nElapse) override { timers[nIDEvent] = nElapse; }
    void KillTimer(unsigned nIDEvent) override { timers.remove(nIDEvent); }
    void OnPrepareContextMenu(QMenu* /*pMenu*/) override { ++menusPrepared; }
    QAction* TrackPopupMenu(QMenu& menu, QPoint point) override
    {
        ++menusShown;
        menuAt = point;
        menuItems.clear();
        QAction* chosen = nullptr;
        for (QAction* action : menu.actions()) {
            menuItems.append({action->text(), action->isEnabled()});
            if (action->text() == pick && action->isEnabled())
                chosen = action;
        }
        return chosen;
    }
};

// How a failed comparison shows a range.
inline char* toString(const HexRange& range)
{
    const auto end = [](std::uint32_t n) { return n == HexRange::NONE ? QStringLiteral("none") : QString::number(n); };
    return qstrdup(qPrintable(QStringLiteral("(%1, %2)").arg(end(range.nBegin), end(range.nEnd))));
}

namespace hexviewtest {

// The selection as the public getter gives it: both ends unset without one.
inline HexRange SelectionOf(const CHexEditBase& view)
{
    HexRange range;
    view.GetSelection(range.nBegin, range.nEnd);
    return range;
}

constexpr std::uint32_t kMultiLineStyle = WS_VISIBLE | WS_TABSTOP | ES_MULTILINE;

// Lets queued work (the scroll-bar update) and pending paints run, without
// waiting for any timer.
inline void Flush()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A top-level view set up as the main window sets up its hex view, given
// its viewport size (no frame; the bars the data needs come and go by
// themselves and take their room from it).
inline std::unique_ptr<HexViewProbe> MakeView(std::uint8_t* data, std::uint32_t length, QSize size = QSize(600, 300),
                                              std::uint32_t style = kMultiLineStyle)
{
    auto view = std::make_unique<HexViewProbe>();
    view->CreateHexEdit(QString(), style, QRect(QPoint(0, 0), size), nullptr, 1000);
    view->SetAddressSize(5, false);
    view->SetShowAddress(true, false);
    view->SetShowAscii(true, false);
    view->SetBytesPerRow(16, false, true);
    view->SetData(data, length, false);
    Flush();
    return view;
}

// Sizes the view, from its own row height, so that its content shows
// fullRows whole rows and half of one more below them.
inline void ResizeToPartialRow(CHexEditBase& view, int width, int fullRows)
{
    const int ch = int(view.Layout().nCharHeight);
    const int height = 2 * HEX_CONTENT_MARGIN + fullRows * ch + ch / 2;
    view.resize(width, height);
    Flush();
    // A horizontal bar takes its room from the viewport: add it back.
    view.resize(width, height + view.height() - view.viewport()->height());
    Flush();
}

// The cell of a digit in view on screen, one character wide and a row high,
// from the geometry of the view's caret block.
inline QRect DigitCell(const HexViewProbe& view, std::uint32_t offset, bool high)
{
    const HexLayout& l = view.Layout();
    const std::optional<HexRect> block = HexCaretBlock(l, view.m_nTopRow, view.m_nScrollX, offset, high);
    if (!block)
        qFatal("byte %u is not in view", offset);
    return QRect(block->left, block->top - 1, int(l.nCharWidth), int(l.nCharHeight));
}

inline void Focus(QWidget& view)
{
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    view.setFocus(Qt::OtherFocusReason);
    Flush();
}

// The view as it is on screen.
inline QImage Picture(CHexEditBase& view)
{
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether some pixel of the area has the colour; text is antialiased, so its
// fullest pixels may miss the colour by a little.
inline bool HasColour(const QImage& image, const QRect& area, QColor colour, int tolerance = 24)
{
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance
                && std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

} // namespace hexviewtest
