// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace platform {

// Icon resources by id, drawn from the SVG files the resources library embeds
// as :/icons/<id>.svg. A missing id gives a null icon.
QIcon LoadIcon(int id);
QPixmap LoadIconPixmap(int id, QSize size);

} // namespace platform
