/*
 * Builds and paints the navigation's chapter list from nested widgets: the list holds chapter
 * items, each item holds a tile and a strip of page rows. Each tile and row keeps a copy of its
 * entry plus hover, focus and menu flags, and its refresh() turns these into texts, colours and
 * visible buttons. User input goes out through the owner's WorkspaceNavigation, either by its
 * action callbacks or by its drop and delete methods. Drops are passed on through zero timers,
 * because acting on them may rebuild the widgets that are still handling the event. Callbacks in
 * the action set may be empty, so they are tested before use.
 */
#include "features/workspace/presentation/navigation_rows.h"

#include "core/ui/morvane_context_menu.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_theme.h"
#include "features/workspace/presentation/workspace_navigation.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace morvane {
namespace {

// Shared by the open chapter's tile and by page rows under the pointer, focus or an open menu.
const QColor kOpenTileHover(0xF3, 0xF3, 0xF0);
const QColor kTileHover(0xEC, 0xEC, 0xE7);
// Fills a tile or row under a drag, but also the selected page and the line along the list's left
// edge, so a new value changes them together.
const QColor kDropFill(0xE8, 0xF1, 0xFF);
const QColor kOpenNumber(0x24, 0x5F, 0xC7);
const QColor kRowButtonHover(0xEA, 0xEA, 0xE6);
const QColor kPageLabel(0xC4, 0xC4, 0xC4);
// The minimum width of a chapter tile's right part and the fixed width of a page row's. A 26 px
// menu button and a 26 px handle take 52 of the 54 px.
constexpr int kRightPart = 54;
constexpr int kPageNumberColumn = 38;

// No change kind gives the caller's ordinary colour. The last return covers a value outside the
// listed enumerators and keeps the function returning on every path.
QColor changeColour(std::optional<WorkingChangeKind> kind, const QColor &otherwise)
{
    if (!kind)
        return otherwise;
    switch (*kind) {
    case WorkingChangeKind::added:
        return theme::kChangeAdded;
    case WorkingChangeKind::modified:
        return theme::kChangeModified;
    case WorkingChangeKind::deleted:
        return theme::kDanger;
    }
    return otherwise;
}

void setColour(QLabel *label, const QColor &colour)
{
    // Works on a copy of the label's palette, so its other colour roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Qt 6.4 cannot switch on a font's tabular figures; the numbers keep Inter's own widths.
QFont tabular(QFont font)
{
    return font;
}

// The ignored horizontal policy keeps the text's own width out of the layout: a long title cannot
// widen its row, and setting a shortened text cannot feed back into the label's width. The layout
// must give the label its room by stretch.
QLabel *elidingLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

void setElided(QLabel *label, const QString &text)
{
    // The whole text is kept in a property because the label itself holds the shortened one.
    // Eliding again from text() after the row grew could never bring the lost letters back. The
    // cut is measured with the label's current font and width, so the font must be set first.
    label->setProperty("fullText", text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, label->width())));
}

// Re-elides a title label whenever it is resized.
class ElideOnResize : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast is unchecked, so this filter may be installed on a QLabel only. Returning false
        // lets the label handle its resize as usual.
        if (event->type() == QEvent::Resize) {
            auto *label = static_cast<QLabel *>(watched);
            setElided(label, label->property("fullText").toString());
        }
        return false;
    }
};

void elideAlways(QLabel *label)
{
    // The label is the filter's parent, so the filter is destroyed with it.
    label->installEventFilter(new ElideOnResize(label));
}

// What follows the pointer during a drag: the row on paper, lifted by the toolbar's shadows.
QPixmap dragPixmapOf(QWidget *widget, bool paper)
{
    // The pixmap is the widget plus a shadow margin on every side, in device pixels. For a 170 by
    // 36 widget, a reach of 20 and a ratio of 2 it is (210 by 76) * 2 = 420 by 152. Hot spots set
    // by the callers must therefore add the same reach.
    const QList<MorvaneShadow> shadows = floatingCardShadows();
    const int reach = shadowReach(shadows);
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap pixmap((widget->size() + QSize(2 * reach, 2 * reach)) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(reach, reach, widget->width(), widget->height());
    paintMorvaneShadows(painter, card, 9, shadows);
    // With `paper` a rounded card is drawn beneath the grabbed widget, for a widget that has no
    // background of its own. The page card brings its own from a style sheet and passes false.
    if (paper) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::kPaper);
        painter.drawRoundedRect(card, 9, 9);
    }
    painter.drawPixmap(QPointF(reach, reach), widget->grab());
    return pixmap;
}

} // namespace

// --- small parts ----------------------------------------------------------------------------

RowIconButton::RowIconButton(const QString &key, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(key);
    setAccessibleName(label);
    setToolTip(label);
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    // Hover tracking repaints the button as the pointer enters or leaves, which paintEvent needs
    // since it asks underMouse() for its colours. Tab focus alone means that a click on the button
    // does not move the keyboard focus to it.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

void RowIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool over = underMouse() || isDown();
    if (over) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRowButtonHover);
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    // The 15 px icon is centred in the 26 px button: (26 - 15) / 2 = 5.5.
    painter.drawPixmap(QPointF(5.5, 5.5), morvaneIconPixmap(icons::kMore,
        over ? theme::kInk : theme::kSecondaryText, 15, devicePixelRatioF()));
}

RowDragHandle::RowDragHandle(const QString &key, const QString &label, QSize size, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(key);
    setAccessibleName(label);
    setToolTip(label);
    setFixedSize(size);
    setCursor(Qt::OpenHandCursor);
}

void RowDragHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_dragging)
        painter.setOpacity(0.35);
    const QPixmap grip = morvaneIconPixmap(icons::kGrip, theme::kHint, 14, devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - 14) / 2.0, (height() - 14) / 2.0), grip);
}

void RowDragHandle::mousePressEvent(QMouseEvent *event)
{
    // A press by another button leaves m_pressed empty, so a later move cannot start a drag. The
    // event is accepted so that it does not travel up to the tile, where a press selects the
    // chapter or page.
    if (event->button() == Qt::LeftButton)
        m_pressed = event->position().toPoint();
    event->accept();
}

void RowDragHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !startDrag)
        return;
    // The pointer must travel the platform's drag distance from the press, measured as |dx| +
    // |dy|. With a distance of 10, a move by (6, 3) gives 9 and is still a click, while (6, 4)
    // starts the drag.
    if ((event->position().toPoint() - *m_pressed).manhattanLength()
        < QApplication::startDragDistance())
        return;
    // The press is forgotten before the drag starts, because the release that ends a drag goes to
    // the drag and not to mouseReleaseEvent. Left set, it would let a later move start a second
    // drag.
    m_pressed.reset();
    m_dragging = true;
    update();
    // startDrag runs the drag to its end before it returns, and events are handled meanwhile, so
    // the handle may be destroyed inside the call. The guarded pointer must be tested before any
    // member is touched again.
    QPointer<RowDragHandle> self(this);
    startDrag();
    if (self) {
        m_dragging = false;
        update();
    }
}

void RowDragHandle::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed.reset();
}

NavigationDropArea::NavigationDropArea(QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

void NavigationDropArea::dragEnterEvent(QDragEnterEvent *event)
{
    // An empty `accepts` refuses everything. Ignoring the enter event also keeps `hovered` from
    // being called, so a refused drag leaves no highlight.
    if (!event->mimeData() || !accepts || !accepts(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (hovered)
        hovered(true);
}

void NavigationDropArea::dragLeaveEvent(QDragLeaveEvent *)
{
    if (hovered)
        hovered(false);
}

void NavigationDropArea::dropEvent(QDropEvent *event)
{
    // A drop arrives in place of a leave event, so the highlight has to be taken off here, even
    // when the data is then refused.
    if (hovered)
        hovered(false);
    // Asked again at the drop, since what is allowed may have changed since the drag entered. It
    // also lets the `dropped` handlers decode the same data without testing the result.
    if (!event->mimeData() || !accepts || !accepts(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (dropped)
        dropped(*event->mimeData());
}

// --- chapter list ---------------------------------------------------------------------------

NavigationChapterList::NavigationChapterList(WorkspaceNavigation &navigation, QWidget *parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("chapter-list"));
    m_column->setContentsMargins(4, 0, 0, 0);
    m_column->setSpacing(3);
    // The stretch keeps a short list at the top. It is a layout item without a widget, which is
    // why the loops over the column skip items that are not chapter items.
    m_column->addStretch(1);
    setAcceptDrops(true);
}

// Counts the chapters whose middle lies at or above the pointer; the result runs from 0 to the
// number of chapters. With three chapters, a pointer between the middles of the first and second
// gives 1, and one below the last middle gives 3. A dragged chapter that is in the list is counted
// too.
int NavigationChapterList::insertionAt(QPoint position) const
{
    int index = 0;
    for (int i = 0; i < m_column->count(); ++i) {
        auto *item = qobject_cast<NavigationChapterItem *>(m_column->itemAt(i)->widget());
        if (!item)
            continue;
        if (position.y() < item->geometry().center().y())
            return index;
        ++index;
    }
    return index;
}

void NavigationChapterList::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, 2, height()), kDropFill);
    if (!m_insertion)
        return;
    // Where the dragged chapter would land.
    int y = 0;
    // The marker goes just above the chapter at the insertion index. When the index equals the
    // number of chapters the loop runs out, and `y` keeps the place just below the last one.
    int index = 0;
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget *item = m_column->itemAt(i)->widget();
        if (!qobject_cast<NavigationChapterItem *>(item))
            continue;
        if (index == *m_insertion) {
            y = item->geometry().top() - 2;
            break;
        }
        y = item->geometry().bottom() + 2;
        ++index;
    }
    painter.fillRect(QRect(4, y - 1, width() - 4, 2), theme::kAccent);
}

void NavigationChapterList::dragEnterEvent(QDragEnterEvent *event)
{
    // The MIME type tells a chapter drag from a page drag; an ignored event is left for other
    // widgets to take.
    if (!m_navigation.canMoveChapters() || !event->mimeData()
        || !event->mimeData()->hasFormat(WorkspaceNavigation::chapterMime())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_insertion = insertionAt(event->position().toPoint());
    update();
}

void NavigationChapterList::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(WorkspaceNavigation::chapterMime())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_insertion = insertionAt(event->position().toPoint());
    update();
}

void NavigationChapterList::dragLeaveEvent(QDragLeaveEvent *)
{
    m_insertion.reset();
    update();
}

