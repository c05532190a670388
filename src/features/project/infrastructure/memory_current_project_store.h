// The current project held in memory only: what start-up uses when the database cannot be made.
#pragma once

#include "features/project/application/current_project_store.h"

namespace morvane {

class MemoryCurrentProjectStore : public CurrentProjectStore
{
public:
    std::optional<QString> load() override { return m_filePath; }
    QFuture<void> save(const QString &filePath) override
    {
        m_filePath = filePath;
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> clear() override
    {
        m_filePath.reset();
        return QtFuture::makeReadyFuture();
    }

private:
    std::optional<QString> m_filePath;
};

} // namespace morvane
