/*
 * Keeps the list of uncommitted changes current and fixes it into history on request.
 * bookChanged() turns ended operations and new saves into an alarm, whose firing calls refresh();
 * runRefresh() then reads the repository. fixate() saves first, commits, and ends with a refresh
 * of its own. The coroutines share the error and busy flags, and look at m_disposed after each
 * wait before they touch state or emit.
 */
#include "features/workspace/application/working_changes_controller.h"

#include "core/base/alarm_clock.h"
#include "core/base/future_coroutine.h"
#include "features/project/application/project_autosave.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/error_text.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/domain/block_marks.h"

namespace morvane {

WorkingChangesController::WorkingChangesController(BookSession &session,
    ProjectRepository &repository, std::chrono::milliseconds refreshDelay, QObject *parent,
    FirstReading first, AlarmClock *clock)
    : QObject(parent)
    , m_session(session)
    , m_repository(repository)
    , m_steadyClock(clock ? nullptr : std::make_unique<SteadyAlarmClock>())
    , m_clock(clock ? *clock : *m_steadyClock)
    , m_refreshDelay(refreshDelay)
    , m_sessionWasBusy(session.isBusy())
{
    connect(&m_clock, &AlarmClock::alarm, this, [this] { refresh(); });
    // A save made before this point is taken as seen, so the first bookChanged() does not count it
    // as new.
    if (const ProjectAutosave *autosave = session.autosave())
        m_lastSeenSave = autosave->lastSavedAt();
    if (first == FirstReading::now)
        refresh();
}

WorkingChangesController::~WorkingChangesController()
{
    dispose();
}

QHash<QString, BlockChangeMark> WorkingChangesController::blockMarks() const
{
    return morvane::blockMarks(m_changes);
}

QHash<QString, WorkingChangeKind> WorkingChangesController::documentKinds() const
{
    return morvane::documentKinds(m_changes);
}

void WorkingChangesController::bookChanged()
{
    if (m_disposed)
        return;
    // Compared before the stored flag is overwritten: only the step from busy to idle counts, not
    // every call made while idle.
    const bool busyEnded = m_sessionWasBusy && !m_session.isBusy();
    m_sessionWasBusy = m_session.isBusy();
    bool newSave = false;
    if (const ProjectAutosave *autosave = m_session.autosave()) {
        const std::optional<UtcTime> savedAt = autosave->lastSavedAt();
        // The session reports many changes after one save; remembering its time makes that save
        // count once.
        if (autosave->status() == SaveStatus::saved && savedAt && savedAt != m_lastSeenSave) {
            m_lastSeenSave = savedAt;
            newSave = true;
        }
    }
    if (busyEnded || newSave)
        m_clock.setAlarm(m_clock.now() + m_refreshDelay);
}

QFuture<void> WorkingChangesController::refresh()
{
    if (m_disposed)
        return QtFuture::makeReadyFuture();
    if (m_refreshing) {
        // A flag, not a count: three requests during one read lead to a single further read. Their
        // futures are ready at once and do not wait for it.
        m_refreshQueued = true;
        return QtFuture::makeReadyFuture();
    }
    return runRefresh();
}

QFuture<void> WorkingChangesController::runRefresh()
{
    m_refreshing = true;
    std::optional<QString> failure;
    try {
        const QList<WorkingChange> changes
            = co_await awaitOn(this, m_repository.readWorkingChanges(m_session.project()));
        if (!m_disposed) {
            m_changes = changes;
            // The list read after a failed fixation must not take away the reason it failed.
            if (!m_errorFromFixation)
                m_error.reset();
            emit changed();
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure && !m_disposed) {
        m_error = failure;
        // A failed read replaces even a fixation's error, and the next successful read may clear
        // it.
        m_errorFromFixation = false;
        emit changed();
    }
    m_refreshing = false;
    if (m_refreshQueued && !m_disposed) {
        // Lowered before the next run starts, so that a request arriving during that run can raise
        // it again.
        m_refreshQueued = false;
        co_await awaitOn(this, runRefresh());
    }
}

QFuture<bool> WorkingChangesController::fixate(QString comment)
{
    comment = comment.trimmed();
    if (comment.isEmpty() || m_fixating || m_disposed)
        co_return false;
    // Raised before the first wait, so a second call made meanwhile is turned away.
    m_fixating = true;
    emit changed();
    bool answer = false;
    std::optional<QString> failure;
    try {
        if (ProjectAutosave *autosave = m_session.autosave()) {
            const bool saved = co_await awaitOn(this, autosave->saveNow());
            // The autosave is asked for again, since the session may have dropped it during the
            // wait.
            if (!saved && m_session.autosave())
                throw MorvaneException(m_session.autosave()->lastError().value_or(QString()));
        }
        answer = co_await awaitOn(this, m_repository.fixateChanges(m_session.project(), comment));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (m_disposed)
        co_return answer;
    if (failure)
        m_error = failure;
    else
        m_error.reset();
    // Must be set before the refresh below, whose success would otherwise erase the reason.
    m_errorFromFixation = failure.has_value();
    m_fixating = false;
    emit changed();
    refresh();
    co_return !failure && answer;
}

void WorkingChangesController::dispose()
{
    if (m_disposed)
        return;
    // Reads and fixations still waiting see this when they resume and end without emitting.
    m_disposed = true;
    m_clock.clearAlarm();
}

} // namespace morvane
