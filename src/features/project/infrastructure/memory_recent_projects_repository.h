// The recent list held in memory only: what start-up uses when the database cannot be made.
#pragma once

#include "features/project/application/recent_projects_repository.h"

namespace morvane {

class MemoryRecentProjectsRepository : public RecentProjectsRepository
{
public:
    explicit MemoryRecentProjectsRepository(QList<RecentProject> projects = {})
        : m_projects(std::move(projects))
    { }

    QList<RecentProject> load() override { return m_projects; }
    QFuture<QList<RecentProject>> save(const QList<RecentProject> &projects) override
    {
        m_projects = projects;
        return QtFuture::makeReadyFuture(m_projects);
    }

private:
    QList<RecentProject> m_projects;
};

} // namespace morvane
