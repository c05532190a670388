// The book's own services and the sections of its screen: made in order, let go in reverse.
//
// One keystroke, and who hears it. A letter typed in the open chapter is one commit of its
// editing controller (MorvaneEditorController::replaceText), announced synchronously; every
// listener on that path does work proportional to the one block, never to the chapter or book:
//   lastChangedBlockIdChanged(block)
//     VirtualizedDocumentEditor     lays the block out again; re-plans the pages only when its
//                                   height moved; asks for a repaint
//     TextAnalysisController        moves the block's findings with the edit and republishes
//                                   that block's spelling highlights; checks it 320 ms later
//     LiveChangeMarks               compares the block with its fixed copy: the change bar
//     OpenChapterSummary            counts the block's words again and notes whether it is a
//                                   heading (the outline's word count and page titles)
//     BookReadingsSync              the block's entry of the search index (onOpenBlockChanged);
//                                   a standing query is searched again once typing pauses
//                                   (BookSearchController::kDebounce): the index counts its
//                                   matches again in that block alone, keeps every other
//                                   block's count, and reads only the blocks whose matches
//                                   the result keeps
//   changed()
//     ProjectAutosave               restarts its save timer
//     WorkspaceCharactersService    restarts its timer for the mentions: 180 ms later a worker
//                                   scans the blocks whose text changed, and only their
//                                   highlights are published again
//     BookReadingsSync              restarts its quiet timer (kQuiet, 300 ms): then the
//                                   statistics count the blocks whose text changed (the panel
//                                   rewrites its figures in place); the index reads the chapter
//                                   whole only when it could not follow an edit block by block
//   highlightedBlockIdsChanged({block}), selectionChanged
//     VirtualizedDocumentEditor     repaint
// Enter (splitBlock) goes the same way through blocksTakenOut, blocksPutIn and
// structureRevisionChanged: the page editor lays out the two halves, re-plans from the split
// block only until the page breaks fall in step with the old plan, and draws the paper of the
// open sheets from the split block down (not the sheets' edges, shadows or the canvas); the
// spell checker follows the two halves and drops the findings of blocks taken out by name, and
// so does the search index (BookReadingsSync::onOpenBlocksMoved), found in place by the block
// before them; the live marks give the halves their bars, of which the page editor draws only
// those that changed; the summary counts the two halves; the new pages are reported after the
// frame, and the outline takes them 150 ms later (WorkspaceScreen::syncNavigation): the words and
// the titled pages from the summary, its rows made again only when a page came or went or a title
// changed; the window title reads the selected page's blocks only. A save's status (saving, saved)
// comes back as BookSession::changed, which this state hands on as bookChanged once the cast, the
// change bars and the pages took it: the live marks keep their fixed copies for the same chapter,
// and the page editor's inputs are compared, not rebuilt. What still grows with the chapter, in
// small steps: a re-plan hands on a new list of the chapter's pages (one shared handle per page, no
// block read), and after each save the working changes are read again and the bars taken from them.
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "core/model/builtin_chapters.h"
#include "features/history/application/project_history_service.h"
#include "features/project/application/project_autosave.h"
#include "features/project/application/project_open_progress.h"
#include "features/workspace/application/book_history_service.h"
#include "features/workspace/application/book_section.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_documents.h"
#include "features/workspace/application/chapter_write_watch.h"
#include "features/workspace/application/open_chapter_summary.h"
#include "features/workspace/application/rich_editor_session.h"
#include "features/workspace/application/workspace_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/infrastructure/workspace_panel_store.h"
#include "features/workspace/presentation/book_readings_sync.h"

#include <QPointer>
#include <QPromise>

