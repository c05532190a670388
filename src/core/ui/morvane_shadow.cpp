/*
 * Paints soft shadows by blurring a black rounded silhouette, tinting it and caching the result as
 * a pixmap. paintMorvaneShadows() draws small cards' shadows directly and stretches a smaller one
 * for large cards. castFloatingCardShadow() takes another path and leaves the blur to a Qt
 * graphics effect. Both can draw on the list from floatingCardShadows(), whose order matters, as
 * the effect uses its first entry.
 */
#include "core/ui/morvane_shadow.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QMargins>
#include <QPainter>
#include <QPixmapCache>
#include <qdrawutil.h>

#include <cmath>
#include <vector>

namespace morvane {
namespace {

// One pass of a box blur over the alpha of a premultiplied image, along rows or columns.
void boxBlur(QImage &image, int radius, bool horizontal)
{
    if (radius < 1)
        return;
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // The pixels are overwritten in place, while the running sum still needs the old values behind
    // it, so each line's alpha is copied first.
    std::vector<int> alpha(length);
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const auto pixel = [&](int i) -> QRgb & {
            const int x = horizontal ? i : line;
            const int y = horizontal ? line : i;
            return reinterpret_cast<QRgb *>(image.scanLine(y))[x];
        };
        for (int i = 0; i < length; ++i)
            alpha[i] = qAlpha(pixel(i));
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? alpha[i] : 0;
        // The sum slides along instead of being added up anew, so the cost does not grow with the
        // radius. With radius 1, alphas 0, 255, 255, 0 give sums 255, 510, 510, 255 and become 85,
        // 170, 170, 85. Places beyond the ends count as 0.
        for (int i = 0; i < length; ++i) {
            const int a = sum / window;
            pixel(i) = qRgba(0, 0, 0, a);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum -= (out >= 0) ? alpha[out] : 0;
            sum += (in < length) ? alpha[in] : 0;
        }
    }
}

QPixmap shadowPixmap(QSizeF card, double radius, const MorvaneShadow &shadow)
{
    const int reach = int(std::ceil(shadow.blur));
    // The key must name everything that changes the pixels. The offset is left out because it only
    // moves the finished pixmap.
    const QString key = QStringLiteral("morvane-shadow:%1x%2:%3:%4:%5")
                            .arg(card.width())
                            .arg(card.height())
                            .arg(radius)
                            .arg(shadow.blur)
                            .arg(shadow.colour.rgba());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image(int(std::ceil(card.width())) + 2 * reach,
        int(std::ceil(card.height())) + 2 * reach, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the blur writes to the image's pixels.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(reach, reach), card), radius, radius);
    }
    // Three box passes come close to a Gaussian whose spread is half the blur.
    const int passRadius = std::max(0, int(std::lround(shadow.blur / 4.0)));
    // A blur of 26 gives a pass radius of 7, so the edge spreads 21 px, within the 26 px margin
    // around the card.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(image, passRadius, true);
        boxBlur(image, passRadius, false);
    }
    // Tint: scale the black silhouette's alpha by the shadow's colour.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // With a shadow alpha of 26, full silhouette alpha 255 becomes 26 and 128 becomes 13.
            const int a = qAlpha(line[x]) * shadow.colour.alpha() / 255;
            line[x] = qPremultiply(qRgba(shadow.colour.red(), shadow.colour.green(),
                shadow.colour.blue(), a));
        }
    }
    cached = QPixmap::fromImage(image);
    QPixmapCache::insert(key, cached);
    return cached;
}

} // namespace

QList<MorvaneShadow> floatingCardShadows()
{
    return { { QColor(0, 0, 0, 0x1A), QPointF(0, 10), 26 },
        { QColor(0, 0, 0, 0x0A), QPointF(0, 1), 2 } };
}

void castFloatingCardShadow(QWidget &card)
{
    const MorvaneShadow deeper = floatingCardShadows().constFirst();
    auto *effect = new QGraphicsDropShadowEffect(&card);
    effect->setColor(deeper.colour);
    effect->setOffset(deeper.offset);
    effect->setBlurRadius(deeper.blur);
    // A widget holds one graphics effect, so this replaces any earlier one, and just one of the
    // shadows can be cast.
    card.setGraphicsEffect(effect);
}

int shadowReach(const QList<MorvaneShadow> &shadows)
{
    int reach = 0;
    for (const MorvaneShadow &shadow : shadows) {
        // The margin to keep free around a card: 26 + 10 = 36 for the deeper floating shadow,
        // against 2 + 1 = 3 for the other. An empty list gives 0.
        reach = std::max(reach,
            int(std::ceil(shadow.blur + std::max(std::abs(shadow.offset.x()),
                std::abs(shadow.offset.y())))));
    }
    return reach;
}

void paintMorvaneShadows(QPainter &painter, const QRectF &card, double radius,
    const QList<MorvaneShadow> &shadows)
{
    for (const MorvaneShadow &shadow : shadows) {
        const int reach = int(std::ceil(shadow.blur));
        // The pixmap carries a margin of reach on each side, so it starts that far above and left
        // of the shifted card.
        const QPointF corner = card.topLeft() + shadow.offset - QPointF(reach, reach);
        // Along a straight edge the blurred silhouette does not change, so a large card's shadow
        // is blurred for a card just wider than its corners and stretched along the edges: a
        // window-sized card would otherwise blur a million pixels at its first paint.
        const double span = 2 * (radius + 2 * reach) + 1;
        // With radius 14 and blur 26 the span is 2 * (14 + 52) + 1 = 133. A card of 400 x 100 is
        // blurred as 133 x 100, and only its width is stretched.
        if (card.width() <= span && card.height() <= span) {
            painter.drawPixmap(corner, shadowPixmap(card.size(), radius, shadow));
            continue;
        }
        const QPixmap small = shadowPixmap(
            QSizeF(std::min(card.width(), span), std::min(card.height(), span)), radius, shadow);
        const int left = (small.width() - 1) / 2;
        const int top = (small.height() - 1) / 2;
        // One column and one row are left between the margins to be stretched. The 133 px card
        // gives a pixmap 185 wide: 92 + 1 + 92.
        const QMargins margins(left, top, small.width() - left - 1, small.height() - top - 1);
        const QRect target
            = QRectF(corner, card.size() + QSizeF(2 * reach, 2 * reach)).toAlignedRect();
        qDrawBorderPixmap(&painter, target, margins, small);
    }
}

} // namespace morvane
