/*
 * Turns the parts of the cast into JSON values, one function for each kind of part. The functions
 * for whole parts build a new object and return it, while the dossier is added to an object the
 * caller already has, so that it can stand among other keys. Strings and times pass through the
 * same small helpers, which keeps their form alike everywhere.
 */
#include "features/characters/domain/character_json.h"

namespace morvane::character_json {

Json text(const QString &value)
{
    return json::toStd(value);
}

Json textOrNull(const std::optional<QString> &value)
{
    // None becomes null, while an empty string stays a string, so a reader can tell the two apart.
    return value ? text(*value) : Json(nullptr);
}

Json time(UtcTime value)
{
    return text(value.toIsoString());
}

void addDossier(Json &object, const BookCharacter &character)
{
    // Keys that `object` already holds under these names are overwritten. The header promises the
    // keys in this order, so a new one has to be placed with care.
    object["description"] = text(character.description());
    // The test is for a present age, not for its value: an age of 0 is written as 0, and only a
    // missing one as null.
    object["age"] = character.age() ? Json(*character.age()) : Json(nullptr);
    object["appearance"] = text(character.appearance());
    object["personality"] = text(character.personality());
    object["goal"] = text(character.goal());
    object["fear"] = text(character.fear());
    object["motivation"] = text(character.motivation());
    object["innerConflict"] = text(character.innerConflict());
    object["secrets"] = text(character.secrets());
    object["currentState"] = text(character.currentState());
    object["authorNotes"] = text(character.authorNotes());
}

Json voice(const CharacterVoice &voice)
{
    Json object = Json::object();
    object["shortSentences"] = voice.shortSentences();
    object["avoidsDirectAnswers"] = voice.avoidsDirectAnswers();
    object["colloquial"] = voice.colloquial();
    object["avoidsForeignWords"] = voice.avoidsForeignWords();
    object["rarelyUsesNames"] = voice.rarelyUsesNames();
    object["customTraits"] = json::fromStringList(voice.customTraits());
    return object;
}

Json arcPoint(const CharacterArcPointEntry &point)
{
    Json object = Json::object();
    object["id"] = text(point.id());
    object["characterId"] = text(point.characterId());
    object["chapterId"] = text(point.chapterId());
    object["title"] = text(point.title());
    object["description"] = text(point.description());
    object["createdAt"] = time(point.createdAt());
    return object;
}

Json customField(const CharacterCustomField &field)
{
    Json object = Json::object();
    object["id"] = text(field.id());
    object["label"] = text(field.label());
    object["value"] = text(field.value());
    return object;
}

Json relationship(const CharacterRelationship &relationship)
{
    Json object = Json::object();
    object["id"] = text(relationship.id());
    object["fromCharacterId"] = text(relationship.fromCharacterId());
    object["toCharacterId"] = text(relationship.toCharacterId());
    // Kind and state are written as names, so renaming one changes the stored form.
    object["kind"] = relationshipKindName(relationship.kind());
    object["state"] = relationshipStateName(relationship.state());
    object["description"] = text(relationship.description());
    object["hidden"] = relationship.hidden();
    object["createdAt"] = time(relationship.createdAt());
    return object;
}

} // namespace morvane::character_json
