#include "features/workspace/presentation/workspace_navigation.h"

#include "core/ui/flow_layout.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_theme.h"
#include "features/workspace/presentation/navigation_deletion_sheets.h"
#include "features/workspace/presentation/navigation_rows.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace morvane {
namespace {

QLabel *styledLabel(const QString &text, const QFont &font, const QColor &colour)
{
    auto *label = new QLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

WorkspaceNavigation::WorkspaceNavigation(
    WorkspaceNavigationInputs inputs, WorkspaceNavigationActions actions, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_actions(std::move(actions))
    , m_scroll(new QScrollArea)
    , m_list(new NavigationChapterList(*this))
    , m_revealAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("workspace-navigation"));
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, theme::kPanelSurface);
    setPalette(surface);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 10, 14);
    column->setSpacing(0);

    auto *metrics = new QWidget;
    metrics->setObjectName(QStringLiteral("manuscript-metrics"));
    auto *flow = new FlowLayout(6, 4, metrics);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        QLabel *item = styledLabel(QString(), theme::interfaceFont(10.5, QFont::Medium),
            theme::kSecondaryText);
        flow->addWidget(item);
        m_metrics.append(item);
    }
    column->addWidget(metrics);
    column->addSpacing(14);

    if (m_actions.createChapter) {
        m_createChapter = new QPushButton(QStringLiteral("Новая глава"));
        m_createChapter->setObjectName(QStringLiteral("create-chapter"));
        m_createChapter->setIcon(QIcon(morvaneIconPixmap(icons::kPlus, Qt::white, 14, devicePixelRatioF())));
        theme::applyButtonLook(*m_createChapter, theme::ButtonLook::filled, 32);
        connect(m_createChapter, &QPushButton::clicked, this, [this] {
            if (m_actions.createChapter)
                m_actions.createChapter();
        });
        column->addWidget(m_createChapter);
        column->addSpacing(10);
    }

    QLabel *heading = styledLabel(QStringLiteral("СТРУКТУРА"), theme::interfaceFont(9.5, QFont::Bold),
        theme::kHint);
    QFont headingFont = heading->font();
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    heading->setFont(headingFont);
    heading->setContentsMargins(6, 0, 6, 0);
    column->addWidget(heading);
    column->addSpacing(5);

    m_scroll->setObjectName(QStringLiteral("chapter-list-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_list);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    MorvaneOverlayScrollBar::attach(*m_scroll);
    column->addWidget(m_scroll, 1);

    if (m_actions.moveChapter) {
        column->addSpacing(8);
        auto *divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background-color: #DDDAD4; border: none;"));
        column->addWidget(divider);
        column->addSpacing(9);
        m_hint = new QWidget;
        auto *hintRow = new QHBoxLayout(m_hint);
        hintRow->setContentsMargins(0, 0, 0, 0);
        hintRow->setSpacing(7);
        auto *grip = new QLabel;
        grip->setPixmap(morvaneIconPixmap(icons::kGrip, theme::kHint, 14, devicePixelRatioF()));
        hintRow->addWidget(grip, 0, Qt::AlignTop);
        QLabel *text = styledLabel(QStringLiteral("Наведите на строку — появятся действия и маркер. "
                                                  "Тяните за маркер, чтобы менять порядок."),
            theme::interfaceFont(10), theme::kSecondaryText);
        text->setWordWrap(true);
        hintRow->addWidget(text, 1);
        column->addWidget(m_hint);
    }

    // The open chapter's rows follow the view.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &WorkspaceNavigation::followView);
    connect(bar, &QScrollBar::rangeChanged, this, &WorkspaceNavigation::followView);

    m_revealAnimation->setDuration(kRevealMs);
    m_revealAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_revealAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_scroll->verticalScrollBar()->setValue(value.toInt());
    });

    rebuild();
    selectPageRow(m_inputs.selectedPage, true);
}

