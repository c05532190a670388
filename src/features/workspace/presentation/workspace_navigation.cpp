/*
 * Builds the structure panel and translates between the inputs the screen hands in, the rows of
 * the list model and the actions that go back out. New inputs pass through setInputs, which makes
 * the outline and rows again only when something they show has changed, and then moves the
 * selection, which may scroll the list to the page. Drops and deletions are checked against the
 * capability tests and change no data here: they end in a call to an action.
 */
#include "features/workspace/presentation/workspace_navigation.h"

#include "core/base/delivered_to.h"
#include "core/ui/flow_layout.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_theme.h"
#include "features/workspace/presentation/navigation_deletion_sheets.h"
#include "features/workspace/presentation/navigation_list_model.h"
#include "features/workspace/presentation/navigation_list_view.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace morvane {
// Members are initialised in the order the header declares them, so m_model must stay declared
// before m_list, which is built from *m_model.
WorkspaceNavigation::WorkspaceNavigation(
    WorkspaceNavigationInputs inputs, WorkspaceNavigationActions actions, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_actions(std::move(actions))
    , m_model(new NavigationListModel(this))
    , m_list(new NavigationListView(*this, *m_model))
    , m_revealAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("workspace-navigation"));
    // The automatic fill paints the palette's Window role, so the panel gets its colour from the
    // palette set below and not from a paintEvent.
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
        QLabel *item = theme::styledLabel(
            QString(), theme::interfaceFont(10.5, QFont::Medium), theme::kSecondaryText);
        flow->addWidget(item);
        m_metrics.append(item);
    }
    column->addWidget(metrics);
    column->addSpacing(14);

    if (m_actions.createChapter) {
        m_createChapter = new QPushButton(QStringLiteral("Новая глава"));
        m_createChapter->setObjectName(QStringLiteral("create-chapter"));
        m_createChapter->setIcon(
            QIcon(morvaneIconPixmap(icons::kPlus, Qt::white, 14, devicePixelRatioF())));
        theme::applyButtonLook(*m_createChapter, theme::ButtonLook::filled, 32);
        connect(m_createChapter, &QPushButton::clicked, this, [this] {
            if (m_actions.createChapter)
                m_actions.createChapter();
        });
        column->addWidget(m_createChapter);
        column->addSpacing(10);
    }

    QLabel *heading = theme::styledLabel(
        QStringLiteral("СТРУКТУРА"), theme::interfaceFont(9.5, QFont::Bold), theme::kHint);
    QFont headingFont = heading->font();
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    heading->setFont(headingFont);
    heading->setContentsMargins(6, 0, 6, 0);
    column->addWidget(heading);
    column->addSpacing(5);

    MorvaneOverlayScrollBar::attach(*m_list);
    column->addWidget(m_list, 1);

    // The hint speaks of dragging rows by their grip, so it appears only when chapters can be
    // moved.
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
        QLabel *text
            = theme::styledLabel(QStringLiteral("Наведите на строку — появятся действия и маркер. "
                                         "Тяните за маркер, чтобы менять порядок."),
                theme::interfaceFont(10), theme::kSecondaryText);
        text->setWordWrap(true);
        hintRow->addWidget(text, 1);
        column->addWidget(m_hint);
    }

    m_revealAnimation->setDuration(kRevealMs);
    m_revealAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_revealAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { m_list->verticalScrollBar()->setValue(value.toInt()); });

    rebuild();
    // m_selectedPage is still 0 here, so page 1 counts as a change without a previous page: its
    // row is brought to the middle at once, with no glide.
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

// The index goes first because decodePage splits at the first newline: index 4 of chapter "ab"
// becomes 4, a newline, then ab. An id that itself held a newline would still come back whole.
QByteArray WorkspaceNavigation::encodePage(const PageDragData &page)
{
    return QByteArray::number(page.index) + '\n' + page.chapterId.toUtf8();
}

