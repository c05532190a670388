/*
 * Converts the whole cast, characters and relationships, between memory and a versioned JSON
 * project file. Encoding builds one object per entity, partly with character_json's writers;
 * decoding walks the same keys and carries a path along, so that an error names the damaged entry.
 * Ids, timestamps and the main lists are required, and a fault in one of them rejects the whole
 * file, while descriptive fields and enum names fall back to defaults. The store itself holds only
 * paths: open pairs the file's location with the two conversion functions and hands them to a
 * CharacterCastFile.
 */
#include "features/characters/infrastructure/workspace_characters_store_io.h"

#include "core/model/project_json.h"
#include "features/characters/domain/character_image_repository.h"
#include "features/characters/domain/character_json.h"
#include "features/project/application/project_file_json.h"

#include <QDir>

namespace morvane {
namespace {

using character_json::listOf;
using character_json::text;
using character_json::time;

// The keys must match those in decodeFact. Of these, id, characterId, statement and createdAt are
// required on reading, so leaving one out would make the saved file unreadable.
Json encodeFact(const CharacterFact &fact)
{
    Json object = Json::object();
    object["id"] = text(fact.id());
    object["characterId"] = text(fact.characterId());
    object["statement"] = text(fact.statement());
    // Enums are stored by name, so reordering the enumerators does not change the meaning of saved
    // files, but renaming one does.
    object["source"] = factSourceName(fact.source());
    object["certainty"] = factCertaintyName(fact.certainty());
    object["createdAt"] = time(fact.createdAt());
    object["originChapterId"] = character_json::textOrNull(fact.originChapterId());
    object["originSnippet"] = character_json::textOrNull(fact.originSnippet());
    object["metadata"] = fact.metadata().json();
    return object;
}

// The paths are stored although they follow from the ids; decodeCharacter compares the two and
// drops an image where they disagree.
Json encodeImage(const CharacterImage &image)
{
    Json object = Json::object();
    object["id"] = text(image.id());
    object["path"] = text(image.path());
    object["thumbnailPath"] = text(image.thumbnailPath());
    object["addedAt"] = time(image.addedAt());
    return object;
}

// The dossier, voice, arc and custom fields are written by character_json, but read back by the
// functions below. A key changed there has to be changed in the decoder here too.
Json encodeCharacter(const BookCharacter &character)
{
    Json object = Json::object();
    object["id"] = text(character.id());
    object["name"] = text(character.name());
    object["role"] = characterRoleName(character.role());
    object["aliases"] = json::fromStringList(character.aliases());
    object["summary"] = text(character.summary());
    character_json::addDossier(object, character);
    object["voice"] = character_json::voice(character.voice());
    object["facts"] = listOf(character.facts(), encodeFact);
    object["arc"] = listOf(character.arc(), character_json::arcPoint);
    object["customFields"] = listOf(character.customFields(), character_json::customField);
    object["images"] = listOf(character.images(), encodeImage);
    object["portraitId"] = character_json::textOrNull(character.portraitId());
    object["createdAt"] = time(character.createdAt());
    object["modifiedAt"] = time(character.modifiedAt());
    return object;
}

// Reading: any part a cast cannot do without throws, naming where it failed.
[[noreturn]] void fail(const QString &what)
{
    // Callers build the name as a path, for example "characters[0].facts[2].id", so the message
    // points at one value in the file. As this never returns, they can use the checked value right
    // after the test without another branch.
    throw ProjectFileUnreadable(QStringLiteral("запись «%1» повреждена.").arg(what));
}

// Gives back the same entry, so a decoder can check and bind it in one line. The reference is
// valid only as long as the parsed file.
const Json &requireObjectEntry(const Json &entry, const QString &what)
{
    if (!entry.is_object())
        fail(what);
    return entry;
}

QString requireText(const Json &object, const char *key, const QString &what)
{
    const auto value = json::optionalString(object, key);
    if (!value)
        fail(what + u'.' + QLatin1StringView(key));
    return *value;
}

// A missing time and one that does not parse as ISO fail under the same name, the first inside
// requireText and the second here.
UtcTime requireTime(const Json &object, const char *key, const QString &what)
{
    const auto parsed = UtcTime::parseIso(requireText(object, key, what));
    if (!parsed)
        fail(what + u'.' + QLatin1StringView(key));
    return *parsed;
}

// An empty array is accepted; a missing key or any other type is not. The result refers into the
// parsed object and copies nothing.
const Json &requireArrayOf(const Json &object, const char *key, const QString &what)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        fail(what + u'.' + QLatin1StringView(key));
    return *found;
}

std::optional<QString> textOrNone(const Json &object, const char *key)
{
    return json::optionalString(object, key);
}

// The type is tested before the value is taken, because get<bool> throws on anything else. A
// missing key, null, 1 or "true" all read as false.
bool isTrue(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// The voice object and its customTraits list are required, while each of the five habits may be
// missing and then reads as false.
CharacterVoice decodeVoice(const Json &object, const QString &what)
{
    const QString where = what + QStringLiteral(".voice");
    const auto found = object.find("voice");
    if (found == object.end() || !found->is_object())
        fail(where);
    QStringList traits;
    for (const Json &trait : requireArrayOf(*found, "customTraits", where)) {
        // A trait that is not a string rejects the file, unlike an alias, which decodeCharacter
        // just skips.
        if (!trait.is_string())
            fail(where + QStringLiteral(".customTraits"));
        traits.append(json::toQString(trait.get<std::string>()));
    }
    // The five flags are positional and all bool, so a swapped pair would compile unnoticed; their
    // order has to follow the constructor. The constructor also drops repeated traits.
    return CharacterVoice(isTrue(*found, "shortSentences"), isTrue(*found, "avoidsDirectAnswers"),
        isTrue(*found, "colloquial"), isTrue(*found, "avoidsForeignWords"),
        isTrue(*found, "rarelyUsesNames"), traits);
}

// An unknown source reads as author and an unknown certainty as confirmed, so a name this build
// does not know costs the fact its label, not the whole cast. Metadata that is missing or not an
// object becomes an empty object.
CharacterFact decodeFact(const Json &entry, const QString &what)
{
    const Json &object = requireObjectEntry(entry, what);
    const auto metadata = object.find("metadata");
    return CharacterFact(requireText(object, "id", what), requireText(object, "characterId", what),
        requireText(object, "statement", what),
        factSourceFromName(json::stringOr(object, "source")).value_or(FactSource::author),
        factCertaintyFromName(json::stringOr(object, "certainty"))
            .value_or(FactCertainty::confirmed),
        requireTime(object, "createdAt", what), textOrNone(object, "originChapterId"),
        textOrNone(object, "originSnippet"),
        metadata != object.end() && metadata->is_object() ? JsonValue(*metadata)
                                                          : JsonValue::emptyObject());
}

// All six values are required. The chapter id is taken as it stands, without checking that such a
// chapter exists.
CharacterArcPointEntry decodeArcPoint(const Json &entry, const QString &what)
{
    const Json &object = requireObjectEntry(entry, what);
    return CharacterArcPointEntry(requireText(object, "id", what),
        requireText(object, "characterId", what), requireText(object, "chapterId", what),
        requireText(object, "title", what), requireText(object, "description", what),
        requireTime(object, "createdAt", what));
}

CharacterCustomField decodeCustomField(const Json &entry, const QString &what)
{
    const Json &object = requireObjectEntry(entry, what);
    return CharacterCustomField(requireText(object, "id", what), requireText(object, "label", what),
        requireText(object, "value", what));
}

// Checks only that the values are present. Whether the paths belong to the image is decided in
// decodeCharacter, which knows the owning character's id.
CharacterImage decodeImage(const Json &entry, const QString &what)
{
    const Json &object = requireObjectEntry(entry, what);
    return CharacterImage(requireText(object, "id", what), requireText(object, "path", what),
        requireText(object, "thumbnailPath", what), requireTime(object, "addedAt", what));
}

// T has to be named by the caller, while the decoder's type is deduced. The position is counted
// from 0 and added to the path, so the third fact of the first character is
// "characters[0].facts[2]". The first entry that throws ends the whole list.
template <typename T, typename Decode>
QList<T> decodeList(const Json &list, const QString &what, Decode decode)
{
    QList<T> values;
    int index = 0;
    for (const Json &entry : list)
        values.append(decode(entry, what + QStringLiteral("[%1]").arg(index++)));
    return values;
}

QString textOr(const Json &object, const char *key)
{
    return json::stringOr(object, key);
}

// Reads the required parts first, where any fault throws, and then the parts that may be missing
// or malformed. The order matters in two places: the image filter needs the id, and the portrait
// check needs the filtered images.
BookCharacter decodeCharacter(const Json &entry, const QString &what)
{
    const Json &object = requireObjectEntry(entry, what);
    BookCharacter::Fields fields;
    fields.id = requireText(object, "id", what);
    fields.name = requireText(object, "name", what);
    fields.createdAt = requireTime(object, "createdAt", what);
    fields.modifiedAt = requireTime(object, "modifiedAt", what);
    fields.voice = decodeVoice(object, what);
    fields.facts = decodeList<CharacterFact>(
        requireArrayOf(object, "facts", what), what + QStringLiteral(".facts"), decodeFact);
    fields.arc = decodeList<CharacterArcPointEntry>(
        requireArrayOf(object, "arc", what), what + QStringLiteral(".arc"), decodeArcPoint);
    fields.customFields
        = decodeList<CharacterCustomField>(requireArrayOf(object, "customFields", what),
            what + QStringLiteral(".customFields"), decodeCustomField);
    // A character without this key has no pictures. Once the key is there, it must hold an array
    // of complete entries, or the file is rejected.
    if (object.contains("images")) {
        // A picture whose ids or paths are not its own would lead outside its folder: it is
        // left out, and the character keeps the rest of its dossier.
        for (const CharacterImage &image :
            decodeList<CharacterImage>(requireArrayOf(object, "images", what),
                what + QStringLiteral(".images"), decodeImage)) {
            // Needs fields.id, set above, since the expected paths are derived from it.
            if (hasDerivedImagePaths(fields.id, image))
                fields.images.append(image);
        }
    }
    // A missing or unknown role reads as supporting.
    fields.role = characterRoleFromName(textOr(object, "role")).value_or(CharacterRole::supporting);
    if (const auto aliases = object.find("aliases");
        aliases != object.end() && aliases->is_array()) {
        // Entries that are not strings are skipped and the others keep their order; a value that
        // is not an array leaves the character without aliases.
        for (const Json &alias : *aliases) {
            if (alias.is_string())
                fields.aliases.append(json::toQString(alias.get<std::string>()));
        }
    }
    // These texts are optional, so a character saved without some of them still loads.
    fields.summary = textOr(object, "summary");
    fields.description = textOr(object, "description");
    // Only a JSON integer is taken: 30 sets the age, while 30.5, "30" or null leave it unset.
    if (const auto age = object.find("age"); age != object.end() && age->is_number_integer())
        fields.age = age->get<qint64>();
    fields.appearance = textOr(object, "appearance");
    fields.personality = textOr(object, "personality");
    fields.goal = textOr(object, "goal");
    fields.fear = textOr(object, "fear");
    fields.motivation = textOr(object, "motivation");
    fields.innerConflict = textOr(object, "innerConflict");
    fields.secrets = textOr(object, "secrets");
    fields.currentState = textOr(object, "currentState");
    fields.authorNotes = textOr(object, "authorNotes");
    // The portrait is kept only if its picture survived the filter above. Otherwise portraitId
    // stays empty, so it does not point at an image the character does not have.
    if (const auto portraitId = textOrNone(object, "portraitId")) {
        for (const CharacterImage &image : fields.images) {
            if (image.id() == *portraitId) {
                fields.portraitId = portraitId;
                break;
            }
        }
    }
    return BookCharacter(std::move(fields));
}

// The three ids and the creation time are required. An unknown kind reads as custom, an unknown
// state as stable, and a missing hidden flag as false, which makes the relationship visible.
CharacterRelationship decodeRelationship(const Json &entry, const QString &what)
{
    const Json &object = requireObjectEntry(entry, what);
    return CharacterRelationship(requireText(object, "id", what),
        requireText(object, "fromCharacterId", what), requireText(object, "toCharacterId", what),
        relationshipKindFromName(textOr(object, "kind")).value_or(RelationshipKind::custom),
        relationshipStateFromName(textOr(object, "state")).value_or(RelationshipState::stable),
        textOr(object, "description"), isTrue(object, "hidden"),
        requireTime(object, "createdAt", what));
}

} // namespace

WorkspaceCharactersStore::WorkspaceCharactersStore(QString workingFolder)
    : m_workingFolder(std::move(workingFolder))
    , m_filePath(QDir(m_workingFolder).filePath(QLatin1StringView(kRelativePath)))
{ }

QByteArray WorkspaceCharactersStore::encode(const CharacterCast &cast)
{
    Json file = Json::object();
    // The same version number is passed to openVersioned in decode, so the two have to be raised
    // together.
    file["schemaVersion"] = 1;
    file["characters"] = listOf(cast.characters, encodeCharacter);
    file["relationships"] = listOf(cast.relationships, character_json::relationship);
    return json::toProjectText(file);
}

CharacterCast WorkspaceCharactersStore::decode(const QByteArray &text)
{
    // The parsed file must stay alive to the end of the function, because both lists below are
    // references into it.
    const Json file = project_file_json::openVersioned(text, 1);
    const Json &characters = project_file_json::requireList(file, "characters");
    const Json &relationships = project_file_json::requireList(file, "relationships");
    CharacterCast cast;
    cast.characters
        = decodeList<BookCharacter>(characters, QStringLiteral("characters"), decodeCharacter);
    // The ends are not compared with the characters just read, so a relationship to a deleted
    // character still loads.
    cast.relationships = decodeList<CharacterRelationship>(
        relationships, QStringLiteral("relationships"), decodeRelationship);
    return cast;
}

std::unique_ptr<CharacterCastFile> WorkspaceCharactersStore::open() const
{
    // Each call makes a new CharacterCastFile, owned by the caller. The format lists decode before
    // encode.
    return std::make_unique<CharacterCastFile>(m_workingFolder,
        ProjectFileFormat<CharacterCast> { QLatin1StringView(kRelativePath),
            &WorkspaceCharactersStore::decode, &WorkspaceCharactersStore::encode });
}

std::optional<WorkspaceCharactersStore> createWorkspaceCharactersStore(const QString &workingFolder)
{
    // QDir treats an empty folder as the current directory, so the cast would be looked for
    // wherever the process happens to run.
    if (workingFolder.isEmpty())
        return std::nullopt;
    return WorkspaceCharactersStore(workingFolder);
}

} // namespace morvane
