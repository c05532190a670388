#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "core/model/builtin_chapters.h"
#include "core/ui/frame_drawn.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_toast.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/project/application/project_autosave.h"
#include "features/project/presentation/project_file_notices.h"
#include "features/workspace/application/book_section.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/navigation_outline.h"
#include "features/workspace/domain/workspace_messages.h"
#include "features/workspace/infrastructure/workspace_panel_store.h"
#include "features/workspace/presentation/manuscript_editor.h"
#include "features/workspace/presentation/manuscript_writing_place.h"
#include "features/workspace/presentation/working_changes_section.h"
#include "features/workspace/presentation/workspace_navigation.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <utility>

namespace morvane {
namespace {

// How far the outline may lag behind the pages of the open chapter while they change.
constexpr int kNavigationLagMs = 150;

} // namespace

WorkspaceScreen::WorkspaceScreen(WorkspaceScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("workspace-screen"));
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, theme::kWindowBackground);
    setPalette(look);

    // The sample book has nothing to load: it is on screen from the start.
    m_initialLayoutReady = !inputs.session || !inputs.repository;
    WorkspaceScreenState::Hooks hooks;
    hooks.fileNotices
        = [this](const ProjectFileStore &store) { showProjectFileNotices(store, this); };
    hooks.notice = [this](const QString &text) { showMorvaneToast(this, text); };
    m_windowShown = inputs.windowShown;
    hooks.frameDrawn = [this] { return nextFrameOnScreen(); };
    m_state = std::make_unique<WorkspaceScreenState>(std::move(inputs), std::move(hooks), this);
    connect(
        m_state.get(), &WorkspaceScreenState::bookChanged, this, &WorkspaceScreen::onBookChanged);
    connect(m_state.get(), &WorkspaceScreenState::revealed, this, &WorkspaceScreen::onRevealed);
    connect(m_state.get(), &WorkspaceScreenState::startUpFailed, this,
        &WorkspaceScreen::showStartUpFailure);
    buildContent();
    m_laidOut = m_navigationSurface != nullptr;
    showEditorToSections();

    if (m_state->bookSession()) {
        restorePanelState();
        m_state->startUp();
    }
}

WorkspaceScreen::~WorkspaceScreen()
{
    m_wordImportStop->store(true);
    // The sheets and widgets that show the services go before the services.
    closeSheetsBesides(std::nullopt);
    delete m_content;
    m_content = nullptr;
    m_manuscript = nullptr;
    m_navigation = nullptr;
    m_changesSurface = nullptr;
    m_changesPanel = nullptr;
    // Nothing a service says while it goes reaches this screen, which is going too.
    disconnect(m_state.get(), nullptr, this, nullptr);
    if (BookSession *book = m_state->bookSession())
        disconnect(book, nullptr, this, nullptr);
    if (WorkingChangesSection *changes = changesSection())
        disconnect(changes->changes(), nullptr, this, nullptr);
    m_state.reset();
}

const ProjectSession &WorkspaceScreen::project() const
{
    return m_state->project();
}

bool WorkspaceScreen::isSampleMode() const
{
    return m_state->isSampleMode();
}

bool WorkspaceScreen::isRevealed() const
{
    return m_state->isRevealed();
}

bool WorkspaceScreen::isPrepared() const
{
    return m_state->isPrepared();
}

bool WorkspaceScreen::isBookRead() const
{
    return m_state->isBookRead();
}

bool WorkspaceScreen::hasStartedDeferredLoads() const
{
    return m_state->isRevealed() && !m_state->hasDeferredLoads();
}