std::optional<PageDragData> WorkspaceNavigation::decodePage(const QByteArray &bytes)
{
    const qsizetype newline = bytes.indexOf('\n');
    // Refuses both a missing separator (-1) and an empty index (0).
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

// The open chapter must have at least two pages, so that moving one out does not take its only
// page.
bool WorkspaceNavigation::canMovePagesToChapters() const
{
    return m_actions.movePageToChapter && m_inputs.openChapterPageCount >= 2;
}

bool WorkspaceNavigation::canDeletePages() const
{
    return m_actions.deletePage && m_inputs.openChapterPageCount >= 2;
}

bool WorkspaceNavigation::isRevealing() const
{
    return m_revealAnimation->state() == QAbstractAnimation::Running;
}

void WorkspaceNavigation::setInputs(WorkspaceNavigationInputs inputs)
{
    // The screen hands the inputs again after every re-plan of the open chapter (an Enter, a
    // line more or less); mostly nothing the rows show changed, the word count at most, and the
    // rows (one for each page of the open chapter) are then neither made nor compared again.
    const bool sameRows = inputs.openChapterId == m_inputs.openChapterId
        && inputs.chapters == m_inputs.chapters && inputs.pageCounts == m_inputs.pageCounts
        && inputs.estimatedCounts == m_inputs.estimatedCounts
        && inputs.openChapterPageCount == m_inputs.openChapterPageCount
        && inputs.pageTitles == m_inputs.pageTitles
        && inputs.chapterChangeKinds == m_inputs.chapterChangeKinds
        && inputs.pageChangeKinds == m_inputs.pageChangeKinds;
    // Both comparisons must come before the move below, which overwrites the old inputs. When only
    // the words differ, the outline still holds and showMetrics can read it without a rebuild.
    const bool sameWords = inputs.words == m_inputs.words;
    m_inputs = std::move(inputs);
    if (!sameRows)
        rebuild();
    else if (!sameWords)
        showMetrics();
    // The selected page is not part of the comparison above, so it is applied even when the rows
    // were kept; an unchanged page returns at once.
    selectPageRow(m_inputs.selectedPage, true);
}

void WorkspaceNavigation::setVisiblePage(int page)
{
    selectPageRow(page, true);
}

void WorkspaceNavigation::showMetrics()
{
    const QStringList metrics = navigationMetrics(m_inputs.words, int(m_outline.entries.size()),
        m_outline.pagination.totalPages(), m_outline.pagination.totalIsCounted());
    // value(i) gives an empty string past the end, so a label without a metric is blanked.
    for (int i = 0; i < m_metrics.size(); ++i)
        m_metrics[i]->setText(metrics.value(i));
}

// The outline is made first, since the metrics and the list's state both read it; the state then
// goes to the model whole, in one call. It carries the current selection, which therefore outlives
// the rebuild.
void WorkspaceNavigation::rebuild()
{
    ++m_rowsMade;
    const QList<NavigationChapter> chapters
        = m_inputs.chapters.value_or(builtInNavigationChapters());
    m_outline = navigationOutline(chapters, m_inputs.openChapterId, m_inputs.pageCounts,
        m_inputs.openChapterPageCount, m_inputs.chapterChangeKinds, m_inputs.estimatedCounts);
    showMetrics();

    NavigationListState state;
    state.outline = m_outline;
    // With no open chapter in the outline the count is 0 whatever the inputs say, as there is no
    // chapter for the pages to stand under.
    state.openPageCount = m_outline.openChapterId ? m_inputs.openChapterPageCount : 0;
    state.pageTitles = m_inputs.pageTitles;
    state.selectedPage = m_selectedPage;
    state.pageChangeKinds = m_inputs.pageChangeKinds;
    state.capabilities.renameChapters = bool(m_actions.renameChapter);
    state.capabilities.chapterMenu = m_actions.renameChapter || m_actions.deleteChapter
        || m_actions.moveChapter || m_actions.chapterHistory;
    state.capabilities.moveChapters = canMoveChapters();
    // Moving and deleting count here only with two pages or more, so a one-page chapter without
    // the history and version actions has no page menu.
    state.capabilities.pageMenu = m_actions.pageHistory || m_actions.saveVersionAtPage
        || canMovePages() || canDeletePages();
    state.capabilities.dragPages = canMovePages() || canMovePagesToChapters();
    state.capabilities.createPage = bool(m_actions.createPage);
    m_model->setState(std::move(state));
    m_list->showSelection();
}

// A page already selected returns early, so hearing of the same visible page again does not scroll
// the list. The old page is kept to tell the reveal which way the selection moved; 0 means that no
// page was selected before.
void WorkspaceNavigation::selectPageRow(int page, bool reveal)
{
    if (page == m_selectedPage)
        return;
    const int previous = m_selectedPage;
    m_selectedPage = page;
    m_model->setSelectedPage(page);
    m_list->showSelection();
    if (reveal && m_outline.openChapterId)
        revealPage(page, previous > 0 ? std::optional<int>(previous) : std::nullopt);
}

// Scrolls on a later turn of the event loop. Each accepted call takes a new generation, so of
// several made before the timers fire only the last one acts: after pages 3, 4 and 5 in a row, the
// first two find a newer number and return. A page count of 0 refuses every page.
void WorkspaceNavigation::revealPage(int page, std::optional<int> previous)
{
    if (page < 1 || page > m_inputs.openChapterPageCount)
        return;
    const int generation = ++m_revealGeneration;
    QTimer::singleShot(0, this, [this, generation, page, previous] {
        if (generation != m_revealGeneration || !m_list->isVisible())
            return;
        const int row = m_model->rowOfPage(page - 1);
        if (row < 0)
            return;
        QScrollBar *bar = m_list->verticalScrollBar();
        // The row in the list's whole height rather than in the view.
        const QRect inList = m_list->rowDelegate()
                                 .partRect(m_model->index(row),
                                     m_list->visualRect(m_model->index(row)), NavigationPart::tile)
                                 .translated(0, bar->value());
        const int viewport = m_list->viewport()->height();
        const bool fullyShown
            = inList.top() >= bar->value() && inList.bottom() < bar->value() + viewport;
        // Without a previous page the row is centred even if it is already in view.
        if (previous && fullyShown)
            return;
        // Moving down places the row low in the view and moving up places it high, so more of the
        // rows on the side it came from stay visible. Example: a row at 1000, 40 high, in a
        // viewport of 440, moving down, gives 1000 - 0.62 * 400 = 752. The clamp holds the target
        // within the bar's range near either end of the list.
        const double alignment = !previous ? 0.5 : (*previous < page ? 0.62 : 0.38);
        const int target
            = std::clamp(qRound(inList.top() - alignment * (viewport - inList.height())),
                bar->minimum(), bar->maximum());
        // A glide still running would go on setting the bar and pull against the new target; the
        // next one starts from where the bar stands now.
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

// `insertion` is a place between rows, which chapterDropTarget turns into an index in the final
// order. A chapter no longer in the outline is ignored, and a drop that leaves it where it was
// calls no action.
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

// A page index means something only within the open chapter, so a drag that started before another
// chapter was opened is refused, as is a drop on the page's own chapter.
bool WorkspaceNavigation::acceptsPageOnChapter(
    const PageDragData &page, const QString &chapterId) const
{
    return canMovePagesToChapters() && m_outline.openChapterId
        && page.chapterId == *m_outline.openChapterId && page.chapterId != chapterId;
}

bool WorkspaceNavigation::acceptsPageAt(const PageDragData &page, int index) const
{
    return canMovePages() && m_outline.openChapterId && page.chapterId == *m_outline.openChapterId
        && page.index != index;
}

// The test is made again at the drop, so a caller need not have asked before.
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
    // The answer comes later, so the id is copied: `entry` may belong to an outline that a rebuild
    // has replaced by then.
    deliveredTo(this, confirmChapterDeletion(this, entry.pageCount, entry.title))
        .andThen([this, id = entry.id](bool confirmed) {
            if (confirmed && m_actions.deleteChapter)
                m_actions.deleteChapter(id);
        });
}

void WorkspaceNavigation::askToDeletePage(int index)
{
    if (!canDeletePages() || !m_outline.openChapterId)
        return;
    // `index` is 0-based while bookPageOf takes the 1-based page of the chapter, hence the + 1.
    // The sheet names the page by its number in the book; the action below still gets the 0-based
    // index.
    const QString bookPage
        = bookPageText(m_outline.pagination.bookPageOf(*m_outline.openChapterId, index + 1),
            m_outline.pagination.firstPageIsCounted(*m_outline.openChapterId));
    deliveredTo(this, confirmPageDeletion(this, bookPage))
        .andThen([this, index](bool confirmed) {
            if (confirmed && m_actions.deletePage)
                m_actions.deletePage(index);
        });
}

} // namespace morvane
