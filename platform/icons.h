// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSize>

namespace platform {

// Icon resources by id, drawn from the SVG files the resources library embeds
// as :/icons/<id>.svg. A missing id gives a null icon. The icon draws its SVG
// afresh for every size and device pixel ratio asked of it, so it is sharp
// on any screen.
QIcon LoadIcon(int id);
// The icon drawn at size (device-independent pixels) for a screen of
// devicePixelRatio: a pixmap of size * ratio device pixels carrying that ratio.
QPixmap LoadIconPixmap(int id, QSize size, qreal devicePixelRatio = 1.0);

// A static icon control: it paints its icon at the pixel ratio of the screen
// it is on, also after moving to another one. pixmap() holds a 1x copy.
class IconLabel : public QLabel
{
    Q_OBJECT

public:
    IconLabel(int id, QSize size, QWidget* parent = nullptr);

    const QIcon& Icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
};

} // namespace platform
