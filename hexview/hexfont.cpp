// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexfont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>

#include <cstdlib>

bool IsFixedPitchFont(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char(' '));
    if (advance <= 0)
        return false;
    // The advances of one face at one size come out of the same scaling, so
    // a fixed-pitch font gives them exactly equal.
    for (char c = 0x21; c <= 0x7E; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) != advance)
            return false;
    }
    return true;
}

namespace {

void SetTerminalPixelSize(QFont& font)
{
    int best = 13;
    int bestScore = 1 << 30;
    for (int px = 9; px <= 18; ++px) {
        font.setPixelSize(px);
        const QFontMetrics metrics(font);
        const int score = 2 * std::abs(metrics.horizontalAdvance(QLatin1Char('0')) - 8)
                          + std::abs(metrics.height() - 13);
        if (score < bestScore) {
            bestScore = score;
            best = px;
        }
    }
    font.setPixelSize(best);
}

} // namespace

QFont DefaultHexFont()
{
    // The desktop's own fixed font first; should it not be fixed after all,
    // whatever fontconfig offers as monospace.
    QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont generic(QStringLiteral("monospace"));
    for (QFont* font : {&system, &generic}) {
        font->setStyleHint(QFont::TypeWriter);
        font->setFixedPitch(true);
        font->setHintingPreference(QFont::PreferFullHinting);
        SetTerminalPixelSize(*font);
        if (IsFixedPitchFont(*font))
            return *font;
    }
    // No fixed font at all: the cells still hold every character in place.
    return system;
}
