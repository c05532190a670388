// The project file that was open when the application last ran, so that start-up can reopen it.
#pragma once

#include <QString>

#include <optional>

namespace morvane {

class CurrentProjectStore
{
public:
    virtual ~CurrentProjectStore() = default;

    virtual std::optional<QString> load() = 0;
    virtual void save(const QString &filePath) = 0;
    virtual void clear() = 0;
};

} // namespace morvane
