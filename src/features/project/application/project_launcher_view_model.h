// Runs the launcher's open and create flows one at a time, with a busy flag, the last error text
// and the open progress (begun once a file is chosen, left running for the workspace on success).
#pragma once

#include "features/project/domain/project_open_intent.h"
#include "features/project/domain/project_session.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace morvane {

class ProjectCreationCoordinator;
class ProjectOpenCoordinator;
class ProjectOpenProgress;

class ProjectLauncherViewModel : public QObject
{
    Q_OBJECT

public:
    // None of the three is owned; each must outlive this object.
    ProjectLauncherViewModel(ProjectOpenCoordinator &opener, ProjectCreationCoordinator &creator,
                             ProjectOpenProgress &progress, QObject *parent = nullptr);

    bool isBusy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    ProjectOpenProgress &progress() const { return m_progress; }

    // Each gives none at once while another flow runs, and none when cancelled or failed (the
    // failure's text is then in error()).
    QFuture<std::optional<ProjectSession>> openProject();
    QFuture<std::optional<ProjectSession>> createBlankProject(const QString &title,
                                                              const QString &author);

signals:
    void changed();

private:
    using Action = std::function<QFuture<std::optional<ProjectSession>>(std::function<void()>)>;
    QFuture<std::optional<ProjectSession>> runGuarded(ProjectOpenIntent intent,
                                                      const Action &action);

    ProjectOpenCoordinator &m_opener;
    ProjectCreationCoordinator &m_creator;
    ProjectOpenProgress &m_progress;
    bool m_busy = false;
    std::optional<QString> m_error;
};

} // namespace morvane
