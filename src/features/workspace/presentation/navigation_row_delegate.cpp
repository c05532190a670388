/*
 * Paints the list's rows, finds their parts under a point and runs the title editor. Geometry
 * starts in tileRect(), which places a row's tile; partRect() divides the tile, and painting, hit
 * testing, tooltips and the editor's place all go through these two, so a measure changed there
 * moves them together. What a row shows comes from the model and from the state the `stateOf`
 * callback gives for it. A rename runs from createEditor() through setEditorData() to
 * setModelData(), which hands the new title to the `renamed` callback.
 */
#include "features/workspace/presentation/navigation_row_delegate.h"

#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "features/workspace/presentation/navigation_list_model.h"
#include "features/workspace/presentation/navigation_look.h"
#include "features/workspace/presentation/navigation_rename_field.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace morvane {

using namespace navigation_look;
using RowKind = NavigationListModel::RowKind;

// The fonts are made once and used both for measuring and for painting. A text measured in one
// font and drawn in another would no longer fit the width kept for it.
NavigationRowDelegate::NavigationRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_numberFont(theme::interfaceFont(10.5, QFont::Bold))
    , m_openTitleFont(theme::interfaceFont(12.5, QFont::Bold))
    , m_titleFont(theme::interfaceFont(12.5, QFont::Medium))
    , m_pagesFont(theme::interfaceFont(9.5, QFont::DemiBold))
    , m_pageLabelFont(theme::interfaceFont(10.5, QFont::DemiBold))
    , m_selectedPageFont(theme::interfaceFont(11.5, QFont::Bold))
    , m_pageFont(theme::interfaceFont(11.5, QFont::Medium))
    , m_createPageFont(theme::interfaceFont(11.5, QFont::DemiBold))
{ }

// The cast is unchecked: the index must be valid and come straight from a NavigationListModel, not
// from a proxy model laid over it.
const NavigationListModel &NavigationRowDelegate::modelOf(const QModelIndex &index) const
{
    return *static_cast<const NavigationListModel *>(index.model());
}

// Without a `stateOf` callback each row is painted and measured in its default state.
NavigationRowState NavigationRowDelegate::rowState(const QModelIndex &index) const
{
    return stateOf ? stateOf(index.row()) : NavigationRowState {};
}

// Decides between a row's buttons and, for a chapter, the page count that otherwise takes the same
// place. The open chapter and the selected page show their buttons without being pointed at. Rows
// count pages from 0 and the selection from 1, hence the + 1.
bool NavigationRowDelegate::actionsShown(const QModelIndex &index) const
{
    const NavigationListModel &model = modelOf(index);
    const NavigationListModel::Row &row = model.row(index.row());
    const NavigationRowState state = rowState(index);
    const bool engaged = state.hovered || state.focused || state.menuOpen;
    switch (row.kind) {
    case RowKind::chapter:
        return model.entryOf(row).open || engaged;
    case RowKind::page:
        return row.page + 1 == model.state().selectedPage || engaged;
    case RowKind::createPage:
        return false;
    }
    return false;
}

// For a row 300 px wide at x = 0, a chapter's tile starts at 4 and is 296 wide, and a page's
// starts at 10 and is 284 wide. The button for a new page is only as wide as its padding, icon and
// text, so the rest of its row belongs to no part.
QRect NavigationRowDelegate::tileRect(const QModelIndex &index, const QRect &rowRect) const
{
    const QRect content = rowRect.adjusted(kListInset, 0, 0, 0);
    switch (modelOf(index).row(index.row()).kind) {
    case RowKind::chapter:
        return QRect(content.left(), content.top(), content.width(), kTileHeight);
    case RowKind::page:
        return QRect(content.left() + kStripSide, content.top(), content.width() - 2 * kStripSide,
            kPageHeight);
    case RowKind::createPage: {
        const int text
            = QFontMetrics(m_createPageFont).horizontalAdvance(QStringLiteral("Новая страница"));
        return QRect(content.left() + kStripSide + kCreatePageIndent,
            content.top() + kCreatePageGap,
            2 * kCreatePagePadding + kCreatePageIcon + kCreatePageIconGap + text,
            kCreatePageHeight);
    }
    }
    return {};
}

