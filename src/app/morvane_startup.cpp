#include "app/morvane_startup.h"

#include "app/morvane_splash_status.h"
#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "core/text/after_colon.h"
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

// The same reason the launcher gives when the book is opened by hand, with the book named: the
// author did not ask for this opening and would not know what failed.
QString reopenFailureNotice(const QString &title, const std::exception_ptr &error)
{
    return QStringLiteral("Не удалось открыть «%1»: %2")
        .arg(title, continuedAfterColon(errorText(error)));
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
        [] { return std::unique_ptr<ProjectOpenCoordinator>(); },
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
        if (m_factories.opener)
            m_result.opener = m_factories.opener();
        resolveStartupSession();
    } catch (...) {
        logReopenFailure(std::current_exception());
        finish();
    }
}

void MorvaneStartupPreparation::resolveStartupSession()
{
    const std::optional<QString> stored = m_result.currentProjectStore->load();
    if (!stored) {
        finish();
        return;
    }
    // Only a project the shelf still knows is reopened; the path must match exactly.
    const QList<RecentProject> recent = m_result.recentProjects->load();
    const auto entry = std::find_if(recent.cbegin(), recent.cend(),
        [&stored](const auto &p) { return p.filePath() == *stored; });
    if (entry == recent.cend()) {
        m_result.currentProjectStore->clear();
        finish();
        return;
    }
    if (!m_result.opener) {
        finish();
        return;
    }

    m_status.setText(QStringLiteral("Открываем «") + entry->title() + QStringLiteral("»"));
    QFuture<std::optional<ProjectSession>> opening;
    try {
        opening = m_result.opener->openRecentProject(*entry);
    } catch (...) {
        // The stored project stays, so the next start tries again.
        logReopenFailure(std::current_exception());
        m_result.notice = reopenFailureNotice(entry->title(), std::current_exception());
        m_status.setText(std::nullopt);
        finish();
        return;
    }
    deliveredTo(this, opening)
        .andThen([this, title = entry->title()](QFuture<std::optional<ProjectSession>> done) {
            try {
                done.waitForFinished(); // rethrows the opener's failure
                if (done.resultCount() > 0)
                    m_result.session = done.result();
            } catch (...) {
                logReopenFailure(std::current_exception());
                m_result.notice = reopenFailureNotice(title, std::current_exception());
            }
            // The book goes on opening behind the splash (its chapters, its pages): the line
            // keeps saying so until the splash goes. Nothing opening, it says nothing.
            if (!m_result.session)
                m_status.setText(std::nullopt);
            finish();
        });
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
