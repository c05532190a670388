// The launcher's shelf of recent projects, newest first. Every change shows at once (changed()
// first) and is saved afterwards, away from the window; a failed save fails the future the change
// returns while the shelf keeps the new list.
#pragma once

#include "features/project/application/recent_projects_repository.h"
#include "features/project/domain/project_session.h"

#include <QFuture>
#include <QList>
#include <QObject>

namespace morvane {

class RecentProjectsController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kShelfLimit = 12;

    // `repository` is not owned and must outlive the controller.
    explicit RecentProjectsController(
        RecentProjectsRepository *repository, QObject *parent = nullptr);

    const QList<RecentProject> &projects() const { return m_projects; }
    bool isLoaded() const { return m_loaded; }

    // Reads the stored list; on failure the shelf stays as it was and this throws.
    void load();
    // Each change ends once the shelf is saved, or fails with why it was not.
    // Puts the session's project first with the time now, in place of any entry with its id or
    // its file path (whose bookmark it keeps); at most twelve entries stay.
    QFuture<void> remember(const ProjectSession &session);
    // Removes the entry with that file path.
    QFuture<void> forget(const RecentProject &recentProject);
    // Empties the shelf; an empty shelf is left alone (nothing is saved).
    QFuture<void> clear();

signals:
    void changed();

private:
    QFuture<void> show(QList<RecentProject> projects);

    RecentProjectsRepository *m_repository;
    QList<RecentProject> m_projects;
    bool m_loaded = false;
};

} // namespace morvane