WorkspaceNavigation::~WorkspaceNavigation()
{
    // A reveal already scheduled must find nothing to do.
    ++m_revealGeneration;
}

QString WorkspaceNavigation::chapterMime()
{
    return QStringLiteral("application/x-morvane-chapter");
}

QString WorkspaceNavigation::pageMime()
{
    return QStringLiteral("application/x-morvane-page");
}

QByteArray WorkspaceNavigation::encodePage(const PageDragData &page)
{
    return QByteArray::number(page.index) + '\n' + page.chapterId.toUtf8();
}

std::optional<PageDragData> WorkspaceNavigation::decodePage(const QByteArray &bytes)
{
    const qsizetype newline = bytes.indexOf('\n');
    if (newline <= 0)
        return std::nullopt;
    bool ok = false;
    const int index = bytes.left(newline).toInt(&ok);
    if (!ok || index < 0)
        return std::nullopt;
    return PageDragData { QString::fromUtf8(bytes.mid(newline + 1)), index };
}

bool WorkspaceNavigation::canDeleteChapters() const
{
    return m_actions.deleteChapter && m_outline.entries.size() >= 2;
}

bool WorkspaceNavigation::canMovePages() const
{
    return m_actions.movePage && m_inputs.openChapterPageCount >= 2;
}

bool WorkspaceNavigation::canMovePagesToChapters() const
{
    return m_actions.movePageToChapter && m_inputs.openChapterPageCount >= 2;
}

bool WorkspaceNavigation::canDeletePages() const
{
    return m_actions.deletePage && m_inputs.openChapterPageCount >= 2;
}

void WorkspaceNavigation::setInputs(WorkspaceNavigationInputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
    selectPageRow(m_inputs.selectedPage, true);
}

void WorkspaceNavigation::setVisiblePage(int page)
{
    selectPageRow(page, true);
}

void WorkspaceNavigation::rebuild()
{
    const QList<NavigationChapter> chapters
        = m_inputs.chapters.value_or(builtInNavigationChapters());
    m_outline = navigationOutline(chapters, m_inputs.openChapterId, m_inputs.pageCounts,
        m_inputs.openChapterPageCount, m_inputs.chapterChangeKinds);

    const QStringList metrics = navigationMetrics(
        m_inputs.words, int(chapters.size()), m_outline.pagination.totalPages());
    for (int i = 0; i < m_metrics.size(); ++i)
        m_metrics[i]->setText(metrics.value(i));

    // Rows are kept by chapter id, so a rename in progress or a hover survives a rebuild; rows
    // whose capabilities changed (the number of chapters decides deleting) are made again.
    // The screen hands its inputs after every layout of the text: an unchanged list of chapters
    // is neither laid out again nor its rows refreshed.
    QStringList order;
    order.reserve(m_outline.entries.size());
    for (const ChapterEntry &entry : std::as_const(m_outline.entries))
        order.append(entry.id);
    const bool reorder = order != m_itemOrder;
    QHash<QString, NavigationChapterItem *> kept;
    QVBoxLayout *column = m_list->column();
    if (reorder) {
        while (column->count() > 0)
            column->takeAt(0);
    }
    for (const ChapterEntry &entry : std::as_const(m_outline.entries)) {
        NavigationChapterItem *item = m_items.take(entry.id);
        if (!item)
            item = new NavigationChapterItem(*this, entry, m_list);
        else if (item->entry() != entry)
            item->setEntry(entry);
        if (reorder) {
            column->addWidget(item);
            item->show();
        }
        kept.insert(entry.id, item);
        if (entry.open)
            rebuildPages(item);
    }
    if (reorder)
        column->addStretch(1);
    qDeleteAll(m_items);
    m_items = kept;
    m_itemOrder = order;
}

