#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/background.h"
#include "core/base/disposal.h"
#include "core/base/log.h"
#include "core/base/morvane_exception.h"
#include "core/model/builtin_chapters.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_toast.h"
#include "features/agent_settings/application/agent_settings_repository.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/character_known_words.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/infrastructure/workspace_character_images_io.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/domain/plan_document_pages.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/edits/application/book_edits.h"
#include "features/edits/application/edits_service.h"
#include "features/history/application/project_history_service.h"
#include "features/memory/application/book_memory.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/application/notes_service.h"
#include "features/project/application/project_autosave.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/domain/error_text.h"
#include "features/project/presentation/project_file_notices.h"
#include "features/search/application/book_search_controller.h"
#include "features/search/infrastructure/in_memory_book_search_index.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/tasks/application/book_tasks.h"
#include "features/tasks/application/tasks_service.h"
#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/domain/composite_known_words.h"
#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"
#include "features/text_analysis/presentation/text_analysis_host.h"
#include "features/workspace/application/book_history_service.h"
#include "features/workspace/application/book_page_plans.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_documents.h"
#include "features/workspace/application/chapter_write_watch.h"
#include "features/workspace/application/live_change_marks.h"
#include "features/workspace/application/open_chapter_summary.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/application/workspace_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/navigation_outline.h"
#include "features/workspace/domain/page_titles.h"
#include "features/workspace/domain/workspace_messages.h"
#include "features/workspace/infrastructure/workspace_panel_store.h"
#include "features/workspace/presentation/book_readings_sync.h"
#include "features/workspace/presentation/manuscript_editor.h"
#include "features/workspace/presentation/manuscript_writing_place.h"
#include "features/workspace/presentation/workspace_navigation.h"

#include <QKeyEvent>
#include <QPointer>
#include <QResizeEvent>

namespace morvane {

WorkspaceScreen::WorkspaceScreen(WorkspaceScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
{
    m_sinceCreated.start();
    setObjectName(QStringLiteral("workspace-screen"));
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, theme::kWindowBackground);
    setPalette(look);

    // The sample book has nothing to load: it is on screen from the start.
    const bool sample = !inputs.session || !inputs.repository;
    m_revealed = m_prepared = m_initialLayoutReady = m_bookRead = sample;
    WorkspaceScreenState::Hooks hooks;
    hooks.fileNotices
        = [this](const ProjectFileStore &store) { showProjectFileNotices(store, this); };
    // Setting every chapter's reading on its way takes a turn of its own on a long novel: what can
    // wait for the book to be read waits for a frame to be drawn too.
    hooks.whenBookRead
        = [this] { return whenBookRead().then(this, [this] { return endOfFrame(); }).unwrap(); };
    // Notes already read while the state makes its services are swept once it is there.
    const auto notesReadEarly = std::make_shared<bool>(false);
    hooks.notesLoaded = [this, notesReadEarly] {
        if (m_state)
            sweepOrphanNoteAnchors();
        else
            *notesReadEarly = true;
    };
    m_state = std::make_unique<WorkspaceScreenState>(std::move(inputs), std::move(hooks));
    if (*notesReadEarly)
        sweepOrphanNoteAnchors();
    connect(
        m_state.get(), &WorkspaceScreenState::bookChanged, this, &WorkspaceScreen::onBookChanged);
    connect(m_state.get(), &WorkspaceScreenState::agentStateChanged, this,
        &WorkspaceScreen::agentStateChanged);
    connect(
        m_state.get(), &WorkspaceScreenState::titleChanged, this, &WorkspaceScreen::titleChanged);
    connect(m_state.get(), &WorkspaceScreenState::saveStateChanged, this,
        &WorkspaceScreen::saveStateChanged);
    if (m_state->bookSession()) {
        wireChangeMarks();
        wireNotes();
    }
    createSearch();
    createStatistics();
    installStandInSections();
    installAgentSection();
    buildContent();
    installCharacters();
    installNotesAndTasks();
    installHistory();

    if (m_state->bookSession())
        prepareInitialWorkspace();
}

WorkspaceScreen::~WorkspaceScreen()
{
    // The curtain must not outlive a screen that never showed its book.
    if (!m_revealed && m_state->inputs().progress)
        m_state->inputs().progress->finish();
    // The sheets and widgets that show the services go before the services.
    closeSheetsBesides(std::nullopt);
    disposeHistory();
    m_sections.clear();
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
    if (WorkingChangesController *changes = m_state->workingChanges())
        disconnect(changes, nullptr, this, nullptr);
    if (AgentSettingsRepository *settings = m_state->inputs().agentSettings)
        disconnect(settings, nullptr, this, nullptr);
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

bool WorkspaceScreen::hasStartedDeferredLoads() const
{
    return m_revealed && !m_state->hasDeferredLoads();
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
    } else {
        inputs.session = m_state->sampleSession();
    }
    inputs.editor.geometry = m_state->project().pageSetup().geometry();
    inputs.editor.appearance = m_state->project().documentAppearance();
    inputs.editor.edits = m_state->edits();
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
    }
    connect(pagination, &WorkspacePagination::changed, this, &WorkspaceScreen::syncPageEditor);
    m_navigationSync.setSingleShot(true);
    m_navigationSync.setInterval(kNavigationLagMs);
    connect(&m_navigationSync, &QTimer::timeout, this, &WorkspaceScreen::syncNavigation);
    buildRegions();
    followChanges();