// An unreadable chapter says so even if a page count is known. A readable one with no known count
// gets an empty label, and callers then draw nothing and reserve only the usual width.
QString NavigationRowDelegate::chapterPagesLabel(const QModelIndex &index) const
{
    const NavigationListModel &model = modelOf(index);
    const ChapterEntry &entry = model.entryOf(model.row(index.row()));
    if (entry.unreadable)
        return QStringLiteral("не читается");
    return entry.pageCount
        ? QString::number(*entry.pageCount) + QLatin1Char(' ') + pagesWord(*entry.pageCount)
        : QString();
}

// The width kept free of the title at the tile's right edge. While the buttons show, 54 px hold
// both of them (2 × 26). A label 50 px wide needs 2 + 50 + 10 = 62 px when chapters can be moved,
// and 68 when they cannot.
int NavigationRowDelegate::chapterRightPart(const QModelIndex &index) const
{
    // A long page count ("12 страниц") widens the part rather than being cut.
    const QString label = chapterPagesLabel(index);
    if (label.isEmpty() || actionsShown(index))
        return kRightPart;
    const int trailing
        = kPageLabelInset + (modelOf(index).state().capabilities.moveChapters ? 0 : kNoHandleGap);
    return std::max(
        kRightPart, kPageLabelGap + QFontMetrics(m_pagesFont).horizontalAdvance(label) + trailing);
}

// The measured text ends in a space, which keeps a wide number from touching the title.
int NavigationRowDelegate::pageNumberColumn(const QModelIndex &index) const
{
    // 38 px unless the chapter's last page number needs more; every page of the chapter keeps one
    // width so that the titles line up.
    return std::max(kPageNumberColumn,
        QFontMetrics(m_pageLabelFont)
            .horizontalAdvance(QStringLiteral("с. %1 ").arg(modelOf(index).lastBookPage())));
}

// An empty rectangle means that the row has no such part at present, so callers test for that
// instead of repeating the conditions on capabilities and state.
QRect NavigationRowDelegate::partRect(
    const QModelIndex &index, const QRect &rowRect, NavigationPart part) const
{
    if (!index.isValid())
        return {};
    const NavigationListModel &model = modelOf(index);
    const NavigationListModel::Row &row = model.row(index.row());
    const NavigationCapabilities &can = model.state().capabilities;
    const QRect tile = tileRect(index, rowRect);
    if (row.kind == RowKind::createPage)
        return part == NavigationPart::createPage || part == NavigationPart::entry
                || part == NavigationPart::tile
            ? tile
            : QRect();
    const bool chapter = row.kind == RowKind::chapter;
    const bool hasMenu = chapter ? can.chapterMenu : can.pageMenu;
    const bool hasHandle = chapter ? can.moveChapters : can.dragPages;
    const int rowHeight = chapter ? kTileHeight : kPageHeight;
    // QRect::right() is the last pixel inside, so + 1 gives the edge itself. With a tile from 4 to
    // the edge at 300, the handle starts at 274 and the menu button at 248. Without a handle the
    // menu button moves right, to start at 300 - 6 - 26 = 268.
    const QRect handle(tile.right() + 1 - kButtonSize, tile.top(), kButtonSize, rowHeight);
    const int menuRight = hasHandle ? handle.left() : tile.right() + 1 - kNoHandleGap;
    const QRect menu(menuRight - kButtonSize, tile.top() + (rowHeight - kButtonSize) / 2,
        kButtonSize, kButtonSize);
    switch (part) {
    case NavigationPart::entry:
        // The open chapter's entry reaches below its own row, over the whole group, while its tile
        // stays the top 38 px.
        if (chapter && model.entryOf(row).open)
            return QRect(tile.left(), tile.top(), tile.width(), model.groupHeight());
        return tile;
    case NavigationPart::tile:
        return tile;
    case NavigationPart::title: {
        if (chapter) {
            // With the tile from 4 to 300, the title starts at 4 + 10 + 22 + 9 = 45 and, with 54
            // px kept at the right, is 201 px wide. In a very narrow list the width stops at 0
            // rather than going negative.
            const int left = tile.left() + kNumberInset + kNumberWidth + kNumberGap;
            return QRect(left, tile.top(),
                std::max(0, tile.right() + 1 - chapterRightPart(index) - left), kTileHeight);
        }
        const int left = tile.left() + kPageTextInset + pageNumberColumn(index);
        return QRect(
            left, tile.top(), std::max(0, tile.right() + 1 - kRightPart - left), kPageHeight);
    }
    case NavigationPart::menu:
        // The buttons have a place only while they are shown, so a hidden one can be neither
        // painted nor hit.
        return hasMenu && actionsShown(index) ? menu : QRect();
    case NavigationPart::handle:
        return hasHandle && actionsShown(index) ? handle : QRect();
    case NavigationPart::createPage:
    case NavigationPart::none:
        break;
    }
    return {};
}

