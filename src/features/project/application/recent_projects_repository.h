// The stored list of recent projects, newest first.
#pragma once

#include "features/project/domain/recent_project.h"

#include <QList>

namespace morvane {

class RecentProjectsRepository
{
public:
    virtual ~RecentProjectsRepository() = default;

    virtual QList<RecentProject> load() = 0;
    // Replaces the whole stored list and gives it back as stored, each entry with the bookmark
    // it was stored with; on failure the previous list stays stored and this throws.
    virtual QList<RecentProject> save(const QList<RecentProject> &projects) = 0;
};

} // namespace morvane