    m_loadingOverlay = new QWidget(this);
    m_loadingOverlay->setObjectName(QStringLiteral("workspace-loading-overlay"));
    m_loadingOverlay->setAutoFillBackground(true);
    QPalette cover = m_loadingOverlay->palette();
    cover.setColor(QPalette::Window, theme::kWindowBackground);
    m_loadingOverlay->setPalette(cover);
    m_loadingOverlay->setVisible(!m_revealed);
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

void WorkspaceScreen::prepareInitialWorkspace()
{
    if (m_state->inputs().progress)
        m_state->inputs().progress->report(ProjectOpenStage::chapters);
    restorePanelState();
    m_state->bookSession()->loadOutline().then(this, [this] {
        // Counting the words of a long history takes every core it can get: it waits until the
        // book is on screen.
        const auto loadHistory
            = [this] { m_state->readings().loadStatisticsHistory(m_state->historyService()); };
        if (m_revealed)
            loadHistory();
        else
            m_state->deferUntilShown(loadHistory);
        if (m_state->inputs().progress)
            m_state->inputs().progress->report(ProjectOpenStage::pages);
        // The outline just took its turn (the structure follows it); setting every chapter's
        // reading and planning on its way, a moment per chapter in a long book, takes the next.
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this] { measureBookForReveal(); });
    });
}

void WorkspaceScreen::restorePanelState()
{
    if (!m_state->panelStore())
        return;
    m_state->panelStore()->load().then(this, [this](std::optional<WorkspacePanelState> stored) {
        if (!stored)
            return;
        m_sidePanelWidth = WorkspacePanelState::restoredWidth(stored->width());
        if (stored->navigationWidth())
            m_navigationWidth = WorkspacePanelState::restoredNavigationWidth(
                *stored->navigationWidth());
        m_structureOpen = stored->structureOpen();
        if (stored->section() && WorkspacePanelState::opensOnRestore(*stored->section()))
            m_openSection = stored->section();
        // Shown now, as the author left it, not at whatever rebuild comes next (where a panel
        // appearing out of nowhere would take the keyboard from the text).
        applyLayout();
        if (m_openSection)
            announceSectionOpened(*m_openSection);
    });
}

namespace {

// Chapters on either side of the open one that are decoded before the book is shown: the canvas
// draws the open chapter's neighbours around it from the first frame.
constexpr int kNeighboursShownFirst = 2;

} // namespace

void WorkspaceScreen::measureBookForReveal()
{
    BookSession *book = m_state->bookSession();
    const int generation = ++m_measurementGeneration;
    const PageGeometry geometry = m_state->project().pageSetup().geometry();
    const DocumentAppearance appearance = m_state->project().documentAppearance();
    const QList<ChapterRef> &chapters = book->outline().chapters();
    qsizetype open = 0;
    while (open < chapters.size() && chapters.at(open).id() != book->openChapterId())
        ++open;
    QSet<QString> shownFirst;
    for (qsizetype i = open - kNeighboursShownFirst; i <= open + kNeighboursShownFirst; ++i) {
        if (i >= 0 && i < chapters.size())
            shownFirst.insert(chapters.at(i).id());
    }
    readBookForReveal(*book, *m_state->inputs().repository, appearance, geometry, this,
        PageMeasureCache::standard(), std::move(shownFirst))
        .then(this, [this, generation, geometry, appearance](MeasuredBook measured) {
            // A measurement asked for since (a new page setup) shows the book itself.
            if (generation == m_measurementGeneration) {
                for (const auto &[chapter, reason] : measured.chapters.unreadable)
                    showMorvaneToast(
                        this, workspace_messages::chapterUnreadable(chapter.title(), reason));
                qCInfo(lcWorkspace).noquote()
                    << QStringLiteral("Главы книги сосчитаны: %1 мс от начала, %2 из %3 "
                                      "прочитаны целиком")
                           .arg(m_sinceCreated.elapsed())
                           .arg(measured.chapters.documents.size())
                           .arg(measured.pages.counts.size());
                m_state->pagination().setPageLook(geometry, appearance);
                if (measured.complete)
                    m_state->readings().setChapterDocuments(measured.chapters);
                m_state->pagination().setMeasured(
                    std::move(measured.pages.counts), std::move(measured.pages.plans));
                if (measured.complete)
                    setBookRead();
            }
            m_prepared = true;
            scheduleInitialReveal();
        });
}

