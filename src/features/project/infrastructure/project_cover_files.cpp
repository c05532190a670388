/*
 * Reads a cover thumbnail from a workspace folder and deletes cover files there. Both functions
 * resolve the relative path against the root first and go on only when a file lies there.
 */
#include "features/project/infrastructure/project_cover_files.h"

#include "core/io/safe_path.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace morvane {

std::optional<QByteArray> readCoverThumbnail(const QString &workspaceRoot,
                                             const QString &relativePath)
{
    const std::optional<QString> path = resolveInsideRoot(workspaceRoot, relativePath);
    // A link could lead out of the folder whatever its own path says.
    if (!path || !QFileInfo(*path).isFile() || QFileInfo(*path).isSymLink())
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // The decoded image is dropped: it only tests the bytes, and the caller gets them as they were
    // in the file.
    if (QImage::fromData(bytes).isNull())
        return std::nullopt;
    return bytes;
}

void removeOwnCoverFile(const QString &workspaceRoot, const QString &relativePath)
{
    // Compared as exact text, so "assets/./cover.png" is left alone too.
    if (relativePath != QStringView(kCoverPath) && relativePath != QStringView(kCoverThumbnailPath))
        return;
    const std::optional<QString> path = resolveInsideRoot(workspaceRoot, relativePath);
    if (path && QFileInfo(*path).isFile())
        QFile::remove(*path);
}

} // namespace morvane
