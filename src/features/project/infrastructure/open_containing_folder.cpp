/*
 * Passes the folder of a path to the desktop as a local file URL, or answers false without asking
 * when there is none.
 */
#include "features/project/infrastructure/open_containing_folder.h"

#include "features/project/domain/recent_project.h"

#include <QDesktopServices>
#include <QUrl>

namespace morvane {

bool openContainingFolder(const QString &filePath)
{
    const std::optional<QString> folder = containingFolderOf(filePath);
    if (!folder)
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(*folder));
}

} // namespace morvane
