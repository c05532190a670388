// The portrait files of the cast under "assets/characters" in the working folder. Every path is
// derived from well-formed ids and checked to resolve inside that folder before any read, write
// or delete; writes are atomic and take their turn in the working folder's write order, and a
// pair that cannot be written whole leaves no file behind.
#pragma once

#include "features/characters/domain/character_image_repository.h"

#include <QString>

#include <optional>

namespace morvane {

class WorkspaceCharacterImages : public CharacterImageRepository
{
public:
    explicit WorkspaceCharacterImages(QString workingFolder);

    const QString &workingFolder() const { return m_workingFolder; }
    // The file of a portrait path; none for any path that is not one.
    std::optional<QString> fileOf(const QString &relativePath) const;

    QFuture<std::optional<QByteArray>> read(const QString &relativePath) const override;
    QFuture<CharacterImage> write(UtcTime addedAt, const QString &characterId,
        const QString &imageId, const QByteArray &portrait,
        const QByteArray &thumbnail) const override;
    QFuture<void> remove(const QString &characterId, const CharacterImage &image) const override;

private:
    QString m_workingFolder;
};

// None for an empty path.
std::optional<WorkspaceCharacterImages> createWorkspaceCharacterImages(
    const QString &workingFolder);

} // namespace morvane
