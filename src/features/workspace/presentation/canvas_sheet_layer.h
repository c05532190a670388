// The paper behind the rich-text chapter: one sheet per page with its number at the foot. Only
// the sheets within a couple of dozen pages of the visible ones exist, and while a scroll keeps
// the visible pages inside that range nothing is rebuilt.
#pragma once

#include "core/model/document_appearance.h"
#include "core/model/page_geometry.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

namespace morvane {

// 0-based pages, both ends included.
struct SheetRange
{
    int first = 0;
    int last = 0;

    bool operator==(const SheetRange &) const = default;
};

// One sheet; drawn at the canvas's scale, so its own size is the scaled sheet plus the room of
// its shadow.
class CanvasWritingPage : public QWidget
{
public:
    CanvasWritingPage(int index, QWidget *parent);

    int index() const { return m_index; }
    int pageNumber() const { return m_pageNumber; }
    bool isOverflowing() const { return m_overflowing; }
    void show(const QRectF &scaledSheet, double scale, const PageGeometry &geometry,
        const DocumentAppearance &appearance, int pageNumber, bool overflowing);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    QPointF m_sheetOrigin;
    double m_scale = 1;
    PageGeometry m_geometry;
    DocumentAppearance m_appearance;
    int m_pageNumber = 1;
    bool m_overflowing = false;
};

class CanvasSheetLayer : public QWidget
{
public:
    static constexpr int kPagesAround = 24;

    struct Sheets
    {
        int pageCount = 1;
        // Already adapted to the canvas mode.
        PageGeometry geometry;
        DocumentAppearance appearance;
        int firstPageNumber = 1;
        QSet<int> oversizedPages;
        double scale = 1;
        // Where the first sheet's corner lies in the layer (room is left around for shadows).
        QPointF origin;

        bool operator==(const Sheets &) const = default;
    };

    // The pages to build for a visible band (in unscaled canvas pixels). With
    // `keepWhileCovered`, a range that still covers the visible pages is kept.
    static std::optional<SheetRange> rangeFor(double visibleTop, double visibleBottom,
        double pitch, int pageCount, const std::optional<SheetRange> &current, bool keepWhileCovered);

    explicit CanvasSheetLayer(QWidget *parent);

    void setSheets(Sheets sheets);
    const Sheets &sheets() const { return m_sheets; }
    // The part of the canvas on screen, in unscaled canvas pixels; `scrolling` while a scroll
    // goes on (the range then only moves when the visible pages leave it).
    void setVisibleBand(double top, double bottom, bool scrolling);
    // None until a band was given: then every page is built.
    const std::optional<SheetRange> &range() const { return m_range; }
    QList<CanvasWritingPage *> builtPages() const;

private:
    void rebuild();

    Sheets m_sheets;
    std::optional<SheetRange> m_range;
    std::optional<std::pair<double, double>> m_band;
    QList<CanvasWritingPage *> m_pages;
};

} // namespace morvane
