// SPDX-License-Identifier: GPL-3.0-or-later
#include "hexcolours.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

// What reads as text: the usual threshold for body text.
constexpr double kTextContrast = 4.5;
// What tells a fill or an outline from the hex column behind it.
constexpr double kFillContrast = 1.5;
constexpr double kFrameContrast = 3.0;

double Channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c)
{
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

QColor Mix(const QColor& a, const QColor& b, double t)
{
    const auto channel = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// The colour moved towards white or black, whichever stands out more from
// the background, until it reaches the contrast asked for.
QColor Against(const QColor& colour, const QColor& background, double ratio)
{
    const QColor extreme =
        HexContrast(Qt::white, background) >= HexContrast(Qt::black, background) ? QColor(Qt::white) : QColor(Qt::black);
    QColor c = colour;
    for (int step = 1; step <= 20 && HexContrast(c, background) < ratio; ++step)
        c = Mix(colour, extreme, step / 20.0);
    return c;
}

HexColours LightColours(const QPalette& palette)
{
    HexColours c;
    c.addressBk = QColor(90, 0, 0);
    c.addressText = QColor(255, 0, 0);
    c.asciiBk = QColor(0, 20, 0);
    c.asciiText = QColor(0, 255, 0);
    c.highlightBk = QColor(0, 90, 210);
    c.highlightText = QColor(0, 200, 0);
    c.highlightFrame = QColor(0, 255, 255);
    c.hexText = QColor(0, 0, 255);
    c.hexBk = QColor(180, 210, 190);
    c.background = QColor(210, 210, 210);
    c.notFocusedSelText = palette.color(QPalette::Active, QPalette::WindowText);
    c.notFocusedSelBk = palette.color(QPalette::Active, QPalette::Button);
    c.focusedSelText = palette.color(QPalette::Active, QPalette::HighlightedText);
    c.focusedSelBk = palette.color(QPalette::Active, QPalette::Highlight);
    return c;
}

HexColours DarkColours(const QPalette& palette)
{
    const HexColours light = LightColours(palette);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);

    // Each column keeps the hue it has on a light desktop, dimmed into the
    // palette's own base.
    HexColours c;
    c.background = palette.color(QPalette::Active, QPalette::Window);
    c.hexBk = Mix(base, light.hexBk, 0.10);
    c.addressBk = Mix(base, light.addressBk, 0.60);
    c.asciiBk = Mix(base, light.asciiBk, 0.60);
    c.highlightBk = Against(Mix(base, QColor(0, 70, 170), 0.85), c.hexBk, kFillContrast);
    c.highlightFrame = Against(light.highlightFrame, c.hexBk, kFrameContrast);
    c.focusedSelBk = Against(highlight, c.hexBk, kFillContrast);
    // Without the focus the selection is the highlight colour, halfway into
    // the column: still there, plainly not the focused one.
    c.notFocusedSelBk = Against(Mix(highlight, c.hexBk, 0.5), c.hexBk, kFillContrast);

    c.hexText = Against(QColor(130, 170, 255), c.hexBk, kTextContrast);
    c.addressText = Against(QColor(255, 96, 96), c.addressBk, kTextContrast);
    c.asciiText = Against(QColor(0, 230, 0), c.asciiBk, kTextContrast);
    c.highlightText = Against(QColor(140, 255, 140), c.highlightBk, kTextContrast);
    c.focusedSelText =
        Against(palette.color(QPalette::Active, QPalette::HighlightedText), c.focusedSelBk, kTextContrast);
    c.notFocusedSelText = Against(palette.color(QPalette::Active, QPalette::Text), c.notFocusedSelBk, kTextContrast);
    return c;
}

} // namespace

double HexContrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(const QPalette& palette)
{
    return Luminance(palette.color(QPalette::Active, QPalette::Window))
           < Luminance(palette.color(QPalette::Active, QPalette::WindowText));
}

HexColours HexColoursFor(const QPalette& palette)
{
    return IsDarkPalette(palette) ? DarkColours(palette) : LightColours(palette);
}
