// Opens a project file chosen by the author, or a recent project, into an open session.
#pragma once

#include "features/project/domain/project_session.h"
#include "features/project/domain/recent_project.h"

#include <QFuture>

#include <functional>
#include <optional>

namespace morvane {

class ProjectOpenCoordinator
{
public:
    virtual ~ProjectOpenCoordinator() = default;

    // None when the author cancelled the dialog. `begin` is called once the file is chosen, right
    // before opening starts.
    virtual QFuture<std::optional<ProjectSession>> openProject(std::function<void()> begin = {}) = 0;

    // Reopens the recent project's file without asking when it is still there; otherwise asks for
    // it, starting in the folder where it was.
    virtual QFuture<std::optional<ProjectSession>>
    openRecentProject(const RecentProject &recentProject, std::function<void()> begin = {}) = 0;
};

} // namespace morvane
