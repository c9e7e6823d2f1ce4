// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogunits.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace platform {

// Turns the font-relative units of dialog templates into pixels. DialogFont chooses the font,
// DialogBaseUnits measures it, and MapDialogRect scales rectangles by that measure, so the units
// must come from the font the dialog really shows.
QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width52 = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The first division gives twice the average width, and adding 1 before halving rounds it: a
    // total of 338 gives 13, then 7.
    return QSize((width52 / 26 + 1) / 2, metrics.height());
}

namespace {
int mulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    // Rounds halves away from zero: 18 / 4 gives 5 and -18 / 4 gives -5.
    const long long half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}
} // namespace

QRect MapDialogRect(const QRect& du, QSize baseUnits)
{
    const int left = mulDiv(du.x(), baseUnits.width(), 4);
    const int top = mulDiv(du.y(), baseUnits.height(), 8);
    // Scales the edges, not the size, so controls that touch in the template also touch in pixels.
    const int right = mulDiv(du.x() + du.width(), baseUnits.width(), 4);
    const int bottom = mulDiv(du.y() + du.height(), baseUnits.height(), 8);
    return QRect(left, top, right - left, bottom - top);
}

QFont DialogFont(const char* family, int pointSize)
{
    const QString wanted = QString::fromLatin1(family ? family : "");
    QString chosen = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (!wanted.isEmpty() && QFontDatabase::families().contains(wanted, Qt::CaseInsensitive))
        chosen = wanted;
    QFont font(chosen);
    font.setPointSize(pointSize > 0 ? pointSize : 8);
    return font;
}

} // namespace platform
