// File access on a desktop without sandboxing: the token is the file's canonical absolute path,
// and it is good for as long as a file is there.
#pragma once

#include "features/project/application/project_file_access.h"

namespace morvane {

class NativeProjectFileAccess : public ProjectFileAccess
{
public:
    std::optional<QString> restore(const RecentProject &recentProject) const override;
    std::optional<QString> createBookmark(const QString &path) const override;
};

} // namespace morvane
