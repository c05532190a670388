// The workspace's regions for the window's width: the rails, the structure beside the manuscript
// or over it, and the side panel.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_toast.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/open_chapter_summary.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/page_titles.h"
#include "features/workspace/domain/workspace_layout.h"
#include "features/workspace/domain/workspace_messages.h"
#include "features/workspace/infrastructure/workspace_panel_store.h"
#include "features/workspace/presentation/book_busy_cover.h"
#include "features/workspace/presentation/manuscript_editor.h"
#include "features/workspace/presentation/manuscript_writing_place.h"
#include "features/workspace/presentation/typed_text.h"
#include "features/workspace/presentation/working_changes_panel.h"
#include "features/workspace/presentation/working_changes_section.h"
#include "features/workspace/presentation/workspace_island.h"
#include "features/workspace/presentation/workspace_navigation.h"
#include "features/workspace/presentation/workspace_overlay.h"
#include "features/workspace/presentation/workspace_panel_surface.h"
#include "features/workspace/presentation/workspace_side_rail.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace morvane {
namespace {

constexpr WorkspacePanelSurface::Limits kNavigationLimits { 250, 440 };

const QString kStructure = QStringLiteral("structure");
const QString kChanges = QStringLiteral("changes");

// Shows the book session's refusal of a structure change for four seconds.
void reportRefusal(QWidget *screen, BookSession *book)
{
    if (book && book->lastError())
        showMorvaneToast(screen, *book->lastError());
}

} // namespace

void WorkspaceScreen::buildRegions()
{
    m_leftRail = new WorkspaceSideRail({}, std::nullopt, WorkspacePanelEdge::left, m_content);
    m_rightRail = new WorkspaceSideRail({}, std::nullopt, WorkspacePanelEdge::right, m_content);
    connect(m_leftRail, &WorkspaceSideRail::sectionSelected, this, &WorkspaceScreen::pressLeftRail);
    connect(m_rightRail, &WorkspaceSideRail::sectionSelected, this,
        &WorkspaceScreen::togglePanelSection);
    // Behind the cover the outline is made in a turn of its own once the open chapter is laid
    // out (layOutBehindCover): made with everything else, it held the window for as long
    // again. The book is not shown before it is there.
    if (m_state->isRevealed())
        buildNavigation();
}

