// Saves the open chapter without the author asking: a quiet period after the last change it
// writes the chapter and repacks the project file through the repository, and however the typing
// goes on, a change reaches the file at most a ceiling after it was made. Its status drives the
// title-bar save indicator; `saveNow` saves at once (closing, the agent, the persist hook) and
// `trackPendingPersistence` shows an outside write (a structure change) through the same status.
#pragma once

#include "core/base/delivered_to.h"
#include "core/model/morvane_document.h"
#include "core/text/utc_time.h"
#include "features/project/domain/save_status.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <chrono>
#include <functional>
#include <optional>

namespace morvane {

class AlarmClock;
class EditedChapter;
class ProjectRepository;
class ProjectSession;

class ProjectAutosave : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDebounce{2000};
    // An author who never pauses for the quiet period is still saved this often; never sooner
    // than the quiet period itself.
    static constexpr std::chrono::milliseconds kCeiling{10000};

    // Writes the chapter into the working folder and repacks the project file (the repository's
    // save for the open session).
    using ChapterWriter = std::function<QFuture<void>(const MorvaneDocument &chapter)>;

    // `editor` must outlive this object. The chapter as the editor holds it now counts as saved:
    // it was just loaded from the working folder. Without a `clock` (not owned, and given to this
    // autosave alone: it has one alarm) the waits run on the steady clock.
    ProjectAutosave(EditedChapter &editor, ChapterWriter write,
                    std::optional<QFuture<void>> pendingPersistence = std::nullopt,
                    std::chrono::milliseconds debounce = kDebounce, AlarmClock *clock = nullptr,
                    QObject *parent = nullptr);
    // The book session's form: each save goes through the repository for the open session.
    ProjectAutosave(EditedChapter &editor, ProjectRepository &repository,
                    const ProjectSession &session,
                    std::optional<QFuture<void>> pendingPersistence = std::nullopt,
                    std::chrono::milliseconds debounce = kDebounce, AlarmClock *clock = nullptr,
                    QObject *parent = nullptr);
    ~ProjectAutosave() override;

    SaveStatus status() const { return m_status; }
    std::optional<QString> lastError() const { return m_lastError; }
    std::optional<UtcTime> lastSavedAt() const { return m_lastSavedAt; }

    // Saves now; the result is true when the chapter, as the editor held it when the save ran,
    // is in the project file, false when the save failed (the reason is in lastError()). Calls
    // made while a save runs join one follow-up save and get its result.
    QFuture<bool> saveNow(bool force = false);

    // Shows an outside write of the project file through this status.
    void trackPendingPersistence(QFuture<void> task, bool notify = true);

    // Completes when the running save and its follow-up are done; at once when none runs.
    QFuture<bool> waitForInFlightSave() const;

    // Keeps the quiet period from starting a save until `resumeTimer`: a chapter on its way out
    // of the book must not be written back behind its deletion. Changes made meanwhile stay due,
    // and `saveNow` still saves.
    void pauseTimer();
    void resumeTimer();

    // Stops listening and saving; a later completion of a tracked write changes nothing.
    void dispose();

signals:
    void statusChanged(SaveStatus status);

private:
    Delivered<bool> saveChapter(bool force);
    void finishChapterSave(const MorvaneDocument &document, const QFuture<void> &result);
    void onEditorChanged();
    // No save is due: the changes made so far are in the save that runs or has run.
    void clearDue();
    void setStatus(SaveStatus status, bool notify = true);
    SaveStatus settledStatus() const;

    EditedChapter &m_editor;
    ChapterWriter m_write;
    QPointer<AlarmClock> m_clock;
    std::chrono::milliseconds m_debounce;
    std::chrono::milliseconds m_ceiling;
    // When the oldest change no save has taken yet was made.
    std::optional<std::chrono::milliseconds> m_firstUnsavedChangeAt;
    MorvaneDocument m_lastSavedDocument;
    qint64 m_lastSeenRevision = 0;
    QMetaObject::Connection m_editorConnection;

    bool m_saving = false;
    bool m_queued = false;
    bool m_queuedForce = false;
    std::optional<QPromise<bool>> m_inFlight;
    QFuture<bool> m_inFlightFuture;

    std::optional<QFuture<void>> m_tracked;
    quint64 m_trackedGeneration = 0;

    SaveStatus m_status = SaveStatus::saved;
    std::optional<QString> m_lastError;
    std::optional<UtcTime> m_lastSavedAt;
    bool m_timerPaused = false;
    bool m_disposed = false;
};

} // namespace morvane
