// Creates a new book where the author chooses and opens it.
#pragma once

#include "features/project/domain/create_project_request.h"
#include "features/project/domain/project_session.h"

#include <QFuture>

#include <functional>
#include <optional>

namespace morvane {

class ProjectCreationCoordinator
{
public:
    virtual ~ProjectCreationCoordinator() = default;

    // None when the author cancelled the save dialog. `begin` is called once the file is chosen,
    // before anything is written. An empty title fails with ProjectCreationException before any
    // dialog appears.
    virtual QFuture<std::optional<ProjectSession>>
    createBlankProject(const CreateProjectRequest &request, std::function<void()> begin = {}) = 0;
};

} // namespace morvane
