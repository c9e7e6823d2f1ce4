// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace platform {

namespace {
QString iconPath(int id)
{
    return QStringLiteral(":/icons/%1.svg").arg(id);
}
} // namespace

QPixmap LoadIconPixmap(int id, QSize size)
{
    QSvgRenderer renderer(iconPath(id));
    if (!renderer.isValid() || size.isEmpty())
        return QPixmap();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon LoadIcon(int id)
{
    if (!QFile::exists(iconPath(id)))
        return QIcon();
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(LoadIconPixmap(id, QSize(side, side)));
    return icon;
}

} // namespace platform