void NavigationChapterList::dropEvent(QDropEvent *event)
{
    // The marker is cleared first, so it disappears whether or not the data is accepted.
    m_insertion.reset();
    update();
    if (!event->mimeData() || !event->mimeData()->hasFormat(WorkspaceNavigation::chapterMime())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QString id = QString::fromUtf8(event->mimeData()->data(WorkspaceNavigation::chapterMime()));
    // Leave the drag's own loop before the owner rebuilds the list under it.
    QTimer::singleShot(0, &m_navigation,
        [navigation = &m_navigation, id, insertion = insertionAt(event->position().toPoint())] {
            navigation->dropChapter(id, insertion);
        });
}

// --- chapter item ---------------------------------------------------------------------------

NavigationChapterItem::NavigationChapterItem(
    WorkspaceNavigation &navigation, const ChapterEntry &entry, QWidget *parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_entry(entry)
    , m_dropTarget(new NavigationDropArea(this))
    , m_group(new QWidget(m_dropTarget))
    , m_tile(new ChapterTile(navigation, entry, m_group))
    , m_pages(new QWidget(m_group))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_dropTarget);
    auto *dropColumn = new QVBoxLayout(m_dropTarget);
    dropColumn->setContentsMargins(0, 0, 0, 0);
    dropColumn->addWidget(m_group);
    auto *groupColumn = new QVBoxLayout(m_group);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(0);
    groupColumn->addWidget(m_tile);
    groupColumn->addWidget(m_pages);
    // The page strip has no layout, so its resizes are watched here to place the rows anew.
    m_pages->installEventFilter(this);

    // The whole item, tile and pages alike, takes a page dropped on this chapter. Data that does
    // not decode as a page is refused, and the id is read from m_entry at the time of the call, so
    // a later setEntry is respected.
    m_dropTarget->accepts = [this](const QMimeData &mime) {
        const auto page = WorkspaceNavigation::decodePage(mime.data(WorkspaceNavigation::pageMime()));
        return page && m_navigation.acceptsPageOnChapter(*page, m_entry.id);
    };
    m_dropTarget->hovered = [this](bool over) { m_tile->setPageOver(over); };
    m_dropTarget->dropped = [this](const QMimeData &mime) {
        const auto page = WorkspaceNavigation::decodePage(mime.data(WorkspaceNavigation::pageMime()));
        // The page is dereferenced without a test because the drop area ran `accepts` on the same
        // data just before, and that demands a decoded page.
        QTimer::singleShot(0, &m_navigation,
            [navigation = &m_navigation, page = *page, id = m_entry.id] {
                navigation->dropPageOnChapter(page, id);
            });
    };
    setEntry(entry);
}

// Can be called again for an item already shown. An open chapter gets its page rows separately
// through setPageRows; closing one lets its rows go at once.
void NavigationChapterItem::setEntry(const ChapterEntry &entry)
{
    m_entry = entry;
    setObjectName(QStringLiteral("chapter-entry-") + entry.id);
    m_dropTarget->setObjectName(QStringLiteral("page-drop-chapter-") + entry.id);
    m_group->setObjectName(entry.open ? QStringLiteral("chapter-group-") + entry.id : QString());
    m_tile->setEntry(entry);
    m_pages->setVisible(entry.open);
    if (!entry.open)
        setPageRows({}, 0);
    update();
}

namespace {

// The page strip: a small gap above the first row, side insets, and the "Новая страница"
// button below the last row.
constexpr int kStripTop = 1 + 4;
constexpr int kStripSide = 6;
constexpr int kStripBottom = 6;
constexpr int kCreatePageGap = 2;
constexpr int kCreatePageIndent = 12;

} // namespace

// Pages sit at a fixed pitch, so a page's place follows from its index alone. Passing the page
// count gives the bottom edge of the last row, which is how the strip's height and the button's
// place are found.
int NavigationChapterItem::pageRowTop(int index)
{
    return kStripTop + index * NavigationPageRow::kHeight;
}

// Takes over the rows to show. The list may hold fewer rows than `pageCount`, since each is placed
// by its page index and the height covers the full count. A row left out of a later call is
// deleted here, so the caller must not use it afterwards.
void NavigationChapterItem::setPageRows(QList<NavigationPageRow *> rows, int pageCount)
{
    const bool creates = bool(m_navigation.actions().createPage);
    // Nothing is rebuilt for an unchanged list. The presence of the button is compared as well,
    // since the create action may appear or go while the rows stay the same.
    if (rows == m_pageRows && pageCount == m_pageCount && creates == bool(m_createPage))
        return;
    // Rows no longer listed go; the "Новая страница" button stays last.
    for (NavigationPageRow *row : std::as_const(m_pageRows)) {
        if (!rows.contains(row)) {
            // It may be the row whose menu asked for this; it goes once that returns.
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
    }
    m_pageRows = std::move(rows);
    m_pageCount = pageCount;
    if (creates && !m_createPage) {
        m_createPage = new QPushButton(QStringLiteral("Новая страница"), m_pages);
        m_createPage->setObjectName(QStringLiteral("create-page"));
        m_createPage->setIcon(QIcon(morvaneIconPixmap(icons::kPlus, theme::kInk, 13, devicePixelRatioF())));
        m_createPage->setIconSize(QSize(13, 13));
        theme::applyButtonLook(*m_createPage, theme::ButtonLook::ghost, 30);
        // Setting a style sheet replaces the old one, so the alignment is appended to the look
        // applied just before; the other order would lose it.
        m_createPage->setStyleSheet(m_createPage->styleSheet()
            + QStringLiteral("QPushButton { text-align: left; }"));
        m_createPage->setFont(theme::interfaceFont(11.5, QFont::DemiBold));
        connect(m_createPage, &QPushButton::clicked, this, [this] {
            // The action is looked up at the click and not captured, so a replaced or removed
            // callback takes effect at once.
            if (m_navigation.actions().createPage)
                m_navigation.actions().createPage();
        });
    } else if (!creates && m_createPage) {
        delete std::exchange(m_createPage, nullptr);
    }
    // The height follows from the page count, not from the rows present, so the strip keeps its
    // full length when only some pages have rows. For 10 pages without the button it is 5 + 10 row
    // heights + 6; with neither rows nor button it is 0.
    int height = pageRowTop(m_pageCount);
    if (m_createPage)
        height += kCreatePageGap + m_createPage->sizeHint().height();
    m_pages->setFixedHeight(m_pageRows.isEmpty() && !m_createPage ? 0 : height + kStripBottom);
    // Placing comes before the tab order is set: it gives new rows their parent, and Qt links two
    // widgets in the tab order only when they share a window.
    placePageRows();
    // Tab walks the pages in order, whichever rows were reused for which page.
    QWidget *previous = nullptr;
    for (NavigationPageRow *row : std::as_const(m_pageRows))
        previous = row->chainTabOrder(previous);
    if (previous && m_createPage)
        QWidget::setTabOrder(previous, m_createPage);
}

void NavigationChapterItem::placePageRows()
{
    const int width = m_pages->width() - 2 * kStripSide;
    for (NavigationPageRow *row : std::as_const(m_pageRows)) {
        // setParent hides a widget, so the show() below is needed for a row that has just joined
        // the strip.
        if (row->parentWidget() != m_pages)
            row->setParent(m_pages);
        row->setGeometry(kStripSide, pageRowTop(row->page().index), width, NavigationPageRow::kHeight);
        // The strip has no layout, so showing a row costs nothing above it.
        row->show();
    }
    if (m_createPage) {
        const QSize size = m_createPage->sizeHint();
        m_createPage->setGeometry(kStripSide + kCreatePageIndent,
            pageRowTop(m_pageCount) + kCreatePageGap, size.width(), size.height());
        m_createPage->show();
    }
}

bool NavigationChapterItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pages && event->type() == QEvent::Resize)
        placePageRows();
    return QWidget::eventFilter(watched, event);
}