std::pair<int, int> WorkspaceNavigation::pageWindow(NavigationChapterItem *open) const
{
    // Rows for the pages within a screen or so of the view: a short chapter has all of them, and
    // a scroll finds its rows made before it gets there. The window keeps one size, also at the
    // chapter's ends, so that rows are reused rather than made and deleted.
    constexpr int kMargin = 20;
    const int count = m_inputs.openChapterPageCount;
    const int height = NavigationPageRow::kHeight;
    const int shown = m_scroll->viewport()->height() / height + 2;
    const int margin = std::max(kMargin, shown);
    const int size = std::min(count, shown + 2 * margin);
    const int viewTop = m_scroll->verticalScrollBar()->value()
        - open->pages()->mapTo(m_list, QPoint(0, 0)).y() - NavigationChapterItem::pageRowTop(0);
    const int first = std::clamp(viewTop / height - margin, 0, count - size);
    return { first, first + size };
}

void WorkspaceNavigation::rebuildPages(NavigationChapterItem *open)
{
    const ChapterEntry &entry = open->entry();
    const int count = m_inputs.openChapterPageCount;
    const auto [first, end] = pageWindow(open);
    // Rows keep their page where they can (a hovered or focused row stays itself); the others
    // are reused for the pages that came into the window.
    QHash<int, NavigationPageRow *> kept;
    QList<NavigationPageRow *> spare;
    // The row with the keyboard stays where it is even out of the window: hiding it would hand
    // the focus on, and the list would scroll to wherever it went.
    std::optional<int> focused;
    for (NavigationPageRow *row : open->pageRows()) {
        const int index = row->page().index;
        const bool hasFocus = row->isAncestorOf(QApplication::focusWidget());
        if (((index >= first && index < end) || (hasFocus && index < count))
            && !kept.contains(index)) {
            kept.insert(index, row);
            if (hasFocus && (index < first || index >= end))
                focused = index;
        } else {
            spare.append(row);
        }
    }
    m_pageWindow = { first, end };
    QList<NavigationPageRow *> rows;
    rows.reserve(end - first + 1);
    if (focused && *focused < first)
        rows.append(kept.take(*focused));
    for (int i = first; i < end; ++i) {
        NavigationPageRow::Page page;
        page.index = i;
        page.bookPage = entry.firstBookPage + i;
        page.title = navigationPageTitle(m_inputs.pageTitles, i, entry.firstBookPage);
        page.selected = i + 1 == m_selectedPage;
        if (const auto kind = m_inputs.pageChangeKinds.constFind(i);
            kind != m_inputs.pageChangeKinds.cend())
            page.changeKind = *kind;
        page.pageCount = count;
        page.chapterId = entry.id;
        NavigationPageRow *row = kept.take(i);
        if (!row && !spare.isEmpty())
            row = spare.takeLast();
        if (row)
            row->setPage(page);
        else
            row = new NavigationPageRow(*this, page, open->pages());
        rows.append(row);
    }
    if (focused && *focused >= end)
        rows.append(kept.take(*focused));
    open->setPageRows(rows, count);
}

void WorkspaceNavigation::followView()
{
    if (!m_outline.openChapterId)
        return;
    NavigationChapterItem *open = m_items.value(*m_outline.openChapterId);
    if (!open)
        return;
    if (pageWindow(open) != m_pageWindow)
        rebuildPages(open);
}

void WorkspaceNavigation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The view's new height is known once the scroll area has been laid out.
    QTimer::singleShot(0, this, &WorkspaceNavigation::followView);
}

void WorkspaceNavigation::selectPageRow(int page, bool reveal)
{
    if (page == m_selectedPage)
        return;
    const int previous = m_selectedPage;
    m_selectedPage = page;
    if (!m_outline.openChapterId)
        return;
    NavigationChapterItem *open = m_items.value(*m_outline.openChapterId);
    if (!open)
        return;
    for (NavigationPageRow *row : open->pageRows()) {
        NavigationPageRow::Page value = row->page();
        const bool selected = value.index + 1 == page;
        if (value.selected != selected) {
            value.selected = selected;
            row->setPage(value);
        }
    }
    if (reveal)
        revealPage(page, previous > 0 ? std::optional<int>(previous) : std::nullopt);
}

