// What start-up prepares before the first screen: the per-user stores (the database, or
// in-memory stand-ins when it cannot be made) and the project reopened from the last run.
#pragma once

#include "features/project/application/current_project_store.h"
#include "features/project/application/project_open_coordinator.h"
#include "features/project/application/recent_projects_repository.h"

#include <QObject>

#include <functional>
#include <memory>

namespace morvane {

class MorvaneSplashStatus;

// The result of the preparation; the stores are never absent, the opener is absent when the
// preparation failed before it was made, the session when nothing was reopened.
struct MorvaneStartup
{
    std::unique_ptr<CurrentProjectStore> currentProjectStore;
    std::unique_ptr<RecentProjectsRepository> recentProjects;
    std::unique_ptr<ProjectOpenCoordinator> opener;
    std::optional<ProjectSession> session;
    // Why the project of the last run was not reopened, in Russian for the author; absent when
    // nothing was to be reopened or the author cancelled.
    std::optional<QString> notice;
};

// How the stores are made; tests put their own in.
struct MorvaneStartupFactories
{
    std::function<std::unique_ptr<CurrentProjectStore>()> currentProjectStore;
    std::function<std::unique_ptr<RecentProjectsRepository>()> recentProjects;
    std::function<std::unique_ptr<ProjectOpenCoordinator>()> opener;

    static MorvaneStartupFactories defaults();
};

// Runs the preparation once; finished() comes when the result can be taken. Never fails: what
// goes wrong is logged and start-up goes on with the launcher.
class MorvaneStartupPreparation : public QObject
{
    Q_OBJECT

public:
    explicit MorvaneStartupPreparation(
        MorvaneStartupFactories factories, MorvaneSplashStatus &status, QObject *parent = nullptr);

    void start();
    bool isFinished() const { return m_finished; }
    MorvaneStartup takeResult();

signals:
    void finished();

private:
    // Reopens the project that was open when the application last ran, if it is still known.
    void resolveStartupSession();
    void finish();

    MorvaneStartupFactories m_factories;
    MorvaneSplashStatus &m_status;
    MorvaneStartup m_result;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace morvane