void WorkspaceScreen::buildContent()
{
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("workspace-layout"));

    ManuscriptEditorInputs inputs;
    if (m_state->bookSession()) {
        inputs.controller = m_state->bookSession()->documentController();
        inputs.autosave = m_state->bookSession()->autosave();
        inputs.save = [this] { saveProject(); };
        inputs.keyboardHeld = [this] { return isTextHeld(); };
    } else {
        inputs.session = m_state->sampleSession();
    }
    inputs.editor.geometry = m_state->project().pageSetup().geometry();
    inputs.editor.appearance = m_state->project().documentAppearance();
    inputs.editor.edits = m_state->sections().screenParts.edits;
    m_manuscript = new ManuscriptEditor(inputs, m_content);
    m_manuscript->setObjectName(
        m_state->bookSession() ? QStringLiteral("book-canvas") : QStringLiteral("sample"));
    WorkspacePagination *pagination = &m_state->pagination();
    connect(m_manuscript, &ManuscriptEditor::initialLayoutReady, this,
        &WorkspaceScreen::handleInitialLayoutReady);
    connect(m_manuscript, &ManuscriptEditor::pagesChanged, pagination,
        &WorkspacePagination::handlePagesChanged);
    connect(m_manuscript, &ManuscriptEditor::pageStructureChanged, pagination,
        &WorkspacePagination::handlePageStructureChanged);
    connect(m_manuscript, &ManuscriptEditor::visiblePageChanged, pagination,
        &WorkspacePagination::handleVisiblePageChanged);
    connect(pagination, &WorkspacePagination::scrollRequested, m_manuscript,
        &ManuscriptEditor::scrollToPage);
    if (VirtualizedDocumentEditor *editor = m_manuscript->pageEditor()) {
        connect(editor, &VirtualizedDocumentEditor::activateChapterRequested, pagination,
            &WorkspacePagination::activateChapter);
        connect(editor, &VirtualizedDocumentEditor::activateChapterWhenQuiet, pagination,
            &WorkspacePagination::activateChapterWhenQuiet);
        connect(editor, &VirtualizedDocumentEditor::writingResumed, pagination,
            &WorkspacePagination::returnToOpenChapter);
    }
    connect(pagination, &WorkspacePagination::changed, this, &WorkspaceScreen::syncPageEditor);
    m_navigationSync.setSingleShot(true);
    m_navigationSync.setInterval(kNavigationLagMs);
    connect(&m_navigationSync, &QTimer::timeout, this, &WorkspaceScreen::syncNavigation);
    buildRegions();
    followChanges();
    buildBusyCover();

    m_loadingOverlay = new QWidget(this);
    m_loadingOverlay->setObjectName(QStringLiteral("workspace-loading-overlay"));
    m_loadingOverlay->setAutoFillBackground(true);
    QPalette cover = m_loadingOverlay->palette();
    cover.setColor(QPalette::Window, theme::kWindowBackground);
    m_loadingOverlay->setPalette(cover);
    m_loadingOverlay->setVisible(!m_state->isRevealed());
    m_loadingOverlay->raise();
}

VirtualizedDocumentEditor *WorkspaceScreen::pageEditor() const
{
    return m_manuscript ? m_manuscript->pageEditor() : nullptr;
}

void WorkspaceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    m_loadingOverlay->setGeometry(rect());
    applyLayout();
}

// ---- Start-up and reveal ----

void WorkspaceScreen::restorePanelState()
{
    WorkspacePanelStore *store = m_state->panelStore();
    if (!store)
        return;
    deliveredTo(this, store->load()).andThen([this](std::optional<WorkspacePanelState> stored) {
        if (!stored)
            return;
        m_sidePanelWidth = WorkspacePanelState::restoredWidth(stored->width());
        if (stored->navigationWidth())
            m_navigationWidth
                = WorkspacePanelState::restoredNavigationWidth(*stored->navigationWidth());
        m_structureOpen = stored->structureOpen();
        if (const BookSection *section
            = stored->section() ? sectionOf(*stored->section()) : nullptr;
            section && section->panel()->opensOnRestore)
            m_openSection = stored->section();
        // Shown now, as the author left it, not at whatever rebuild comes next (where a panel
        // appearing out of nowhere would take the keyboard from the text).
        applyLayout();
        if (m_openSection)
            announceSectionOpened(*m_openSection);
    });
}

QFuture<void> WorkspaceScreen::measureBookPagination()
{
    return m_state->measureBookPagination();
}

void WorkspaceScreen::handleInitialLayoutReady()
{
    if (m_initialLayoutReady)
        return;
    m_initialLayoutReady = true;
    if (m_navigationSurface)
        m_state->setLaidOut();
    else
        layOutBehindCover();
}

QFuture<void> WorkspaceScreen::layOutBehindCover()
{
    // The open chapter is laid out: the turn that did it has had its share of the window. The
    // structure is built in the window's next turn, and placed in the one after: its first layout
    // (the fonts of its rows and buttons taken up for the first time) is as long again. The book
    // is shown with its outline or not at all.
    co_await awaitOn(this, nextWindowTurn(this));
    buildNavigation();
    co_await awaitOn(this, nextWindowTurn(this));
    placeNavigation();
    // A window waiting for the screen to be whole is shown in a turn of its own, the next one:
    // its first frame is all new. One on screen already has nothing to wait for.
    if (!window()->isVisible())
        co_await awaitOn(this, nextWindowTurn(this));
    becomeLaidOut();
    m_state->setLaidOut();
}

QFuture<void> WorkspaceScreen::nextFrameOnScreen()
{
    // A window still to be shown draws nothing: a frame of it counted then would reveal the book
    // before the window's first frame, which would show the book and its structure at once
    // rather than the cover they were laid out behind.
    if (m_windowShown && !window()->isVisible())
        co_await awaitOn(this, m_windowShown());
    co_await awaitOn(this, nextFrameDrawn(this));
}

void WorkspaceScreen::becomeLaidOut()
{
    if (std::exchange(m_laidOut, true))
        return;
    emit laidOut();
}

