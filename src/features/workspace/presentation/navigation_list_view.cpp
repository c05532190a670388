/*
 * Shows the rows of the structure list and turns pointer, keyboard and drag input into calls on
 * the navigation's actions. The model supplies the rows and the delegate the rectangles of their
 * parts, while the view tracks which row is hovered, dragged, renamed, under a drop or has its
 * menu open, and hands that to the delegate through a callback. A press is resolved to a row and a
 * part, which decides between a menu, a drag, a new page and choosing the row. During a drag one
 * function judges each position, for the highlight and for the drop alike, and the drop itself
 * reaches the navigation through a queued call.
 */
#include "features/workspace/presentation/navigation_list_view.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_context_menu.h"
#include "core/ui/morvane_theme.h"
#include "features/workspace/presentation/navigation_drag_images.h"
#include "features/workspace/presentation/navigation_list_model.h"
#include "features/workspace/presentation/navigation_look.h"
#include "features/workspace/presentation/navigation_menus.h"
#include "features/workspace/presentation/typed_text.h"
#include "features/workspace/presentation/workspace_navigation.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace morvane {

using namespace navigation_look;
using RowKind = NavigationListModel::RowKind;

namespace {

// Ties the start of an element key to the kind of row it names and the part of that row; after the
// prefix comes a chapter id or a 1-based page number. Lookups take the first entry that matches,
// so a prefix that extends another one would have to stand before it.
struct KeyPrefix
{
    QLatin1StringView prefix;
    RowKind kind;
    NavigationPart part;
};

// The element keys of a row's parts. A chapter's group is its entry while it is open.
const KeyPrefix kKeyPrefixes[] = {
    { QLatin1StringView("chapter-entry-"), RowKind::chapter, NavigationPart::entry },
    { QLatin1StringView("page-drop-chapter-"), RowKind::chapter, NavigationPart::entry },
    { QLatin1StringView("chapter-group-"), RowKind::chapter, NavigationPart::entry },
    { QLatin1StringView("chapter-tile-"), RowKind::chapter, NavigationPart::tile },
    { QLatin1StringView("chapter-title-interaction-"), RowKind::chapter, NavigationPart::title },
    { QLatin1StringView("chapter-title-text-"), RowKind::chapter, NavigationPart::title },
    { QLatin1StringView("chapter-menu-"), RowKind::chapter, NavigationPart::menu },
    { QLatin1StringView("drag-chapter-"), RowKind::chapter, NavigationPart::handle },
    { QLatin1StringView("page-entry-"), RowKind::page, NavigationPart::tile },
    { QLatin1StringView("page-drop-position-"), RowKind::page, NavigationPart::tile },
    { QLatin1StringView("page-row-"), RowKind::page, NavigationPart::tile },
    { QLatin1StringView("page-tile-"), RowKind::page, NavigationPart::tile },
    { QLatin1StringView("page-title-"), RowKind::page, NavigationPart::title },
    { QLatin1StringView("page-menu-"), RowKind::page, NavigationPart::menu },
    { QLatin1StringView("drag-page-"), RowKind::page, NavigationPart::handle },
};

} // namespace

