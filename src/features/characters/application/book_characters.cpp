/*
 * Holds an open book's cast as a value that edits replace instead of altering in place. The public
 * edits build a function from the old cast to the new one and pass it to change(), which refuses
 * it after dispose(), hands it to the cast file and emits changed(). The returned future then runs
 * through saveAndPersist(), so a caller can wait for both the write and the hook. Lookups scan the
 * lists and return copies, which later edits do not touch.
 */
#include "features/characters/application/book_characters.h"

#include "core/base/future_coroutine.h"

namespace morvane {

BookCharacters::BookCharacters(
    const WorkspaceCharactersStore &store, PersistHook persist, QObject *parent)
    : QObject(parent)
    , m_file(store.open())
    , m_persist(std::move(persist))
{
    // A finished load replaces the cast without going through change(), so it is announced from
    // here. It may finish after dispose(), hence the check.
    connect(&m_file->store(), &ProjectFileStore::loaded, this, [this] {
        if (!m_disposed)
            emit changed();
    });
}

BookCharacters::~BookCharacters() = default;

QFuture<void> BookCharacters::load()
{
    return m_file->load();
}

bool BookCharacters::isLoaded() const
{
    return m_file->isLoaded();
}

ProjectFileStore &BookCharacters::fileStore() const
{
    return m_file->store();
}

const CharacterCast &BookCharacters::cast() const
{
    return m_file->value();
}

std::optional<BookCharacter> BookCharacters::byId(const QString &id) const
{
    for (const BookCharacter &character : cast().characters) {
        if (character.id() == id)
            return character;
    }
    return std::nullopt;
}

std::optional<CharacterRelationship> BookCharacters::relationshipById(const QString &id) const
{
    for (const CharacterRelationship &relationship : cast().relationships) {
        if (relationship.id() == id)
            return relationship;
    }
    return std::nullopt;
}

QFuture<void> BookCharacters::add(const BookCharacter &character)
{
    // The lambda keeps its own copy of the character because it can run a second time, on the
    // loaded cast, after add() has returned.
    return change([character](CharacterCast cast) {
        cast.characters.append(character);
        return cast;
    });
}

QFuture<void> BookCharacters::update(const BookCharacter &character)
{
    return modify(character.id(), [character](const BookCharacter &) { return character; });
}

QFuture<void> BookCharacters::modify(
    const QString &id, std::function<BookCharacter(BookCharacter)> edit)
{
    return change([id, edit = std::move(edit)](CharacterCast cast) {
        for (BookCharacter &character : cast.characters) {
            if (character.id() == id)
                character = edit(character);
        }
        return cast;
    });
}

QFuture<void> BookCharacters::remove(const QString &id)
{
    // Both lists change in one step, so no listener sees a relationship whose character has just
    // gone.
    return change([id](CharacterCast cast) {
        cast.characters.removeIf([&id](const BookCharacter &c) { return c.id() == id; });
        cast.relationships.removeIf(
            [&id](const CharacterRelationship &r) { return r.touches(id); });
        return cast;
    });
}

QFuture<void> BookCharacters::addRelationship(const CharacterRelationship &relationship)
{
    return change([relationship](CharacterCast cast) {
        cast.relationships.append(relationship);
        return cast;
    });
}

QFuture<void> BookCharacters::updateRelationship(const CharacterRelationship &relationship)
{
    return change([relationship](CharacterCast cast) {
        for (CharacterRelationship &stored : cast.relationships) {
            if (stored.id() == relationship.id())
                stored = relationship;
        }
        return cast;
    });
}

QFuture<void> BookCharacters::removeRelationship(const QString &id)
{
    return change([id](CharacterCast cast) {
        cast.relationships.removeIf([&id](const CharacterRelationship &r) { return r.id() == id; });
        return cast;
    });
}

QFuture<void> BookCharacters::change(std::function<CharacterCast(CharacterCast)> change)
{
    // The refusal comes as a failed future, not a throw, so callers handle it like a failed write.
    if (m_disposed) {
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(
            MorvaneException(QStringLiteral("Персонажи книги уже закрыты."))));
    }
    // The cast is replaced before the signal, so a listener that calls cast() already reads the
    // new value.
    QFuture<void> written = m_file->change(std::move(change));
    emit changed();
    return saveAndPersist(std::move(written));
}

QFuture<void> BookCharacters::saveAndPersist(QFuture<void> written)
{
    // A failed write ends the coroutine here, and the hook does not run.
    co_await awaitOn(this, std::move(written));
    if (!m_persist)
        co_return;
    QFuture<void> persisted = m_persist();
    if (persisted.isCanceled())
        co_return;
    co_await awaitOn(this, std::move(persisted));
}

QFuture<void> BookCharacters::whenWritten()
{
    return m_file->whenWritten();
}

void BookCharacters::dispose()
{
    // Writes already started are not cancelled; whenWritten() can still wait for them.
    m_disposed = true;
    blockSignals(true);
}

} // namespace morvane