void NavigationChapterItem::paintEvent(QPaintEvent *)
{
    if (!m_entry.open)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the 1 px pen on whole pixels, which keeps the border sharp. The
    // drop area fills this item without margins, so the group's geometry can be used here
    // unconverted.
    const QRectF group = QRectF(m_group->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme::kBorder, 1));
    painter.setBrush(theme::kPaper);
    painter.drawRoundedRect(group, 9, 9);
    // The rule divides the tile from the strip, so it is left out when the strip is empty.
    if (!m_pageRows.isEmpty() || m_createPage) {
        const int y = m_group->y() + m_tile->height() + 0;
        painter.fillRect(QRect(m_group->x() + 6, y, m_group->width() - 12, 1), theme::kRule);
    }
}

// --- chapter tile ---------------------------------------------------------------------------

ChapterTile::ChapterTile(WorkspaceNavigation &navigation, const ChapterEntry &entry, QWidget *parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_entry(entry)
    , m_number(new QLabel(this))
    , m_title(elidingLabel(this))
    , m_field(new QLineEdit(this))
    , m_pagesLabel(new QLabel(this))
{
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(0);
    auto *interaction = new QWidget(this);
    interaction->setObjectName(QStringLiteral("chapter-title-interaction-") + entry.id);
    // Presses on the number and title pass through to the tile, whose mousePressEvent selects the
    // chapter or opens the menu.
    interaction->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *left = new QHBoxLayout(interaction);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(9);
    m_number->setParent(interaction);
    m_number->setFixedWidth(22);
    m_number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_number->setFont(tabular(theme::interfaceFont(10.5, QFont::Bold)));
    m_title->setParent(interaction);
    elideAlways(m_title);
    left->addWidget(m_number);
    left->addWidget(m_title, 1);
    row->addWidget(interaction, 1);

    m_field->setObjectName(QStringLiteral("rename-chapter-field-") + entry.id);
    m_field->setFont(theme::interfaceFont(12.5, QFont::Medium));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { padding: 1px 6px; }"));
    m_field->setText(entry.title);
    m_field->hide();
    // The filter is what ends a rename: it sees Return, Escape and the loss of focus before the
    // field does.
    m_field->installEventFilter(this);
    left->addWidget(m_field, 1);

    auto *right = new QWidget(this);
    // A long page count ("12 страниц") widens the part rather than being cut.
    right->setMinimumWidth(kRightPart);
    auto *rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(0);
    rightRow->addStretch(1);
    m_pagesLabel->setParent(right);
    m_pagesLabel->setFont(tabular(theme::interfaceFont(9.5, QFont::DemiBold)));
    setColour(m_pagesLabel, kPageLabel);
    m_pagesLabel->setContentsMargins(0, 0, 10, 0);
    rightRow->addWidget(m_pagesLabel);
    // Whether the tile has a menu button and a handle is settled here, once, from the actions
    // present when it is built. Elsewhere both pointers must be tested, as either may be null.
    const auto &actions = m_navigation.actions();
    if (actions.renameChapter || actions.deleteChapter || actions.moveChapter
        || actions.chapterHistory) {
        m_menu = new RowIconButton(
            QStringLiteral("chapter-menu-") + entry.id, QStringLiteral("Действия с главой"), right);
        connect(m_menu, &QAbstractButton::clicked, this, [this] { openMenu(std::nullopt); });
        rightRow->addWidget(m_menu);
    }
    if (m_navigation.canMoveChapters()) {
        m_handle = new RowDragHandle(QStringLiteral("drag-chapter-") + entry.id,
            QStringLiteral("Перетащить главу"), QSize(26, kHeight), right);
        m_handle->startDrag = [this] {
            auto *mime = new QMimeData;
            mime->setData(WorkspaceNavigation::chapterMime(), m_entry.id.toUtf8());
            auto *drag = new QDrag(this);
            drag->setMimeData(mime);
            const int reach = shadowReach(floatingCardShadows());
            drag->setPixmap(dragPixmapOf(this, true));
            // The pointer holds the card by the middle of the handle, which is the last 26 px of
            // the tile. With a width of 240 and a reach of 20 the x is 20 + 240 - 13 = 247.
            drag->setHotSpot(QPoint(reach + width() - 13, reach + kHeight / 2));
            drag->exec(Qt::MoveAction);
        };
        rightRow->addWidget(m_handle);
    } else {
        rightRow->addSpacing(6);
    }
    row->addWidget(right);
    refresh();
}

ChapterTile::~ChapterTile()
{
    // The field loses its focus while it is destroyed; that is no commit.
    m_field->removeEventFilter(this);
}

void ChapterTile::setEntry(const ChapterEntry &entry)
{
    const bool titleChanged = entry.title != m_entry.title;
    m_entry = entry;
    // A title that changes during a rename does not overwrite what is being typed. commitRename
    // then compares the typed text with the new title.
    if (titleChanged && !m_renaming)
        m_field->setText(entry.title);
    refresh();
}

bool ChapterTile::actionsShown() const
{
    return m_entry.open || m_hovered || hasFocus() || m_menuOpen;
}

// Derives every child's text, colour and visibility from the entry and the flags. Whoever changes
// a flag used here must call it afterwards; repeating it does no harm.
void ChapterTile::refresh()
{
    setObjectName(QStringLiteral("chapter-tile-") + m_entry.id);
    m_title->setObjectName(QStringLiteral("chapter-title-text-") + m_entry.id);
    setAccessibleName(QStringLiteral("Глава %1: %2").arg(m_entry.number).arg(m_entry.title));
    // Padded with zeros to two digits: 7 becomes "07", 12 stays "12", and 104 is not cut.
    m_number->setText(QStringLiteral("%1").arg(m_entry.number, 2, 10, QLatin1Char('0')));
    setColour(m_number, m_entry.open ? kOpenNumber : theme::kHint);
    m_title->setFont(theme::interfaceFont(12.5, m_entry.open ? QFont::Bold : QFont::Medium));
    setColour(m_title, changeColour(m_entry.changeKind, theme::kInk));
    // Has to follow setFont, because the open chapter's bold text is wider and the cut is measured
    // with the font then set.
    setElided(m_title, m_entry.title);
    m_title->setVisible(!m_renaming);
    m_field->setVisible(m_renaming);
    m_pagesLabel->setText(m_entry.pageCount
            ? QString::number(*m_entry.pageCount) + QLatin1Char(' ') + pagesWord(*m_entry.pageCount)
            : QString());
    // The page count and the buttons share the right part, so one hides whenever the other shows.
    // An unknown count leaves the label empty.
    const bool shown = actionsShown();
    m_pagesLabel->setVisible(!shown);
    if (m_menu)
        m_menu->setVisible(shown);
    if (m_handle)
        m_handle->setVisible(shown);
    update();
}

void ChapterTile::setPageOver(bool over)
{
    m_pageOver = over;
    update();
}

void ChapterTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // An open tile has square corners because the rounded outline is drawn around the whole group
    // by the item behind it.
    const double radius = m_entry.open ? 0 : 9;
    QColor fill(Qt::transparent);
    // A page held over the tile wins over hover and focus, and is the one state that also gets an
    // outline.
    if (m_pageOver)
        fill = kDropFill;
    else if (m_hovered || hasFocus() || m_menuOpen)
        fill = m_entry.open ? kOpenTileHover : kTileHover;
    painter.setBrush(fill);
    painter.setPen(m_pageOver ? QPen(theme::kAccent, 1) : Qt::NoPen);
    painter.drawRoundedRect(box, radius, radius);
}