namespace morvane {
namespace {

const QString kSampleTitle = QStringLiteral("Тихий сад");

ProjectSession sampleProject()
{
    return ProjectSession(QStringLiteral("sample"), kSampleTitle, QString(), QString(), QString(),
        sampleChapter(), PageSetup(), DocumentAppearance(), std::nullopt, std::nullopt);
}

} // namespace

WorkspaceScreenState::WorkspaceScreenState(
    WorkspaceScreenInputs inputs, Hooks hooks, BookScreen *screen, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_hooks(std::move(hooks))
    , m_screen(screen)
    , m_project(m_inputs.session && m_inputs.repository ? *m_inputs.session : sampleProject())
    , m_ownWorkspace(m_inputs.workspace ? nullptr : std::make_unique<WorkspaceController>())
    , m_workspace(m_inputs.workspace ? m_inputs.workspace : m_ownWorkspace.get())
{
    m_sinceCreated.start();
    makeServices();
    if (m_inputs.sections)
        m_sections = m_inputs.sections(*this);
    // The sample book has nothing to load: it is on screen from the start.
    m_prepared = m_revealed = m_bookRead = m_deferredLoadsRun = !m_book;
    makeReadings();
    if (m_book) {
        connect(m_pagination, &WorkspacePagination::changed, this,
            &WorkspaceScreenState::schedulePublishing);
    }
    schedulePublishing();
}

WorkspaceScreenState::~WorkspaceScreenState()
{
    // The curtain must not outlive a book that was never shown.
    if (!m_revealed && m_inputs.progress)
        m_inputs.progress->finish();
    m_readings.reset();
    if (m_book)
        disconnect(m_book, nullptr, this, nullptr);
    // The sections go with the services that own them; nothing may reach them after.
    m_sections = BookSections();
    m_services.releaseAll(m_hooks.disposed);
}

namespace {

// One section keeps each reading: a second would be fed nothing, and its panel would stand still
// without a word.
template <typename Reading> void keptByOne(Reading *&kept, Reading *given)
{
    if (!given)
        return;
    if (kept)
        qFatal("Two sections of the book keep the same reading of its text");
    kept = given;
}

} // namespace

void WorkspaceScreenState::makeReadings()
{
    BookReadingsSync::Sources sources {
        .book = m_book,
        .sample = m_sampleSession,
        .repository = m_inputs.repository,
        .writes = m_chapterWrites,
        .whenBookRead = [this] { return whenBookReadAndDrawn(); },
    };
    for (const BookSection *section : m_sections.all()) {
        const BookReadings readings = section->readings();
        keptByOne(sources.search, readings.search);
        keptByOne(sources.statistics, readings.statistics);
        keptByOne(sources.characters, readings.mentions);
    }
    m_readings = std::make_unique<BookReadingsSync>(std::move(sources));
    if (m_book) {
        // The whole book is read into the index once it is shown.
        BookReadingsSync *readings = m_readings.get();
        deferUntilShown([readings] { readings->initializeSearch(); });
    }
}

void WorkspaceScreenState::showNotice(const QString &text)
{
    if (m_hooks.notice)
        m_hooks.notice(text);
}

void WorkspaceScreenState::showFileNotices(const ProjectFileStore &store)
{
    if (m_hooks.fileNotices)
        m_hooks.fileNotices(store);
}

void WorkspaceScreenState::makeServices()
{
    m_openChapterSummary = m_services.add(
        QStringLiteral("open chapter summary"), std::make_unique<OpenChapterSummary>());
    if (!m_inputs.session || !m_inputs.repository) {
        m_sampleSession = m_services.add(
            QStringLiteral("sample session"), std::make_unique<RichEditorSession>(sampleChapter()));
        m_pagination = m_services.add(QStringLiteral("pagination"),
            std::make_unique<WorkspacePagination>(nullptr, *m_workspace));
    } else {
        makeBookServices();
    }
}

void WorkspaceScreenState::makeBookServices()
{
    // Every service is handed the watched repository, so that chapters written under the open
    // chapter's feet reach the index.
    m_chapterWrites = m_services.add(QStringLiteral("chapter writes"),
        std::make_unique<ChapterWriteWatch>(*m_inputs.repository));
    m_inputs.repository = m_chapterWrites;
    ProjectRepository &repository = *m_inputs.repository;

    BookSession::Options options;
    options.autosaveDebounce = m_inputs.autosaveDebounce;
    m_book = m_services.add(QStringLiteral("book session"),
        std::make_unique<BookSession>(m_project, repository, options));
    m_pagination = m_services.add(
        QStringLiteral("pagination"), std::make_unique<WorkspacePagination>(m_book, *m_workspace));
    m_pagination->setPageLook(m_project.pageSetup().geometry(), m_project.documentAppearance());
    connect(m_book, &BookSession::changed, this, &WorkspaceScreenState::onBookChanged);
    // A restore or a reload rewrites every chapter: the pages counted before it would number the
    // book as it was, and a chapter it brought back would count as one page.
    connect(m_book, &BookSession::bookReopened, this, [this] { measureBook(false); });
    connect(m_chapterWrites, &ChapterWriteWatch::chapterReplaced, m_pagination,
        &WorkspacePagination::takeRewrittenChapter);

    m_panelStore = m_services.add(
        QStringLiteral("panel store"), createWorkspacePanelStore(m_project.workspacePath()));
    if (m_panelStore)
        showFileNotices(m_panelStore->store());
}

std::optional<QString> WorkspaceScreenState::openChapterId() const
{
    if (!m_book)
        return std::nullopt;
    return m_book->openChapterId();
}

bool WorkspaceScreenState::isBusy() const
{
    return m_book && m_book->isBusy();
}

void WorkspaceScreenState::onBookChanged()
{
    for (BookSection *section : m_sections.all())
        section->bookChanged();
    m_pagination->onBookChanged();
    emit bookChanged();
    if (m_readings)
        m_readings->bookChanged();
    schedulePublishing();
}

void WorkspaceScreenState::setProject(const ProjectSession &project)
{
    m_project = project;
    for (BookSection *section : m_sections.all())
        section->projectChanged(m_project);
    schedulePublishing();
}

std::unique_ptr<ProjectHistoryService> WorkspaceScreenState::historyService() const
{
    if (!m_book)
        return nullptr;
    return makeBookHistoryService(*m_book, *m_inputs.repository);
}

std::function<QFuture<void>()> WorkspaceScreenState::persistHook() const
{
    // Side files reach the project file only with a save: the dictionary, the cast and the
    // agent's files ask for one at once, even when the chapter did not change.
    QPointer<BookSession> book(m_book);
    return [book]() -> QFuture<void> {
        ProjectAutosave *autosave = book ? book->autosave() : nullptr;
        if (!autosave)
            return QtFuture::makeReadyFuture();
        QPointer<ProjectAutosave> guarded(autosave);
        return deliveredTo(autosave, autosave->saveNow(true)).andThen([guarded](bool) {
            if (guarded && guarded->lastError())
                throw MorvaneException(*guarded->lastError());
        });
    };
}

// ---- Saving ----

QFuture<void> WorkspaceScreenState::sideStoresWritten()
{
    // Every section hands over at once what it holds; its stores then write it.
    QList<QFuture<void>> written;
    for (BookSection *section : m_sections.all())
        written.append(section->written());
    for (const QFuture<void> &each : std::as_const(written))
        co_await awaitOn(this, each);
}

void WorkspaceScreenState::bookClosing()
{
    for (BookSection *section : m_sections.all())
        section->bookClosing();
}

QFuture<bool> WorkspaceScreenState::save()
{
    if (!m_book)
        co_return true;
    co_await awaitOn(this, sideStoresWritten());
    ProjectAutosave *autosave = m_book ? m_book->autosave() : nullptr;
    if (!autosave)
        co_return false;
    const bool saved = co_await awaitOn(this, autosave->saveNow());
    co_return saved;
}

QFuture<bool> WorkspaceScreenState::saveBeforeClosing()
{
    if (!m_book)
        co_return true;
    co_await awaitOn(this, sideStoresWritten());
    if (!m_book)
        co_return true;
    const bool saved = co_await awaitOn(this, m_book->saveBeforeClosing());
    co_return saved;
}

} // namespace morvane
