// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexglyphs.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>

// Draws rows of 8-bit characters on a fixed cell grid from a glyph table filled once per font.
// SetFont builds the table, and Draw turns text into glyph indexes and positions in two buffers
// kept between calls, so SetFont has to come first. Without raw access to the font, Draw places
// each character through the painter instead.
void HexGlyphs::SetFont(const QFont& font, int nCellWidth)
{
    m_font = font;
    m_nCellWidth = nCellWidth;
    m_nAscent = QFontMetrics(font).ascent();
    m_raw = QRawFont::fromFont(font);
    m_positions.clear();
    m_run.clear();
    if (!m_raw.isValid())
        return;
    for (int c = 0; c < 256; ++c) {
        const QChar ch(char16_t(c < 0x20 || c > 0x7E ? '.' : c));
        const QList<quint32> indexes = m_raw.glyphIndexesForString(QString(ch));
        m_glyph[c] = indexes.isEmpty() ? 0 : indexes.front();
    }
}

void HexGlyphs::Draw(QPainter& painter, int x, int y, const char* text, int count)
{
    if (count <= 0)
        return;
    if (!m_raw.isValid()) {
        // No raw access to this font: slower, one cell at a time.
        painter.setFont(m_font);
        for (int i = 0; i < count; ++i)
            painter.drawText(x + i * m_nCellWidth, y + m_nAscent, QString(QLatin1Char(text[i])));
        return;
    }
    const size_t n = size_t(count);
    // Between fonts the buffers only grow, and together, so a shorter row reuses the storage.
    if (m_run.size() < n) {
        m_run.resize(n);
        m_positions.resize(n);
    }
    // Blanks draw nothing; leaving them out saves a third of the hex column.
    int glyphs = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] == ' ')
            continue;
        // Where char is signed, byte 0xFF would index at -1 without the cast.
        m_run[size_t(glyphs)] = m_glyph[static_cast<unsigned char>(text[i])];
        // Placed by i, not by glyphs, so a skipped blank still leaves its cell empty.
        m_positions[size_t(glyphs)] = QPointF(qreal(i) * m_nCellWidth, m_nAscent);
        ++glyphs;
    }
    if (glyphs == 0)
        return;
    QGlyphRun run;
    run.setRawFont(m_raw);
    // The run refers to the buffers without copying them; they must stay unchanged until it is
    // drawn.
    run.setRawData(m_run.data(), m_positions.data(), glyphs);
    painter.drawGlyphRun(QPointF(x, y), run);
}
