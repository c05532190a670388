#include "features/editor/presentation/page_chrome.h"

#include "core/base/background.h"
#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

// A sheet's soft shadow, 2 px down and blurred over about 8 px: a few widening rings of faint
// ink, outside the paper only (the paper covers the rest). The hole stops two device pixels
// inside the paper, so that the paper's edge pixels lie on the ink. Kept as the four bands of
// the picture around the sheet, in device pixels, for a sheet size, scale and smoothing.
struct SheetShadow
{
    struct Key
    {
        // The sheet in device pixels.
        QSize sheet;
        // Takes the canvas to device pixels, of which the device has `ratio` to a pixel of its
        // own coordinates.
        double scale = 0;
        bool smooth = false;
        qreal ratio = 1;
        bool operator==(const Key &) const = default;
    };
    struct Band
    {
        // From the sheet's top left corner.
        QPoint at;
        QImage image;
    };
    Key key;
    QList<Band> bands;

    // The pictures kept on the painting thread: the last few sizes and scales asked for, so that
    // a window moved between screens of two ratios, or a zoom back and forth, inks nothing again.
    static QList<SheetShadow> &kept()
    {
        // Painted on the window thread; another thread would keep its own.
        thread_local QList<SheetShadow> shadows;
        return shadows;
    }
    static constexpr qsizetype kKept = 4;

    static void keep(SheetShadow shadow)
    {
        QList<SheetShadow> &shadows = kept();
        shadows.removeIf([&](const SheetShadow &other) { return other.key == shadow.key; });
        shadows.prepend(std::move(shadow));
        if (shadows.size() > kKept)
            shadows.resize(kKept);
    }

    static const SheetShadow &of(const Key &key)
    {
        QList<SheetShadow> &shadows = kept();
        const auto found = std::find_if(shadows.cbegin(), shadows.cend(),
            [&](const SheetShadow &shadow) { return shadow.key == key; });
        if (found == shadows.cend()) {
            ++inkedWhilePainting();
            keep(make(key));
        } else if (found != shadows.cbegin()) {
            shadows.move(found - shadows.cbegin(), 0);
        }
        return shadows.constFirst();
    }

    static int &inkedWhilePainting()
    {
        thread_local int inked = 0;
        return inked;
    }

    // A plain value of plain values: made on a worker as well as while painting.
    static SheetShadow make(const Key &key)
    {
        const QSize sheet = key.sheet;
        const double scale = key.scale;
        // The widest ring and the offset down, and a pixel for the smoothing.
        const int reach = int(std::ceil(6 * scale)) + 2;
        const QRectF paper(QPointF(reach, reach), QSizeF(sheet));
        const QRectF hole = paper.adjusted(2, 2, -2, -2);
        QPainterPath rings[4];
        for (int ring = 4; ring >= 1; --ring) {
            const double r = ring * scale;
            QPainterPath &band = rings[4 - ring];
            band.addRoundedRect(paper.translated(0, 2 * scale).adjusted(-r, -r, r, r), r, r);
            if (hole.isValid())
                band.addRect(hole);
        }
        // The bands around the hole, which holds no ink: above, below, left and right, each inked
        // on its own (the whole sheet's picture would be mostly hole).
        constexpr int kInside = 3;
        const int width = sheet.width() + 2 * reach;
        const int height = sheet.height() + 2 * reach;
        const int innerTop = reach + kInside;
        const int innerBottom = std::max(innerTop, reach + sheet.height() - kInside);
        SheetShadow made { key, {} };
        const auto ink = [&](QRect area) {
            if (area.isEmpty())
                return;
            QImage band(area.size(), QImage::Format_ARGB32_Premultiplied);
            band.fill(Qt::transparent);
            {
                QPainter painter(&band);
                painter.setRenderHint(QPainter::Antialiasing, key.smooth);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, 5));
                painter.translate(-area.topLeft());
                for (const QPainterPath &ring : rings)
                    painter.drawPath(ring);
            }
            band.setDevicePixelRatio(key.ratio);
            made.bands.append({ area.topLeft() - QPoint(reach, reach), std::move(band) });
        };
        ink(QRect(0, 0, width, innerTop));
        ink(QRect(0, innerBottom, width, height - innerBottom));
        ink(QRect(0, innerTop, reach + kInside, innerBottom - innerTop));
        ink(QRect(
            reach + sheet.width() - kInside, innerTop, reach + kInside, innerBottom - innerTop));
        return made;
    }
};

// The sheet on the device's pixels, rounded as a size, not edge by edge: sheets at fractional
// places are then of one size.
QRect onDevicePixels(const QTransform &device, const QRectF &sheet)
{
    const QRectF onDevice = device.mapRect(sheet);
    return QRect(QPoint(qRound(onDevice.left()), qRound(onDevice.top())),
        QSize(qRound(onDevice.width()), qRound(onDevice.height())));
}

QList<MorvaneShadow> paperShadows()
{
    return { { QColor(0x1E, 0x19, 0x14, 0x12), QPointF(0, 10), 35 },
        { QColor(0x1E, 0x19, 0x14, 0x0D), QPointF(0, 1), 2 } };
}