void WorkspaceScreen::buildNavigation()
{
    if (m_navigation)
        return;
    WorkspaceNavigationActions actions;
    WorkspacePagination *pagination = &m_state->pagination();
    actions.selectChapter = [this, pagination](const QString &chapterId) {
        pagination->selectChapter(chapterId);
        if (m_structureOverlayOpen) {
            m_structureOverlayOpen = false;
            applyLayout();
        }
    };
    actions.selectPage = [this, pagination](int page) {
        m_structureOverlayOpen = false;
        pagination->selectPage(page);
        applyLayout();
    };
    if (m_state->bookSession()) {
        BookSession *book = m_state->bookSession();
        // The navigation lives inside this screen: its actions run while the screen does.
        const auto refusedUnless = [this, book](bool done) {
            if (!done)
                reportRefusal(this, book);
        };
        actions.createChapter = [this, book, pagination] {
            deliveredTo(this, pagination->createChapter()).andThen([this, book] {
                if (book->lastError())
                    reportRefusal(this, book);
                writeIn(book->documentController(), WritingPlace::chapterEnd);
            });
        };
        actions.renameChapter
            = [this, book, refusedUnless](const QString &id, const QString &title) {
                  deliveredTo(this, book->renameChapter(id, title)).andThen(refusedUnless);
              };
        actions.moveChapter = [this, book, refusedUnless](const QString &id, int target) {
            deliveredTo(this, book->moveChapter(id, target)).andThen(refusedUnless);
        };
        actions.deleteChapter = [this, book, pagination](const QString &id) {
            const bool open = id == book->openChapterId();
            const qsizetype index = book->outline().indexOf(id);
            const QString title
                = index >= 0 ? book->outline().chapters().at(index).title() : QString();
            const bool wasBusy = book->isBusy();
            const QFuture<void> deleting = pagination->deleteChapter(id);
            // The text under the author's hands goes, and the next chapter comes in its place
            // once the deletion is written: the veil says so at once and shows what is typed
            // meanwhile, which then goes into that chapter where its caret is shown.
            const bool replacesText = open && !wasBusy && book->isBusy();
            if (replacesText)
                showBookBusy(workspace_messages::deletingChapter(title));
            deliveredTo(this, deleting).andThen([this, book, replacesText] {
                followBookBusy();
                if (book->lastError())
                    reportRefusal(this, book);
                else if (replacesText)
                    writeIn(book->documentController(), WritingPlace::proseStart);
            });
        };
        actions.createPage = [book, pagination] {
            pagination->createPageAfter(pagination->selectedPage() - 1);
            writeIn(book->documentController(), WritingPlace::caret);
        };
        actions.deletePage = [book, pagination](int index) {
            pagination->deletePage(index);
            writeIn(book->documentController(), WritingPlace::caret);
        };
        actions.movePage = [pagination](int from, int to) { pagination->movePage(from, to); };
        // The history of a chapter or a page opens the book's history beside it, for that
        // chapter: one that is not open is opened (at its first page) first, since the list
        // follows the open chapter; a page is chosen where the canvas stands. A chapter that
        // cannot be read is never open: its history is its last readable text, which goes back
        // to it and not to the chapter open.
        actions.chapterHistory = [this, book, pagination](const QString &id) {
            if (book->outline().isUnreadable(id)) {
                openUnreadableChapterHistory(id);
                return;
            }
            if (id == pagination->currentChapterId()) {
                openHistory();
                return;
            }
            deliveredTo(this, pagination->openChapterPage(id, 0))
                .andThen([this, book, id](bool open) {
                    // Found unreadable only now, as it was being opened.
                    if (book->outline().isUnreadable(id))
                        openUnreadableChapterHistory(id);
                    else if (open)
                        openHistory();
                });
        };
        // The page a history or a version is for is the one the author then looks at.
        actions.pageHistory = [this, pagination](int page) {
            pagination->selectPage(page);
            openHistory();
        };
        actions.saveVersionAtPage = [this, pagination](int page) {
            pagination->selectPage(page);
            saveVersion();
        };
        actions.movePageToChapter = [this, book, pagination](int index, const QString &chapter) {
            deliveredTo(this, pagination->movePageToChapter(index, chapter))
                .andThen([this, book](bool moved) {
                    if (!moved)
                        reportRefusal(this, book);
                });
            if (m_structureOverlayOpen) {
                m_structureOverlayOpen = false;
                applyLayout();
            }
        };
    }
    m_navigation = new WorkspaceNavigation({}, actions, m_content);
    m_navigation->hide();
    connect(pagination, &WorkspacePagination::visiblePageChanged, m_navigation,
        &WorkspaceNavigation::setVisiblePage);
    connect(pagination, &WorkspacePagination::expandedChapterChanged, this,
        &WorkspaceScreen::syncNavigation);
    if (WorkingChangesSection *changes = changesSection()) {
        connect(changes->changes(), &WorkingChangesController::changed, this,
            &WorkspaceScreen::syncNavigation);
    }
    syncNavigation();
    // Behind the cover the start-up places it in a turn of its own (layOutBehindCover).
    if (m_state->isRevealed())
        placeNavigation();
}

void WorkspaceScreen::placeNavigation()
{
    if (!m_navigation || m_navigationSurface)
        return;
    m_navigationSurface = new WorkspacePanelSurface(new WorkspaceIsland(m_navigation),
        int(m_navigationWidth), WorkspacePanelEdge::right, kNavigationLimits,
        QStringLiteral("navigation-resize-handle"), m_content);
    connect(m_navigationSurface, &WorkspacePanelSurface::widthRequested, this, [this](int width) {
        m_navigationWidth = width;
        applyLayout();
    });
    connect(m_navigationSurface, &WorkspacePanelSurface::resizeEnded, this,
        &WorkspaceScreen::storePanelState);
    applyLayout();
}

