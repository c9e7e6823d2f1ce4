// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QPointF>
#include <QRawFont>

#include <cstdint>
#include <vector>

class QPainter;

// Draws runs of one-cell characters on the view's fixed grid. The glyphs of
// the 8-bit characters are looked up once per font, so a row is drawn without
// shaping or allocating, and every character lands exactly on its cell even
// when the font's advance is not a whole number of pixels.
class HexGlyphs
{
public:
    void SetFont(const QFont& font, int nCellWidth);

    // Draws count characters of text; the first one's cell starts at x, the
    // row's top is y.
    void Draw(QPainter& painter, int x, int y, const char* text, int count);

private:
    QFont m_font;
    QRawFont m_raw;
    int m_nCellWidth = 0;
    int m_nAscent = 0;
    quint32 m_glyph[256] = {};
    std::vector<quint32> m_run;
    std::vector<QPointF> m_positions;
};
