/*
 * Renders an SVG glyph from the resources into a pixmap, tints it and keeps it for the life of the
 * process. The cache is a plain static without a lock, so calls belong on the GUI thread, as
 * QPixmap work does in general.
 */
#include "core/ui/morvane_icons.h"

#include "core/ui/morvane_fonts.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

namespace morvane {

QPixmap morvaneIconPixmap(
    const QString &name, const QColor &colour, int size, qreal devicePixelRatio)
{
    if (name.isEmpty() || size <= 0)
        return {};
    ensureMorvaneResources();
    // HexArgb puts the alpha into the key, so colours that differ only in transparency get
    // separate entries.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(name, colour.name(QColor::HexArgb))
                            .arg(size)
                            .arg(devicePixelRatio);
    static QHash<QString, QPixmap> cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;

    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    // A failed lookup is not cached; the next request tries the resource again.
    if (!renderer.isValid())
        return {};
    // Rounded up to whole device pixels: size 15 at ratio 1.5 is 22.5, so 23.
    const int pixels = qCeil(size * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is converted below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // The glyphs are drawn in black; keep their coverage and take the colour asked for.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // Without the ratio the 23-pixel image would be drawn 23 logical pixels wide instead of about
    // 15.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace morvane