void WorkspaceScreen::onRevealed()
{
    m_loadingOverlay->hide();
    if (m_state->bookSession())
        offerKeptText();
    // The author opened the book to write in it: the keyboard goes to the text (after the frame
    // in which a panel left open came back and took it), the caret at the start of the prose.
    QPointer<MorvaneEditorController> opened
        = m_state->bookSession() ? m_state->bookSession()->documentController() : nullptr;
    nextFrameDrawn(this).andThen([this, opened] {
        if (opened && m_state->bookSession()
            && m_state->bookSession()->documentController() == opened)
            writeIn(opened, WritingPlace::proseStart);
    });
}

void WorkspaceScreen::showStartUpFailure(const QString &reason)
{
    // In the cover's place, which stays: behind it is a book that was never laid out whole.
    auto *column = new QVBoxLayout(m_loadingOverlay);
    column->addStretch(1);
    const auto centred
        = [column](QWidget *widget) { column->addWidget(widget, 0, Qt::AlignHCenter); };
    centred(theme::styledLabel(
        workspace_messages::bookNotOpened(), theme::interfaceFont(18, QFont::Bold), theme::kInk));
    QLabel *why = theme::styledLabel(
        reason, theme::interfaceFont(14), theme::kSecondaryText, theme::LabelWrap::words);
    why->setObjectName(QStringLiteral("workspace-start-up-failure"));
    why->setAlignment(Qt::AlignHCenter);
    why->setFixedWidth(480);
    centred(why);
    column->addSpacing(12);
    auto *leave = new QPushButton(workspace_messages::closeBook());
    leave->setObjectName(QStringLiteral("workspace-start-up-leave"));
    theme::applyButtonLook(*leave, theme::ButtonLook::outlined, 34);
    connect(leave, &QPushButton::clicked, this, [this] { closeProject(QStringLiteral("/")); });
    centred(leave);
    column->addStretch(2);
    leave->setFocus(Qt::OtherFocusReason);
    becomeLaidOut();
}

// ---- Following the book ----

void WorkspaceScreen::onBookChanged()
{
    syncPageEditor();
    followBookBusy();
    deliverTypedText();
}

void WorkspaceScreen::syncPageEditor()
{
    if (!m_manuscript)
        return;
    if (!m_state->bookSession()) {
        // The sample chapter's sheets carry its pages in the sample book, as the outline does.
        ManuscriptEditorInputs inputs = m_manuscript->inputs();
        const NavigationOutline outline = navigationOutline(builtInNavigationChapters(),
            m_state->pagination().expandedChapterId(), {},
            m_state->pagination().openChapterPageCount(), {});
        const int first
            = outline.openChapterId ? outline.pagination.firstPageOf(*outline.openChapterId) : 1;
        if (inputs.editor.firstPageNumber != first) {
            inputs.editor.firstPageNumber = first;
            m_manuscript->setInputs(std::move(inputs));
        }
        return;
    }
    // A chapter the session attached but has not told of yet (a restore still ending while the
    // book's new measurement asks for this) waits until the pagination has taken it: taking it
    // drops the pages reported before, and the editor would report none again.
    if (m_state->bookSession()->documentController() != m_state->pagination().takenController())
        return;
    // On the page of a chapter that cannot be read, no key reaches the chapter open behind it.
    if (VirtualizedDocumentEditor *editor = pageEditor())
        editor->setWritingHeld(m_state->pagination().unreadableChapterShown().has_value());
    ManuscriptEditorInputs inputs = m_manuscript->inputs();
    inputs.controller = m_state->bookSession()->documentController();
    inputs.autosave = m_state->bookSession()->autosave();
    VirtualizedDocumentEditorSettings &settings = inputs.editor;
    settings.geometry = m_state->project().pageSetup().geometry();
    settings.appearance = m_state->project().documentAppearance();
    settings.pageWidthOnScreen = onScreenPageWidth(settings.appearance.pageWidth());
    settings.firstPageNumber = m_state->pagination().firstPageOfOpenChapter();
    settings.edits = m_state->sections().screenParts.edits;
    settings.documentId = m_state->bookSession()->openChapterId();
    settings.chaptersBefore = m_state->pagination().chaptersBefore();
    settings.chaptersAfter = m_state->pagination().chaptersAfter();
    settings.chapterTitle = m_state->openChapterTitle();
    // The editor is rebuilt only when something it shows changed; page reports arrive after
    // every layout and must not lay the chapter out again.
    const ManuscriptEditorInputs &current = m_manuscript->inputs();
    const VirtualizedDocumentEditorSettings &was = current.editor;
    if (inputs.controller == current.controller && inputs.autosave == current.autosave
        && settings.firstPageNumber == was.firstPageNumber && settings.documentId == was.documentId
        && settings.chapterTitle == was.chapterTitle
        && settings.chaptersBefore == was.chaptersBefore
        && settings.chaptersAfter == was.chaptersAfter && settings.edits == was.edits
        && settings.geometry == was.geometry && settings.appearance == was.appearance) {
        showEditorToSections();
        // Page reports follow every re-plan (Enter, a line more or less): the outline, which
        // walks the whole chapter for its words and page titles, catches up with them within
        // kNavigationLagMs, at most once in that time, not at every key. Another page chosen
        // shows at once; a page more or less in the frame after the one that shows the key
        // that made it: its row comes or goes and the rows below it move, which would double
        // the time until the author sees the key.
        if (m_state->pagination().selectedPage() != m_navigationShown.selectedPage
            || m_state->pagination().expandedChapterId() != m_navigationShown.chapterId) {
            syncNavigation();
        } else if (m_state->pagination().openChapterPageCount() != m_navigationShown.pageCount) {
            if (!std::exchange(m_navigationAfterFrame, true)) {
                nextFrameDrawn(this).andThen([this] {
                    m_navigationAfterFrame = false;
                    syncNavigation();
                });
            }
        } else if (!m_navigationSync.isActive()) {
            m_navigationSync.start();
        }
        return;
    }
    m_manuscript->setInputs(std::move(inputs));
    showEditorToSections();
    syncNavigation();
}

