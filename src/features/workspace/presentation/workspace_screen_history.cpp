// The history and the corrections of the open book on screen: the history section with its
// versions and the summary of what changed since the last one, saving a version, the sheet of a
// version's changes and what the author does from it (show, revert, restore); and the agent's
// pending corrections: their card from a tap in the text, accepting and rejecting them, showing
// one from a list, and dropping "edit:" marks whose correction is gone.
// Every call whose arguments are copies is made before its co_await, on a line of its own: g++ 12
// mishandles such temporaries when a coroutine waiting on them is dropped with its screen.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/future_coroutine.h"
#include "core/model/morvane_marks.h"
#include "core/ui/morvane_side_sheet.h"
#include "core/ui/morvane_toast.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/edits/application/book_edits.h"
#include "features/edits/application/edit_anchor_sweep.h"
#include "features/history/application/manuscript_revert.h"
#include "features/history/application/project_history_service.h"
#include "features/history/domain/history_wording.h"
#include "features/history/presentation/save_version_dialog.h"
#include "features/history/presentation/version_changes_dialog.h"
#include "features/history/presentation/versions_panel.h"
#include "features/project/application/project_autosave.h"
#include "features/project/domain/error_text.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_write_watch.h"
#include "features/workspace/application/working_changes_controller.h"
#include "features/workspace/application/workspace_pagination.h"
#include "features/workspace/domain/workspace_messages.h"
#include "features/workspace/presentation/manuscript_writing_place.h"

#include <QPointer>

#include <algorithm>

