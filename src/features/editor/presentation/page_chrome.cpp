#include "features/editor/presentation/page_chrome.h"

#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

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
    if (!continuous && appearance.showPageBoundaries()) {
        // A soft shadow 2 px down, blurred over about 8 px: a few widening rings of faint ink.
        // Only the band outside the paper is inked: the paper covers the rest, and four
        // translucent fills of a whole page made the dearest part of a frame that shows one.
        // The hole stops two device pixels inside the paper, so the paper's edge pixels lie
        // on the same ink as before.
        const double pixel = 1.0 / std::max(0.01, std::abs(painter.worldTransform().m11()));
        const QRectF paper = sheet.adjusted(2 * pixel, 2 * pixel, -2 * pixel, -2 * pixel);
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 5));
        for (int ring = 4; ring >= 1; --ring) {
            QPainterPath band;
            band.addRoundedRect(
                sheet.translated(0, 2).adjusted(-ring, -ring, ring, ring), ring, ring);
            if (paper.isValid())
                band.addRect(paper);
            painter.drawPath(band);
        }
        painter.restore();
    }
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

QRectF PageChrome::pageNumberArea(const QRectF &sheet)
{
    const double height = QFontMetricsF(theme::interfaceFont(11)).height();
    return QRectF(sheet.left(), sheet.bottom() - 18 - height, sheet.width(), height);
}

void PageChrome::paintPageNumber(QPainter &painter, const QRectF &sheet, int number)
{
    painter.save();
    painter.setFont(theme::interfaceFont(11));
    painter.setPen(theme::kHint);
    painter.drawText(
        pageNumberArea(sheet), Qt::AlignHCenter | Qt::AlignBottom, QString::number(number));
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