void WorkspaceScreen::applyLayout()
{
    if (!m_content)
        return;
    QWidget *side = rightContent();
    WorkspaceLayoutInputs inputs;
    inputs.width = width();
    inputs.structureOpen = m_structureOpen;
    inputs.structureOverlayOpen = m_structureOverlayOpen;
    inputs.changesOpen = m_changesOpen;
    WorkingChangesSection *changes = changesSection();
    inputs.hasWorkingChanges = changes != nullptr;
    if (side)
        inputs.rightSection = m_sideSection;
    const WorkspaceLayout layout = planWorkspaceLayout(inputs);
    if (layout.leftColumn == WorkspaceLeftRegion::changes
        || layout.leftOverlay == WorkspaceLeftRegion::changes) {
        ensureChangesSurface();
    }

    QList<WorkspacePanelSection> leftSections { { kStructure, QStringLiteral("structure"),
        QStringLiteral("Структура") } };
    if (changes) {
        leftSections.append(
            { kChanges, QStringLiteral("changes"), QStringLiteral("Изменения"), changes->badge() });
    }
    m_leftRail->setInputs(leftSections, layout.leftRailSelection);
    m_rightRail->setInputs(railSections(), layout.rightRailSelection);

    // Overlays are made for the moment they are shown; the surfaces go back into the row. The
    // keyboard held in one stays where it was when the overlay comes back, and comes to the
    // screen when it does not, rather than wander to the next control in line.
    QPointer<QWidget> focused = QApplication::focusWidget();
    bool overlayHeldKeyboard = false;
    const auto takeBack = [this, &focused, &overlayHeldKeyboard](WorkspaceOverlay *&overlay) {
        if (!overlay)
            return;
        if (focused && overlay->isAncestorOf(focused))
            overlayHeldKeyboard = true;
        if (QWidget *panel = overlay->panel())
            panel->setParent(m_content);
        delete overlay;
        overlay = nullptr;
    };
    takeBack(m_leftOverlay);
    takeBack(m_rightOverlay);

    const int h = m_content->height();
    int left = 0;
    int right = m_content->width();
    m_leftRail->setGeometry(left, 0, WorkspaceSideRail::kWidth, h);
    left += WorkspaceSideRail::kWidth;
    right -= WorkspaceSideRail::kWidth;
    m_rightRail->setGeometry(right, 0, WorkspaceSideRail::kWidth, h);

    if (m_navigationSurface)
        m_navigationSurface->setPanelWidth(int(m_navigationWidth));
    if (m_changesSurface)
        m_changesSurface->setPanelWidth(int(m_navigationWidth));
    WorkspacePanelSurface *leftColumn = nullptr;
    if (layout.leftColumn == WorkspaceLeftRegion::structure)
        leftColumn = m_navigationSurface;
    else if (layout.leftColumn == WorkspaceLeftRegion::changes)
        leftColumn = m_changesSurface;
    for (WorkspacePanelSurface *surface : { m_navigationSurface, m_changesSurface }) {
        if (surface && surface != leftColumn)
            surface->hide();
    }
    if (leftColumn) {
        leftColumn->setGeometry(left, 0, int(m_navigationWidth), h);
        leftColumn->show();
    }
    // The outline's place is kept while it is still being made behind the cover, so that the
    // open chapter is laid out once, at the width it is shown in.
    if (layout.leftColumn != WorkspaceLeftRegion::none)
        left += int(m_navigationWidth);
    if (m_changesPanel
        && (layout.leftColumn == WorkspaceLeftRegion::changes
            || layout.leftOverlay == WorkspaceLeftRegion::changes)) {
        m_changesPanel->rebuild();
    }
    if (side) {
        m_sideSurface->setPanelWidth(int(m_sidePanelWidth));
        if (layout.sidePanelColumn) {
            right -= int(m_sidePanelWidth);
            m_sideSurface->setGeometry(right, 0, int(m_sidePanelWidth), h);
            m_sideSurface->show();
        }
    }
    m_manuscript->setGeometry(left, 0, std::max(0, right - left), h);

    const bool changesOverlay
        = layout.leftOverlay == WorkspaceLeftRegion::changes && m_changesSurface;
    const bool structureOverlay
        = layout.leftOverlay == WorkspaceLeftRegion::structure && m_navigationSurface;
    if (structureOverlay || changesOverlay) {
        m_leftOverlay
            = new WorkspaceOverlay(changesOverlay ? m_changesSurface : m_navigationSurface,
                Qt::AlignLeft, int(m_navigationWidth), { kOverlayInset, 0 }, m_content);
        connect(m_leftOverlay, &WorkspaceOverlay::dismissed, this, [this, changesOverlay] {
            if (changesOverlay)
                m_changesOpen = false;
            else
                m_structureOverlayOpen = false;
            QMetaObject::invokeMethod(this, &WorkspaceScreen::applyLayout, Qt::QueuedConnection);
        });
        m_leftOverlay->show();
    }
    if (side && layout.sidePanelOverlay) {
        m_rightOverlay = new WorkspaceOverlay(
            m_sideSurface, Qt::AlignRight, int(m_sidePanelWidth), { 0, kOverlayInset }, m_content);
        connect(m_rightOverlay, &WorkspaceOverlay::dismissed, this, [this] {
            QMetaObject::invokeMethod(this, &WorkspaceScreen::closePanel, Qt::QueuedConnection);
        });
        m_rightOverlay->show();
    }
    if (overlayHeldKeyboard) {
        if (focused && focused->isVisible())
            focused->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
}

void WorkspaceScreen::keyPressEvent(QKeyEvent *event)
{
    // An overlay stands over the text on a narrow window: Escape puts it away as a tap on its
    // veil does, wherever the keyboard is (the list in it, the rail, the strip of text), and the
    // author is back in the text. The structure or changes on the left go first; a field of the
    // side panel that takes Escape itself keeps it.
    WorkspaceOverlay *overlay = m_leftOverlay ? m_leftOverlay : m_rightOverlay;
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && overlay) {
        event->accept();
        overlay->dismiss();
        if (m_state->bookSession() && !m_state->bookSession()->requestedChapterId())
            writeIn(m_state->bookSession()->documentController(), WritingPlace::proseStart);
        return;
    }
    if (m_state->bookSession() && !m_deliveringTypedText && isTypedText(*event)) {
        event->accept();
        // Typed elsewhere while the text is held, it is dropped: kept for later, it would land
        // in the text the agent works in once the agent is done.
        if (!isTextHeld())
            typeInText(event->text());
        return;
    }
    // The text refuses its keys while the book is busy: a new line and a Backspace typed there
    // are kept with the letters. Elsewhere they belong to the control that has the keyboard.
    const bool inText = pageEditor() && QApplication::focusWidget() == pageEditor();
    if (m_state->isBusy() && inText && !m_deliveringTypedText
        && !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Backspace) {
            event->accept();
            typeInText(key == Qt::Key_Backspace ? QStringLiteral("\b") : QStringLiteral("\n"));
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// Tab walks the screen in the order it is drawn, left to right: the left rail, the structure or
// the changes, the text, the side panel, the right rail, and round again. The regions' widgets
// are made at different times (a side panel's content each time it opens), so the order of
// their making is not the order they are seen in.
bool WorkspaceScreen::focusNextPrevChild(bool next)
{
    const auto takesTab = [this](QWidget *widget) {
        return widget->isVisible() && widget->isEnabled() && !widget->focusProxy()
            && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
            && widget->window() == window();
    };
    // Held, the text is passed by: from the search, a swapped panel or the rails, Tab never
    // hands the keyboard to it.
    const bool held = isTextHeld();
    const auto inText = [this](const QWidget *widget) {
        return m_manuscript && (widget == m_manuscript || m_manuscript->isAncestorOf(widget));
    };
    QList<QWidget *> order;
    for (QWidget *region :
        { static_cast<QWidget *>(m_leftRail), static_cast<QWidget *>(m_navigationSurface),
            static_cast<QWidget *>(m_changesSurface), static_cast<QWidget *>(m_manuscript),
            static_cast<QWidget *>(m_sideSurface), static_cast<QWidget *>(m_rightRail) }) {
        if (!region || !region->isVisible())
            continue;
        if (takesTab(region))
            order.append(region);
        for (QWidget *child : region->findChildren<QWidget *>()) {
            if (takesTab(child))
                order.append(child);
        }
    }
    QWidget *from = window()->focusWidget();
    qsizetype at = order.indexOf(from);
    if (at < 0) {
        if (!held)
            return QWidget::focusNextPrevChild(next);
        // The keyboard leaves a control that is going (a panel swapped): where Qt's own order
        // takes it, unless that is the text.
        const bool moved = QWidget::focusNextPrevChild(next);
        from = window()->focusWidget();
        if (!from || !inText(from))
            return moved;
        at = order.indexOf(from);
        if (at < 0)
            at = 0;
    }
    const qsizetype count = order.size();
    for (qsizetype step = 1; step <= count; ++step) {
        QWidget *candidate = order.at((at + (next ? step : count - step)) % count);
        if (held && inText(candidate))
            continue;
        candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // Nothing but the text takes the keyboard: it stays where it is, out of the text.
    if (inText(from))
        setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool WorkspaceScreen::isTextHeld() const
{
    const QList<BookSection *> sections = m_state->sections().all();
    return std::any_of(sections.cbegin(), sections.cend(),
        [](const BookSection *section) { return section->holdsText(); });
}

void WorkspaceScreen::typeInText(const QString &text)
{
    for (const QChar c : text) {
        if (c != u'\b') {
            m_typedForText += c;
        } else if (!m_typedForText.isEmpty()) {
            // A whole character back, both halves of one outside the basic plane.
            const qsizetype last = m_typedForText.size() - 1;
            const bool pair = last > 0 && m_typedForText.at(last).isLowSurrogate()
                && m_typedForText.at(last - 1).isHighSurrogate();
            m_typedForText.chop(pair ? 2 : 1);
        }
    }
    if (isBookBusyShown())
        m_busyCover->setTyped(m_typedForText);
    deliverTypedText();
}

void WorkspaceScreen::deliverTypedText()
{
    // A chapter on its way takes the writing once it is open, and a busy book once it is free
    // (onBookChanged comes back here).
    if (m_typedForText.isEmpty() || !m_state->bookSession()
        || m_state->bookSession()->requestedChapterId() || m_state->isBusy())
        return;
    MorvaneEditorController *controller = m_state->bookSession()->documentController();
    VirtualizedDocumentEditor *editor = pageEditor();
    // Typed on the page of a chapter that cannot be read: it belongs nowhere, not in the
    // chapter open behind it.
    if (!controller || !editor || !controller->acceptsEdits()
        || m_state->pagination().unreadableChapterShown()) {
        m_typedForText.clear();
        return;
    }
    writeWhereShown();
    if (!controller->selection())
        writeIn(controller, WritingPlace::chapterEnd);
    const QString text = std::exchange(m_typedForText, QString());
    if (!controller->selection())
        return;
    // Through the editor's own typing, as if the keys had gone there, a line break as Enter.
    // What the editor refuses there (a proposal's text) comes back up and is not sent again.
    m_deliveringTypedText = true;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(editor, &enter);
        }
        if (!lines.at(i).isEmpty()) {
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, lines.at(i));
            QApplication::sendEvent(editor, &typed);
        }
    }
    m_deliveringTypedText = false;
}

void WorkspaceScreen::writeWhereShown()
{
    BookSession *book = m_state->bookSession();
    MorvaneEditorController *controller = book ? book->documentController() : nullptr;
    const QList<QStringList> &pages = m_state->pagination().pageStructure();
    const int page = m_state->pagination().selectedPage();
    if (page >= 1 && page <= pages.size())
        writeOnPage(controller, pages.at(page - 1));
    else
        writeIn(controller, WritingPlace::proseStart);
}

void WorkspaceScreen::pressLeftRail(const QString &id)
{
    if (id == kChanges) {
        toggleChanges();
        return;
    }
    if (id != kStructure)
        return;
    if (m_changesOpen) {
        // Back from the changes to the structure, which opens whatever it was before.
        m_changesOpen = false;
        if (width() >= WorkspaceLayout::kWide)
            m_structureOpen = true;
        else
            m_structureOverlayOpen = true;
        storePanelState();
        applyLayout();
        return;
    }
    if (width() >= WorkspaceLayout::kWide) {
        m_structureOpen = !m_structureOpen;
        storePanelState();
    } else {
        m_structureOverlayOpen = !m_structureOverlayOpen;
    }
    applyLayout();
}

void WorkspaceScreen::storePanelState()
{
    if (WorkspacePanelStore *store = m_state->panelStore()) {
        store->save(WorkspacePanelState(
            m_sidePanelWidth, m_openSection, m_navigationWidth, m_structureOpen));
    }
}

void WorkspaceScreen::syncNavigation()
{
    m_navigationSync.stop();
    if (!m_navigation)
        return;
    WorkspaceNavigationInputs inputs;
    // The open chapter's words and page titles come from what the summary keeps block by block:
    // this runs after every re-plan, and must not read the whole chapter again.
    MorvaneEditorController *controller
        = m_state->bookSession() ? m_state->bookSession()->documentController() : nullptr;
    OpenChapterSummary &summary = m_state->openChapterSummary();
    summary.follow(controller);
    if (m_state->bookSession()) {
        QList<NavigationChapter> chapters;
        for (const ChapterRef &chapter : m_state->bookSession()->outline().chapters())
            chapters.append({ chapter.id(), chapter.title(), chapter.isUnreadable() });
        inputs.chapters = chapters;
        inputs.pageCounts = m_state->pagination().pageCounts();
        inputs.estimatedCounts = m_state->pagination().estimatedCounts();
        inputs.pageCounts.insert(
            m_state->bookSession()->openChapterId(), m_state->pagination().openChapterPageCount());
        if (WorkingChangesSection *changes = changesSection())
            inputs.chapterChangeKinds = changes->changes()->documentKinds();
    }
    inputs.openChapterId = m_state->pagination().expandedChapterId();
    // A chapter that cannot be read, shown in the open one's place, has none of its pages.
    inputs.openChapterPageCount = m_state->pagination().unreadableChapterShown()
        ? 0
        : m_state->pagination().openChapterPageCount();
    if (controller) {
        inputs.pageTitles = summary.pageTitles(m_state->pagination().pageStructure());
        inputs.words = summary.words();
    } else {
        const QList<std::optional<QString>> titles
            = pageTitles(m_state->project().entryDocument(), m_state->pagination().pageStructure());
        for (int page = 0; page < titles.size(); ++page) {
            if (titles.at(page))
                inputs.pageTitles.insert(page, *titles.at(page));
        }
        inputs.words = documentWordCount(m_state->project().entryDocument());
    }
    inputs.selectedPage = m_state->pagination().selectedPage();
    m_navigationShown = { m_state->pagination().openChapterPageCount(), inputs.selectedPage,
        inputs.openChapterId };
    m_navigation->setInputs(std::move(inputs));
}

} // namespace morvane