QFuture<void> WorkspaceScreen::measureBookPagination()
{
    return measureBook(true);
}

QFuture<void> WorkspaceScreen::measureBook(bool tellUnreadable)
{
    if (!m_state->bookSession())
        return QtFuture::makeReadyFuture();
    const int generation = ++m_measurementGeneration;
    const PageGeometry geometry = m_state->project().pageSetup().geometry();
    const DocumentAppearance appearance = m_state->project().documentAppearance();
    return readAndPlanBook(*m_state->bookSession(), *m_state->inputs().repository, appearance,
        geometry, this, PageMeasureCache::standard())
        .then(
            this, [this, generation, geometry, appearance, tellUnreadable](MeasuredBook measured) {
                if (generation != m_measurementGeneration)
                    return;
                // A chapter that cannot be read keeps one empty page; the author hears which one
                // and goes on with the others.
                for (const auto &[chapter, reason] : measured.chapters.unreadable) {
                    if (tellUnreadable)
                        showMorvaneToast(
                            this, workspace_messages::chapterUnreadable(chapter.title(), reason));
                }
                qCInfo(lcWorkspace).noquote()
                    << QStringLiteral("Главы книги прочитаны и размечены: %1 мс от начала, %2 глав")
                           .arg(m_sinceCreated.elapsed())
                           .arg(measured.chapters.documents.size());
                m_state->readings().setChapterDocuments(measured.chapters);
                m_state->pagination().setPageLook(geometry, appearance);
                m_state->pagination().setMeasured(
                    std::move(measured.pages.counts), std::move(measured.pages.plans));
                setBookRead();
            });
}

void WorkspaceScreen::setBookRead()
{
    if (m_bookRead)
        return;
    m_bookRead = true;
    emit bookRead();
}

void WorkspaceScreen::handleInitialLayoutReady()
{
    if (m_initialLayoutReady)
        return;
    m_initialLayoutReady = true;
    if (!m_navigation) {
        // The turn that laid the chapter out has had its share of the window; the outline comes
        // in a turn of its own, and the reveal follows it. A timer, not a posted call: a call
        // posted now would run straight after this turn's other posted events, before the window
        // handled its input and timers in between.
        QTimer::singleShot(1, Qt::PreciseTimer, this, &WorkspaceScreen::buildNavigation);
        return;
    }
    scheduleInitialReveal();
}

void WorkspaceScreen::scheduleInitialReveal()
{
    if (m_revealed || m_revealScheduled || !m_prepared || !m_initialLayoutReady
        || !m_navigationSurface)
        return;
    m_revealScheduled = true;
    // Two frames: the frame that laid the chapter out is drawn behind the cover first.
    afterNextFrame(this, [this] { afterNextFrame(this, [this] { reveal(); }); });
}

void WorkspaceScreen::reveal()
{
    m_revealed = true;
    m_loadingOverlay->hide();
    if (m_state->bookSession()) {
        qCInfo(lcWorkspace).noquote()
            << QStringLiteral("Книга показана через %1 мс").arg(m_sinceCreated.elapsed());
    }
    if (m_state->inputs().progress)
        m_state->inputs().progress->finish();
    // The chapters not decoded for the reveal are read once the revealed frame is drawn, ahead
    // of the loads that waited for the reveal, in a turn of their own.
    if (!m_bookRead)
        afterNextFrame(this, [this] { measureBook(false); });
    afterNextFrame(this, [this] { runDeferredStartup(); });
    if (m_state->bookSession())
        offerKeptText();
    // The author opened the book to write in it: the keyboard goes to the text (after the frame
    // in which a panel left open came back and took it), the caret at the start of the prose.
    QPointer<MorvaneEditorController> opened
        = m_state->bookSession() ? m_state->bookSession()->documentController() : nullptr;
    afterNextFrame(this, [this, opened] {
        if (opened && m_state->bookSession()
            && m_state->bookSession()->documentController() == opened)
            writeIn(opened, WritingPlace::proseStart);
    });
    emit revealed();
}

