// Asks the author for a project file to open; behind an interface so that opening runs in tests
// without a dialog.
#pragma once

#include <QString>

#include <optional>

namespace morvane {

class ProjectOpenLocationService
{
public:
    virtual ~ProjectOpenLocationService() = default;

    // The chosen path, or none when the author cancelled.
    virtual std::optional<QString> choose(const std::optional<QString> &initialFolder) = 0;
};

} // namespace morvane