namespace morvane {
namespace {

const QString kHistorySection = QStringLiteral("history");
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

struct WorkspaceScreen::HistoryState
{
    QList<ProjectHistoryGroup> groups;
    QString nowSummary = kWorkingText;
    bool loading = false;
    std::optional<QString> error;
    // The newest request of each kind wins; older answers are dropped when they come.
    int loadGeneration = 0;
    int summaryGeneration = 0;
    int changesGeneration = 0;
    std::optional<QString> loadedForChapter;
    std::optional<VersionChangesSheetController> changesSheet;
    QPointer<VersionsPanel> panel;
};

void WorkspaceScreen::installHistory()
{
    if (!m_state->bookSession())
        return;
    m_history = std::make_shared<HistoryState>();
    installSection(kHistorySection,
        { .icon = kHistorySection,
            .label = QStringLiteral("История"),
            .content = [this]() -> QWidget * {
                auto *panel = new VersionsPanel({});
                m_history->panel = panel;
                showHistoryState();
                return panel;
            },
            .closeSheets = [this] { closeVersionChangesSheet(); },
            .opened = [this] { loadVersions(); },
            .closed = [this] { m_history->loadedForChapter.reset(); } });
    connect(m_state->bookSession(), &BookSession::changed, this,
        &WorkspaceScreen::followBookForHistory);
    // The list follows the history whoever wrote to it: the changes panel, a version saved here,
    // the agent, the safety snapshot of a deletion or a restore.
    if (ChapterWriteWatch *writes = m_state->chapterWrites()) {
        connect(writes, &ChapterWriteWatch::historyChanged, this, [this] {
            if (m_history && m_openSection == kHistorySection)
                loadVersions();
        });
    }
    followBookForHistory();
}

void WorkspaceScreen::disposeHistory()
{
    if (!m_history)
        return;
    closeVersionChangesSheet();
    if (m_state->bookSession())
        disconnect(m_state->bookSession(), &BookSession::changed, this,
            &WorkspaceScreen::followBookForHistory);
    if (ChapterWriteWatch *writes = m_state->chapterWrites())
        disconnect(writes, &ChapterWriteWatch::historyChanged, this, nullptr);
    m_history.reset();
}

void WorkspaceScreen::followBookForHistory()
{
    if (!m_history || !m_state->bookSession())
        return;
    // The list follows the open chapter while the section is open.
    if (m_openSection == kHistorySection && !m_state->bookSession()->isBusy()
        && m_history->loadedForChapter != m_state->bookSession()->openChapterId()) {
        loadVersions();
    }
}

void WorkspaceScreen::showHistoryState()
{
    if (!m_history || !m_history->panel)
        return;
    VersionsPanelInputs inputs;
    for (const ProjectHistoryGroup &group : m_history->groups)
        inputs.entries.append(group.latest());
    inputs.nowSubtitle = m_history->nowSummary;
    inputs.loading = m_history->loading;
    inputs.error = m_history->error;
    inputs.open
        = [this](const std::optional<ProjectHistoryEntry> &entry) { openVersionChanges(entry); };
    inputs.saveVersion = [this] { saveVersion(); };
    // After the press is over: closing the panel deletes the button that was pressed.
    inputs.close = [this] {
        QMetaObject::invokeMethod(
            this, [this] { closePanel(); }, Qt::QueuedConnection);
    };
    inputs.retry = [this] { loadVersions(); };
    m_history->panel->setInputs(std::move(inputs));
}

// ---- Commands ----

void WorkspaceScreen::openHistory()
{
    if (!m_history)
        return;
    if (m_openSection == kHistorySection) {
        loadVersions();
        return;
    }
    // Opening the section reads the list.
    openSection(kHistorySection);
}

QFuture<void> WorkspaceScreen::saveVersion()
{
    if (!m_history)
        co_return;
    const std::optional<SavedVersion> version = co_await awaitOn(this, showSaveVersionDialog(this));
    if (!version)
        co_return;
    // The dialog hands the keyboard back to the button that opened it, and the list it sits in
    // is read again once the version is saved: the author writes on in the text meanwhile, on
    // the page shown (the one a page's menu saved the version at).
    writeWhereShown();
    std::optional<QString> failure;
    try {
        if (ProjectAutosave *autosave = m_state->bookSession()->autosave()) {
            const bool saved = co_await awaitOn(this, autosave->saveNow());
            if (!saved)
                throw MorvaneException(
                    autosave->lastError().value_or(workspace_messages::notSaved()));
        }
        // The text not yet in the history goes in under the version's name, and the version
        // marks it, so the author finds it again by that name.
        const auto service = m_state->historyService();
        co_await awaitOn(this, service->saveVersion(version->name, version->comment));
    } catch (...) {
        failure = currentError();
    }
    if (failure) {
        showMorvaneToast(this, *failure);
        co_return;
    }
    if (m_state->workingChanges())
        m_state->workingChanges()->refresh();
    showMorvaneToast(this, QStringLiteral("Версия «%1» сохранена.").arg(version->name));
    if (m_openSection == kHistorySection)
        loadVersions();
}

// ---- The list and the summary ----

QFuture<void> WorkspaceScreen::loadVersions()
{
    if (!m_history || !m_state->bookSession())
        co_return;
    const int generation = ++m_history->loadGeneration;
    m_history->loadedForChapter = m_state->bookSession()->openChapterId();
    // A list on screen stays while it is read again.
    m_history->loading = m_history->groups.isEmpty();
    m_history->error.reset();
    showHistoryState();
    std::optional<QString> failure;
    try {
        const auto service = m_state->historyService();
        // A long history shows its rows as soon as the commits are read; the word counts of
        // snapshots never counted before follow when they are.
        const QList<ProjectHistoryGroup> outline
            = co_await awaitOn(this, service->loadGroupOutline());
        if (!m_history || generation != m_history->loadGeneration)
            co_return;
        m_history->groups = outline;
        m_history->loading = false;
        showHistoryState();
        if (!allMeasured(outline)) {
            loadNowSummary();
            const QList<ProjectHistoryGroup> groups = co_await awaitOn(this, service->loadGroups());
            if (!m_history || generation != m_history->loadGeneration)
                co_return;
            m_history->groups = groups;
            showHistoryState();
            co_return;
        }
    } catch (...) {
        failure = currentError();
    }
    if (!m_history || generation != m_history->loadGeneration)
        co_return;
    if (failure) {
        m_history->error = *failure;
        m_history->loading = false;
        showHistoryState();
        co_return;
    }
    co_await awaitOn(this, loadNowSummary());
}

QFuture<void> WorkspaceScreen::loadNowSummary()
{
    if (!m_history || !m_state->bookSession() || m_history->groups.isEmpty()
        || !m_state->bookSession()->documentController()) {
        if (m_history) {
            m_history->nowSummary = kWorkingText;
            showHistoryState();
        }
        co_return;
    }
    const int generation = ++m_history->summaryGeneration;
    const QString latest = m_history->groups.constFirst().latest().id();
    const MorvaneDocument current = m_state->bookSession()->documentController()->document();
    // A summary that cannot be read leaves the previous one standing.
    try {
        const auto service = m_state->historyService();
        const ManuscriptEditSet edits
            = co_await awaitOn(this, service->editsSince(current, latest));
        if (!m_history || generation != m_history->summaryGeneration)
            co_return;
        m_history->nowSummary
            = history_wording::savedSummary(edits.wordsAdded(), edits.wordsRemoved());
        showHistoryState();
    } catch (...) { }
}

// ---- The changes of one moment ----

QFuture<void> WorkspaceScreen::openVersionChanges(std::optional<ProjectHistoryEntry> entry)
{
    if (!m_history || !m_state->bookSession())
        co_return;
    closeVersionChangesSheet();
    const int generation = ++m_history->changesGeneration;
    std::optional<ProjectHistoryGroup> group;
    if (entry)
        group = groupOf(m_history->groups, entry->id());
    m_history->loading = true;
    showHistoryState();
    std::optional<QString> failure;
    try {
        QList<ManuscriptEditSet> sets;
        QStringList unreadable;
        const auto service = m_state->historyService();
        // Which chapters a row changed is known once its snapshots are measured.
        if (group && !allMeasured({ *group })) {
            const QList<ProjectHistoryGroup> measured
                = co_await awaitOn(this, service->loadGroups());
            if (!m_history || generation != m_history->changesGeneration)
                co_return;
            group = groupOf(measured, group->latest().id());
        }
        if (!group) {
            if (!m_history->groups.isEmpty() && m_state->bookSession()->documentController()) {
                const MorvaneDocument current
                    = m_state->bookSession()->documentController()->document();
                const QString latest = m_history->groups.constFirst().latest().id();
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
                return m_state->bookSession()
                    && set.documentId() == m_state->bookSession()->openChapterId();
            });
        }
        if (!m_history || generation != m_history->changesGeneration)
            co_return;
        m_history->loading = false;
        showHistoryState();
        for (const QString &reason : unreadable)
            showMorvaneToast(this, reason);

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
        inputs.pageOf = [this](const QString &blockId) {
            return m_state->pagination().bookPageOfBlock(blockId);
        };
        inputs.restorable = group.has_value();
        const VersionChangesSheetController sheet
            = showVersionChangesSheet(this, adjacentPanelGeometry(m_history->panel.data()), inputs);
        m_history->changesSheet = sheet;
        const std::optional<VersionChangesResult> result = co_await awaitOn(this, sheet.result());
        if (!m_history)
            co_return;
        if (m_history->changesSheet && m_history->changesSheet->sheet() == sheet.sheet())
            m_history->changesSheet.reset();
        if (generation != m_history->changesGeneration || !result)
            co_return;

        if (const auto *reveal = std::get_if<RevealChangeResult>(&*result)) {
            const QFuture<void> revealed = revealVersionChange(reveal->chapterId, reveal->group);
            co_await awaitOn(this, revealed);
        } else if (const auto *revert = std::get_if<RevertChangeResult>(&*result)) {
            const ManuscriptEditGroup chosen = revert->group;
            const bool confirmed
                = co_await awaitOn(this, showRevertChangeConfirmation(this, chosen));
            if (confirmed) {
                const QFuture<void> reverted = revertVersionChange(chosen);
                co_await awaitOn(this, reverted);
            }
        } else if (const auto *restore = std::get_if<RestoreDocumentResult>(&*result)) {
            const ManuscriptEditSet chosen = restore->set;
            const bool confirmed
                = co_await awaitOn(this, showRestoreDocumentConfirmation(this, chosen));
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
    if (failure && m_history && generation == m_history->changesGeneration) {
        m_history->error = *failure;
        m_history->loading = false;
        showHistoryState();
    }
}

void WorkspaceScreen::closeVersionChangesSheet()
{
    if (!m_history)
        return;
    ++m_history->changesGeneration;
    if (const auto sheet = std::exchange(m_history->changesSheet, std::nullopt))
        sheet->close();
}

QFuture<void> WorkspaceScreen::revealVersionChange(QString chapterId, ManuscriptEditGroup group)
{
    if (!m_state->bookSession())
        co_return;
    const QFuture<bool> opening = m_state->pagination().ensureChapterOpen(chapterId);
    const bool open = co_await awaitOn(this, opening);
    MorvaneEditorController *editor = m_state->bookSession()->documentController();
    if (!open || !editor)
        co_return;
    const QString blockId = group.anchorBlockId();
    if (editor->indexOfBlock(blockId) < 0) {
        showMorvaneToast(this, QStringLiteral("Этого текста в рукописи уже нет."));
        co_return;
    }
    const QFuture<bool> revealed = m_state->pagination().revealBlock(chapterId, blockId);
    co_await awaitOn(this, revealed);
    if (MorvaneEditorController *shown = m_state->bookSession()->documentController()) {
        shown->selectTextRange(blockId, 0, 0);
        shown->requestFocus();
    }
}

QFuture<void> WorkspaceScreen::revertVersionChange(ManuscriptEditGroup group)
{
    if (!m_state->bookSession())
        co_return;
    const QFuture<bool> opening = m_state->pagination().ensureChapterOpen(group.documentId());
    const bool open = co_await awaitOn(this, opening);
    MorvaneEditorController *editor = m_state->bookSession()->documentController();
    if (!open || !editor)
        co_return;
    if (ManuscriptRevert::isSuperseded(*editor, group)) {
        showMorvaneToast(this,
            QStringLiteral("Этот текст переписан позже. Вернуть его отсюда — "
                           "значит потерять более поздние правки."));
        co_return;
    }
    if (!ManuscriptRevert::apply(*editor, group)) {
        showMorvaneToast(this, QStringLiteral("Этого текста в рукописи уже нет."));
        co_return;
    }
    // A mark of a correction that is gone may have come back with the text.
    if (BookEdits *edits = m_state->services().find<BookEdits>())
        sweepEditAnchors(*editor, *edits);
    showMorvaneToast(this, QStringLiteral("Прежний текст возвращён. Действие можно отменить."));
    co_await awaitOn(this, loadNowSummary());
}

QFuture<void> WorkspaceScreen::restoreVersionDocument(
    ManuscriptEditSet set, std::optional<ProjectHistoryEntry> entry)
{
    // The current text's sheet has no version to go back to.
    if (!m_state->bookSession() || !entry)
        co_return;
    const QFuture<bool> opening = m_state->pagination().ensureChapterOpen(set.documentId());
    const bool open = co_await awaitOn(this, opening);
    if (!open)
        co_return;
    std::optional<QString> failure;
    try {
        // The restore saves the open chapter first and keeps it in a safety snapshot.
        const auto service = m_state->historyService();
        co_await awaitOn(this, service->restoreChapter(set.documentId(), entry->id()));
    } catch (...) {
        failure = currentError();
    }
    if (failure) {
        showMorvaneToast(this, *failure);
        co_return;
    }
    showMorvaneToast(
        this, QStringLiteral("Текст восстановлен. Предыдущий вариант остался в истории."));
    // The restore wrote the safety snapshot the notice speaks of: a list on screen must show it.
    if (m_openSection == kHistorySection)
        co_await awaitOn(this, loadVersions());
    else
        co_await awaitOn(this, loadNowSummary());
}

} // namespace morvane