QFuture<void> WorkspaceScreen::whenBookRead()
{
    if (m_bookRead)
        return QtFuture::makeReadyFuture();
    return QtFuture::connect(this, &WorkspaceScreen::bookRead);
}

void WorkspaceScreen::runDeferredStartup()
{
    // One load a turn: on a long novel each sets a whole-book reading on its way, and together
    // they held the window for tens of milliseconds.
    if (!m_state->hasDeferredLoads())
        return;
    const std::function<void()> action = m_state->takeDeferredLoad();
    action();
    afterNextFrame(this, [this] { runDeferredStartup(); });
}

// ---- Following the book ----

void WorkspaceScreen::onBookChanged()
{
    syncPageEditor();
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
        const int first = outline.openChapterId ? outline.pagination.firstPageOf(*outline.openChapterId) : 1;
        if (inputs.editor.firstPageNumber != first) {
            inputs.editor.firstPageNumber = first;
            m_manuscript->setInputs(std::move(inputs));
        }
        return;
    }
    ManuscriptEditorInputs inputs = m_manuscript->inputs();
    inputs.controller = m_state->bookSession()->documentController();
    inputs.autosave = m_state->bookSession()->autosave();
    VirtualizedDocumentEditorSettings &settings = inputs.editor;
    settings.geometry = m_state->project().pageSetup().geometry();
    settings.appearance = m_state->project().documentAppearance();
    settings.pageWidthOnScreen = onScreenPageWidth(settings.appearance.pageWidth());
    settings.firstPageNumber = m_state->pagination().firstPageOfOpenChapter();
    settings.edits = m_state->edits();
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
        && settings.chapterTitle == was.chapterTitle && settings.chaptersBefore == was.chaptersBefore
        && settings.chaptersAfter == was.chaptersAfter && settings.edits == was.edits
        && settings.geometry == was.geometry && settings.appearance == was.appearance) {
        attachSpelling();
        // Page reports follow every re-plan (Enter, a line more or less): the outline, which
        // walks the whole chapter for its words and page titles, catches up with them within
        // kNavigationLagMs, at most once in that time, not at every key. A page more or less,
        // or another page chosen, shows at once.
        if (m_state->pagination().openChapterPageCount() != m_navigationShown.pageCount
            || m_state->pagination().selectedPage() != m_navigationShown.selectedPage
            || m_state->pagination().expandedChapterId() != m_navigationShown.chapterId) {
            syncNavigation();
        } else if (!m_navigationSync.isActive()) {
            m_navigationSync.start();
        }
        return;
    }
    m_manuscript->setInputs(std::move(inputs));
    attachSpelling();
    syncNavigation();
}

void WorkspaceScreen::attachSpelling()
{
    if (m_state->textAnalysis() && m_manuscript && m_state->bookSession())
        m_state->textAnalysis()->attach(
            m_manuscript->pageEditor(), m_state->bookSession()->documentController());
}

// ---- Commands ----

QFuture<void> WorkspaceScreen::saveProject()
{
    flushCharacterEdits();
    ProjectAutosave *autosave
        = m_state->bookSession() ? m_state->bookSession()->autosave() : nullptr;
    if (!autosave)
        return QtFuture::makeReadyFuture();
    QPointer<ProjectAutosave> guarded(autosave);
    return m_state->save().then(this, [this, guarded](bool) {
        if (guarded && guarded->lastError())
            showMorvaneToast(this, *guarded->lastError());
    });
}

QFuture<bool> WorkspaceScreen::saveBeforeClosing()
{
    flushCharacterEdits();
    if (!m_state->bookSession())
        return QtFuture::makeReadyFuture(true);
    QPointer<BookSession> book(m_state->bookSession());
    // A note or a task being written hands its draft over as its sheet goes; its store has it
    // one turn later.
    closeNoteDetailsSheet();
    closeTaskDetailsSheet();
    return nextTurn()
        .then(this, [this] { return m_state->saveBeforeClosing(); })
        .unwrap()
        .then(this, [this, book](bool saved) {
            if (!saved) {
                showMorvaneToast(this,
                    book && book->lastError() ? *book->lastError()
                                              : workspace_messages::notSaved());
            }
            return saved;
        });
}

QFuture<void> WorkspaceScreen::closeProject(QString location)
{
    // Every word typed reaches the project file before the book is left; a save that failed
    // keeps the author here, with the reason.
    return saveBeforeClosing().then(this, [this, location](bool saved) {
        if (saved && m_state->inputs().leave)
            m_state->inputs().leave(location);
    });
}

} // namespace morvane
