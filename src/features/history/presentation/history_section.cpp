// Every call whose arguments are copies is made before its co_await, on a line of its own: g++ 12
// mishandles such temporaries when a coroutine waiting on them is dropped with its section.
#include "features/history/presentation/history_section.h"

#include "core/base/future_coroutine.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/edits/application/book_edits.h"
#include "features/edits/application/edit_anchor_sweep.h"
#include "features/history/application/manuscript_revert.h"
#include "features/history/application/project_history_service.h"
#include "features/history/domain/history_wording.h"
#include "features/history/domain/manuscript_edits.h"
#include "features/history/presentation/save_version_dialog.h"
#include "features/history/presentation/versions_panel.h"
#include "features/project/application/project_autosave.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/error_text.h"
#include "features/workspace/application/book_screen.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_write_watch.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/workspace_messages.h"

#include <algorithm>

namespace morvane {
namespace {

const QString kHistory = QStringLiteral("history");
// The quiet after the last change of the open chapter before the current text's summary is
// counted again: often enough to follow the author, rarely enough to keep typing free of it.
constexpr int kSummaryQuietMs = 800;
const QString kWorkingText = QStringLiteral("Рабочий текст");

QString currentError()
{
    return errorText(std::current_exception());
}

bool allMeasured(const QList<ProjectHistoryGroup> &groups)
{
    for (const ProjectHistoryGroup &group : groups) {
        for (const ProjectHistoryEntry &entry : group.entries()) {
            if (!entry.measured())
                return false;
        }
    }
    return true;
}

std::optional<ProjectHistoryGroup> groupOf(
    const QList<ProjectHistoryGroup> &groups, const QString &latestId)
{
    for (const ProjectHistoryGroup &group : groups) {
        if (group.latest().id() == latestId)
            return group;
    }
    return std::nullopt;
}

} // namespace

HistorySection::HistorySection(
    BookSectionContext &book, WorkingChangesController *workingChanges, BookEdits *edits)
    : m_book(book)
    , m_workingChanges(workingChanges)
    , m_edits(edits)
    , m_nowSummary(kWorkingText)
{
    m_summaryAfterChanges.setSingleShot(true);
    m_summaryAfterChanges.setInterval(kSummaryQuietMs);
    connect(&m_summaryAfterChanges, &QTimer::timeout, this, [this] {
        if (isOpen())
            loadNowSummary();
    });
    // The list follows the history whoever wrote to it: the changes panel, a version saved here,
    // the agent, the safety snapshot of a deletion or a restore.
    if (ChapterWriteWatch *writes = book.chapterWrites()) {
        connect(writes, &ChapterWriteWatch::historyChanged, this, [this] {
            if (isOpen())
                loadVersions();
        });
    }
}

std::optional<BookSection::Panel> HistorySection::panel() const
{
    return Panel { .id = kHistory,
        .icon = kHistory,
        .label = QStringLiteral("История"),
        .railPlace = 70,
        .enabled = m_book.bookSession() != nullptr,
        .opensOnRestore = true };
}

QWidget *HistorySection::makePanelContent()
{
    if (!m_book.bookSession())
        return nullptr;
    m_panel = new VersionsPanel({});
    showHistoryState();
    return m_panel;
}

void HistorySection::panelOpened()
{
    followOpenChapter();
    loadVersions();
}

void HistorySection::panelClosed()
{
    m_loadedForChapter.reset();
}

void HistorySection::bookChanged()
{
    followOpenChapter();
    BookSession *book = m_book.bookSession();
    // The list follows the open chapter while the section is open.
    if (book && isOpen() && !book->isBusy() && m_loadedForChapter != book->openChapterId())
        loadVersions();
}

void HistorySection::followOpenChapter()
{
    BookSession *book = m_book.bookSession();
    MorvaneEditorController *controller = book ? book->documentController() : nullptr;
    if (!controller || controller == m_summaryFollows.data())
        return;
    m_summaryFollows = controller;
    connect(controller, &DocumentEditorController::changed, this, [this] {
        if (isOpen() && !m_groups.isEmpty())
            m_summaryAfterChanges.start();
    });
}

bool HistorySection::isOpen() const
{
    BookScreen *screen = m_book.screen();
    return screen && screen->openSectionId() == kHistory;
}

void HistorySection::showHistoryState()
{
    if (!m_panel)
        return;
    VersionsPanelInputs inputs;
    for (const ProjectHistoryGroup &group : m_groups)
        inputs.entries.append(group.row());
    inputs.nowSubtitle = m_nowSummary;
    inputs.loading = m_loading;
    inputs.error = m_error;
    inputs.open
        = [this](const std::optional<ProjectHistoryEntry> &entry) { openVersionChanges(entry); };
    inputs.saveVersion = [this] { saveVersion(); };
    // After the press is over: closing the panel deletes the button that was pressed.
    BookScreen *screen = m_book.screen();
    inputs.close = [this, screen] {
        QMetaObject::invokeMethod(
            this, [screen] { screen->closePanel(); }, Qt::QueuedConnection);
    };
    inputs.retry = [this] { loadVersions(); };
    m_panel->setInputs(std::move(inputs));
}

// ---- Commands ----

void HistorySection::openHistory()
{
    BookScreen *screen = m_book.screen();
    if (!screen || !m_book.bookSession())
        return;
    if (isOpen()) {
        loadVersions();
        return;
    }
    // Opening the section reads the list.
    screen->openSection(kHistory);
}

QFuture<void> HistorySection::saveVersion()
{
    BookScreen *screen = m_book.screen();
    if (!screen || !m_book.bookSession())
        co_return;
    const std::optional<SavedVersion> version
        = co_await awaitOn(this, showSaveVersionDialog(screen->screenWidget()));
    if (!version)
        co_return;
    // The dialog hands the keyboard back to the button that opened it, and the list it sits in
    // is read again once the version is saved: the author writes on in the text meanwhile, on
    // the page shown (the one a page's menu saved the version at).
    screen->writeWhereShown();
    std::optional<QString> failure;
    try {
        if (ProjectAutosave *autosave = m_book.bookSession()->autosave()) {
            const bool saved = co_await awaitOn(this, autosave->saveNow());
            if (!saved)
                throw MorvaneException(
                    autosave->lastError().value_or(workspace_messages::notSaved()));
        }
        // The text not yet in the history goes in under the version's name, and the version
        // marks it, so the author finds it again by that name.
        const auto service = m_book.historyService();
        co_await awaitOn(this, service->saveVersion(version->name, version->comment));
    } catch (...) {
        failure = currentError();
    }
    if (failure) {
        m_book.showNotice(*failure);
        co_return;
    }
    if (m_workingChanges)
        m_workingChanges->refresh();
    m_book.showNotice(QStringLiteral("Версия «%1» сохранена.").arg(version->name));
    if (isOpen())
        loadVersions();
}

// ---- The list and the summary ----

QFuture<void> HistorySection::loadVersions()
{
    if (!m_book.bookSession())
        co_return;
    const int generation = ++m_loadGeneration;
    m_loadedForChapter = m_book.bookSession()->openChapterId();
    // A list on screen stays while it is read again.
    m_loading = m_groups.isEmpty();
    m_error.reset();
    showHistoryState();
    std::optional<QString> failure;
    try {
        const auto service = m_book.historyService();
        // A long history shows its rows as soon as the commits are read; the word counts of
        // snapshots never counted before follow when they are.
        const QList<ProjectHistoryGroup> outline
            = co_await awaitOn(this, service->loadGroupOutline());
        if (generation != m_loadGeneration)
            co_return;
        m_groups = outline;
        m_loading = false;
        showHistoryState();
        if (!allMeasured(outline)) {
            loadNowSummary();
            const QList<ProjectHistoryGroup> groups = co_await awaitOn(this, service->loadGroups());
            if (generation != m_loadGeneration)
                co_return;
            m_groups = groups;
            showHistoryState();
            co_return;
        }
    } catch (...) {
        failure = currentError();
    }
    if (generation != m_loadGeneration)
        co_return;
    if (failure) {
        m_error = *failure;
        m_loading = false;
        showHistoryState();
        co_return;
    }
    co_await awaitOn(this, loadNowSummary());
}

QFuture<void> HistorySection::loadNowSummary()
{
    if (!m_book.bookSession() || m_groups.isEmpty()
        || !m_book.bookSession()->documentController()) {
        m_nowSummary = kWorkingText;
        showHistoryState();
        co_return;
    }
    const int generation = ++m_summaryGeneration;
    const QString latest = m_groups.constFirst().latest().id();
    const MorvaneDocument current = m_book.bookSession()->documentController()->document();
    // A summary that cannot be read leaves the previous one standing.
    try {
        const auto service = m_book.historyService();
        const ManuscriptEditSet edits
            = co_await awaitOn(this, service->editsSince(current, latest));
        if (generation != m_summaryGeneration)
            co_return;
        m_nowSummary = history_wording::savedSummary(edits.wordsAdded(), edits.wordsRemoved());
        showHistoryState();
    } catch (...) { }
}

// ---- The changes of one moment ----

QFuture<void> HistorySection::openVersionChanges(std::optional<ProjectHistoryEntry> entry)
{
    BookScreen *screen = m_book.screen();
    if (!m_book.bookSession() || !screen)
        co_return;
    closeSheets();
    const int generation = ++m_changesGeneration;
    std::optional<ProjectHistoryGroup> group;
    if (entry)
        group = groupOf(m_groups, entry->id());
    m_loading = true;
    showHistoryState();
    std::optional<QString> failure;
    try {
        QList<ManuscriptEditSet> sets;
        QStringList unreadable;
        const auto service = m_book.historyService();
        // Which chapters a row changed is known once its snapshots are measured.
        if (group && !allMeasured({ *group })) {
            const QList<ProjectHistoryGroup> measured
                = co_await awaitOn(this, service->loadGroups());
            if (generation != m_changesGeneration)
                co_return;
            group = groupOf(measured, group->latest().id());
        }
        if (!group) {
            if (!m_groups.isEmpty() && m_book.bookSession()->documentController()) {
                const MorvaneDocument current
                    = m_book.bookSession()->documentController()->document();
                const QString latest = m_groups.constFirst().latest().id();
                const ManuscriptEditSet since
                    = co_await awaitOn(this, service->editsSince(current, latest));
                if (!since.groups().isEmpty())
                    sets.append(since);
            }
        } else {
            QStringList chapterIds;
            for (const ProjectHistoryDocumentChange &change : group->documentChanges()) {
                if (!chapterIds.contains(change.documentId()))
                    chapterIds.append(change.documentId());
            }
            const QList<ChapterEdits> chapters = co_await awaitOn(this,
                service->bookEditsAt(group->nextOlderEntryId(), chapterIds, group->latest().id()));
            for (const ChapterEdits &chapter : chapters) {
                if (chapter.edits())
                    sets.append(*chapter.edits());
                else
                    unreadable.append(chapter.error());
            }
            // The history beside a chapter is that chapter's: its changes come first, and it is
            // the one the sheet restores.
            std::stable_partition(sets.begin(), sets.end(), [this](const ManuscriptEditSet &set) {
                return m_book.bookSession()
                    && set.documentId() == m_book.bookSession()->openChapterId();
            });
        }
        if (generation != m_changesGeneration)
            co_return;
        m_loading = false;
        showHistoryState();
        for (const QString &reason : unreadable)
            m_book.showNotice(reason);

        VersionChangesSheetInputs inputs;
        if (group) {
            const ProjectHistoryEntry &latest = group->latest();
            inputs.title
                = QStringLiteral("Изменения · ") + latest.version().value_or(latest.title());
            inputs.subtitle = formatHistoryMoment(latest.occurredAt())
                + QStringLiteral(" · по сравнению с предыдущей версией");
        } else {
            inputs.title = QStringLiteral("Изменения после последней версии");
            inputs.subtitle
                = QStringLiteral("Текущий текст по сравнению с последней сохранённой версией");
        }
        inputs.sets = sets;
        // A version's figures are its row's: the word delta of its snapshots, not the diff's
        // count of the tokens it shows (which counts a dash, and a word moved twice).
        if (group)
            inputs.words = VersionWords { group->wordsAdded(), group->wordsRemoved() };
        inputs.pageOf = [this](const QString &blockId) {
            return m_book.pagination().bookPageOfBlock(blockId);
        };
        inputs.restorable = group.has_value();
        const VersionChangesSheetController sheet = showVersionChangesSheet(
            screen->screenWidget(), screen->adjacentPanelGeometry(m_panel.data()), inputs);
        m_changesSheet = sheet;
        const std::optional<VersionChangesResult> result = co_await awaitOn(this, sheet.result());
        if (m_changesSheet && m_changesSheet->sheet() == sheet.sheet())
            m_changesSheet.reset();
        if (generation != m_changesGeneration || !result)
            co_return;

        if (const auto *reveal = std::get_if<RevealChangeResult>(&*result)) {
            const QFuture<void> revealed = revealVersionChange(reveal->chapterId, reveal->group);
            co_await awaitOn(this, revealed);
        } else if (const auto *revert = std::get_if<RevertChangeResult>(&*result)) {
            const ManuscriptEditGroup chosen = revert->group;
            const bool confirmed = co_await awaitOn(
                this, showRevertChangeConfirmation(screen->screenWidget(), chosen));
            if (confirmed) {
                const QFuture<void> reverted = revertVersionChange(chosen);
                co_await awaitOn(this, reverted);
            }
        } else if (const auto *restore = std::get_if<RestoreDocumentResult>(&*result)) {
            const ManuscriptEditSet chosen = restore->set;
            // What the restore changes is how far the chapter now is from that version, not what
            // the version changed in its day; a chapter that cannot be read names no share.
            std::optional<ManuscriptEditSet> apart;
            if (group) {
                try {
                    const QFuture<ManuscriptEditSet> measured
                        = editsSinceSnapshot(chosen.documentId(), group->latest().id());
                    apart = co_await awaitOn(this, measured);
                } catch (...) { }
            }
            if (generation != m_changesGeneration)
                co_return;
            const QFuture<bool> asked
                = showRestoreDocumentConfirmation(screen->screenWidget(), chosen.title(), apart);
            const bool confirmed = co_await awaitOn(this, asked);
            if (confirmed) {
                std::optional<ProjectHistoryEntry> version;
                if (group)
                    version = group->latest();
                const QFuture<void> restored = restoreVersionDocument(chosen, version);
                co_await awaitOn(this, restored);
            }
        }
    } catch (...) {
        failure = currentError();
    }
    if (failure && generation == m_changesGeneration) {
        m_error = *failure;
        m_loading = false;
        showHistoryState();
    }
}

QFuture<void> HistorySection::offerLastReadableText(QString chapterId)
{
    BookScreen *screen = m_book.screen();
    BookSession *book = m_book.bookSession();
    if (!book || !screen)
        co_return;
    closeSheets();
    const int generation = ++m_changesGeneration;
    const qsizetype index = book->outline().indexOf(chapterId);
    const QString listed = index >= 0 ? book->outline().chapters().at(index).title() : QString();
    std::optional<QString> failure;
    try {
        const auto service = m_book.historyService();
        const QFuture<std::optional<ChapterAtMoment>> finding
            = service->lastReadableText(chapterId);
        const std::optional<ChapterAtMoment> found = co_await awaitOn(this, finding);
        if (generation != m_changesGeneration)
            co_return;
        if (!found) {
            m_book.showNotice(history_wording::noReadableText(listed));
            co_return;
        }
        const ProjectHistoryEntry &entry = found->entry;
        VersionChangesSheetInputs inputs;
        inputs.title = QStringLiteral("Последний читаемый текст · ")
            + entry.version().value_or(entry.title());
        inputs.subtitle = formatHistoryMoment(entry.occurredAt())
            + QStringLiteral(" · сейчас главу не удаётся прочитать");
        // The whole text of that moment, as a chapter that did not exist before would show.
        inputs.sets = { ManuscriptEdits::between(std::nullopt, found->chapter) };
        inputs.pageOf = [](const QString &) { return std::optional<int>(); };
        inputs.restorable = true;
        const VersionChangesSheetController sheet = showVersionChangesSheet(
            screen->screenWidget(), screen->adjacentPanelGeometry(m_panel.data()), inputs);
        m_changesSheet = sheet;
        const std::optional<VersionChangesResult> result = co_await awaitOn(this, sheet.result());
        if (m_changesSheet && m_changesSheet->sheet() == sheet.sheet())
            m_changesSheet.reset();
        if (generation != m_changesGeneration || !result)
            co_return;
        // The chapter is not in the manuscript to show a place in or to take one change back.
        if (!std::holds_alternative<RestoreDocumentResult>(*result)) {
            m_book.showNotice(history_wording::onlyWholeTextBack());
            co_return;
        }
        const QFuture<bool> asked = showRestoreDocumentConfirmation(
            screen->screenWidget(), found->chapter.title(), std::nullopt);
        const bool confirmed = co_await awaitOn(this, asked);
        if (!confirmed || !m_book.bookSession())
            co_return;
        // The chapter is restored where it lies; opened only once it can be read.
        const QFuture<void> restoring = service->restoreChapter(chapterId, entry.id());
        co_await awaitOn(this, restoring);
    } catch (...) {
        failure = currentError();
    }
    if (failure) {
        m_book.showNotice(*failure);
        co_return;
    }
    m_book.showNotice(QStringLiteral("Текст восстановлен. Предыдущий вариант остался в истории."));
    const QFuture<bool> opening = m_book.pagination().ensureChapterOpen(chapterId);
    co_await awaitOn(this, opening);
    if (isOpen())
        co_await awaitOn(this, loadVersions());
}

void HistorySection::closeSheets()
{
    ++m_changesGeneration;
    if (const auto sheet = std::exchange(m_changesSheet, std::nullopt))
        sheet->close();
}

QFuture<void> HistorySection::revealVersionChange(QString chapterId, ManuscriptEditGroup group)
{
    if (!m_book.bookSession())
        co_return;
    const QFuture<bool> opening = m_book.pagination().ensureChapterOpen(chapterId);
    const bool open = co_await awaitOn(this, opening);
    MorvaneEditorController *editor = m_book.bookSession()->documentController();
    if (!open || !editor)
        co_return;
    const QString blockId = group.anchorBlockId();
    if (editor->indexOfBlock(blockId) < 0) {
        m_book.showNotice(QStringLiteral("Этого текста в рукописи уже нет."));
        co_return;
    }
    const QFuture<bool> revealed = m_book.pagination().revealBlock(chapterId, blockId);
    co_await awaitOn(this, revealed);
    if (MorvaneEditorController *shown = m_book.bookSession()->documentController()) {
        shown->selectTextRange(blockId, 0, 0);
        shown->requestFocus();
    }
}

QFuture<void> HistorySection::revertVersionChange(ManuscriptEditGroup group)
{
    if (!m_book.bookSession())
        co_return;
    const QFuture<bool> opening = m_book.pagination().ensureChapterOpen(group.documentId());
    const bool open = co_await awaitOn(this, opening);
    MorvaneEditorController *editor = m_book.bookSession()->documentController();
    if (!open || !editor)
        co_return;
    if (ManuscriptRevert::isSuperseded(*editor, group)) {
        m_book.showNotice(QStringLiteral("Этот текст переписан позже. Вернуть его отсюда — "
                                         "значит потерять более поздние правки."));
        co_return;
    }
    if (!ManuscriptRevert::apply(*editor, group)) {
        m_book.showNotice(QStringLiteral("Этого текста в рукописи уже нет."));
        co_return;
    }
    // A mark of a correction that is gone may have come back with the text.
    if (m_edits)
        sweepEditAnchors(*editor, *m_edits);
    m_book.showNotice(QStringLiteral("Прежний текст возвращён. Действие можно отменить."));
    co_await awaitOn(this, loadNowSummary());
}

QFuture<ManuscriptEditSet> HistorySection::editsSinceSnapshot(QString chapterId, QString snapshotId)
{
    BookSession *book = m_book.bookSession();
    ProjectRepository *repository = m_book.repository();
    if (!book || !repository)
        throw MorvaneException(QStringLiteral("Книга закрыта."));
    MorvaneDocument current;
    if (book->openChapterId() == chapterId && book->documentController()) {
        current = book->documentController()->document();
    } else {
        const QFuture<MorvaneDocument> stored
            = repository->readChapter(m_book.project(), chapterId);
        current = co_await awaitOn(this, stored);
    }
    const auto service = m_book.historyService();
    const QFuture<ManuscriptEditSet> edits = service->editsSince(current, snapshotId);
    co_return co_await awaitOn(this, edits);
}

QFuture<void> HistorySection::restoreVersionDocument(
    ManuscriptEditSet set, std::optional<ProjectHistoryEntry> entry)
{
    // The current text's sheet has no version to go back to.
    if (!m_book.bookSession() || !entry)
        co_return;
    const QFuture<bool> opening = m_book.pagination().ensureChapterOpen(set.documentId());
    const bool open = co_await awaitOn(this, opening);
    if (!open)
        co_return;
    std::optional<QString> failure;
    try {
        // The restore saves the open chapter first and keeps it in a safety snapshot.
        const auto service = m_book.historyService();
        co_await awaitOn(this, service->restoreChapter(set.documentId(), entry->id()));
    } catch (...) {
        failure = currentError();
    }
    if (failure) {
        m_book.showNotice(*failure);
        co_return;
    }
    m_book.showNotice(QStringLiteral("Текст восстановлен. Предыдущий вариант остался в истории."));
    // The restore wrote the safety snapshot the notice speaks of: a list on screen must show it.
    if (isOpen())
        co_await awaitOn(this, loadVersions());
    else
        co_await awaitOn(this, loadNowSummary());
}

} // namespace morvane