void ChapterTile::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    refresh();
}

void ChapterTile::leaveEvent(QEvent *)
{
    m_hovered = false;
    refresh();
}

void ChapterTile::focusInEvent(QFocusEvent *)
{
    refresh();
}

void ChapterTile::focusOutEvent(QFocusEvent *)
{
    refresh();
}

void ChapterTile::mousePressEvent(QMouseEvent *event)
{
    // A right press never selects the chapter, and during a rename it does nothing.
    if (event->button() == Qt::RightButton) {
        if (!m_renaming)
            openMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && !m_renaming && m_navigation.actions().selectChapter)
        m_navigation.actions().selectChapter(m_entry.id);
}

void ChapterTile::keyPressEvent(QKeyEvent *event)
{
    // During a rename Return belongs to the field, whose filter handles it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_renaming) {
        if (m_navigation.actions().selectChapter)
            m_navigation.actions().selectChapter(m_entry.id);
        return;
    }
    if (event->key() == Qt::Key_F2 && m_navigation.actions().renameChapter) {
        startRenaming();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChapterTile::startRenaming()
{
    m_renaming = true;
    m_field->setText(m_entry.title);
    m_field->selectAll();
    refresh();
    // The focus moves once the key press or menu click that began the rename has been dealt with.
    // With the field as context, the call is dropped if the field is destroyed before then.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

void ChapterTile::commitRename()
{
    if (!m_renaming)
        return;
    // The flag must fall before refresh(): hiding the field takes its focus, and that FocusOut
    // calls commitRename again, which now returns at the test above. Otherwise one rename would be
    // reported twice.
    m_renaming = false;
    const QString title = m_field->text().trimmed();
    refresh();
    // An empty or unchanged title is not reported: " Intro " typed over "Intro" trims to the same
    // text and ends the rename quietly. The callback comes last because it may lead to this tile
    // being destroyed.
    if (title.isEmpty() || title == m_entry.title || !m_navigation.actions().renameChapter)
        return;
    m_navigation.actions().renameChapter(m_entry.id, title);
}

void ChapterTile::cancelRename()
{
    if (!m_renaming)
        return;
    // Cleared before refresh() for the same reason as in commitRename; here the FocusOut from the
    // hidden field would otherwise commit a rename that was cancelled.
    m_renaming = false;
    m_field->setText(m_entry.title);
    refresh();
}

bool ChapterTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // A rename ended from the keyboard leaves the keyboard on the tile: the field goes,
            // and the next widget would take it (a row's menu button, opened by the next space).
            const QPointer<ChapterTile> self(this);
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                commitRename();
                if (self)
                    setFocus(Qt::OtherFocusReason);
                // The key stops here. A line edit passes Return on to its parent, and the tile, no
                // longer renaming, would take it as a request to select the chapter.
                return true;
            }
            if (key == Qt::Key_Escape) {
                cancelRename();
                if (self)
                    setFocus(Qt::OtherFocusReason);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field by Tab or by a click elsewhere keeps the typed title. The event
            // itself goes on to the field.
            commitRename();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A position means a right click, and the menu opens there; none means the menu button was
// clicked, so m_menu exists on that path. The entries hold copies of the id and the callbacks or
// guarded pointers, since the tile may be gone when one is chosen.
void ChapterTile::openMenu(std::optional<QPoint> globalPosition)
{
    const auto &actions = m_navigation.actions();
    const QString id = m_entry.id;
    // Numbers start at 1, indexes at 0. The first of three chapters has index 0 and is offered
    // only a move down, to 1; the last has index 2, which is not below 3 - 1, and is offered only
    // a move up.
    const int index = m_entry.number - 1;
    const int count = int(m_navigation.outline().entries.size());
    QPointer<ChapterTile> self(this);
    MorvaneMenuGroups groups(3);
    if (actions.renameChapter) {
        groups[0].append(MorvaneMenuAction(QStringLiteral("Переименовать"), icons::kEdit, [self] {
            if (self)
                self->startRenaming();
        }).withKey(QStringLiteral("rename-chapter-") + id).withTrailing(QStringLiteral("F2")));
    }
    if (actions.chapterHistory) {
        groups[0].append(MorvaneMenuAction(QStringLiteral("История главы"), icons::kHistory,
            [history = actions.chapterHistory, id] { history(id); })
                .withKey(QStringLiteral("history-chapter-") + id));
    }
    if (actions.moveChapter) {
        if (index > 0) {
            groups[1].append(MorvaneMenuAction(QStringLiteral("Переместить выше"), icons::kArrowUp,
                [move = actions.moveChapter, id, index] { move(id, index - 1); })
                    .withKey(QStringLiteral("move-up-chapter-") + id));
        }
        if (index < count - 1) {
            groups[1].append(MorvaneMenuAction(QStringLiteral("Переместить ниже"),
                icons::kArrowDown, [move = actions.moveChapter, id, index] { move(id, index + 1); })
                    .withKey(QStringLiteral("move-down-chapter-") + id));
        }
    }
    if (m_navigation.canDeleteChapters()) {
        QPointer<WorkspaceNavigation> navigation(&m_navigation);
        groups[2].append(MorvaneMenuAction(QStringLiteral("Удалить главу"), icons::kTrash,
            [navigation, entry = m_entry] {
                if (navigation)
                    navigation->askToDeleteChapter(entry);
            })
                .withKey(QStringLiteral("delete-chapter-") + id)
                .withDestructive(true));
    }
    QFuture<void> closed = globalPosition
        ? showMorvaneContextMenu(this, *globalPosition, groups)
        : showMorvaneMenuAt(m_menu, groups, Qt::AlignBottom | Qt::AlignRight);
    // The button must stay visible while its menu is open, though the pointer has left the tile
    // for the menu. A menu that has already closed needs no flag. With the tile as context, the
    // continuation does not run on a destroyed tile.
    if (!globalPosition && !closed.isFinished()) {
        m_menuOpen = true;
        refresh();
        closed.then(this, [this] {
            m_menuOpen = false;
            refresh();
        });
    }
}

// --- page rows ------------------------------------------------------------------------------

NavigationPageRow::NavigationPageRow(WorkspaceNavigation &navigation, const Page &page, QWidget *parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_page(page)
    , m_dropTarget(new NavigationDropArea(this))
    , m_row(new QWidget(m_dropTarget))
    , m_tile(new QWidget(m_row))
    , m_label(new QLabel(m_tile))
    , m_title(elidingLabel(m_tile))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_dropTarget);
    auto *dropColumn = new QVBoxLayout(m_dropTarget);
    dropColumn->setContentsMargins(0, 0, 0, 0);
    dropColumn->addWidget(m_row);
    auto *rowLayout = new QHBoxLayout(m_row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(m_tile);

    m_tile->setFixedHeight(32);
    m_tile->setFocusPolicy(Qt::StrongFocus);
    m_tile->setAttribute(Qt::WA_Hover);
    // The tile is a plain widget, so this row handles its hover, focus, presses and keys through
    // the filter.
    m_tile->installEventFilter(this);
    auto *tileRow = new QHBoxLayout(m_tile);
    tileRow->setContentsMargins(24, 0, 0, 0);
    tileRow->setSpacing(0);
    m_label->setFont(tabular(theme::interfaceFont(10.5, QFont::DemiBold)));
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    elideAlways(m_title);
    tileRow->addWidget(m_label);
    tileRow->addWidget(m_title, 1);

    auto *right = new QWidget(m_tile);
    right->setFixedWidth(kRightPart);
    auto *rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(0);
    rightRow->addStretch(1);
    tileRow->addWidget(right);
    const auto &actions = m_navigation.actions();
    // A page may be draggable to other chapters even when pages cannot be reordered within their
    // own, so the handle has a wider condition than the move entries in the menu.
    const bool pageHasDrag = m_navigation.canMovePages() || m_navigation.canMovePagesToChapters();
    if (actions.pageHistory || actions.saveVersionAtPage || m_navigation.canMovePages()
        || m_navigation.canDeletePages()) {
        m_menu = new RowIconButton(QStringLiteral("page-menu-%1").arg(page.index + 1),
            QStringLiteral("Действия со страницей"), right);
        connect(m_menu, &QAbstractButton::clicked, this, [this] { openMenu(std::nullopt); });
        rightRow->addWidget(m_menu);
    }
    if (pageHasDrag) {
        m_handle = new RowDragHandle(QStringLiteral("drag-page-%1").arg(page.index + 1),
            QStringLiteral("Перетащить страницу %1").arg(page.index + 1), QSize(26, 32), right);
        // Reads m_page when the drag starts, so a row reused for another page drags the page it
        // shows now.
        m_handle->startDrag = [this] {
            auto *mime = new QMimeData;
            mime->setData(WorkspaceNavigation::pageMime(),
                WorkspaceNavigation::encodePage({ m_page.chapterId, m_page.index }));
            // The feedback card: a page icon and "Страница N" on paper with an accent border.
            QWidget feedback;
            feedback.setObjectName(QStringLiteral("page-drag-feedback"));
            feedback.setFixedSize(170, 36);
            feedback.setAttribute(Qt::WA_TranslucentBackground);
            feedback.setStyleSheet(QStringLiteral(
                "#page-drag-feedback { background-color: #FFFEFB; border: 1px solid #3478F6; "
                "border-radius: 9px; }"));
            auto *layout = new QHBoxLayout(&feedback);
            layout->setContentsMargins(12, 0, 12, 0);
            layout->setSpacing(8);
            auto *icon = new QLabel;
            icon->setPixmap(morvaneIconPixmap(icons::kPage, theme::kAccent, 14, devicePixelRatioF()));
            auto *text = new QLabel(QStringLiteral("Страница %1").arg(m_page.bookPage));
            text->setFont(theme::interfaceFont(11, QFont::Bold));
            setColour(text, theme::kInk);
            layout->addWidget(icon);
            layout->addWidget(text, 1);
            // Never shown: its layout is laid out by hand before it is painted.
            layout->activate();
            auto *drag = new QDrag(this);
            drag->setMimeData(mime);
            const int reach = shadowReach(floatingCardShadows());
            drag->setPixmap(dragPixmapOf(&feedback, false));
            // The pointer holds the card 20 px from its left edge and at half its 36 px height,
            // both counted from inside the shadow margin.
            drag->setHotSpot(QPoint(reach + 20, reach + 18));
            drag->exec(Qt::MoveAction);
        };
        rightRow->addWidget(m_handle);
    } else {
        rightRow->addSpacing(6);
    }

    m_dropTarget->accepts = [this](const QMimeData &mime) {
        const auto dragged = WorkspaceNavigation::decodePage(mime.data(WorkspaceNavigation::pageMime()));
        return dragged && m_navigation.acceptsPageAt(*dragged, m_page.index);
    };
    m_dropTarget->hovered = [this](bool over) {
        m_dropOver = over;
        update();
    };
    m_dropTarget->dropped = [this](const QMimeData &mime) {
        const auto dragged = WorkspaceNavigation::decodePage(mime.data(WorkspaceNavigation::pageMime()));
        // The index is copied at the drop, because the row may show another page when the timer
        // fires.
        QTimer::singleShot(0, &m_navigation,
            [navigation = &m_navigation, dragged = *dragged, index = m_page.index] {
                navigation->dropPageAt(dragged, index);
            });
    };
    refresh();
}

// Lets a row be reused for another page instead of being built anew. Equal pages are skipped,
// which spares the relayout and repaint when nothing changed.
void NavigationPageRow::setPage(const Page &page)
{
    if (page == m_page)
        return;
    m_page = page;
    refresh();
}

// Links this row's tile and menu button after `previous` and returns the last widget linked, for
// the next row to continue from. A null `previous` starts the chain, and a row without a menu
// contributes its tile alone.
QWidget *NavigationPageRow::chainTabOrder(QWidget *previous)
{
    for (QWidget *next : { static_cast<QWidget *>(m_tile), static_cast<QWidget *>(m_menu) }) {
        if (!next)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
    return previous;
}

bool NavigationPageRow::actionsShown() const
{
    return m_page.selected || m_hovered || m_focused || m_menuOpen;
}

void NavigationPageRow::refresh()
{
    const int n = m_page.index + 1;
    m_dropTarget->setObjectName(QStringLiteral("page-drop-position-%1").arg(n));
    m_row->setObjectName(QStringLiteral("page-row-%1").arg(n));
    m_tile->setObjectName(QStringLiteral("page-tile-%1").arg(n));
    m_tile->setAccessibleName(QStringLiteral("Страница %1").arg(m_page.bookPage));
    // A row may be reused for another page as the list scrolls.
    if (m_menu)
        m_menu->setObjectName(QStringLiteral("page-menu-%1").arg(n));
    if (m_handle) {
        m_handle->setObjectName(QStringLiteral("drag-page-%1").arg(n));
        const QString label = QStringLiteral("Перетащить страницу %1").arg(n);
        m_handle->setAccessibleName(label);
        m_handle->setToolTip(label);
    }
    m_label->setText(QStringLiteral("с. %1").arg(m_page.bookPage));
    // The number column is 38 px unless the chapter's last page number needs more; all rows
    // of a chapter keep one width so their titles line up.
    const int lastBookPage = m_page.bookPage - m_page.index + m_page.pageCount - 1;
    // The trailing space in the measured text keeps a gap between a wide number and the title.
    m_label->setFixedWidth(std::max(kPageNumberColumn,
        m_label->fontMetrics().horizontalAdvance(QStringLiteral("с. %1 ").arg(lastBookPage))));
    setColour(m_label, m_page.selected ? theme::kAccent : kPageLabel);
    m_title->setFont(tabular(theme::interfaceFont(11.5, m_page.selected ? QFont::Bold : QFont::Medium)));
    // A changed page keeps its change colour even when selected; selection then shows in the bold
    // font, the fill and the number's colour.
    setColour(m_title, changeColour(m_page.changeKind,
        m_page.selected ? kOpenNumber : theme::kSecondaryText));
    m_title->setObjectName(QStringLiteral("page-title-%1").arg(n));
    setElided(m_title, m_page.title);
    const bool shown = actionsShown();
    if (m_menu)
        m_menu->setVisible(shown);
    if (m_handle)
        m_handle->setVisible(shown);
    update();
}

void NavigationPageRow::paintEvent(QPaintEvent *)
{
    QColor fill(Qt::transparent);
    // Selection and a drag over the row share one fill; the outline set below tells the drag
    // apart.
    if (m_dropOver || m_page.selected)
        fill = kDropFill;
    else if (m_hovered || m_focused || m_menuOpen)
        fill = kOpenTileHover;
    if (fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill is painted on this outer widget, behind its children, so the nested tile's place is
    // first mapped into its coordinates.
    const QRectF box = QRectF(QRect(m_tile->mapTo(this, QPoint(0, 0)), m_tile->size()))
                           .adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(fill);
    painter.setPen(m_dropOver ? QPen(theme::kAccent, 1) : Qt::NoPen);
    painter.drawRoundedRect(box, 9, 9);
}

bool NavigationPageRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tile)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        m_hovered = true;
        refresh();
        break;
    case QEvent::Leave:
        m_hovered = false;
        refresh();
        break;
    case QEvent::FocusIn:
        m_focused = true;
        refresh();
        break;
    case QEvent::FocusOut:
        m_focused = false;
        refresh();
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            openMenu(mouse->globalPosition().toPoint());
            return true;
        }
        if (mouse->button() == Qt::LeftButton && m_navigation.actions().selectPage) {
            // selectPage counts pages from 1, so the first page, index 0, is passed as 1. Without
            // that callback the press goes on to the tile unhandled.
            m_navigation.actions().selectPage(m_page.index + 1);
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Space selects as well as Return, so the row answers the keyboard like a button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            && m_navigation.actions().selectPage) {
            m_navigation.actions().selectPage(m_page.index + 1);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void NavigationPageRow::openMenu(std::optional<QPoint> globalPosition)
{
    const auto &actions = m_navigation.actions();
    // Both countings are needed: history and saving a version take the page number from 1, while
    // moving and deleting take the index from 0. The entries capture these values, so they still
    // mean the page the menu was opened for if the row is reused meanwhile.
    const int n = m_page.index + 1;
    const int i = m_page.index;
    MorvaneMenuGroups groups(3);
    if (actions.pageHistory) {
        groups[0].append(MorvaneMenuAction(QStringLiteral("История страницы"), icons::kHistory,
            [history = actions.pageHistory, n] { history(n); })
                .withKey(QStringLiteral("history-page-%1").arg(n)));
    }
    if (actions.saveVersionAtPage) {
        groups[0].append(MorvaneMenuAction(QStringLiteral("Сохранить версию"), icons::kMilestone,
            [save = actions.saveVersionAtPage, n] { save(n); })
                .withKey(QStringLiteral("milestone-page-%1").arg(n)));
    }
    if (m_navigation.canMovePages()) {
        // The ends of the chapter lose the move that would leave it: of 5 pages, index 0 gets only
        // "down" and index 4 only "up". A chapter with a single page gets neither.
        if (i >= 1) {
            groups[1].append(MorvaneMenuAction(QStringLiteral("Переместить выше"), icons::kArrowUp,
                [move = actions.movePage, i] { move(i, i - 1); })
                    .withKey(QStringLiteral("move-up-page-%1").arg(n)));
        }
        if (i < m_page.pageCount - 1) {
            groups[1].append(MorvaneMenuAction(QStringLiteral("Переместить ниже"),
                icons::kArrowDown, [move = actions.movePage, i] { move(i, i + 1); })
                    .withKey(QStringLiteral("move-down-page-%1").arg(n)));
        }
    }
    if (m_navigation.canDeletePages()) {
        QPointer<WorkspaceNavigation> navigation(&m_navigation);
        groups[2].append(MorvaneMenuAction(QStringLiteral("Удалить страницу"), icons::kTrash,
            [navigation, i] {
                if (navigation)
                    navigation->askToDeletePage(i);
            })
                .withKey(QStringLiteral("delete-page-%1").arg(n))
                .withDestructive(true));
    }
    QFuture<void> closed = globalPosition
        ? showMorvaneContextMenu(m_tile, *globalPosition, groups)
        : showMorvaneMenuAt(m_menu, groups, Qt::AlignBottom | Qt::AlignRight);
    // Holds the row's buttons visible while the menu opened from m_menu is up; a menu opened by a
    // right click does not set the flag.
    if (!globalPosition && !closed.isFinished()) {
        m_menuOpen = true;
        refresh();
        closed.then(this, [this] {
            m_menuOpen = false;
            refresh();
        });
    }
}

} // namespace morvane
