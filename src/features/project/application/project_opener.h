// Turns a project file into an open session.
#pragma once

#include "features/project/domain/project_session.h"

#include <QFuture>
#include <QString>

namespace morvane {

class ProjectOpener
{
public:
    virtual ~ProjectOpener() = default;

    virtual QFuture<ProjectSession> open(const QString &projectFilePath) = 0;
};

} // namespace morvane