// The order of the tests matters: the menu button and the handle lie inside the tile, which would
// otherwise claim their points. The new page button comes first because its tile is the same
// rectangle. Title and entry are not reported; a point on the title counts as the tile.
NavigationPart NavigationRowDelegate::partAt(
    const QModelIndex &index, const QRect &rowRect, QPoint point) const
{
    if (!index.isValid())
        return NavigationPart::none;
    for (const NavigationPart part : { NavigationPart::createPage, NavigationPart::menu,
             NavigationPart::handle, NavigationPart::tile }) {
        if (partRect(index, rowRect, part).contains(point))
            return part;
    }
    return NavigationPart::none;
}

QSize NavigationRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Known from the row alone: laying out a long list asks every row, and none measures text.
    return QSize(1, modelOf(index).heightOf(index.row()));
}

// The open chapter's box spans several rows that are painted separately. Each row draws the whole
// rounded box at the place it has relative to that row and clips it to its own slice, so the
// slices join without seams and round corners appear only at the group's ends.
void NavigationRowDelegate::paintGroupSlice(
    QPainter &painter, const QModelIndex &index, const QRect &rowRect) const
{
    const NavigationListModel &model = modelOf(index);
    // The row that ends the entry includes the 3 px gap below it, which must stay outside the box.
    const int height = model.heightOf(index.row()) - (model.endsEntry(index.row()) ? kEntryGap : 0);
    const QRect slice(
        rowRect.left() + kListInset, rowRect.top(), rowRect.width() - kListInset, height);
    // A row that lies 70 px into the group puts the box's top 70 px above its own.
    const QRectF group(slice.left(), rowRect.top() - model.groupOffsetOf(index.row()),
        slice.width(), model.groupHeight());
    painter.save();
    painter.setClipRect(slice);
    painter.setPen(QPen(theme::kBorder, 1));
    painter.setBrush(theme::kPaper);
    // The half pixel inset centres the 1 px outline on whole pixels, so it stays sharp and inside
    // the slice.
    painter.drawRoundedRect(group.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.restore();
}

void NavigationRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const NavigationListModel &model = modelOf(index);
    const NavigationListModel::Row &row = model.row(index.row());
    const NavigationRowState state = rowState(index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // This has to come first: the slice is filled with the paper colour and would cover anything
    // the row had already painted.
    if (model.isOpenGroup(row))
        paintGroupSlice(*painter, index, option.rect);
    switch (row.kind) {
    case RowKind::chapter:
        paintChapter(*painter, index, option.rect, state);
        break;
    case RowKind::page:
        paintPage(*painter, index, option.rect, state);
        break;
    case RowKind::createPage:
        paintCreatePage(*painter, tileRect(index, option.rect),
            state.hoveredPart == NavigationPart::createPage || state.focused);
        break;
    }
    // Keyboard focus belongs to the list and `focused` to the row, so both are needed. The ring is
    // painted last, over the row's contents: a 2 px accent line with a thin, nearly opaque white
    // one just inside it.
    if (state.keyboardFocus && state.focused) {
        // The ring the keyboard's row wears, as every control reached by Tab does.
        const QRectF ring = QRectF(tileRect(index, option.rect)).adjusted(1, 1, -1, -1);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(theme::kAccent, 2));
        painter->drawRoundedRect(ring, 8, 8);
        painter->setPen(QPen(QColor(255, 255, 255, 220), 1));
        painter->drawRoundedRect(ring.adjusted(2, 2, -2, -2), 6, 6);
    }
    painter->restore();
}

