// The book's cast in memory while the book is open. Every change replaces the cast at once,
// announces it, and writes the whole cast through the shared project file store: nothing is
// written before the stored cast was read (a change made meanwhile is applied to what was read),
// writes are atomic and in order with the latest cast winning, and a file that cannot be read is
// set aside rather than written over. After a successful write the persist hook packs the
// project file.
#pragma once

#include "features/characters/domain/character_cast.h"
#include "features/characters/infrastructure/workspace_characters_store_io.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class BookCharacters : public QObject
{
    Q_OBJECT

public:
    // A hook that returns a cancelled future has nothing to wait for.
    using PersistHook = std::function<QFuture<void>()>;

    explicit BookCharacters(
        const WorkspaceCharactersStore &store, PersistHook persist = {}, QObject *parent = nullptr);
    ~BookCharacters() override;

    // Reads the file once; a file that cannot be read is set aside and the cast starts empty.
    QFuture<void> load();
    bool isLoaded() const;
    // Its notices (a damaged file set aside) are for the author.
    ProjectFileStore &fileStore() const;

    const CharacterCast &cast() const;
    QList<BookCharacter> characters() const { return cast().characters; }
    QList<CharacterRelationship> relationships() const { return cast().relationships; }
    std::optional<BookCharacter> byId(const QString &id) const;
    std::optional<CharacterRelationship> relationshipById(const QString &id) const;

    // Each changes the cast and notifies at once; the future ends once a write holding the
    // change has finished and the persist hook has run, and fails with the first failure.
    QFuture<void> add(const BookCharacter &character);
    // Replaces every character with that id in place; an unknown id changes nothing.
    QFuture<void> update(const BookCharacter &character);
    // Applies `edit` to the character with that id as it stands when the change is applied (also
    // again to the loaded cast, for a change made before the load finished).
    QFuture<void> modify(const QString &id, std::function<BookCharacter(BookCharacter)> edit);
    // The character and every relationship that touches it.
    QFuture<void> remove(const QString &id);
    QFuture<void> addRelationship(const CharacterRelationship &relationship);
    QFuture<void> updateRelationship(const CharacterRelationship &relationship);
    QFuture<void> removeRelationship(const QString &id);
    // Ends once every change made so far is in the file, whether its write succeeded or not.
    QFuture<void> whenWritten();

    // Later loads drop their result and changes fail; listeners hear nothing more.
    void dispose();
    bool isDisposed() const { return m_disposed; }

signals:
    void changed();

private:
    QFuture<void> change(std::function<CharacterCast(CharacterCast)> change);
    QFuture<void> saveAndPersist(QFuture<void> written);

    std::unique_ptr<CharacterCastFile> m_file;
    PersistHook m_persist;
    bool m_disposed = false;
};

} // namespace morvane
