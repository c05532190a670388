// Where a character's portrait files live and the store that reads, writes and deletes them.
// Paths are relative to the working folder, with "/", and are only ever derived from ids that
// are well formed, so nothing read from a file can point outside the portrait folder.
#pragma once

#include "core/text/utc_time.h"
#include "features/characters/domain/book_character.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>

namespace morvane {

// Whether `id` is `prefix` followed by lower-case letters, digits and inner hyphens only, as the
// cast's ids are: the only ids that may become part of a file name.
bool isWellFormedCastId(const QString &id, QStringView prefix);

// "assets/characters/<character id>/<image id>.png" and "…-thumb.png"; none for ids that are
// not well formed.
std::optional<QString> characterPortraitPath(const QString &characterId, const QString &imageId);
std::optional<QString> characterThumbnailPath(const QString &characterId, const QString &imageId);
// Whether both paths of `image` are exactly the ones its ids give.
bool hasDerivedImagePaths(const QString &characterId, const CharacterImage &image);

class CharacterImageRepository
{
public:
    virtual ~CharacterImageRepository() = default;

    // None when the file is missing or unreadable, or the path is not a portrait path.
    virtual QFuture<std::optional<QByteArray>> read(const QString &relativePath) const = 0;
    // Writes both files and answers the image that names them; fails with FileWriteException
    // (nothing left behind) or with an argument error for ids that are not well formed.
    virtual QFuture<CharacterImage> write(UtcTime addedAt, const QString &characterId,
        const QString &imageId, const QByteArray &portrait, const QByteArray &thumbnail) const = 0;
    // Deletes both files of `image` when its paths are its own; errors are ignored file by file.
    virtual QFuture<void> remove(const QString &characterId, const CharacterImage &image) const = 0;
};

} // namespace morvane
