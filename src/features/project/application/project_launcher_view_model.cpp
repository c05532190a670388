/*
 * Wraps the open and create flows in one guard, runGuarded, which refuses a second flow, turns
 * failures into error text and raises changed() at the start and the end. The coordinators do the
 * work and call the `begin` they are handed once the progress should start. Whether that call came
 * decides who ends the progress afterwards.
 */
#include "features/project/application/project_launcher_view_model.h"

#include "core/base/delivered_to.h"
#include "features/project/application/project_creation_coordinator.h"
#include "features/project/application/project_open_coordinator.h"
#include "features/project/application/project_open_progress.h"
#include "features/project/domain/error_text.h"

#include <QPointer>

#include <memory>

namespace morvane {

ProjectLauncherViewModel::ProjectLauncherViewModel(ProjectOpenCoordinator &opener,
                                                   ProjectCreationCoordinator &creator,
                                                   ProjectOpenProgress &progress, QObject *parent)
    : QObject(parent)
    , m_opener(opener)
    , m_creator(creator)
    , m_progress(progress)
{
}

QFuture<std::optional<ProjectSession>> ProjectLauncherViewModel::openProject()
{
    return runGuarded(ProjectOpenIntent::open, [this](std::function<void()> begin) {
        return m_opener.openProject(std::move(begin));
    });
}

QFuture<std::optional<ProjectSession>>
ProjectLauncherViewModel::createBlankProject(const QString &title, const QString &author)
{
    return runGuarded(ProjectOpenIntent::create,
                      [this, request = CreateProjectRequest(title, author)](
                          std::function<void()> begin) {
                          return m_creator.createBlankProject(request, std::move(begin));
                      });
}

QFuture<std::optional<ProjectSession>>
ProjectLauncherViewModel::runGuarded(ProjectOpenIntent intent, const Action &action)
{
    // A refused call leaves the running flow's state and the last error alone and raises no
    // signal.
    if (m_busy)
        return QtFuture::makeReadyFuture(std::optional<ProjectSession>());
    m_busy = true;
    m_error.reset();
    emit changed();

    // Shared because the coordinator keeps its own copy of `begin`, while settle has to see
    // whether it was called.
    auto started = std::make_shared<bool>(false);
    // Such a copy may be called late, so it must notice when the progress object is gone.
    QPointer<ProjectOpenProgress> progress(&m_progress);
    const auto begin = [started, progress, intent] {
        *started = true;
        if (progress)
            progress->begin(intent);
    };
    QFuture<std::optional<ProjectSession>> running;
    // An exception thrown before any future exists becomes a failed future, so the busy flag is
    // cleared on the same path as for later failures.
    try {
        running = action(begin);
    } catch (...) {
        running = QtFuture::makeExceptionalFuture<std::optional<ProjectSession>>(
            std::current_exception());
    }
    // Serves finished and cancelled flows alike. Without a `begin`, as after a dismissed dialog,
    // the progress is not touched.
    const auto settle = [this, started](std::optional<ProjectSession> session) {
        // A session leaves the progress running: the workspace continues and finishes it.
        if (!session && *started)
            m_progress.finish();
        m_busy = false;
        emit changed();
        return session;
    };
    return deliveredTo(this, running)
        .andThen([this, settle](QFuture<std::optional<ProjectSession>> done) {
            std::optional<ProjectSession> session;
            try {
                session = done.result();
            } catch (...) {
                // Stored before settle raises changed(), so listeners find the text in place.
                m_error = errorText(std::current_exception());
            }
            return settle(std::move(session));
        })
        .ifCanceled([settle] { return settle(std::nullopt); });
}

} // namespace morvane
