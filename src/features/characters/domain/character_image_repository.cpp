/*
 * Builds the portrait and thumbnail paths from a character id and an image id, and checks stored
 * paths against them. Both path functions go through one helper that refuses ill-formed ids before
 * joining them.
 */
#include "features/characters/domain/character_image_repository.h"

#include <QRegularExpression>

namespace morvane {
namespace {

std::optional<QString> imageFile(
    const QString &characterId, const QString &imageId, QLatin1StringView ending)
{
    if (!isWellFormedCastId(characterId, u"char-") || !isWellFormedCastId(imageId, u"img-"))
        return std::nullopt;
    return QStringLiteral("assets/characters/") + characterId + u'/' + imageId + ending;
}

} // namespace

bool isWellFormedCastId(const QString &id, QStringView prefix)
{
    // The prefix alone fails, and so does "char--a", because the rest has to open with a letter or
    // digit.
    static const QRegularExpression rest(QStringLiteral("^[0-9a-z][0-9a-z-]{0,40}$"));
    return id.startsWith(prefix) && rest.match(id.mid(prefix.size())).hasMatch();
}

std::optional<QString> characterPortraitPath(const QString &characterId, const QString &imageId)
{
    return imageFile(characterId, imageId, QLatin1StringView(".png"));
}

std::optional<QString> characterThumbnailPath(const QString &characterId, const QString &imageId)
{
    return imageFile(characterId, imageId, QLatin1StringView("-thumb.png"));
}

bool hasDerivedImagePaths(const QString &characterId, const CharacterImage &image)
{
    // An ill-formed id gives no path, which equals no string, so the answer is then false.
    return characterPortraitPath(characterId, image.id()) == image.path()
        && characterThumbnailPath(characterId, image.id()) == image.thumbnailPath();
}

} // namespace morvane
