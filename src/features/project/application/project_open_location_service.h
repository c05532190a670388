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

    // The chosen path, or none when the author cancelled. `missingFile`: the file the author
    // means to open, which is no longer where it was; the dialog says so.
    virtual std::optional<QString> choose(
        const std::optional<QString> &initialFolder, const std::optional<QString> &missingFile)
        = 0;
};

} // namespace morvane
