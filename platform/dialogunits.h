// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace platform {

// Dialog base units of a font: cx is the average width of the 52 letters
// A-Z a-z (rounded), cy the font's height.
QSize DialogBaseUnits(const QFont& font);

// Dialog units to pixels: x * cx / 4 and y * cy / 8, rounded.
QRect MapDialogRect(const QRect& dialogUnits, QSize baseUnits);

// The font a template asks for: its family where installed, otherwise the
// system's sans-serif family, at the template's point size.
QFont DialogFont(const char* family, int pointSize);

} // namespace platform
