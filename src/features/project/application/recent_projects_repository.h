// The stored list of recent projects, newest first.
#pragma once

#include "features/project/domain/recent_project.h"

#include <QFuture>
#include <QList>

namespace morvane {

class RecentProjectsRepository
{
public:
    virtual ~RecentProjectsRepository() = default;

    virtual QList<RecentProject> load() = 0;
    // Replaces the whole stored list and gives it back as stored, each entry with the bookmark
    // it was stored with; on failure the previous list stays stored and the future fails. Saves
    // are kept in the order they were asked for.
    virtual QFuture<QList<RecentProject>> save(const QList<RecentProject> &projects) = 0;
};

} // namespace morvane
