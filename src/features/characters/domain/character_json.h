// The JSON forms of the cast's parts that the characters file and the agent's answers share,
// keys in their fixed order, enumerations by name, times as ISO-8601 text in UTC.
#pragma once

#include "core/model/project_json.h"
#include "features/characters/domain/book_character.h"
#include "features/characters/domain/character_relationship.h"

#include <optional>

namespace morvane::character_json {

Json text(const QString &value);
// Null for none.
Json textOrNull(const std::optional<QString> &value);
Json time(UtcTime value);

// "description", "age" (null for none) and the dossier's texts through "authorNotes", in order.
void addDossier(Json &object, const BookCharacter &character);
Json voice(const CharacterVoice &voice);
Json arcPoint(const CharacterArcPointEntry &point);
Json customField(const CharacterCustomField &field);
Json relationship(const CharacterRelationship &relationship);

template <typename T, typename Encode> Json listOf(const QList<T> &values, Encode encode)
{
    Json list = Json::array();
    for (const T &value : values)
        list.push_back(encode(value));
    return list;
}

} // namespace morvane::character_json
