// The book's uncommitted changes as the workspace shows them: read from the repository after
// every completed save and after every operation of the book session (300 ms later, so that one
// save or one operation causes one read), fixed into the history on the author's word, and
// turned into the block marks of the margin. Typing alone never reads anything. It hears of the
// book session's changes from its owner (bookChanged), as every section of the book does.
// A refresh asked for while one runs is run once more afterwards; one fixation runs at a time;
// a failure is kept in `error` until the next success and never clears the last list read.
#pragma once

#include "core/text/utc_time.h"
#include "features/project/domain/block_change_mark.h"
#include "features/project/domain/working_change.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace morvane {

class AlarmClock;
class BookSession;
class ProjectRepository;

class WorkingChangesController : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRefreshDelay{300};

    // When the first reading starts: at once, or at the owner's first refresh().
    enum class FirstReading { now, whenAsked };

    // Both must outlive the controller, and so must `clock`, which keeps the refresh delay: one
    // of the controller's own (the steady clock when none is given), its alarm used by nothing
    // else.
    WorkingChangesController(BookSession &session, ProjectRepository &repository,
        std::chrono::milliseconds refreshDelay = kRefreshDelay, QObject *parent = nullptr,
        FirstReading first = FirstReading::now, AlarmClock *clock = nullptr);
    ~WorkingChangesController() override;

    const QList<WorkingChange> &changes() const { return m_changes; }
    bool isFixating() const { return m_fixating; }
    // A reading of the changes is under way, or asked for after the one under way.
    bool isRefreshing() const { return m_refreshing || m_refreshQueued; }
    const std::optional<QString> &error() const { return m_error; }
    // Computed from `changes` on every call.
    QHash<QString, BlockChangeMark> blockMarks() const;
    QHash<QString, WorkingChangeKind> documentKinds() const;

    // The book session changed: a save that ended or an operation that ended has the changes
    // read again a moment later.
    void bookChanged();
    QFuture<void> refresh();
    // Saves the open chapter, then commits the book's changes with the trimmed comment. The
    // repository's answer (false when nothing had changed); false as well for an empty comment,
    // while another fixation runs, and on failure (then in `error`).
    QFuture<bool> fixate(QString comment);

    void dispose();

signals:
    // After every change of `changes`, `isFixating` or `error`.
    void changed();

private:
    QFuture<void> runRefresh();

    BookSession &m_session;
    ProjectRepository &m_repository;
    QList<WorkingChange> m_changes;
    bool m_fixating = false;
    std::optional<QString> m_error;
    // The error is a fixation's: the refresh after it leaves it standing.
    bool m_errorFromFixation = false;
    std::unique_ptr<AlarmClock> m_steadyClock;
    AlarmClock &m_clock;
    std::chrono::milliseconds m_refreshDelay;
    std::optional<UtcTime> m_lastSeenSave;
    bool m_sessionWasBusy = false;
    bool m_refreshing = false;
    bool m_refreshQueued = false;
    bool m_disposed = false;
};

} // namespace morvane