// The navigation and the model are held by reference and must outlive the view.
NavigationListView::NavigationListView(
    WorkspaceNavigation &navigation, NavigationListModel &model, QWidget *parent)
    : QListView(parent)
    , m_navigation(navigation)
    , m_model(model)
    , m_delegate(new NavigationRowDelegate(this))
{
    setObjectName(QStringLiteral("chapter-list"));
    setAccessibleName(QStringLiteral("Структура книги"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height, so the list scrolls by pixels; the step set in updateGeometries
    // counts on it.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Input never changes the selection: it mirrors the open chapter and page, and showSelection
    // writes it straight to the selection model, which this mode does not block.
    setSelectionMode(QAbstractItemView::NoSelection);
    // No click or key opens an editor by itself; renaming starts in startRenaming, which passes
    // its own trigger.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Chapters and pages are dragged by their grips only; the list takes the drops itself.
    setDragEnabled(false);
    setAcceptDrops(true);
    // The view paints its own insertion line and marks the row under a drop through stateOf.
    setDropIndicatorShown(false);
    // A click on a row takes the keyboard (the row was chosen); one on a button or a grip does not.
    setFocusPolicy(Qt::TabFocus);
    // Moves must arrive with no button held, or the hover would follow the pointer only during a
    // press.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setModel(&m_model);
    setItemDelegate(m_delegate);
    m_delegate->stateOf = [this](int row) { return stateOf(row); };
    // The actions are looked up when the rename ends, not captured here, so a set replaced in the
    // meantime is the one used. An action may be absent, hence the check.
    m_delegate->renamed = [this](const QString &id, const QString &title) {
        if (m_navigation.actions().renameChapter)
            m_navigation.actions().renameChapter(id, title);
    };
}

// Derives the state on each call by comparing the row's index with the tracked ones, so nothing is
// stored per row and a change needs only a repaint. The row must exist: a missing one gives an
// invalid index, which equals each tracked index that is empty and would raise its flag.
NavigationRowState NavigationListView::stateOf(int row) const
{
    NavigationRowState state;
    const QModelIndex index = m_model.index(row);
    state.hovered = m_hovered == index;
    // The part belongs to the hovered row alone; other rows get none, whatever was hovered last.
    state.hoveredPart = state.hovered ? m_hoveredPart : NavigationPart::none;
    state.focused = hasFocus() && currentIndex() == index;
    state.keyboardFocus = m_keyboardFocus;
    state.menuOpen = m_menuOpen == index;
    state.dropOver = m_dropRow == index;
    state.dragging = m_dragging == index;
    state.renaming = m_renaming == index;
    return state;
}

// An index whose row has left the model is invalid by now and is skipped, so callers may pass what
// they tracked without checking it.
void NavigationListView::refreshRow(const QPersistentModelIndex &index)
{
    if (index.isValid())
        update(QModelIndex(index));
}

// The point is in viewport coordinates, like visualRect. The mouse handlers also call this with an
// invalid index, when the pointer is over no row.
NavigationPart NavigationListView::partAt(const QModelIndex &index, QPoint point) const
{
    return m_delegate->partAt(index, visualRect(index), point);
}

// Finds the row behind an element key, whichever of its parts the key names. An unknown prefix, a
// chapter or page without a row and a page number that does not parse all give an invalid index.
QModelIndex NavigationListView::indexOfKey(const QString &key) const
{
    if (key == QLatin1StringView("create-page")) {
        const int row = m_model.createPageRow();
        return row >= 0 ? m_model.index(row) : QModelIndex();
    }
    for (const KeyPrefix &prefix : kKeyPrefixes) {
        if (!key.startsWith(prefix.prefix))
            continue;
        const QString rest = key.mid(prefix.prefix.size());
        if (prefix.kind == RowKind::chapter) {
            const int row = m_model.rowOfChapter(rest);
            if (row < 0)
                return {};
            // A group exists only while its chapter is open, so the key of a closed one finds
            // nothing although the chapter has a row.
            if (key.startsWith(QLatin1StringView("chapter-group-"))
                && !m_model.entryOf(m_model.row(row)).open)
                return {};
            return m_model.index(row);
        }
        // Keys count pages from 1 and the model from 0: "page-tile-3" looks up page 2. For text
        // that is no number toInt gives 0 and clears ok, so the lookup of page -1 is discarded.
        bool ok = false;
        const int row = m_model.rowOfPage(rest.toInt(&ok) - 1);
        return ok && row >= 0 ? m_model.index(row) : QModelIndex();
    }
    return {};
}

QRect NavigationListView::elementRect(const QString &key) const
{
    const QModelIndex index = indexOfKey(key);
    if (!index.isValid())
        return {};
    // The one key that finds a row without matching a prefix is "create-page", so its part is the
    // starting value.
    NavigationPart part = NavigationPart::createPage;
    for (const KeyPrefix &prefix : kKeyPrefixes) {
        if (key.startsWith(prefix.prefix)) {
            part = prefix.part;
            break;
        }
    }
    return m_delegate->partRect(index, visualRect(index), part);
}

// Called on each mouse move, so it returns early while row and part stay the same; past that point
// it repaints the row left and the row entered and picks the cursor for the part.
void NavigationListView::setHover(const QModelIndex &index, NavigationPart part)
{
    if (m_hovered == index && m_hoveredPart == part)
        return;
    const QPersistentModelIndex previous = m_hovered;
    m_hovered = index;
    m_hoveredPart = part;
    refreshRow(previous);
    refreshRow(m_hovered);
    if (part == NavigationPart::handle)
        viewport()->setCursor(Qt::OpenHandCursor);
    else if (part == NavigationPart::menu || part == NavigationPart::createPage)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void NavigationListView::paintEvent(QPaintEvent *event)
{
    {
        // The block ends this painter before the base class opens its own, as a widget takes one
        // active painter at a time. The strip is drawn first so that the rows lie over it.
        QPainter painter(viewport());
        painter.fillRect(QRect(0, 0, kListLine, viewport()->height()), kDropFill);
    }
    QListView::paintEvent(event);
    if (!m_insertion)
        return;
    // Where the dragged chapter would land.
    const int entries = int(m_navigation.outline().entries.size());
    if (entries == 0)
        return;
    // The line sits 2 pixels above the entry it would push down. With three entries, insertion 1
    // is drawn above entry 1; insertion 3 has no entry of its own, so it goes below the last one.
    const int y = *m_insertion < entries ? entryRect(*m_insertion).top() - 2
                                         : entryRect(entries - 1).bottom() + 2;
    QPainter painter(viewport());
    painter.fillRect(QRect(kListInset, y - 1, viewport()->width() - kListInset, 2), theme::kAccent);
}

bool NavigationListView::viewportEvent(QEvent *event)
{
    // No move event follows once the pointer is outside, so the hover has to be dropped here.
    if (event->type() == QEvent::Leave)
        setHover({}, NavigationPart::none);
    return QListView::viewportEvent(event);
}

// Replaces the base handler without calling it, so the current row, the focus and the action are
// all set from here. The right button opens a menu at the pointer; the left one acts on the part
// under it.
void NavigationListView::mousePressEvent(QMouseEvent *event)
{
    m_keyboardFocus = false;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // The pointer is there, so the row shows its actions before the press is read.
    setHover(index, NavigationPart::none);
    const NavigationPart part = partAt(index, point);
    setHover(index, part);
    // Accepted before the early returns, so a press beside the rows ends here too and does not
    // travel on to the parent widget.
    event->accept();
    if (!index.isValid() || part == NavigationPart::none)
        return;
    // A row being renamed neither opens a context menu nor runs its action again, so a press on it
    // does not switch chapters in the middle of the edit.
    const bool renamingThis = m_renaming == index;
    if (event->button() == Qt::RightButton) {
        if (part != NavigationPart::createPage && !renamingThis)
            openMenuOf(index, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    switch (part) {
    case NavigationPart::menu:
        openMenuOf(index, std::nullopt);
        return;
    case NavigationPart::handle:
        // Only remembered: the drag starts in mouseMoveEvent once the pointer has gone far enough,
        // so a plain click on a grip does nothing.
        m_pressedHandle = index;
        m_pressPoint = point;
        return;
    case NavigationPart::createPage:
        if (m_navigation.actions().createPage)
            m_navigation.actions().createPage();
        return;
    default:
        break;
    }
    // Row and focus come before the action, which may replace the rows and leave this index stale.
    // The focus is set by hand because the focus policy gives none on a click.
    setCurrentIndex(index);
    setFocus(Qt::MouseFocusReason);
    if (!renamingThis)
        activate(index);
}

void NavigationListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Each press of a double click counts, as a tile's would.
    mousePressEvent(event);
}

void NavigationListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    setHover(index, partAt(index, point));
    if (!m_pressedHandle.isValid() || !(event->buttons() & Qt::LeftButton))
        return;
    // The distance is the sum of both axes. With a threshold of 10, a move of 6 across and 3 down
    // is still a click, and 6 across and 4 down starts the drag.
    if ((point - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag runs: the release may go to the drag's own loop, and a handle still
    // remembered could start a second drag on a later move.
    const QModelIndex dragged = std::exchange(m_pressedHandle, {});
    startDragOf(dragged);
}

void NavigationListView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedHandle = QPersistentModelIndex();
    event->accept();
}

void NavigationListView::activate(const QModelIndex &index)
{
    // A copy, since the model returns a reference into its row list, which the action may replace.
    const NavigationListModel::Row row = m_model.row(index.row());
    const WorkspaceNavigationActions &actions = m_navigation.actions();
    // The action may hand the navigation new inputs at once: nothing of the row is read after.
    switch (row.kind) {
    case RowKind::chapter:
        if (actions.selectChapter) {
            // A copy: the id must outlive the rows the action replaces.
            const QString id = m_model.entryOf(row).id;
            actions.selectChapter(id);
        }
        break;
    // Rows count pages from 0 and the action from 1: the first page's row calls selectPage(1).
    case RowKind::page:
        if (actions.selectPage)
            actions.selectPage(row.page + 1);
        break;
    case RowKind::createPage:
        if (actions.createPage)
            actions.createPage();
        break;
    }
}

void NavigationListView::keyPressEvent(QKeyEvent *event)
{
    m_keyboardFocus = true;
    const QModelIndex current = currentIndex();
    // While the current row is being renamed, none of these keys acts on it; the event goes on to
    // the checks below.
    if (current.isValid() && m_renaming != current) {
        const RowKind kind = m_model.row(current.row()).kind;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            activate(current);
            return;
        case Qt::Key_Space:
            // Space chooses a page or adds one, but on a chapter it falls through to the typed
            // text check.
            if (kind != RowKind::chapter) {
                activate(current);
                return;
            }
            break;
        case Qt::Key_F2:
            if (kind == RowKind::chapter && m_navigation.actions().renameChapter) {
                startRenaming(m_model.entryOf(m_model.row(current.row())).id);
                return;
            }
            break;
        case Qt::Key_Menu:
            openMenuOf(current, std::nullopt);
            return;
        // Shift+F10 opens the menu as the Menu key does; F10 alone goes on.
        case Qt::Key_F10:
            if (event->modifiers() & Qt::ShiftModifier) {
                openMenuOf(current, std::nullopt);
                return;
            }
            break;
        default:
            break;
        }
    }
    // The list has no search of its own: what the author writes after a click on a row goes on
    // to the screen, which puts it in the text, instead of being taken as a jump to a row.
    if (isTypedText(*event)) {
        event->ignore();
        return;
    }
    QListView::keyPressEvent(event);
    // Even a key that moves nothing has turned the keyboard focus mark on above, so the current
    // row is repainted.
    refreshRow(currentIndex());
}

void NavigationListView::focusInEvent(QFocusEvent *event)
{
    // The ring comes with the keyboard, as it does on every control reached by Tab; focus given
    // back (a menu or the rename field closed) keeps what it was.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_keyboardFocus = true;
    else if (event->reason() == Qt::MouseFocusReason)
        m_keyboardFocus = false;
    // The keyboard arrives at the page or chapter the author is in, not at the top of the book.
    if (!currentIndex().isValid() && event->reason() != Qt::MouseFocusReason) {
        // Tries the selected page, then the open chapter, then the first row; in an empty list row
        // stays -1 and nothing becomes current. This comes before the base call, which would
        // otherwise pick a row itself when none is current.
        int row = m_model.rowOfPage(m_model.state().selectedPage - 1);
        if (row < 0 && m_model.state().outline.openChapterId)
            row = m_model.rowOfChapter(*m_model.state().outline.openChapterId);
        if (row < 0 && m_model.rowCount() > 0)
            row = 0;
        if (row >= 0)
            setCurrentIndex(m_model.index(row));
    }
    QListView::focusInEvent(event);
    refreshRow(currentIndex());
}

void NavigationListView::focusOutEvent(QFocusEvent *event)
{
    QListView::focusOutEvent(event);
    // stateOf reads hasFocus, so the current row has to be drawn again once the focus is gone.
    refreshRow(currentIndex());
}

// Selects the open chapter's row and the selected page's row together, replacing what was selected
// before. Either may be missing, in which case its row is -1 and is skipped; with neither, the
// selection ends up empty.
void NavigationListView::showSelection()
{
    QItemSelection selection;
    const NavigationListState &state = m_model.state();
    for (const int row :
        { state.outline.openChapterId ? m_model.rowOfChapter(*state.outline.openChapterId) : -1,
            m_model.rowOfPage(state.selectedPage - 1) }) {
        if (row >= 0)
            selection.select(m_model.index(row), m_model.index(row));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void NavigationListView::startRenaming(const QString &chapterId)
{
    // The chapter menu calls this later with an id it kept, so the chapter may be gone by then.
    const int row = m_model.rowOfChapter(chapterId);
    if (row < 0 || !m_navigation.actions().renameChapter)
        return;
    const QModelIndex index = m_model.index(row);
    setCurrentIndex(index);
    scrollTo(index);
    // Set before the editor opens, so that stateOf already reports the rename while it is being
    // created; taken back if the edit is refused.
    m_renaming = index;
    // AllEditTriggers gets past the NoEditTriggers set in the constructor; the model's flags must
    // still allow editing the row.
    if (!(edit(index, QAbstractItemView::AllEditTriggers, nullptr)))
        m_renaming = QPersistentModelIndex();
    refreshRow(m_renaming);
}

// The id is read from the row the index points to now, not from the one where the rename began, so
// rows inserted or removed above it do not change the answer. If the row itself goes, there is no
// rename to report.
std::optional<QString> NavigationListView::renamingChapter() const
{
    if (!m_renaming.isValid())
        return std::nullopt;
    return m_model.entryOf(m_model.row(m_renaming.row())).id;
}

// Reached when the editor closes, whether the title was committed or dropped. The mark is cleared
// before the base call, so whatever that call sets off, such as the focus coming back, finds no
// rename in progress; the row is repainted afterwards.
void NavigationListView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QPersistentModelIndex was = std::exchange(m_renaming, {});
    QListView::closeEditor(editor, hint);
    refreshRow(was);
}

// The base class sets the scroll step anew whenever it recomputes the geometry, so ours must
// follow each time; set once in the constructor it would be lost.
void NavigationListView::updateGeometries()
{
    QListView::updateGeometries();
    // The wheel moves the list as far as it moves the workspace's other panels, not by rows.
    verticalScrollBar()->setSingleStep(kWheelStep);
}

// Opens the menu at the given position, or under the row's menu button when there is none, as for
// the button itself and the keyboard. The "create-page" row has no menu.
void NavigationListView::openMenuOf(const QModelIndex &index, std::optional<QPoint> globalPosition)
{
    if (!index.isValid())
        return;
    const NavigationListModel::Row row = m_model.row(index.row());
    MorvaneMenuGroups groups;
    if (row.kind == RowKind::chapter) {
        const QString id = m_model.entryOf(row).id;
        // The menu can outlive this call, so the entry holds a copy of the id and a guarded
        // pointer to the view, not references to either.
        groups = navigationChapterMenu(
            m_navigation, m_model.entryOf(row), [view = QPointer<NavigationListView>(this), id] {
                if (view)
                    view->startRenaming(id);
            });
    } else if (row.kind == RowKind::page) {
        groups = navigationPageMenu(m_navigation, row.page);
    } else {
        return;
    }
    if (globalPosition) {
        showMorvaneContextMenu(viewport(), *globalPosition, groups);
        return;
    }
    // Under the row's menu button, its right edges lined up with the button's.
    m_menuOpen = index;
    QRect anchor = m_delegate->partRect(index, visualRect(index), NavigationPart::menu);
    // A row without a menu button on show gives an empty rectangle; the menu then hangs from the
    // tile.
    if (anchor.isEmpty())
        anchor = m_delegate->partRect(index, visualRect(index), NavigationPart::tile);
    // QRect's bottom is its last pixel row, hence the 1; the 4 is the gap. A button at left 180,
    // top 40, 24 by 24, has its bottom at 63 and puts the point at 204, 68.
    const QPoint at
        = viewport()->mapToGlobal(QPoint(anchor.left() + anchor.width(), anchor.bottom() + 1 + 4));
    QFuture<void> closed = showMorvaneContextMenu(viewport(), at, groups);
    // A menu that is already over needs no repaint: the row has not been drawn as open yet.
    if (closed.isFinished()) {
        m_menuOpen = QPersistentModelIndex();
        return;
    }
    refreshRow(m_menuOpen);
    deliveredTo(this, closed).andThen([this] {
        // Runs once the menu has closed and takes the mark off the row, wherever that row stands
        // by then.
        const QPersistentModelIndex was = std::exchange(m_menuOpen, {});
        refreshRow(was);
    });
}

// Runs a whole drag from the grip and returns when it ends. The "create-page" row is never
// dragged, and chapters only while the navigation lets them move.
void NavigationListView::startDragOf(const QModelIndex &index)
{
    const NavigationListModel::Row row = m_model.row(index.row());
    const qreal ratio = devicePixelRatioF();
    if (row.kind == RowKind::createPage
        || (row.kind == RowKind::chapter && !m_navigation.canMoveChapters()))
        return;
    // Created after the checks, because nothing owns it until the drag takes it in setMimeData.
    auto *mime = new QMimeData;
    NavigationDragImage image;
    if (row.kind == RowKind::chapter) {
        // Written as UTF-8, which dropEvent reads back; the two must stay in step.
        mime->setData(WorkspaceNavigation::chapterMime(), m_model.entryOf(row).id.toUtf8());
        const QRect tile = m_delegate->partRect(index, visualRect(index), NavigationPart::tile);
        image = chapterDragImage(
            tile.size(), ratio, [this, index, width = tile.width()](QPainter &painter) {
                m_delegate->paintChapterTile(painter, index, width);
            });
    } else {
        // A page travels as its chapter's id and its 0-based number, so it can be told apart from
        // a page of another chapter.
        mime->setData(WorkspaceNavigation::pageMime(),
            WorkspaceNavigation::encodePage({ m_model.entryOf(row).id, row.page }));
        image = pageDragImage(m_model.bookPageOf(row.page), ratio);
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(image.pixmap);
    drag->setHotSpot(image.hotSpot);
    m_dragging = index;
    refreshRow(m_dragging);
    // exec runs its own event loop, in which the view may be destroyed; no member may be touched
    // after it until the pointer is checked. Its result is not needed, as the drop handler does
    // the move.
    const QPointer<NavigationListView> self(this);
    drag->exec(Qt::MoveAction);
    if (!self)
        return;
    const QPersistentModelIndex was = std::exchange(m_dragging, {});
    refreshRow(was);
}

// For a page or the "create-page" row this is the entry of the chapter it belongs to.
int NavigationListView::entryOfRow(int row) const
{
    return m_model.row(row).chapter;
}

// Measured from the chapter's own row, whichever row of the entry the caller started from. An
// entry out of range gives an empty rectangle.
QRect NavigationListView::entryRect(int entry) const
{
    const QList<ChapterEntry> &entries = m_model.state().outline.entries;
    if (entry < 0 || entry >= entries.size())
        return {};
    const int row = m_model.rowOfChapter(entries[entry].id);
    return m_delegate->partRect(
        m_model.index(row), visualRect(m_model.index(row)), NavigationPart::entry);
}

// Gives the place among the entries as they stand, the dragged chapter still counted, from 0 up to
// their number. Over entry 2 the upper half gives 2 and the lower half 3. A page row counts as its
// chapter's entry, so an open chapter is split at the middle of the entry, not of the row.
int NavigationListView::insertionAt(QPoint point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        // Above the first row or below the last.
        return point.y() < 0 || m_model.rowCount() == 0
            ? 0
            : int(m_model.state().outline.entries.size());
    }
    const int entry = entryOfRow(index.row());
    return point.y() < entryRect(entry).center().y() ? entry : entry + 1;
}

// Changes nothing, and serves the enter, move and drop handlers alike, so a drop lands where the
// highlight last said it would. Kind none means that the position refuses the drop.
NavigationListView::DropTarget NavigationListView::dropTargetAt(
    const QMimeData *mime, QPoint point) const
{
    DropTarget target;
    if (!mime)
        return target;
    // Chapter data settles the matter here: if chapters cannot move, the answer is none and the
    // data is not tried as a page.
    if (mime->hasFormat(WorkspaceNavigation::chapterMime())) {
        if (m_navigation.canMoveChapters()) {
            target.kind = DropTarget::Kind::chapterInsertion;
            target.insertion = insertionAt(point);
        }
        return target;
    }
    const auto page = WorkspaceNavigation::decodePage(mime->data(WorkspaceNavigation::pageMime()));
    const QModelIndex index = indexAt(point);
    if (!page || !index.isValid())
        return target;
    const NavigationListModel::Row &row = m_model.row(index.row());
    // A page goes onto a chapter's row or to the place of another page, each if the navigation
    // accepts it; the "create-page" row takes nothing.
    if (row.kind == RowKind::chapter
        && m_navigation.acceptsPageOnChapter(*page, m_model.entryOf(row).id)) {
        target.kind = DropTarget::Kind::pageOnChapter;
        target.row = index;
    } else if (row.kind == RowKind::page && m_navigation.acceptsPageAt(*page, row.page)) {
        target.kind = DropTarget::Kind::pageAt;
        target.row = index;
    }
    return target;
}

void NavigationListView::showDropTarget(const DropTarget &target)
{
    const std::optional<int> insertion = target.kind == DropTarget::Kind::chapterInsertion
        ? std::optional(target.insertion)
        : std::nullopt;
    // Move events come in quick succession, so only a change repaints. The line lies between
    // entries and its old place must be cleared too, so the whole viewport is redrawn; for a row
    // target the two rows are enough.
    if (insertion != m_insertion) {
        m_insertion = insertion;
        viewport()->update();
    }
    if (m_dropRow != target.row) {
        const QPersistentModelIndex was
            = std::exchange(m_dropRow, QPersistentModelIndex(target.row));
        refreshRow(was);
        refreshRow(m_dropRow);
    }
}

void NavigationListView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    const bool ours = mime
        && ((mime->hasFormat(WorkspaceNavigation::chapterMime()) && m_navigation.canMoveChapters())
            || mime->hasFormat(WorkspaceNavigation::pageMime()));
    if (!ours) {
        event->ignore();
        return;
    }
    // Taken for the whole list; each position then says whether it would take the drop.
    event->acceptProposedAction();
    // The base handler is not called, so the state it would set is set here; dragLeaveEvent and
    // dropEvent reset it.
    setState(QAbstractItemView::DraggingState);
    showDropTarget(dropTargetAt(mime, event->position().toPoint()));
}

void NavigationListView::dragMoveEvent(QDragMoveEvent *event)
{
    // Scrolls the list while the pointer rests near its edges.
    QListView::dragMoveEvent(event);
    // Judged after the base call, which accepts or ignores the event by its own rules; the answer
    // given last is the one that counts.
    const DropTarget target = dropTargetAt(event->mimeData(), event->position().toPoint());
    showDropTarget(target);
    if (target.kind == DropTarget::Kind::none)
        event->ignore();
    else
        event->acceptProposedAction();
}

void NavigationListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QListView::dragLeaveEvent(event);
    setState(QAbstractItemView::NoState);
    // An empty target clears both the insertion line and the highlighted row.
    showDropTarget({});
}

void NavigationListView::dropEvent(QDropEvent *event)
{
    // Worked out afresh from the drop's own position, not taken from the last move.
    const DropTarget target = dropTargetAt(event->mimeData(), event->position().toPoint());
    setState(QAbstractItemView::NoState);
    showDropTarget({});
    if (target.kind == DropTarget::Kind::none) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QMimeData &mime = *event->mimeData();
    // Acted on once the drag's own loop has ended, before the owner rebuilds the list under it.
    QPointer<WorkspaceNavigation> navigation(&m_navigation);
    if (target.kind == DropTarget::Kind::chapterInsertion) {
        // The id and the place are copied into the call, as the event's data may be gone when it
        // runs. With the navigation as context, the call is dropped if the navigation is destroyed
        // first.
        QTimer::singleShot(0, &m_navigation,
            [navigation, id = QString::fromUtf8(mime.data(WorkspaceNavigation::chapterMime())),
                insertion = target.insertion] { navigation->dropChapter(id, insertion); });
        return;
    }
    // Dereferenced without a check: a page target is returned only after this same data has been
    // decoded.
    const PageDragData page
        = *WorkspaceNavigation::decodePage(mime.data(WorkspaceNavigation::pageMime()));
    // Read now, while the row is still the one under the pointer; the queued calls carry the
    // chapter's id or the page number, not the row.
    const NavigationListModel::Row &row = m_model.row(target.row.row());
    if (target.kind == DropTarget::Kind::pageOnChapter) {
        QTimer::singleShot(0, &m_navigation, [navigation, page, id = m_model.entryOf(row).id] {
            navigation->dropPageOnChapter(page, id);
        });
    } else {
        QTimer::singleShot(0, &m_navigation,
            [navigation, page, index = row.page] { navigation->dropPageAt(page, index); });
    }
}

} // namespace morvane
