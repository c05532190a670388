/*
 * Editor changes set an alarm, the alarm starts a save, and the save's completion settles the
 * status. One chapter write runs at a time; requests made meanwhile collapse into a single
 * follow-up, and all of them share one promise. An outside write is tracked apart from this, and a
 * save asked for during it waits for its end. Completions come back through deliveredTo on this
 * object, so the flags are kept without a lock.
 */
#include "features/project/application/project_autosave.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"

#include "core/base/alarm_clock.h"
#include "features/project/application/edited_chapter.h"
#include "features/project/application/project_repository.h"
#include "features/project/domain/error_text.h"
#include "features/project/domain/project_save_exception.h"

#include <algorithm>

namespace morvane {
namespace {

QString interruptedMessage()
{
    return QStringLiteral("Сохранение прервано.");
}

} // namespace

// The ceiling is never below the quiet period: 2000 ms gives 10000, while 15000 ms gives 15000. An
// outside write passed in here sets the status silently, as no listener can be connected yet.
ProjectAutosave::ProjectAutosave(EditedChapter &editor, ChapterWriter write,
                                 std::optional<QFuture<void>> pendingPersistence,
                                 std::chrono::milliseconds debounce, AlarmClock *clock,
                                 QObject *parent)
    : QObject(parent)
    , m_editor(editor)
    , m_write(std::move(write))
    , m_clock(clock ? clock : new SteadyAlarmClock(this))
    , m_debounce(debounce)
    , m_ceiling(std::max(kCeiling, debounce))
    , m_lastSavedDocument(editor.currentDocument())
    , m_lastSeenRevision(editor.revision())
{
    connect(m_clock, &AlarmClock::alarm, this, [this] {
        if (!m_disposed && !m_timerPaused)
            saveNow();
    });
    m_editorConnection = m_editor.onChanged(this, [this] { onEditorChanged(); });
    if (pendingPersistence)
        trackPendingPersistence(*pendingPersistence, false);
}

ProjectAutosave::ProjectAutosave(EditedChapter &editor, ProjectRepository &repository,
                                 const ProjectSession &session,
                                 std::optional<QFuture<void>> pendingPersistence,
                                 std::chrono::milliseconds debounce, AlarmClock *clock,
                                 QObject *parent)
    : ProjectAutosave(
          editor,
          [&repository, session](const MorvaneDocument &chapter) {
              // The session is copied into the writer, but the repository is held by reference and
              // must outlive this object's saves.
              return repository.save(session, chapter);
          },
          std::move(pendingPersistence), debounce, clock, parent)
{
}

ProjectAutosave::~ProjectAutosave()
{
    dispose();
}

QFuture<bool> ProjectAutosave::saveNow(bool force)
{
    clearDue();
    if (!m_tracked)
        return saveChapter(force);

    // The outside write comes first; the chapter is saved after it whatever its outcome, and
    // forced after a failure, since the project file may then lag behind the working folder.
    QFuture<void> tracked = *m_tracked;
    m_tracked.reset();
    // Makes the handler set by trackPendingPersistence stale, so that the outcome of this write is
    // recorded once, by the continuation below.
    ++m_trackedGeneration;
    setStatus(SaveStatus::saving);
    // An outside write that was interrupted counts as a failed one.
    return deliveredTo(this, tracked)
        .ifCanceled([] { throw ProjectSaveException(interruptedMessage()); })
        .andThen([this, force](QFuture<void> done) {
            bool failed = false;
            try {
                // Rethrows the failure of the outside write, including the exception that stands
                // for an interruption.
                done.waitForFinished();
                m_lastError.reset();
                m_lastSavedAt = UtcTime::now();
            } catch (...) {
                m_lastError = errorText(std::current_exception());
                setStatus(SaveStatus::failed);
                failed = true;
            }
            // Disposed while waiting: no chapter write may start, so the answer is the outcome of
            // the outside write alone.
            if (m_disposed)
                return deliveredTo(this, QtFuture::makeReadyFuture(!failed));
            return saveChapter(force || failed);
        });
}

Delivered<bool> ProjectAutosave::saveChapter(bool force)
{
    // Three calls during one write lead to one follow-up, forced if at least one of them was. They
    // get the shared future, which ends after that follow-up.
    if (m_saving) {
        m_queued = true;
        m_queuedForce = m_queuedForce || force;
        return deliveredTo(this, m_inFlightFuture);
    }
    const MorvaneDocument document = m_editor.currentDocument();
    if (!force && document == m_lastSavedDocument) {
        setStatus(SaveStatus::saved);
        return deliveredTo(this, QtFuture::makeReadyFuture(true));
    }

    m_saving = true;
    // A follow-up finds the promise still there and keeps it, so callers who already wait on it
    // are not answered early.
    if (!m_inFlight) {
        m_inFlight.emplace();
        m_inFlight->start();
        m_inFlightFuture = m_inFlight->future();
    }
    setStatus(SaveStatus::saving);
    QFuture<void> write;
    // A writer that throws before returning a future is treated like a failed write; otherwise
    // m_saving would stay true and block later saves.
    try {
        write = m_write(document);
    } catch (...) {
        write = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    deliveredTo(this, write)
        .andThen([this, document](QFuture<void> done) { finishChapterSave(document, done); })
        .ifCanceled([this, document] {
            finishChapterSave(document, QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(
                                            ProjectSaveException(interruptedMessage()))));
        });
    return deliveredTo(this, m_inFlightFuture);
}

void ProjectAutosave::finishChapterSave(const MorvaneDocument &document, const QFuture<void> &result)
{
    bool succeeded = true;
    try {
        QFuture<void>(result).waitForFinished();
    } catch (...) {
        succeeded = false;
        m_lastError = errorText(std::current_exception());
    }
    if (succeeded) {
        // Records the chapter as it was handed to the writer, not as it stands now, so text typed
        // during the write still counts as unsaved.
        m_lastSavedDocument = document;
        m_lastError.reset();
        m_lastSavedAt = UtcTime::now();
    }
    // Must be cleared before the follow-up below, or saveChapter would only queue it again.
    m_saving = false;
    setStatus(succeeded ? settledStatus() : SaveStatus::failed);

    if (m_queued && !m_disposed) {
        const bool force = m_queuedForce;
        m_queued = false;
        m_queuedForce = false;
        const QFuture<bool> followUp = saveChapter(force);
        if (m_saving)
            return; // the follow-up completes the in-flight promise when it ends
        // No write was started because the chapter already equals the last saved one, so the
        // result is ready.
        succeeded = followUp.result();
    }
    if (m_inFlight) {
        // Taken out of the member before it is finished, so that a save asked for in response
        // starts with a promise of its own.
        QPromise<bool> promise = std::move(*m_inFlight);
        m_inFlight.reset();
        promise.addResult(succeeded);
        promise.finish();
    }
}

void ProjectAutosave::trackPendingPersistence(QFuture<void> task, bool notify)
{
    if (m_disposed)
        return;
    m_tracked = task;
    // Only the newest tracked write may settle the status. If write 1 is replaced by write 2, the
    // end of write 1 finds the generation at 2 and changes nothing.
    const quint64 generation = ++m_trackedGeneration;
    setStatus(SaveStatus::saving, notify);
    const auto settle = [this, generation](std::optional<QString> error) {
        if (generation != m_trackedGeneration || m_disposed)
            return;
        m_tracked.reset();
        m_lastError = error;
        if (error) {
            setStatus(SaveStatus::failed);
            return;
        }
        m_lastSavedAt = UtcTime::now();
        // A chapter write may still be running; its own end then settles the status.
        setStatus(m_saving ? SaveStatus::saving : settledStatus());
    };
    deliveredTo(this, task)
        .andThen([settle](QFuture<void> done) {
            try {
                done.waitForFinished();
                settle(std::nullopt);
            } catch (...) {
                settle(errorText(std::current_exception()));
            }
        })
        .ifCanceled([settle] { settle(interruptedMessage()); });
}

QFuture<bool> ProjectAutosave::waitForInFlightSave() const
{
    if (m_inFlight)
        return deliveredTo(const_cast<ProjectAutosave *>(this), m_inFlightFuture);
    // With no chapter save running, the answer is false only after a failure; text still waiting
    // for its quiet period gives true.
    return QtFuture::makeReadyFuture(m_status != SaveStatus::failed);
}

void ProjectAutosave::dispose()
{
    if (m_disposed)
        return;
    // Set first, since it silences statusChanged and stops queued follow-ups. A write already
    // running still ends and completes its promise.
    m_disposed = true;
    if (m_clock)
        m_clock->clearAlarm();
    disconnect(m_editorConnection);
}

void ProjectAutosave::pauseTimer()
{
    m_timerPaused = true;
    if (m_clock)
        m_clock->clearAlarm();
}

void ProjectAutosave::resumeTimer()
{
    if (!m_timerPaused)
        return;
    m_timerPaused = false;
    if (m_disposed || !m_clock || !m_firstUnsavedChangeAt)
        return;
    // With the default waits and an oldest change at 1000, resuming at 5000 sets the alarm for
    // 7000; resuming at 12000 gives 11000, which is already past.
    m_clock->setAlarm(std::min(m_clock->now() + m_debounce, *m_firstUnsavedChangeAt + m_ceiling));
}

void ProjectAutosave::onEditorChanged()
{
    if (m_disposed || !m_clock)
        return;
    // The chapter itself is taken only when a save starts: a held copy would share the editor's
    // block list, and the next keystroke would then copy the whole list.
    const qint64 revision = m_editor.revision();
    if (revision == m_lastSeenRevision)
        return;
    m_lastSeenRevision = revision;
    // The quiet period starts again with each change, but never past the ceiling counted from
    // the oldest change still waiting: steady typing is saved too.
    const std::chrono::milliseconds now = m_clock->now();
    if (!m_firstUnsavedChangeAt)
        m_firstUnsavedChangeAt = now;
    // A first change at 0 and another at 9000 give min(11000, 10000), so the save comes at 10000.
    if (!m_timerPaused)
        m_clock->setAlarm(std::min(now + m_debounce, *m_firstUnsavedChangeAt + m_ceiling));
    // During a save the status stays as it is; settledStatus finds the newer text when the write
    // ends.
    if (m_status != SaveStatus::saving)
        setStatus(SaveStatus::pending);
}

void ProjectAutosave::clearDue()
{
    m_firstUnsavedChangeAt.reset();
    if (m_clock)
        m_clock->clearAlarm();
}

void ProjectAutosave::setStatus(SaveStatus status, bool notify)
{
    if (m_status == status)
        return;
    m_status = status;
    if (notify && !m_disposed)
        emit statusChanged(status);
}

SaveStatus ProjectAutosave::settledStatus() const
{
    // Newer text waiting for its quiet period is not saved yet, whatever the last write did.
    return m_editor.currentDocument() == m_lastSavedDocument ? SaveStatus::saved
                                                             : SaveStatus::pending;
}

} // namespace morvane