// Paints one chapter tile alone, from the painter's origin and `width` wide, with drop and focus
// marks taken off. The forced hover gives it a fill; whether buttons or the page count appear
// still follows the row's live state, which actionsShown() reads for itself.
void NavigationRowDelegate::paintChapterTile(
    QPainter &painter, const QModelIndex &index, int width) const
{
    NavigationRowState state = rowState(index);
    state.hovered = true;
    state.dropOver = false;
    state.keyboardFocus = false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn as if the row stood at the origin, with the list's inset taken off.
    painter.translate(-kListInset, 0);
    paintChapter(painter, index, QRect(0, 0, width + kListInset, kTileHeight), state);
    painter.restore();
}

void NavigationRowDelegate::paintChapter(QPainter &painter, const QModelIndex &index,
    const QRect &rowRect, const NavigationRowState &state) const
{
    const NavigationListModel &model = modelOf(index);
    const ChapterEntry &entry = model.entryOf(model.row(index.row()));
    const QRect tile = tileRect(index, rowRect);

    // This rule is the first of the 5 px that kStripTop keeps between the tile and the first page.
    if (entry.open && model.hasPageStrip()) {
        painter.fillRect(QRect(tile.left() + kStripSide, tile.top() + kTileHeight,
                             tile.width() - 2 * kStripSide, 1),
            theme::kRule);
    }
    QColor fill(Qt::transparent);
    // A drop target outranks hover, so the row under a drag keeps the drop colour even if it is
    // also hovered or focused.
    if (state.dropOver)
        fill = kDropFill;
    else if (state.hovered || state.focused || state.menuOpen)
        fill = entry.open ? kOpenTileHover : kTileHover;
    if (fill.alpha() > 0 || state.dropOver) {
        painter.save();
        painter.setBrush(fill);
        painter.setPen(state.dropOver ? QPen(theme::kAccent, 1) : Qt::NoPen);
        const QRectF box = QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5);
        if (entry.open) {
            // Square at the bottom: the tile is the top of its group.
            painter.setClipRect(tile);
            // Made 9 px taller, the box has its lower round corners below the clip, and the tile
            // is cut straight at its bottom edge.
            painter.drawRoundedRect(box.adjusted(0, 0, 0, kRadius), kRadius, kRadius);
        } else {
            painter.drawRoundedRect(box, kRadius, kRadius);
        }
        painter.restore();
    }

    const QRect number(tile.left() + kNumberInset, tile.top(), kNumberWidth, kTileHeight);
    painter.setFont(m_numberFont);
    painter.setPen(entry.open ? kOpenNumber : theme::kHint);
    // Pads to two digits: 7 becomes "07", while 112 stays as it is.
    painter.drawText(number, Qt::AlignRight | Qt::AlignVCenter,
        QStringLiteral("%1").arg(entry.number, 2, 10, QLatin1Char('0')));

    // The editor stands in the title's place during a rename, so the old title is not painted
    // beneath it.
    if (!state.renaming) {
        const QRect title = partRect(index, rowRect, NavigationPart::title);
        const QFont &font = entry.open ? m_openTitleFont : m_titleFont;
        painter.setFont(font);
        // An unreadable chapter keeps the secondary colour even when it has a change to show.
        painter.setPen(
            entry.unreadable ? theme::kSecondaryText : changeColour(entry.changeKind, theme::kInk));
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(entry.title, Qt::ElideRight, title.width()));
    }

    if (actionsShown(index)) {
        paintActions(painter, index, rowRect, state);
    } else if (const QString label = chapterPagesLabel(index); !label.isEmpty()) {
        // The same margin as in chapterRightPart(). The two must stay equal, or the label would
        // run into the title or leave the reserved width unused.
        const int trailing
            = kPageLabelInset + (model.state().capabilities.moveChapters ? 0 : kNoHandleGap);
        painter.setFont(m_pagesFont);
        painter.setPen(entry.unreadable ? theme::kDanger : kPageLabel);
        painter.drawText(QRect(tile.left(), tile.top(), tile.width() - trailing, kTileHeight),
            Qt::AlignRight | Qt::AlignVCenter, label);
    }
}

