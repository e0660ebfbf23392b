/*
 * Builds icons from PNGs under ":/assets/icons/" and draws window-control glyphs with QPainter.
 * tintedIcon and iconLabel share tintedPixmap, which recolours every pixel to one colour and keeps
 * the shape through its alpha. lrmxEditorIcon instead maps each pixel's brightness onto a range
 * from an accent blue to white. Both recoloured results go into the global QPixmapCache, so an
 * entry evicted from it is simply rebuilt on the next call.
 */
#include "app/icons.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace cadre {

namespace {

QString iconPath(const QString &name)
{
    return QStringLiteral(":/assets/icons/") + name + QStringLiteral(".png");
}

QPixmap tintedPixmap(const QString &name, const QColor &colour)
{
    // The key is the name followed by "#rrggbb". The colour's alpha is not part of it.
    const QString key = name + colour.name(QColor::HexRgb);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // A missing file yields a null pixmap that is not cached, so each later call tries the load
    // again.
    if (!pixmap.load(iconPath(name)))
        return {};
    {
        QPainter painter(&pixmap);
        // Source-in keeps the drawing's alpha and replaces its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// One channel of the selected LRMX icon: dark (t = 0) becomes the accent, light (t = 1) white.
int towardsWhite(int accent, double t)
{
    // For example, the accent's red 8 at t = 0.5 gives 8 + 247 × 0.5 = 131.5, which rounds to 132.
    return int(std::lround(accent + (255 - accent) * t));
}

} // namespace

QIcon tintedIcon(const QString &name, const QColor &colour)
{
    const QPixmap pixmap = tintedPixmap(name, colour);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QLabel *iconLabel(const QString &name, const QString &objectName, int boxSize, int iconSize,
                  const QColor &colour)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setFixedSize(boxSize, boxSize);
    label->setAlignment(Qt::AlignCenter);
    const QIcon icon = tintedIcon(name, colour);
    if (!icon.isNull())
        label->setPixmap(icon.pixmap(iconSize, iconSize));
    return label;
}

QIcon windowGlyph(int kind)
{
    // 60 × 60 device pixels at ratio 3 is a 20 × 20 logical canvas, and every coordinate below is
    // in those logical units.
    QPixmap pixmap(60, 60);
    pixmap.setDevicePixelRatio(3);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(QColor(QStringLiteral("#37557d")), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (kind) {
    case MinimizeGlyph:
        painter.drawLine(QPointF(4, 10), QPointF(16, 10));
        break;
    case MaximizeGlyph:
        painter.drawRect(QRectF(4, 4, 12, 12));
        break;
    case RestoreGlyph:
        // The back square of the restore glyph is drawn as an open three-sided outline, so it
        // appears to sit behind the full front square.
        painter.drawLine(QPointF(7, 6), QPointF(7, 3));
        painter.drawLine(QPointF(7, 3), QPointF(17, 3));
        painter.drawLine(QPointF(17, 3), QPointF(17, 13));
        painter.drawLine(QPointF(17, 13), QPointF(14, 13));
        painter.drawRect(QRectF(3, 7, 10, 10));
        break;
    case CloseGlyph:
        painter.drawLine(QPointF(5, 5), QPointF(15, 15));
        painter.drawLine(QPointF(15, 5), QPointF(5, 15));
        break;
    // Any other kind leaves the canvas transparent and returns a blank icon.
    default:
        break;
    }
    painter.end();
    return QIcon(pixmap);
}

QIcon lrmxEditorIcon(bool selected)
{
    // The unselected icon is built straight from the resource path and is not put in the pixmap
    // cache.
    if (!selected)
        return QIcon(iconPath(QStringLiteral("lrmx-editor")));
    const QString key = QStringLiteral("lrmx-editor-selected");
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        QImage image(iconPath(QStringLiteral("lrmx-editor")));
        if (image.isNull())
            return {};
        // ARGB32 makes every scan line an array of QRgb, which the loop reads and writes in place.
        image = image.convertToFormat(QImage::Format_ARGB32);
        const QColor accent(QStringLiteral("#0871f9"));
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                // Red stands in for brightness: red 35 or below gives t = 0 (pure accent), 255
                // gives t = 1 (white), and 145 gives (145 − 35) / 220 = 0.5. Alpha is copied
                // unchanged.
                const double t = std::clamp((qRed(pixel) - 35) / 220.0, 0.0, 1.0);
                line[x] = qRgba(towardsWhite(accent.red(), t), towardsWhite(accent.green(), t),
                                towardsWhite(accent.blue(), t), qAlpha(pixel));
            }
        }
        pixmap = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pixmap);
    }
    return QIcon(pixmap);
}

} // namespace cadre
