// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

// The fonts the hex view takes. Every character sits in one cell, so only a
// font whose printable ASCII characters (0x20 to 0x7E) share one advance
// will do. That is judged from the font's own metrics: fontconfig does not
// mark every fixed-pitch font as such (Noto Sans Mono carries no spacing),
// so Qt's fixedPitch() says no to some of them.
bool IsFixedPitchFont(const QFont& font);

// The system's fixed-pitch font, at the pixel size whose cells come closest
// to the classic 8 x 13 pixel terminal cell.
QFont DefaultHexFont();
