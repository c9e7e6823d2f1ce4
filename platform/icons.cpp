// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

QString iconPath(int id)
{
    return QStringLiteral(":/icons/%1.svg").arg(id);
}

// pixels: the pixmap's size in device pixels; ratio: the pixel ratio it is
// for.
QPixmap renderSvg(const QString& path, QSize pixels, qreal ratio)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || pixels.isEmpty())
        return QPixmap();
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(ratio > 0 ? ratio : 1.0);
    return pixmap;
}

// Draws the SVG at whatever size and ratio a widget asks for, instead of
// scaling one of a few bitmaps.
class SvgIconEngine final : public QIconEngine
{
public:
    explicit SvgIconEngine(QString path)
        : m_path(std::move(path))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The pixels it lands on: the device's ratio, or the scale of a
        // painter drawing into a finer image (a widget rendered).
        const QTransform toDevice = painter->deviceTransform();
        qreal ratio = std::max<qreal>(1.0, std::hypot(toDevice.m11(), toDevice.m12()));
        if (painter->device())
            ratio = std::max(ratio, painter->device()->devicePixelRatioF());
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size: in device pixels, as QIcon asks for it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/, qreal scale) override
    {
        QPixmap pixmap = renderSvg(m_path, size, scale);
        if (mode == QIcon::Disabled && !pixmap.isNull()) {
            QPixmap faded(pixmap.size());
            faded.fill(Qt::transparent);
            faded.setDevicePixelRatio(pixmap.devicePixelRatio());
            QPainter painter(&faded);
            painter.setOpacity(0.4);
            painter.drawPixmap(0, 0, pixmap);
            return faded;
        }
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // Scalable: these for those who ask which sizes there are (a window
    // system taking the window's icon).
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : {16, 24, 32, 48, 64, 128, 256})
            sizes.append(QSize(side, side));
        return sizes;
    }
    QIconEngine* clone() const override { return new SvgIconEngine(m_path); }
    QString key() const override { return QStringLiteral("KarvelinSvg"); }

private:
    QString m_path;
};

} // namespace

QPixmap LoadIconPixmap(int id, QSize size, qreal devicePixelRatio)
{
    return renderSvg(iconPath(id), size * devicePixelRatio, devicePixelRatio);
}

QIcon LoadIcon(int id)
{
    if (!QFile::exists(iconPath(id)))
        return QIcon();
    return QIcon(new SvgIconEngine(iconPath(id)));
}

IconLabel::IconLabel(int id, QSize size, QWidget* parent)
    : QLabel(parent)
    , m_icon(LoadIcon(id))
{
    setPixmap(LoadIconPixmap(id, size));
}

void IconLabel::paintEvent(QPaintEvent* event)
{
    if (m_icon.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    // The pixmap as the label would place it (top left, its own size), drawn
    // for the device's pixel ratio.
    QPainter painter(this);
    const QSize size = pixmap().deviceIndependentSize().toSize();
    m_icon.paint(&painter, QRect(contentsRect().topLeft(), size));
}

} // namespace platform
