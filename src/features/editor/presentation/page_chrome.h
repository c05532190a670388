// What surrounds the text on the page editor's canvas: the sheet with its tone, frame and shadow,
// the page number, the separator that names the chapter beginning below, and the tint of a
// proposed paragraph. The paper canvas of the rich-text view has sheets of its own look: rounded,
// with a deeper shadow, a smaller number and a warning for a block taller than a page.
#pragma once

#include "core/model/document_appearance.h"

#include <QColor>
#include <QFuture>
#include <QRectF>
#include <QString>

#include <optional>

class QObject;
class QPainter;

namespace morvane {

class PageChrome
{
public:
    static inline const QColor kCanvasBackground = QColor(0xF3, 0xF2, 0xF0);
    static inline const QColor kCreamPage = QColor(0xF8, 0xF1, 0xE4);
    static inline const QColor kWhitePage = QColor(0xFF, 0xFE, 0xFB);
    // The proposed text of an edit is drawn on this ground, through the highlight mark.
    static inline const QString kProposedTextMark = QStringLiteral("highlight:#E3F3E9");

    static QColor pageColour(const DocumentAppearance &appearance);
    static void paintSheet(QPainter &painter, const QRectF &sheet, const DocumentAppearance &appearance);
    // The framed sheet's soft shadow around `sheet`, laid on the device's whole pixels.
    static void paintSheetShadow(QPainter &painter, const QRectF &sheet);
    // Makes the shadow's picture for sheets of `sheet`'s size painted at `scale` on a device of
    // pixel `ratio` on a worker, and keeps it on `context`'s thread (the one that paints) for the
    // frames that show such sheets: the first of them then inks nothing. Finished once it is
    // kept, at once when it already was.
    static QFuture<void> makeSheetShadowAhead(
        QObject *context, const QSizeF &sheet, double scale, qreal ratio, bool smooth = true);
    // Whether the picture for such sheets is kept on this thread, made ahead or painted.
    static bool sheetShadowKept(const QSizeF &sheet, double scale, qreal ratio, bool smooth = true);
    // How many shadow pictures were inked on this thread by the painting itself, for lack of one
    // made ahead or kept.
    static int sheetShadowsInkedWhilePainting();
    // The number centred 18 px above the sheet's bottom edge.
    // Nothing for a number not known yet.
    static void paintPageNumber(QPainter &painter, const QRectF &sheet, std::optional<int> number);
    // Where paintPageNumber draws on a sheet.
    static QRectF pageNumberArea(const QRectF &sheet);
    // A hairline, the title in capitals, a hairline, across `gap` and centred in it.
    static void paintChapterSeparator(QPainter &painter, const QRectF &gap, const QString &title);
    // The green ground and left rule behind a paragraph an edit proposes.
    static void paintProposalTint(QPainter &painter, const QRectF &block);
    // In place of the text of a chapter that cannot be read, inside `area` (the sheet's text
    // area): that it could not be read, why (`reason`, to follow "не удалось прочитать: "), and
    // what becomes of it and of what is typed there.
    static void paintUnreadableNotice(QPainter &painter, const QRectF &area, const QString &reason);
    static QString unreadableNoticeTitle();
    static QString unreadableNoticeHint();

    static inline const QString kOverflowWarning = QStringLiteral("Блок не помещается на страницу");
    static constexpr double kPaperRadius = 6;
    // How far the paper sheet's shadow reaches below and beside it.
    static int paperShadowReach();
    static void paintPaperSheet(QPainter &painter, const QRectF &sheet, const DocumentAppearance &appearance);
    // The number centred 24 px above the bottom edge, and the warning just above it on a page
    // that holds a block taller than a page.
    static void paintPaperFoot(QPainter &painter, const QRectF &sheet, int number, bool overflowing);
};

} // namespace morvane
