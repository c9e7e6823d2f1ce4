// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

class QPalette;

// The hex view's colours, as one set chosen from the desktop's palette.
struct HexColours {
    QColor addressBk;
    QColor addressText;
    QColor asciiBk;
    QColor asciiText;
    QColor highlightBk;
    QColor highlightText;
    QColor highlightFrame;
    QColor hexText;
    QColor hexBk;
    QColor background;
    QColor notFocusedSelText;
    QColor notFocusedSelBk;
    QColor focusedSelText;
    QColor focusedSelBk;
    bool operator==(const HexColours&) const = default;
};

// A palette whose window is darker than the text on it.
bool IsDarkPalette(const QPalette& palette);

// On a light palette the view's own colours (dark address and character
// columns, blue digits on grey-green, the desktop's selection colours),
// exactly as they always were. On a dark one the same scheme derived from
// the palette: columns tinted from its base colour, lighter text, a
// selection that still stands out without the focus; every text at least
// 4.5:1 against its background. The caret inverts what is under it, which
// reads on either.
HexColours HexColoursFor(const QPalette& palette);

// The contrast ratio of two colours, 1 (alike) to 21 (black on white), by
// their relative luminance.
double HexContrast(const QColor& a, const QColor& b);
