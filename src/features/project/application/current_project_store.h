// The project file that was open when the application last ran, so that start-up can reopen it.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

namespace morvane {

class CurrentProjectStore
{
public:
    virtual ~CurrentProjectStore() = default;

    virtual std::optional<QString> load() = 0;
    // Both finish once the change is kept, or fail with why it was not; changes are kept in the
    // order they were asked for.
    virtual QFuture<void> save(const QString &filePath) = 0;
    virtual QFuture<void> clear() = 0;
};

} // namespace morvane