void WorkspaceNavigation::revealPage(int page, std::optional<int> previous)
{
    if (page < 1 || page > m_inputs.openChapterPageCount)
        return;
    const int generation = ++m_revealGeneration;
    QTimer::singleShot(0, this, [this, generation, page, previous] {
        if (generation != m_revealGeneration || !m_outline.openChapterId)
            return;
        NavigationChapterItem *open = m_items.value(*m_outline.openChapterId);
        if (!open || page > open->pageCount() || !open->pages()->isVisible())
            return;
        // The page's row may not exist yet: its place is known from its number.
        const QRect inList(open->pages()->mapTo(m_list,
                               QPoint(0, NavigationChapterItem::pageRowTop(page - 1))),
            QSize(open->pages()->width(), NavigationPageRow::kHeight));
        QScrollBar *bar = m_scroll->verticalScrollBar();
        const int viewport = m_scroll->viewport()->height();
        const bool fullyShown = inList.top() >= bar->value()
            && inList.bottom() < bar->value() + viewport;
        if (previous && fullyShown)
            return;
        const double alignment = !previous ? 0.5 : (*previous < page ? 0.62 : 0.38);
        const int target = std::clamp(
            qRound(inList.top() - alignment * (viewport - inList.height())), bar->minimum(),
            bar->maximum());
        m_revealAnimation->stop();
        if (!previous) {
            bar->setValue(target);
            return;
        }
        m_revealAnimation->setStartValue(bar->value());
        m_revealAnimation->setEndValue(target);
        m_revealAnimation->start();
    });
}

void WorkspaceNavigation::dropChapter(const QString &chapterId, int insertion)
{
    if (!m_actions.moveChapter)
        return;
    int from = -1;
    for (int i = 0; i < m_outline.entries.size(); ++i) {
        if (m_outline.entries[i].id == chapterId)
            from = i;
    }
    if (from < 0)
        return;
    const int target = chapterDropTarget(from, insertion);
    if (target != from)
        m_actions.moveChapter(chapterId, target);
}

bool WorkspaceNavigation::acceptsPageOnChapter(const PageDragData &page, const QString &chapterId) const
{
    return canMovePagesToChapters() && m_outline.openChapterId
        && page.chapterId == *m_outline.openChapterId && page.chapterId != chapterId;
}

bool WorkspaceNavigation::acceptsPageAt(const PageDragData &page, int index) const
{
    return canMovePages() && m_outline.openChapterId && page.chapterId == *m_outline.openChapterId
        && page.index != index;
}

void WorkspaceNavigation::dropPageOnChapter(const PageDragData &page, const QString &chapterId)
{
    if (acceptsPageOnChapter(page, chapterId))
        m_actions.movePageToChapter(page.index, chapterId);
}

void WorkspaceNavigation::dropPageAt(const PageDragData &page, int index)
{
    if (acceptsPageAt(page, index))
        m_actions.movePage(page.index, index);
}

void WorkspaceNavigation::askToDeleteChapter(const ChapterEntry &entry)
{
    if (!canDeleteChapters())
        return;
    confirmChapterDeletion(this, entry.pageCount, entry.title)
        .then(this, [this, id = entry.id](bool confirmed) {
            if (confirmed && m_actions.deleteChapter)
                m_actions.deleteChapter(id);
        });
}

void WorkspaceNavigation::askToDeletePage(int index)
{
    if (!canDeletePages() || !m_outline.openChapterId)
        return;
    const int bookPage = m_outline.pagination.bookPageOf(*m_outline.openChapterId, index + 1);
    confirmPageDeletion(this, bookPage).then(this, [this, index](bool confirmed) {
        if (confirmed && m_actions.deletePage)
            m_actions.deletePage(index);
    });
}

} // namespace morvane
