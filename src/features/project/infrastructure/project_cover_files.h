// The cover files in a working folder. A cover path comes from the manifest, which is outside
// input: it is used only when it is a safe relative path inside the folder, and only the files
// the settings save writes itself are ever deleted.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace morvane {

inline constexpr char16_t kCoverPath[] = u"assets/cover.png";
inline constexpr char16_t kCoverThumbnailPath[] = u"assets/cover-thumb.png";

// The thumbnail's bytes when the path is safe, the file exists and it decodes as a picture.
std::optional<QByteArray> readCoverThumbnail(const QString &workspaceRoot,
                                             const QString &relativePath);

// Deletes the file when it is one of the project's own cover files and exists; any other path
// is left alone.
void removeOwnCoverFile(const QString &workspaceRoot, const QString &relativePath);

} // namespace morvane