void NavigationRowDelegate::paintPage(QPainter &painter, const QModelIndex &index,
    const QRect &rowRect, const NavigationRowState &state) const
{
    const NavigationListModel &model = modelOf(index);
    const NavigationListModel::Row &row = model.row(index.row());
    const bool selected = row.page + 1 == model.state().selectedPage;
    const QRect tile = tileRect(index, rowRect);

    QColor fill(Qt::transparent);
    // The selected page and a drop target share one fill; the accent outline marks the drop
    // target.
    if (state.dropOver || selected)
        fill = kDropFill;
    else if (state.hovered || state.focused || state.menuOpen)
        fill = kOpenTileHover;
    if (fill.alpha() > 0) {
        painter.setBrush(fill);
        painter.setPen(state.dropOver ? QPen(theme::kAccent, 1) : Qt::NoPen);
        painter.drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }

    const int column = pageNumberColumn(index);
    painter.setFont(m_pageLabelFont);
    painter.setPen(selected ? theme::kAccent : kPageLabel);
    painter.drawText(QRect(tile.left() + kPageTextInset, tile.top(), column, kPageHeight),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("с. %1").arg(model.bookPageOf(row.page)));

    const QRect title = partRect(index, rowRect, NavigationPart::title);
    const QFont &font = selected ? m_selectedPageFont : m_pageFont;
    // The change kinds are keyed by the page counted from 0. A page without an entry is unchanged
    // and takes the plain colour for its selected or unselected state.
    const auto kind = model.state().pageChangeKinds.constFind(row.page);
    painter.setFont(font);
    painter.setPen(changeColour(
        kind != model.state().pageChangeKinds.cend() ? std::optional(*kind) : std::nullopt,
        selected ? kOpenNumber : theme::kSecondaryText));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(model.pageTitleOf(row.page), Qt::ElideRight, title.width()));

    if (actionsShown(index))
        paintActions(painter, index, rowRect, state);
}

void NavigationRowDelegate::paintActions(QPainter &painter, const QModelIndex &index,
    const QRect &rowRect, const NavigationRowState &state) const
{
    // Icons are rendered at the device's pixel ratio so that they stay sharp on dense screens.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (const QRect menu = partRect(index, rowRect, NavigationPart::menu); !menu.isEmpty()) {
        const bool over = state.hoveredPart == NavigationPart::menu;
        if (over) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(kRowButtonHover);
            painter.drawRoundedRect(QRectF(menu), 7, 7);
        }
        // A 15 px icon in a 26 px button leaves 11 px, so 5.5 on each side centres it.
        painter.drawPixmap(QPointF(menu.left() + 5.5, menu.top() + 5.5),
            morvaneIconPixmap(icons::kMore, over ? theme::kInk : theme::kSecondaryText, 15, ratio));
    }
    if (const QRect handle = partRect(index, rowRect, NavigationPart::handle); !handle.isEmpty()) {
        painter.save();
        // Only the grip of the row being dragged fades; the save and restore around it keep the
        // opacity from reaching later painting.
        if (state.dragging)
            painter.setOpacity(0.35);
        painter.drawPixmap(QPointF(handle.left() + (handle.width() - 14) / 2.0,
                               handle.top() + (handle.height() - 14) / 2.0),
            morvaneIconPixmap(icons::kGrip, theme::kHint, 14, ratio));
        painter.restore();
    }
}