void WorkspaceScreen::showEditorToSections()
{
    VirtualizedDocumentEditor *editor = pageEditor();
    for (BookSection *section : m_state->sections().all())
        section->editorShown(editor);
}

// ---- The text ----

QFuture<bool> WorkspaceScreen::revealInEditor(
    QString chapterId, QString blockId, int start, int end)
{
    if (!m_state->bookSession()) {
        RichEditorSession *sample = m_state->sampleSession();
        co_return sample && sample->document().id() == chapterId
            && sample->selectTextRange(blockId, start, end);
    }
    const bool shown
        = co_await awaitOn(this, m_state->pagination().revealBlock(chapterId, blockId));
    MorvaneEditorController *controller = m_state->bookSession()->documentController();
    if (!shown || !controller || !controller->selectTextRange(blockId, start, end))
        co_return false;
    // In a paragraph taller than a page the text may lie sheets below the one the paragraph
    // starts on, which is the one the view is on its way to: it goes to the text's own.
    if (VirtualizedDocumentEditor *editor = pageEditor()) {
        const std::optional<int> page = editor->pageOf({ blockId, start });
        if (page && page != editor->pageOf({ blockId, 0 }))
            m_state->pagination().selectPage(*page + 1);
    }
    co_return true;
}

// ---- Commands ----

void WorkspaceScreen::openHistory()
{
    if (const auto &open = m_state->sections().screenParts.openHistory)
        open();
}

void WorkspaceScreen::openUnreadableChapterHistory(const QString &chapterId)
{
    if (const auto &open = m_state->sections().screenParts.openUnreadableChapterHistory)
        open(chapterId);
}

QFuture<void> WorkspaceScreen::saveVersion()
{
    const auto &save = m_state->sections().screenParts.saveVersion;
    return save ? save() : QtFuture::makeReadyFuture();
}

QFuture<void> WorkspaceScreen::saveProject()
{
    ProjectAutosave *autosave
        = m_state->bookSession() ? m_state->bookSession()->autosave() : nullptr;
    if (!autosave)
        return QtFuture::makeReadyFuture();
    QPointer<ProjectAutosave> guarded(autosave);
    return deliveredTo(this, m_state->save()).andThen([this, guarded](bool) {
        if (guarded && guarded->lastError())
            showMorvaneToast(this, *guarded->lastError());
    });
}

QFuture<bool> WorkspaceScreen::saveBeforeClosing()
{
    // A Word file still being read is left: nothing of it reaches a book that is closing.
    stopWordImports();
    if (!m_state->bookSession())
        return QtFuture::makeReadyFuture(true);
    QPointer<BookSession> book(m_state->bookSession());
    // A note or a task being written hands its draft over as its sheet goes; its store has it
    // one turn later.
    m_state->bookClosing();
    return deliveredTo(this, deliveredTo(this, postedEventsHandled(this).future()).andThen([this] {
        return m_state->saveBeforeClosing();
    })).andThen([this, book](bool saved) {
        if (!saved) {
            showMorvaneToast(this,
                book && book->lastError() ? *book->lastError() : workspace_messages::notSaved());
        }
        return saved;
    });
}

QFuture<void> WorkspaceScreen::closeProject(QString location)
{
    // Every word typed reaches the project file before the book is left; a save that failed
    // keeps the author here, with the reason.
    return deliveredTo(this, saveBeforeClosing()).andThen([this, location](bool saved) {
        if (saved && m_state->inputs().leave)
            m_state->inputs().leave(location);
    });
}

} // namespace morvane
