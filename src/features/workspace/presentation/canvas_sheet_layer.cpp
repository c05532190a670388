/*
 * Keeps a moving window of sheet widgets around the visible part of the canvas and paints each
 * sheet. New sheets and a new visible band both pass through rangeFor(), and rebuild() then brings
 * the widgets in line with the range, reusing those whose index stays inside. The band and the
 * page pitch are unscaled; the scale is applied when a sheet is placed and painted.
 */
#include "features/workspace/presentation/canvas_sheet_layer.h"

#include "features/editor/presentation/page_chrome.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace morvane {

CanvasWritingPage::CanvasWritingPage(int index, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
{
    setObjectName(QStringLiteral("page-%1").arg(index));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CanvasWritingPage::show(const QRectF &scaledSheet, double scale, const PageGeometry &geometry,
    const DocumentAppearance &appearance, int pageNumber, bool overflowing)
{
    // Rounded up to leave whole pixels for the shadow: a reach of 10 at scale 1.25 gives 13.
    const double reach = std::ceil(PageChrome::paperShadowReach() * scale);
    const QRect box = scaledSheet.adjusted(-reach, -reach, reach, reach).toAlignedRect();
    // The widget starts on a whole pixel while the sheet may not. A sheet at x 100.4 with a reach
    // of 13 gets a box from 87, and the origin keeps the remaining 13.4.
    m_sheetOrigin = scaledSheet.topLeft() - QPointF(box.topLeft());
    m_scale = scale;
    m_geometry = geometry;
    m_appearance = appearance;
    m_pageNumber = pageNumber;
    m_overflowing = overflowing;
    setGeometry(box);
    update();
    QWidget::show();
}

void CanvasWritingPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Translated before scaling, because the origin is already in scaled widget pixels.
    painter.translate(m_sheetOrigin);
    painter.scale(m_scale, m_scale);
    const QRectF sheet(0, 0, m_geometry.width(), m_geometry.height());
    PageChrome::paintPaperSheet(painter, sheet, m_appearance);
    PageChrome::paintPaperFoot(painter, sheet, m_pageNumber, m_overflowing);
}

std::optional<SheetRange> CanvasSheetLayer::rangeFor(double visibleTop, double visibleBottom,
    double pitch, int pageCount, const std::optional<SheetRange> &current, bool keepWhileCovered)
{
    // Without a usable pitch or a page there is nothing to compute from, so the range stays as it
    // was.
    if (!(pitch > 0) || pageCount < 1)
        return current;
    const auto clamp = [pageCount](double page) {
        // Clamped as a double first, so that a far-off position cannot overflow the int.
        return int(std::clamp(page, 0.0, double(pageCount - 1)));
    };
    const int visibleFirst = clamp(std::floor(visibleTop / pitch));
    const int visibleLast = clamp(std::ceil(visibleBottom / pitch));
    if (keepWhileCovered && current && current->first <= visibleFirst && visibleLast <= current->last)
        return current;
    // With a pitch of 1000 and 100 pages, a band from 30500 to 31800 covers pages 30 to 32 and
    // gives the range 6 to 56. During a scroll that range holds until the covered pages pass
    // either end.
    return SheetRange { clamp(visibleFirst - kPagesAround), clamp(visibleLast + kPagesAround) };
}

CanvasSheetLayer::CanvasSheetLayer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("manuscript-sheets"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CanvasSheetLayer::setSheets(Sheets sheets)
{
    if (sheets == m_sheets && !m_pages.isEmpty())
        return;
    m_sheets = std::move(sheets);
    // Another page size or count moves the pages under the same band, so the range is computed
    // afresh instead of being kept.
    if (m_band) {
        const double pitch = m_sheets.geometry.height() + m_sheets.geometry.pageGap();
        m_range = rangeFor(m_band->first, m_band->second, pitch, m_sheets.pageCount, m_range, false);
    }
    rebuild();
}

void CanvasSheetLayer::setVisibleBand(double top, double bottom, bool scrolling)
{
    // Remembered even when the range stays the same, since setSheets() computes from it later.
    m_band = std::make_pair(top, bottom);
    const double pitch = m_sheets.geometry.height() + m_sheets.geometry.pageGap();
    const std::optional<SheetRange> range
        = rangeFor(top, bottom, pitch, m_sheets.pageCount, m_range, scrolling);
    if (range == m_range)
        return;
    m_range = range;
    rebuild();
}

QList<CanvasWritingPage *> CanvasSheetLayer::builtPages() const
{
    return m_pages;
}

void CanvasSheetLayer::rebuild()
{
    // A range that rangeFor() left unchanged can reach past the last page after the chapter has
    // shrunk.
    const int first = m_range ? std::min(m_range->first, m_sheets.pageCount - 1) : 0;
    const int last = m_range ? std::min(m_range->last, m_sheets.pageCount - 1) : m_sheets.pageCount - 1;
    // Sheets that stay keep their widget; the others go and new ones come.
    QList<CanvasWritingPage *> kept;
    QHash<int, CanvasWritingPage *> byIndex;
    for (CanvasWritingPage *page : std::as_const(m_pages)) {
        if (page->index() >= first && page->index() <= last)
            byIndex.insert(page->index(), page);
        else
            delete page;
    }
    const PageGeometry &geometry = m_sheets.geometry;
    const double pitch = geometry.height() + geometry.pageGap();
    const double scale = m_sheets.scale;
    for (int i = first; i <= last; ++i) {
        CanvasWritingPage *page = byIndex.value(i);
        if (!page)
            page = new CanvasWritingPage(i, this);
        const QRectF sheet(m_sheets.origin + QPointF(0, i * pitch * scale),
            QSizeF(geometry.width() * scale, geometry.height() * scale));
        // Kept widgets are shown again too, since their scale, number or overflow mark may have
        // changed. With a first number of 5, index 2 is numbered 7.
        page->show(sheet, scale, geometry, m_sheets.appearance, m_sheets.firstPageNumber + i,
            m_sheets.oversizedPages.contains(i));
        kept.append(page);
    }
    m_pages = kept;
}

} // namespace morvane