// Qt 6.4 cannot ask a font for tabular figures; the number is centred alone, so nothing lines up
// against it anyway.
QFont footFont(int weight)
{
    return theme::interfaceFont(9.5, weight);
}

} // namespace

QColor PageChrome::pageColour(const DocumentAppearance &appearance)
{
    return appearance.pageTone() == PageTone::cream ? kCreamPage : kWhitePage;
}

void PageChrome::paintSheet(
    QPainter &painter, const QRectF &sheet, const DocumentAppearance &appearance)
{
    const bool continuous = appearance.canvasMode() == CanvasMode::continuous;
    if (!continuous && appearance.showPageBoundaries())
        paintSheetShadow(painter, sheet);
    painter.fillRect(sheet, pageColour(appearance));
    if (continuous) {
        painter.fillRect(
            QRectF(sheet.left(), sheet.bottom() - 1, sheet.width(), 1), theme::kBorder);
    } else if (appearance.showPageBoundaries()) {
        painter.save();
        painter.setPen(QPen(theme::kBorder, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    }
}

void PageChrome::paintSheetShadow(QPainter &painter, const QRectF &sheet)
{
    // The sheets of a chapter are all of one size: their shadow is inked once, as a picture, and
    // each frame lays the picture's bands around the sheet on the device's pixels. Inked as paths
    // it was the dearest part of a frame that shows a page, every frame of a scroll or a fade.
    // Whole device pixels, whatever the device's pixel ratio. The painter's own transform, not
    // its device transform: a widget inside its window is drawn with the widget's offset in the
    // device transform, which a reset transform keeps. The painter's transform already takes in
    // the device's pixel ratio, and so does what a reset leaves of it (the ratio, never below 1).
    const QTransform device = painter.combinedTransform();
    if (device.type() > QTransform::TxScale)
        return;
    const QRect snapped = onDevicePixels(device, sheet);
    if (snapped.isEmpty())
        return;
    painter.save();
    painter.resetTransform();
    const qreal ratio = painter.combinedTransform().m11();
    const SheetShadow &shadow = SheetShadow::of({ snapped.size(), std::abs(device.m11()),
        painter.testRenderHint(QPainter::Antialiasing), ratio });
    for (const SheetShadow::Band &band : shadow.bands)
        painter.drawImage(QPointF(snapped.topLeft() + band.at) / ratio, band.image);
    painter.restore();
}

namespace {

// The key of the picture a painter on a device of `ratio` asks for sheets of `sheet`'s size drawn
// at `scale`. The ratio is never below 1 there.
SheetShadow::Key shadowKeyFor(const QSizeF &sheet, double scale, qreal ratio, bool smooth)
{
    ratio = std::max<qreal>(1, ratio);
    const QTransform device = QTransform::fromScale(scale * ratio, scale * ratio);
    return { onDevicePixels(device, QRectF(QPointF(), sheet)).size(), std::abs(device.m11()),
        smooth, ratio };
}

bool isKept(const SheetShadow::Key &key)
{
    const QList<SheetShadow> &kept = SheetShadow::kept();
    return std::any_of(
        kept.cbegin(), kept.cend(), [&](const SheetShadow &shadow) { return shadow.key == key; });
}

} // namespace

QFuture<void> PageChrome::makeSheetShadowAhead(
    QObject *context, const QSizeF &sheet, double scale, qreal ratio, bool smooth)
{
    const SheetShadow::Key key = shadowKeyFor(sheet, scale, ratio, smooth);
    if (key.sheet.isEmpty() || isKept(key))
        return QtFuture::makeReadyFuture();
    return deliveredTo(context, runWorker(QStringLiteral("sheet-shadow"), [key] {
        return SheetShadow::make(key);
    })).andThen([](const SheetShadow &made) {
        // A frame of the meantime may have inked it already.
        if (!isKept(made.key))
            SheetShadow::keep(made);
    });
}

bool PageChrome::sheetShadowKept(const QSizeF &sheet, double scale, qreal ratio, bool smooth)
{
    return isKept(shadowKeyFor(sheet, scale, ratio, smooth));
}

int PageChrome::sheetShadowsInkedWhilePainting()
{
    return SheetShadow::inkedWhilePainting();
}

QRectF PageChrome::pageNumberArea(const QRectF &sheet)
{
    const double height = QFontMetricsF(theme::interfaceFont(11)).height();
    return QRectF(sheet.left(), sheet.bottom() - 18 - height, sheet.width(), height);
}

void PageChrome::paintPageNumber(QPainter &painter, const QRectF &sheet, std::optional<int> number)
{
    if (!number)
        return;
    painter.save();
    painter.setFont(theme::interfaceFont(11));
    painter.setPen(theme::kHint);
    painter.drawText(
        pageNumberArea(sheet), Qt::AlignHCenter | Qt::AlignBottom, QString::number(*number));
    painter.restore();
}

void PageChrome::paintChapterSeparator(QPainter &painter, const QRectF &gap, const QString &title)
{
    constexpr double kPadding = 12;
    painter.save();
    QFont font = theme::interfaceFont(10.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(
        title.toUpper(), Qt::ElideRight, std::max(0.0, gap.width() - 2 * kPadding - 2));
    const double textWidth = metrics.horizontalAdvance(text);
    const double centreY = gap.center().y();
    const double lineWidth = std::max(0.0, (gap.width() - textWidth - 2 * kPadding) / 2);
    painter.fillRect(QRectF(gap.left(), std::floor(centreY), lineWidth, 1), theme::kBorder);
    painter.fillRect(
        QRectF(gap.right() - lineWidth, std::floor(centreY), lineWidth, 1), theme::kBorder);
    painter.setFont(font);
    painter.setPen(theme::kHint);
    painter.drawText(QRectF(gap.left() + lineWidth + kPadding, centreY - metrics.height() / 2,
                         textWidth + 1, metrics.height()),
        Qt::AlignCenter, text);
    painter.restore();
}

QString PageChrome::unreadableNoticeTitle()
{
    return QStringLiteral("Главу не удалось прочитать");
}

QString PageChrome::unreadableNoticeHint()
{
    return QStringLiteral("Глава остаётся в книге на своём месте как есть, а её прежние версии "
                          "хранятся в истории книги. Набранное здесь никуда не попадает.");
}

void PageChrome::paintUnreadableNotice(QPainter &painter, const QRectF &area, const QString &reason)
{
    painter.save();
    QString why = reason;
    if (!why.isEmpty())
        why[0] = why.at(0).toUpper();
    const QFont titleFont = theme::interfaceFont(15, QFont::Bold);
    const QFont textFont = theme::interfaceFont(12.5);
    const QFont hintFont = theme::interfaceFont(11.5);
    constexpr double kGap = 10;
    const int flags = Qt::AlignLeft | Qt::TextWordWrap;
    const auto heightOf = [&](const QFont &font, const QString &text) {
        return QFontMetricsF(font).boundingRect(area, flags, text).height();
    };
    double y = area.top();
    const auto paragraph = [&](const QFont &font, const QColor &colour, const QString &text) {
        const double height = heightOf(font, text);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(area.left(), y, area.width(), height), flags, text);
        y += height + kGap;
    };
    painter.fillRect(
        QRectF(area.left() - 14, area.top(), 3,
            heightOf(titleFont, unreadableNoticeTitle()) + kGap + heightOf(textFont, why)),
        theme::kDanger);
    paragraph(titleFont, theme::kInk, unreadableNoticeTitle());
    paragraph(textFont, theme::kInk, why);
    paragraph(hintFont, theme::kSecondaryText, unreadableNoticeHint());
    painter.restore();
}

void PageChrome::paintProposalTint(QPainter &painter, const QRectF &block)
{
    const QRectF tint = block.adjusted(-8, -2, 8, 2);
    painter.fillRect(tint, QColor::fromRgba(0x207FBF98));
    painter.fillRect(QRectF(tint.left(), tint.top(), 3, tint.height()), QColor(0x7F, 0xBF, 0x98));
}

} // namespace morvane

namespace morvane {

int PageChrome::paperShadowReach()
{
    return shadowReach(paperShadows());
}

void PageChrome::paintPaperSheet(
    QPainter &painter, const QRectF &sheet, const DocumentAppearance &appearance)
{
    const bool continuous = appearance.canvasMode() == CanvasMode::continuous;
    const bool framed = !continuous && appearance.showPageBoundaries();
    const double radius = continuous ? 0 : kPaperRadius;
    if (framed)
        paintMorvaneShadows(painter, sheet, radius, paperShadows());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(framed ? QPen(theme::kBorder, 1) : QPen(Qt::NoPen));
    painter.setBrush(pageColour(appearance));
    const QRectF inner = framed ? sheet.adjusted(0.5, 0.5, -0.5, -0.5) : sheet;
    painter.drawRoundedRect(inner, radius, radius);
    painter.restore();
    if (continuous)
        painter.fillRect(
            QRectF(sheet.left(), sheet.bottom() - 1, sheet.width(), 1), theme::kBorder);
}

void PageChrome::paintPaperFoot(
    QPainter &painter, const QRectF &sheet, int number, bool overflowing)
{
    painter.save();
    const QFont numberFont = footFont(QFont::Medium);
    const double numberHeight = QFontMetricsF(numberFont).height();
    const double numberTop = sheet.bottom() - 24 - numberHeight;
    painter.setFont(numberFont);
    painter.setPen(QColor(0xC4, 0xC4, 0xC4));
    painter.drawText(QRectF(sheet.left(), numberTop, sheet.width(), numberHeight),
        Qt::AlignHCenter | Qt::AlignBottom, QString::number(number));
    if (overflowing) {
        const QFont warningFont = footFont(QFont::DemiBold);
        const double warningHeight = QFontMetricsF(warningFont).height();
        painter.setFont(warningFont);
        painter.setPen(QColor(0xC2, 0x57, 0x0F));
        painter.drawText(
            QRectF(sheet.left(), numberTop - 4 - warningHeight, sheet.width(), warningHeight),
            Qt::AlignHCenter | Qt::AlignBottom, kOverflowWarning);
    }
    painter.restore();
}

} // namespace morvane
