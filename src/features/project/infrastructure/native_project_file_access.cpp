/*
 * Turns a project file's path into a string that can be stored, and a stored string back into a
 * path. The disk is checked in both directions, so a string whose file has gone gives nothing.
 */
#include "features/project/infrastructure/native_project_file_access.h"

#include <QFileInfo>

namespace morvane {

std::optional<QString> NativeProjectFileAccess::restore(const RecentProject &recentProject) const
{
    const std::optional<QString> &bookmark = recentProject.accessBookmark();
    if (!bookmark || bookmark->isEmpty())
        return std::nullopt;
    const QFileInfo file(*bookmark);
    if (!file.isAbsolute() || !file.isFile())
        return std::nullopt;
    return file.absoluteFilePath();
}

std::optional<QString> NativeProjectFileAccess::createBookmark(const QString &path) const
{
    if (path.isEmpty())
        return std::nullopt;
    // canonicalFilePath() is empty for a path that does not exist; otherwise links are resolved.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return std::nullopt;
    return canonical;
}

} // namespace morvane
