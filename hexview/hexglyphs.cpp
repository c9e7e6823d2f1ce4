#include "hexglyphs.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>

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
    if (m_positions.size() < n) {
        const size_t from = m_positions.size();
        m_positions.resize(n);
        for (size_t i = from; i < n; ++i)
            m_positions[i] = QPointF(qreal(i) * m_nCellWidth, m_nAscent);
        m_run.resize(n);
    }
    for (size_t i = 0; i < n; ++i)
        m_run[i] = m_glyph[static_cast<unsigned char>(text[i])];
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setRawData(m_run.data(), m_positions.data(), count);
    painter.drawGlyphRun(QPointF(x, y), run);
}