// `button` is already the rectangle from tileRect(), whose width was computed from the same
// padding, icon, gap and font as the drawing here.
void NavigationRowDelegate::paintCreatePage(
    QPainter &painter, const QRect &button, bool hovered) const
{
    // The look of the kit's ghost button.
    if (hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::kHoverFill);
        painter.drawRoundedRect(QRectF(button), 8, 8);
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int iconLeft = button.left() + kCreatePagePadding;
    painter.drawPixmap(QPointF(iconLeft, button.top() + (button.height() - kCreatePageIcon) / 2.0),
        morvaneIconPixmap(icons::kPlus, theme::kInk, kCreatePageIcon, ratio));
    painter.setFont(m_createPageFont);
    painter.setPen(theme::kInk);
    const int textLeft = iconLeft + kCreatePageIcon + kCreatePageIconGap;
    painter.drawText(QRect(textLeft, button.top(), button.right() + 1 - textLeft, button.height()),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Новая страница"));
}

// Only a chapter row may be edited, since the field is built from the row's chapter entry. The
// parent widget given by the view owns the field.
QWidget *NavigationRowDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const NavigationListModel &model = modelOf(index);
    return new NavigationRenameField(model.entryOf(model.row(index.row())).id, parent);
}

// The view calls this again when the row's data changes during an edit; start() ignores the
// repeat, so the typing survives.
void NavigationRowDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<NavigationRenameField *>(editor)->start(index.data(Qt::EditRole).toString());
}

// Nothing is written to the model here. The typed title is compared with the one the chapter has
// at this moment, and a real change goes out through `renamed`, leaving its effect to the
// receiver.
void NavigationRowDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    const NavigationListModel &model = modelOf(index);
    const ChapterEntry &entry = model.entryOf(model.row(index.row()));
    const auto title = NavigationRenameField::committedTitle(
        static_cast<NavigationRenameField *>(editor)->text(), entry.title);
    if (title && renamed)
        renamed(entry.id, *title);
}

// Centres the field in the tile's height: a field 24 px high sits 7 px below the top. Its height
// is capped at the tile's 38 px so that it cannot cover the row below.
void NavigationRowDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect title = partRect(index, option.rect, NavigationPart::title);
    const int height = std::min(kTileHeight, editor->sizeHint().height());
    editor->setGeometry(title.left(), title.top() + (kTileHeight - height) / 2,
        std::max(0, title.width() - 2), height);
}

bool NavigationRowDelegate::eventFilter(QObject *watched, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter commits at once, before the next key can reach the list; Tab ends the rename
        // where it is rather than moving on to rename the next chapter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab
            || key == Qt::Key_Backtab) {
            // The commit must precede the close, because the view reads the text from the editor
            // that closing dismisses. NoHint keeps the view from opening an editor on a
            // neighbouring row, and returning true stops the key here.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    // Other events keep Qt's handling, in which Escape closes the editor without a commit and
    // losing the focus commits.
    return QStyledItemDelegate::eventFilter(watched, event);
}

bool NavigationRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // `event` and `view` are used without further checks below, so a null one goes to the base
    // class, as do help requests other than tooltips.
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip;
    switch (partAt(index, option.rect, event->pos())) {
    case NavigationPart::menu:
        tip = index.data(NavigationListModel::MenuButtonNameRole).toString();
        break;
    case NavigationPart::handle:
        tip = index.data(NavigationListModel::HandleNameRole).toString();
        break;
    default:
        break;
    }
    // Away from the two buttons, a tooltip left from an earlier part is taken down and the event
    // is declined.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    // The part's rectangle, in viewport coordinates, bounds the tip: it goes away once the pointer
    // leaves that button.
    QToolTip::showText(event->globalPos(), tip, view->viewport(),
        partRect(index, option.rect, partAt(index, option.rect, event->pos())));
    return true;
}

} // namespace morvane
