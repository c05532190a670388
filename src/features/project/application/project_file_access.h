// Regains access to a recent project's file from the token stored with it, so that reopening it
// never asks the author to pick the file again.
#pragma once

#include "features/project/domain/recent_project.h"

#include <QString>

#include <optional>

namespace morvane {

class ProjectFileAccess
{
public:
    virtual ~ProjectFileAccess() = default;

    // The file's path when the stored token still leads to it; nothing otherwise (never throws).
    virtual std::optional<QString> restore(const RecentProject &recentProject) const = 0;
    // A token for the file at `path`, or nothing when none can be made (never throws).
    virtual std::optional<QString> createBookmark(const QString &path) const = 0;
};

} // namespace morvane
