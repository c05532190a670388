// Asks the author where a new project file goes; behind an interface so that creation runs in
// tests without a dialog.
#pragma once

#include <QString>

#include <optional>

namespace morvane {

class ProjectSaveLocationService
{
public:
    virtual ~ProjectSaveLocationService() = default;

    // The chosen path, ending with ".mrv", or none when the author cancelled.
    virtual std::optional<QString> choose(const QString &suggestedFileName) = 0;
};

} // namespace morvane
