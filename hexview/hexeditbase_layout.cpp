// SPDX-License-Identifier: GPL-3.0-or-later
// Geometry: the layout of the columns and the byte under a point.

#include "hexeditbase.h"

#include <QFontMetrics>
#include <QMetaObject>

#include <algorithm>

void CHexEditBase::CalculateLayout()
{
    m_bRecalcLayout = false;
    const QFontMetrics metrics(m_font);
    HexLayoutInput in;
    in.bMultiLine = IsMultiLine();
    in.bShowAddress = m_bShowAddress;
    in.bShowAscii = m_bShowAscii;
    in.bAutoBytesPerRow = m_bAutoBytesPerRow;
    in.nBytesPerRow = m_nBytesPerRow;
    in.nAddressSize = m_nAddressSize;
    in.nLength = m_nLength;
    in.nCharWidth = std::uint32_t(std::max(1, metrics.horizontalAdvance(QLatin1Char('0'))));
    in.nCharHeight = std::uint32_t(std::max(1, metrics.height()));
    in.rcClient = HexRect::FromQRect(viewport()->rect());

    const HexLayoutResult result = ComputeHexLayout(in);
    if (m_bGlyphsStale || result.layout.nCharWidth != m_layout.nCharWidth) {
        m_glyphs.SetFont(m_font, int(result.layout.nCharWidth));
        m_bGlyphsStale = false;
    }
    m_layout = result.layout;
    m_nMaxTopRow = result.nMaxTopRow;
    m_nTopRow = std::min(m_nTopRow, m_nMaxTopRow);
    m_nMaxScrollX = result.nMaxScrollX;
    m_nScrollX = std::min(m_nScrollX, m_nMaxScrollX);

    // The bars follow once the current message is done, not from inside the
    // layout: showing one resizes the view, which lays it out again.
    QMetaObject::invokeMethod(this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
}

void CHexEditBase::PointToOffset(QPoint point, std::uint32_t& nOffset, bool& bHighNibble)
{
    const HexPosition pos = PositionAt(point);
    nOffset = pos.nOffset;
    bHighNibble = pos.bHighNibble;
}

HexPosition CHexEditBase::PositionAt(QPoint point)
{
    if (m_bRecalcLayout)
        CalculateLayout();
    return HexPointToOffset(m_layout, HexViewState{IsMultiLine(), m_nTopRow, m_nScrollX, m_nLength}, point);
}
