// The book's cast on disk: "content/characters.json" in the working folder, one JSON object with
// every character and every relationship. A file that is not a cast of this version, or holds an
// entry that cannot be read, is unreadable as a whole (the project file store sets it aside and
// tells the author); loading, ordered atomic writes and the kept-aside file are that store's.
#pragma once

#include "features/characters/domain/character_cast.h"
#include "features/project/application/project_file_store.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace morvane {

using CharacterCastFile = ProjectFile<CharacterCast>;

class WorkspaceCharactersStore
{
public:
    static constexpr const char *kRelativePath = "content/characters.json";

    explicit WorkspaceCharactersStore(QString workingFolder);

    const QString &workingFolder() const { return m_workingFolder; }
    const QString &filePath() const { return m_filePath; }
    // The store of this folder's file, not yet loaded.
    std::unique_ptr<CharacterCastFile> open() const;

    static QByteArray encode(const CharacterCast &cast);
    // Throws ProjectFileUnreadable, with the reason in Russian, for anything but a whole cast.
    // Images whose ids or paths are not their own are dropped from their character.
    static CharacterCast decode(const QByteArray &text);

private:
    QString m_workingFolder;
    QString m_filePath;
};

// None for an empty path: a book without a working folder has no cast.
std::optional<WorkspaceCharactersStore> createWorkspaceCharactersStore(
    const QString &workingFolder);

} // namespace morvane
