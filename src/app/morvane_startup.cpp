#include "app/morvane_startup.h"

#include "app/morvane_splash_status.h"
#include "core/base/log.h"
#include "features/project/domain/error_text.h"
#include "features/project/infrastructure/memory_current_project_store.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "features/project/infrastructure/sqlite_current_project_store.h"
#include "features/project/infrastructure/sqlite_recent_projects_repository.h"

namespace morvane {
namespace {

void logReopenFailure(const std::exception_ptr &error)
{
    qCWarning(lcApp).noquote() << QStringLiteral("Автооткрытие проекта не удалось: ")
            + errorText(error);
}

} // namespace

MorvaneStartupFactories MorvaneStartupFactories::defaults()
{
    return {
        [] { return std::unique_ptr<CurrentProjectStore>(createDefaultCurrentProjectStore()); },
        [] {
            return std::unique_ptr<RecentProjectsRepository>(
                createDefaultRecentProjectsRepository());
        },
    };
}

MorvaneStartupPreparation::MorvaneStartupPreparation(
    MorvaneStartupFactories factories, MorvaneSplashStatus &status, QObject *parent)
    : QObject(parent)
    , m_factories(std::move(factories))
    , m_status(status)
{ }

void MorvaneStartupPreparation::start()
{
    if (m_started)
        return;
    m_started = true;

    // The stand-ins come first, so that whatever fails below leaves a working store in place.
    m_result.currentProjectStore = std::make_unique<MemoryCurrentProjectStore>();
    m_result.recentProjects = std::make_unique<MemoryRecentProjectsRepository>();
    try {
        m_result.currentProjectStore = m_factories.currentProjectStore();
        m_result.recentProjects = m_factories.recentProjects();
    } catch (...) {
        logReopenFailure(std::current_exception());
    }
    finish();
}

void MorvaneStartupPreparation::finish()
{
    m_finished = true;
    emit finished();
}

MorvaneStartup MorvaneStartupPreparation::takeResult()
{
    return std::move(m_result);
}

} // namespace morvane
