// The whole cast of a book as one value: what "characters.json" holds and what every change of
// the cast replaces at once.
#pragma once

#include "features/characters/domain/book_character.h"
#include "features/characters/domain/character_relationship.h"

#include <QList>

namespace morvane {

struct CharacterCast
{
    QList<BookCharacter> characters;
    QList<CharacterRelationship> relationships;

    bool operator==(const CharacterCast &) const = default;
};

} // namespace morvane
