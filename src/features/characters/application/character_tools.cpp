/*
 * Offers the cast to a tool caller: buildCharacterTools() joins names, descriptions, argument
 * schemas and risk levels to handlers that work on one CharactersService. A call enters through
 * CharacterTool::execute(), and its handler reads the arguments with checking readers, finds the
 * character, and either answers from the current data or starts a service call and answers when
 * that has finished. Edits build a changed copy with copyWith() and pass the whole copy to the
 * service. Wrong arguments throw ToolArgumentError and requests that do not fit the cast throw
 * ToolStateError; execute() turns both into failed futures.
 */
#include "features/characters/application/character_tools.h"

#include "core/base/delivered_to.h"
#include "core/model/project_json.h"
#include "features/characters/application/character_id.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/domain/character_json.h"

#include <QRegularExpression>

#include <algorithm>

namespace morvane {
namespace {

using Handler = std::function<QFuture<JsonValue>(CharactersService &, const Json &)>;

// One class serves all the tools, which differ only in their data and handler. The service is held
// by reference, so it must outlive every tool built on it.
class CharacterTool : public MorvaneTool
{
public:
    CharacterTool(CharactersService &service, QString name, QString description, Json properties,
        QStringList required, ToolRisk risk, Handler handler)
        : m_service(service)
        , m_name(std::move(name))
        , m_description(std::move(description))
        , m_properties(std::move(properties))
        , m_required(std::move(required))
        , m_risk(risk)
        , m_handler(std::move(handler))
    { }

    QString name() const override { return m_name; }
    QString description() const override { return m_description; }
    ToolRisk risk() const override { return m_risk; }

    JsonValue inputSchema() const override
    {
        Json schema = Json::object();
        schema["type"] = "object";
        schema["properties"] = m_properties;
        // The schema only tells the caller what to send. execute() does not check arguments
        // against it, so each rule a handler relies on must also be enforced in the handler.
        if (!m_required.isEmpty())
            schema["required"] = json::fromStringList(m_required);
        return JsonValue(std::move(schema));
    }

    QFuture<JsonValue> execute(
        const JsonValue &arguments, const ToolExecutionContext &) const override
    {
        // Handlers check their arguments and throw before any future exists. Catching here gives
        // callers one way to learn of a failure, the future.
        try {
            static const Json kNoArguments = Json::object();
            // Anything but an object counts as no arguments: list_characters still works, while a
            // tool that needs "id" reports it missing. Handlers that continue after returning keep
            // copies of what they read, because the arguments belong to the caller.
            return m_handler(m_service, arguments.isObject() ? arguments.json() : kNoArguments);
        } catch (...) {
            return QtFuture::makeExceptionalFuture<JsonValue>(std::current_exception());
        }
    }

private:
    CharactersService &m_service;
    QString m_name;
    QString m_description;
    Json m_properties;
    QStringList m_required;
    ToolRisk m_risk;
    Handler m_handler;
};

// Arguments. A key given as null is a key not given.

[[noreturn]] void argumentError(const QString &message)
{
    throw ToolArgumentError(message);
}

const Json *given(const Json &arguments, const char *key)
{
    // The pointer leads into `arguments` and is valid only as long as that object lives unchanged.
    // Null and a missing key both give nullptr, so the readers below need a single test.
    const auto found = arguments.find(key);
    return found == arguments.end() || found->is_null() ? nullptr : &*found;
}

QString requireString(const Json &arguments, const char *key)
{
    const Json *value = given(arguments, key);
    // Nothing is converted: 5 is refused where "5" is expected. A missing key gets the same
    // message as a wrong type.
    if (!value || !value->is_string())
        argumentError(
            QStringLiteral("Аргумент %1 должен быть строкой.").arg(QLatin1StringView(key)));
    return json::toQString(value->get<std::string>());
}

QString requireNonEmptyString(const Json &arguments, const char *key)
{
    // The trimmed text is returned as well as tested: " Анна " comes back as "Анна", and a string
    // of blanks is refused.
    const QString text = requireString(arguments, key).trimmed();
    if (text.isEmpty())
        argumentError(
            QStringLiteral("Аргумент %1 не может быть пустым.").arg(QLatin1StringView(key)));
    return text;
}

std::optional<QString> optionalString(const Json &arguments, const char *key)
{
    // None means the caller did not mention the field, while "" is a value like any other and can
    // empty a field. The text is not trimmed here.
    if (!given(arguments, key))
        return std::nullopt;
    return requireString(arguments, key);
}

std::optional<bool> optionalBool(const Json &arguments, const char *key)
{
    const Json *value = given(arguments, key);
    if (!value)
        return std::nullopt;
    // Only JSON booleans pass; 1 and "true" are errors, so a mistyped switch is reported instead
    // of being taken for off.
    if (!value->is_boolean())
        argumentError(
            QStringLiteral("Аргумент %1 должен быть true или false.").arg(QLatin1StringView(key)));
    return value->get<bool>();
}

// Switches that turn something on count only when they are exactly true.
bool isTrue(const Json &arguments, const char *key)
{
    // A value of a wrong type still fails in optionalBool(); only a missing or null one turns into
    // false.
    return optionalBool(arguments, key).value_or(false);
}

std::optional<qint64> optionalInteger(const Json &arguments, const char *key)
{
    const Json *value = given(arguments, key);
    if (!value)
        return std::nullopt;
    // The JSON type decides, not the numeric value: 3 passes, while 3.0 is a floating-point number
    // and is refused.
    if (!value->is_number_integer())
        argumentError(
            QStringLiteral("Аргумент %1 должен быть целым числом.").arg(QLatin1StringView(key)));
    return value->get<qint64>();
}

QString valueText(const Json &value)
{
    // Shows a refused value in an error message: a string as it is, anything else as JSON, so 5
    // appears as 5 and an empty list as [].
    return value.is_string() ? json::toQString(value.get<std::string>())
                             : json::toQString(value.dump());
}

// The prefix must end with an opening «, because the closing one is added here. The prefix
// "Неизвестная роль «" and the value "hero" give "Неизвестная роль «hero». Допустимо: protagonist,
// antagonist" and so on through the names.
template <std::size_t N>
[[noreturn]] void unknownName(
    const char *prefix, const QString &value, const std::array<const char *, N> &names)
{
    QStringList allowed;
    for (const char *name : names)
        allowed.append(QLatin1StringView(name));
    argumentError(QString::fromUtf8(prefix) + value + QStringLiteral("». Допустимо: ")
        + allowed.join(QStringLiteral(", ")) + u'.');
}

// An enumeration by its exact name; none when not given.
template <typename Enum, std::size_t N>
std::optional<Enum> optionalEnum(const Json &arguments, const char *key,
    std::optional<Enum> (*fromName)(const QString &), const std::array<const char *, N> &names,
    const char *unknownPrefix)
{
    const Json *value = given(arguments, key);
    if (!value)
        return std::nullopt;
    // A value that is not a string and a string that is not a known name end in the same error.
    // `fromName` alone decides what is accepted; `names` just fills the message. No return
    // follows, because unknownName() always throws.
    if (value->is_string()) {
        if (const auto known = fromName(json::toQString(value->get<std::string>())))
            return known;
    }
    unknownName(unknownPrefix, valueText(*value), names);
}

// These lists feed the schemas and the error messages, but parsing goes through the FromName
// functions. A new enumerator has to be added in both places, or callers are never told of it.
constexpr std::array<const char *, 5> kRoles { "protagonist", "antagonist", "supporting",
    "narrator", "custom" };
constexpr std::array<const char *, 11> kKinds { "family", "friendship", "conflict", "love",
    "dependence", "power", "secret", "debt", "distrust", "mentorship", "custom" };
constexpr std::array<const char *, 3> kCertainties { "confirmed", "candidate", "ignored" };
constexpr std::array<const char *, 3> kStates { "improving", "stable", "deteriorating" };

std::optional<CharacterRole> readRole(const Json &arguments)
{
    return optionalEnum(arguments, "role", &characterRoleFromName, kRoles, "Неизвестная роль «");
}

std::optional<RelationshipKind> readKind(const Json &arguments)
{
    return optionalEnum(
        arguments, "kind", &relationshipKindFromName, kKinds, "Неизвестный тип связи «");
}

std::optional<FactCertainty> readCertainty(const Json &arguments)
{
    return optionalEnum(arguments, "certainty", &factCertaintyFromName, kCertainties,
        "Неизвестная достоверность «");
}

std::optional<RelationshipState> readState(const Json &arguments)
{
    return optionalEnum(
        arguments, "state", &relationshipStateFromName, kStates, "Неизвестная динамика связи «");
}

QStringList readTraits(const Json &value)
{
    // An empty array yields an empty list, which is different from the argument being absent:
    // updateCharacterVoice() then replaces the traits with nothing.
    if (!value.is_array())
        argumentError(QStringLiteral("Аргумент customTraits должен быть массивом."));
    QStringList traits;
    for (const Json &element : value) {
        // One bad element, null included, fails the whole call before anything is changed.
        if (!element.is_string())
            argumentError(QStringLiteral("Каждый элемент customTraits должен быть строкой."));
        const QString trait = json::toQString(element.get<std::string>()).trimmed();
        // Blank and repeated traits are dropped and the first occurrence keeps its place:
        // ["шепчет", " шепчет ", ""] becomes ["шепчет"]. The comparison is made after trimming and
        // respects case.
        if (!trait.isEmpty() && !traits.contains(trait))
            traits.append(trait);
    }
    return traits;
}

// Characters are named by id, or by a name or alias written loosely: case, "ё" and runs of
// blanks do not count.
QString normalizedReference(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // "  Пётр   ИЛЬИЧ " becomes "петр ильич". Lowering has to come before the replacement, which
    // matches only the small "ё"; in the other order "Ёлкин" would keep its "ё" and not match
    // "Елкин".
    return text.trimmed().toLower().replace(u'ё', u'е').replace(blanks, QStringLiteral(" "));
}

BookCharacter resolveCharacter(const CharactersService &service, const QString &reference)
{
    // The reference is tried as an id first and exactly as written, so an id wins even if some
    // character bears it as a name.
    if (auto exact = service.get(reference))
        return *exact;
    const QString wanted = normalizedReference(reference);
    QList<BookCharacter> candidates;
    for (const BookCharacter &character : service.list()) {
        // Name and aliases are folded into one flag, so a character matching by both is added once
        // and does not look ambiguous with itself.
        bool named = normalizedReference(character.name()) == wanted;
        for (const QString &alias : character.aliases())
            named = named || normalizedReference(alias) == wanted;
        if (named)
            candidates.append(character);
    }
    // Two characters called "Анна" make the reference an error instead of a pick of the first.
    // Edits and deletions come through here too, and a guess could change the wrong character.
    if (candidates.size() > 1)
        throw ToolStateError(
            QStringLiteral("Имя «%1» неоднозначно. Используйте id из list_characters.")
                .arg(reference));
    if (candidates.isEmpty())
        throw ToolStateError(
            QStringLiteral("Персонаж «%1» не найден. Сначала вызовите list_characters.")
                .arg(reference));
    return candidates.first();
}

BookCharacter characterOf(const CharactersService &service, const Json &arguments)
{
    // Handlers that take their character from here accept a name or alias in "id" too. They must
    // go on with the id of the returned character, not with the argument.
    return resolveCharacter(service, requireString(arguments, "id"));
}

// Answers.

using character_json::text;
using character_json::textOrNull;
using character_json::time;
// Local names for the shared encoders, so that they can be called, or passed on as functions, just
// like the encoders defined below.
constexpr auto voiceJson = &character_json::voice;
constexpr auto customFieldJson = &character_json::customField;
constexpr auto relationshipJson = &character_json::relationship;

Json summaryJson(const CharactersService &service, const BookCharacter &character)
{
    const CharacterMentionIndex index = service.mentionIndex();
    // The range and the count below come from the same index object, so they agree with each
    // other.
    const auto [first, last] = index.rangeFor(character.id());
    Json object = Json::object();
    object["id"] = text(character.id());
    object["name"] = text(character.name());
    object["role"] = characterRoleName(character.role());
    object["summary"] = text(character.summary());
    object["goal"] = text(character.goal());
    object["currentState"] = text(character.currentState());
    object["mentionCount"] = index.totalFor(character.id());
    object["firstChapterId"] = textOrNull(first);
    object["lastChapterId"] = textOrNull(last);
    return object;
}

Json factJson(const CharacterFact &fact)
{
    Json object = Json::object();
    object["id"] = text(fact.id());
    object["characterId"] = text(fact.characterId());
    object["statement"] = text(fact.statement());
    object["source"] = factSourceName(fact.source());
    object["certainty"] = factCertaintyName(fact.certainty());
    object["originChapterId"] = textOrNull(fact.originChapterId());
    object["originSnippet"] = textOrNull(fact.originSnippet());
    object["createdAt"] = time(fact.createdAt());
    object["metadata"] = fact.metadata().json();
    return object;
}

// The owner is known from the question.
Json arcJson(const CharacterArcPointEntry &point)
{
    Json object = character_json::arcPoint(point);
    object.erase("characterId");
    return object;
}

Json characterJson(const BookCharacter &character)
{
    Json object = Json::object();
    object["id"] = text(character.id());
    object["name"] = text(character.name());
    object["role"] = characterRoleName(character.role());
    object["summary"] = text(character.summary());
    object["aliases"] = json::fromStringList(character.aliases());
    character_json::addDossier(object, character);
    object["voice"] = voiceJson(character.voice());
    // Facts are encoded with the local factJson(), while arc points go through arcJson(), which
    // leaves the owner out.
    object["facts"] = character_json::listOf(character.facts(), factJson);
    object["arc"] = character_json::listOf(character.arc(), arcJson);
    object["customFields"] = character_json::listOf(character.customFields(), customFieldJson);
    // The card says only whether there is a portrait; the image itself is not part of the answer.
    object["hasPortrait"] = character.portrait().has_value();
    object["createdAt"] = time(character.createdAt());
    object["modifiedAt"] = time(character.modifiedAt());
    return object;
}

Json relationshipWithNames(
    const CharactersService &service, const CharacterRelationship &relationship)
{
    Json object = relationshipJson(relationship);
    // An end that the service does not find gets a null name. The relationship is still listed,
    // with the ids that relationshipJson() wrote.
    auto nameOf = [&service](const QString &id) {
        const auto character = service.get(id);
        return character ? text(character->name()) : Json(nullptr);
    };
    object["fromName"] = nameOf(relationship.fromCharacterId());
    object["toName"] = nameOf(relationship.toCharacterId());
    return object;
}

Json relationshipsOf(const CharactersService &service, const std::optional<QString> &characterId)
{
    Json list = Json::array();
    for (const CharacterRelationship &relationship : service.relationships()) {
        // With no id given the whole network is returned. Otherwise a relationship is kept if it
        // touches the character, so its direction does not matter.
        if (!characterId || relationship.touches(*characterId))
            list.push_back(relationshipWithNames(service, relationship));
    }
    return list;
}

Json object(std::initializer_list<std::pair<const char *, Json>> members)
{
    // Starting from an explicit object matters: a brace list given straight to Json can be read as
    // an array, and an empty one would not give {}. If a key is repeated, the later value wins.
    Json result = Json::object();
    for (const auto &[key, value] : members)
        result[key] = value;
    return result;
}

QFuture<JsonValue> answer(Json value)
{
    return QtFuture::makeReadyFuture(JsonValue(std::move(value)));
}

// Runs `write` and answers `result` once it has finished.
template <typename T>
QFuture<JsonValue> after(
    CharactersService &service, QFuture<T> write, std::function<Json(const T &)> result)
{
    // The continuation runs after the handler has returned, so `result` is moved into it and must
    // not refer to the handler's locals. Callers spell out T because it cannot be deduced from a
    // lambda or a plain function through std::function.
    return deliveredTo(&service, write).andThen(
        [result = std::move(result)](const T &value) { return JsonValue(result(value)); });
}

QFuture<JsonValue> afterUpdate(CharactersService &service, const BookCharacter &copy, Json result)
{
    // `result` was made from the copy before the write began, so the answer shows what was
    // submitted, not a new reading of the cast. It is still held back until the update has
    // finished.
    return deliveredTo(&service, service.update(copy))
        .andThen([result = std::move(result)](bool) { return JsonValue(result); });
}

// Schemas.

Json property(const char *type, const char *description = nullptr)
{
    Json schema = Json::object();
    schema["type"] = type;
    // Without a description the key is left out instead of being written as null.
    if (description)
        schema["description"] = description;
    return schema;
}

template <std::size_t N> Json enumProperty(const std::array<const char *, N> &names)
{
    Json schema = property("string");
    Json values = Json::array();
    for (const char *name : names)
        values.push_back(name);
    schema["enum"] = std::move(values);
    return schema;
}

const char *const kCharacterIdDescription = "Внутренний id, точное имя или алиас персонажа.";

Json properties(std::initializer_list<std::pair<const char *, Json>> members)
{
    return object(members);
}

// Handlers.

QFuture<JsonValue> listCharacters(CharactersService &service, const Json &)
{
    // An empty cast gives an empty array, not an error.
    Json list = Json::array();
    for (const BookCharacter &character : service.list())
        list.push_back(summaryJson(service, character));
    return answer(std::move(list));
}

QFuture<JsonValue> getCharacter(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    Json card = characterJson(character);
    // These two members are added here and not in characterJson(), so the answers of
    // create_character and update_character do not carry them.
    card["mentions"] = service.mentionIndex().totalFor(character.id());
    card["relationships"] = relationshipsOf(service, character.id());
    return answer(std::move(card));
}

QFuture<JsonValue> createCharacter(CharactersService &service, const Json &arguments)
{
    // All arguments are read before create() is called, so an unknown role fails the call without
    // leaving a half-described character behind.
    const QString name = requireNonEmptyString(arguments, "name");
    const auto role = readRole(arguments);
    const auto summary = optionalString(arguments, "summary");
    return after<BookCharacter>(service, service.create(name, role, summary), characterJson);
}

QFuture<JsonValue> updateCharacter(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    BookCharacter::Changes changes;
    // A name may be absent, which keeps the old one, but not blank. The plain text fields below do
    // accept "", which empties them.
    if (given(arguments, "name"))
        changes.name = requireNonEmptyString(arguments, "name");
    // What the caller left out stays unset in `changes`, and copyWith() keeps the old value for
    // it. That is how a call with only "goal" leaves the other fields alone.
    changes.role = readRole(arguments);
    changes.summary = optionalString(arguments, "summary");
    changes.description = optionalString(arguments, "description");
    changes.age = optionalInteger(arguments, "age");
    // Zero is a valid age; only values below it are refused.
    if (changes.age && *changes.age < 0)
        argumentError(QStringLiteral("Возраст не может быть отрицательным."));
    // Clearing needs a switch of its own: a null "age" counts as not given, so {"age": null}
    // leaves the age as it was.
    changes.clearAge = isTrue(arguments, "clearAge");
    changes.appearance = optionalString(arguments, "appearance");
    changes.personality = optionalString(arguments, "personality");
    changes.goal = optionalString(arguments, "goal");
    changes.fear = optionalString(arguments, "fear");
    changes.motivation = optionalString(arguments, "motivation");
    changes.innerConflict = optionalString(arguments, "innerConflict");
    changes.secrets = optionalString(arguments, "secrets");
    changes.currentState = optionalString(arguments, "currentState");
    changes.authorNotes = optionalString(arguments, "authorNotes");
    const BookCharacter copy = character.copyWith(changes);
    return afterUpdate(service, copy, characterJson(copy));
}

QFuture<JsonValue> updateCharacterVoice(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    CharacterVoice::Changes changes;
    // Three outcomes are needed here, so optionalBool() is used and not isTrue(): true sets the
    // habit, false removes it, and an absent key keeps it. With isTrue() every flag left out would
    // be switched off.
    changes.shortSentences = optionalBool(arguments, "shortSentences");
    changes.avoidsDirectAnswers = optionalBool(arguments, "avoidsDirectAnswers");
    changes.colloquial = optionalBool(arguments, "colloquial");
    changes.avoidsForeignWords = optionalBool(arguments, "avoidsForeignWords");
    changes.rarelyUsesNames = optionalBool(arguments, "rarelyUsesNames");
    // The list is replaced as a whole, not merged. To add one trait the caller sends the old ones
    // along with it.
    if (const Json *traits = given(arguments, "customTraits"))
        changes.customTraits = readTraits(*traits);
    const CharacterVoice voice = character.voice().copyWith(changes);
    return afterUpdate(service, character.copyWith({ .voice = voice }), voiceJson(voice));
}

QFuture<JsonValue> addArcPoint(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    // The arguments of this constructor call are evaluated in no fixed order, so if chapterId and
    // title are both missing, either may be the one reported. The description must be present but
    // may be blank.
    const CharacterArcPointEntry point(newCharacterArcPointId(), character.id(),
        requireNonEmptyString(arguments, "chapterId"), requireNonEmptyString(arguments, "title"),
        requireString(arguments, "description").trimmed(), UtcTime::now());
    // The new point goes to the end of the list, whatever chapter it belongs to.
    return afterUpdate(
        service, character.copyWith({ .arc = character.arc() + QList { point } }), arcJson(point));
}

QList<CharacterArcPointEntry>::const_iterator findArcPoint(
    const BookCharacter &character, const QString &id)
{
    // The iterator leads into the character's own list, so the character must outlive it and stay
    // unchanged. Callers keep it in a const local for that reason.
    const auto found = std::find_if(character.arc().begin(), character.arc().end(),
        [&id](const CharacterArcPointEntry &point) { return point.id() == id; });
    if (found == character.arc().end())
        throw ToolStateError(QStringLiteral("Точка арки не найдена."));
    return found;
}

QFuture<JsonValue> updateArcPoint(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    const QString pointId = requireString(arguments, "arcPointId");
    const auto found = findArcPoint(character, pointId);
    // A chapter or title that is given must not be blank, and one left out keeps its old value.
    // The description, read further down, may be emptied with "".
    const QString chapterId = given(arguments, "chapterId")
        ? requireNonEmptyString(arguments, "chapterId")
        : found->chapterId();
    const QString title
        = given(arguments, "title") ? requireNonEmptyString(arguments, "title") : found->title();
    // Id, owner and creation time are carried over, so the result is the same point with new
    // contents and not a new one.
    const CharacterArcPointEntry point(found->id(), found->characterId(), chapterId, title,
        optionalString(arguments, "description").value_or(found->description()),
        found->createdAt());
    QList<CharacterArcPointEntry> arc = character.arc();
    // `found` belongs to the original list and cannot be used on the copy, so its position is
    // worked out and applied there: a point found at begin() + 2 replaces arc[2].
    arc[found - character.arc().begin()] = point;
    return afterUpdate(service, character.copyWith({ .arc = arc }), arcJson(point));
}

QFuture<JsonValue> deleteArcPoint(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    const QString pointId = requireString(arguments, "arcPointId");
    // Called for its exception alone. An unknown id stops here, so the answer below never reports
    // a deletion that had nothing to delete.
    findArcPoint(character, pointId);
    QList<CharacterArcPointEntry> arc = character.arc();
    arc.removeIf([&pointId](const CharacterArcPointEntry &point) { return point.id() == pointId; });
    return afterUpdate(service, character.copyWith({ .arc = arc }),
        object({ { "deleted", true }, { "arcPointId", text(pointId) } }));
}

QFuture<JsonValue> setCustomField(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    const QString label = requireNonEmptyString(arguments, "label");
    const QString value = requireString(arguments, "value").trimmed();
    QList<CharacterCustomField> fields;
    QString id;
    for (const CharacterCustomField &field : character.customFields()) {
        // The first field whose label matches loosely gives up its id and is left out; the rest
        // are kept. With fields "Рост" and "Вес", setting "рост" yields "Вес" and then "рост"
        // under the old id of "Рост". An updated field therefore moves to the end and takes the
        // new spelling of its label.
        if (id.isEmpty() && normalizedReference(field.label()) == normalizedReference(label))
            id = field.id();
        else
            fields.append(field);
    }
    // The id is kept on an update so that a fieldId the caller read earlier still works with
    // delete_character_custom_field. The value may be empty.
    const CharacterCustomField field(id.isEmpty() ? newCharacterCustomFieldId() : id, label, value);
    fields.append(field);
    return afterUpdate(
        service, character.copyWith({ .customFields = fields }), customFieldJson(field));
}

QFuture<JsonValue> deleteCustomField(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    const QString fieldId = requireString(arguments, "fieldId");
    QList<CharacterCustomField> fields = character.customFields();
    // removeIf() returns how many fields it took out, and zero means the id is unknown. The check
    // comes before the update, so a wrong id causes no write.
    if (fields.removeIf([&fieldId](const CharacterCustomField &f) { return f.id() == fieldId; })
        == 0)
        throw ToolStateError(QStringLiteral("Дополнительное поле не найдено."));
    return afterUpdate(service, character.copyWith({ .customFields = fields }),
        object({ { "deleted", true }, { "fieldId", text(fieldId) } }));
}

QFuture<JsonValue> deleteCharacter(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    // The answer passes on what the service reports, unlike the deletions above, which answer a
    // fixed true after checking for themselves.
    return after<bool>(service, service.remove(character.id()), [](bool deleted) {
        return object({ { "deleted", deleted } });
    });
}

QFuture<JsonValue> addAlias(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    const QString alias = requireString(arguments, "alias").trimmed();
    if (alias.isEmpty())
        argumentError(QStringLiteral("Алиас не может быть пустым."));
    QStringList aliases = character.aliases();
    aliases.removeDuplicates();
    // This comparison respects case, so "Аня" and "аня" can stand side by side. Adding an alias
    // that is already there is not an error; the caller gets the list as it stands.
    if (!aliases.contains(alias))
        aliases.append(alias);
    return afterUpdate(service, character.copyWith({ .aliases = aliases }),
        object({ { "aliases", json::fromStringList(aliases) } }));
}

QFuture<JsonValue> removeAlias(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    const QString removed = requireString(arguments, "alias").toLower();
    QStringList aliases = character.aliases();
    // Case is ignored here, so removing "аня" takes out "Аня" as well. If nothing matches, the
    // unchanged list is the answer and no error is raised.
    aliases.removeIf([&removed](const QString &alias) { return alias.toLower() == removed; });
    return afterUpdate(service, character.copyWith({ .aliases = aliases }),
        object({ { "aliases", json::fromStringList(aliases) } }));
}

QFuture<JsonValue> listFacts(CharactersService &service, const Json &arguments)
{
    // characterOf() is called only when an id was given, because it would refuse a missing one;
    // without an id the facts of the whole cast are listed.
    const QList<BookCharacter> characters = given(arguments, "id")
        ? QList<BookCharacter> { characterOf(service, arguments) }
        : service.list();
    const auto certainty = readCertainty(arguments);
    Json list = Json::array();
    for (const BookCharacter &character : characters) {
        for (const CharacterFact &fact : character.facts()) {
            // Without a filter ignored facts are returned too, so the caller has to look at
            // "certainty" in each entry.
            if (certainty && fact.certainty() != *certainty)
                continue;
            Json entry = Json::object();
            entry["characterId"] = text(character.id());
            entry["characterName"] = text(character.name());
            // The encoded fact needs a name: items() only refers to the object it is called on,
            // and a temporary could be gone before the loop runs.
            const Json encoded = factJson(fact);
            for (const auto &[key, value] : encoded.items()) {
                // The owner's id was already set from the character being listed, so the fact's
                // own copy must not overwrite it.
                if (key != "characterId")
                    entry[key] = value;
            }
            list.push_back(std::move(entry));
        }
    }
    return answer(std::move(list));
}

QFuture<JsonValue> addFact(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    // One switch sets two properties that belong together: true makes a detected candidate,
    // anything else a confirmed fact by the author. The mixed pairs cannot be made through this
    // tool.
    const bool candidate = isTrue(arguments, "candidate");
    const CharacterFact fact(newFactId(), character.id(),
        requireNonEmptyString(arguments, "statement"),
        candidate ? FactSource::detected : FactSource::author,
        candidate ? FactCertainty::candidate : FactCertainty::confirmed, UtcTime::now(),
        optionalString(arguments, "originChapterId"), optionalString(arguments, "originSnippet"));
    return after<CharacterFact>(service, service.addFact(character.id(), fact), factJson);
}

Handler factAction(const QString &action)
{
    // The action is captured by value, since the handler lives on in its tool long after the loop
    // that named it.
    return [action](CharactersService &service, const Json &arguments) {
        const BookCharacter character = characterOf(service, arguments);
        const QString factId = requireString(arguments, "factId");
        // Everything other than "confirm" and "ignore" falls through to deletion, so a new action
        // needs a branch of its own here before it is registered.
        QFuture<bool> done = action == u"confirm" ? service.confirmFact(character.id(), factId)
            : action == u"ignore"                 ? service.ignoreFact(character.id(), factId)
                                                  : service.deleteFact(character.id(), factId);
        return after<bool>(service, done, [](bool updated) { return object({ { "updated", updated } }); });
    };
}

QFuture<JsonValue> editFact(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    const QString factId = requireString(arguments, "factId");
    // The new wording is checked before the service is called, so a blank statement cannot replace
    // a good one.
    const QString statement = requireNonEmptyString(arguments, "statement");
    return after<bool>(service, service.editFact(character.id(), factId, statement), [](bool updated) {
        return object({ { "updated", updated } });
    });
}

QFuture<JsonValue> listRelationships(CharactersService &service, const Json &arguments)
{
    std::optional<QString> characterId;
    if (given(arguments, "id"))
        characterId = characterOf(service, arguments).id();
    return answer(relationshipsOf(service, characterId));
}

QFuture<JsonValue> addRelationship(CharactersService &service, const Json &arguments)
{
    const BookCharacter from
        = resolveCharacter(service, requireString(arguments, "fromCharacterId"));
    const BookCharacter to = resolveCharacter(service, requireString(arguments, "toCharacterId"));
    // Compared after both ends were resolved: a name and an alias of the same character look
    // different as text but give one id, and are refused.
    if (from.id() == to.id())
        argumentError(QStringLiteral("Связь должна соединять двух разных персонажей."));
    const auto kind = readKind(arguments);
    // readKind() has already refused an unknown name, so this is the case of a missing or null
    // kind. It gets the same list of allowed values, with "null" shown as the value.
    if (!kind)
        unknownName("Неизвестный тип связи «", QStringLiteral("null"), kKinds);
    const CharacterRelationship relationship(newRelationshipId(), from.id(), to.id(), *kind,
        readState(arguments).value_or(RelationshipState::stable),
        optionalString(arguments, "description").value_or(QString()), isTrue(arguments, "hidden"),
        UtcTime::now());
    return after<CharacterRelationship>(service, service.addRelationship(relationship), relationshipJson);
}

QFuture<JsonValue> updateRelationship(CharactersService &service, const Json &arguments)
{
    // The id is matched by the service as given. Relationships have no names, so there is no loose
    // lookup as there is for characters.
    const auto found = service.relationshipById(requireString(arguments, "id"));
    if (!found)
        throw ToolStateError(QStringLiteral("Связь не найдена."));
    // Arguments left out arrive as none and keep the stored value. Hidden is read with
    // optionalBool() so that an explicit false can reveal the relationship, while silence leaves
    // it alone.
    const CharacterRelationship changed = found->copyWith(readKind(arguments), readState(arguments),
        optionalString(arguments, "description"), optionalBool(arguments, "hidden"));
    // The changed relationship is captured by value, as it is encoded after this function has
    // returned.
    return after<bool>(service, 
        service.updateRelationship(changed), [changed](bool) { return relationshipJson(changed); });
}

QFuture<JsonValue> deleteRelationship(CharactersService &service, const Json &arguments)
{
    return after<bool>(service, 
        service.deleteRelationship(requireString(arguments, "id")), [](bool deleted) {
            return object({ { "deleted", deleted } });
        });
}

Json mentionsInChapter(
    const CharacterMentionIndex &index, const QString &characterId, const QString &chapterId)
{
    Json list = Json::array();
    for (const CharacterMention &mention : index.mentionsIn(characterId, chapterId)) {
        list.push_back(object({ { "blockId", text(mention.blockId()) },
            { "snippet", text(mention.snippet()) }, { "surface", text(mention.surface()) } }));
        // Tested after the push, so at most eight mentions are returned: of twenty, the first
        // eight in the order of the index. This keeps a chapter with many characters short;
        // get_character_mentions can page through the rest.
        if (list.size() == 8)
            break;
    }
    return list;
}

Json chapterCharacters(
    const CharactersService &service, const CharacterMentionIndex &index, const QString &chapterId)
{
    Json characters = Json::array();
    for (const QString &id : index.charactersIn(chapterId)) {
        const auto character = service.get(id);
        // The index can name a character that the service no longer finds; such ids are skipped
        // instead of failing the chapter.
        if (!character)
            continue;
        Json entry = summaryJson(service, *character);
        entry["mentionsInChapter"] = mentionsInChapter(index, id, chapterId);
        characters.push_back(std::move(entry));
    }
    Json result = Json::object();
    result["chapterId"] = text(chapterId);
    // The size has to be taken before the list is moved on the next line. It counts the entries
    // listed, not the ids in the index.
    result["characterCount"] = characters.size();
    result["characters"] = std::move(characters);
    return result;
}

QFuture<JsonValue> getChapterCharacters(CharactersService &service, const Json &arguments)
{
    const QString chapterId = requireNonEmptyString(arguments, "chapterId");
    // Without the switch the answer is ready at once, but it is only as fresh as the last scan.
    if (!isTrue(arguments, "rescan"))
        return answer(chapterCharacters(service, service.mentionIndex(), chapterId));
    CharactersService *s = &service;
    // The continuation uses the index the rescan delivers. It holds a pointer and a copy of the
    // chapter id, because this function's locals are gone by the time it runs.
    return deliveredTo(s, service.rescan()).andThen([s, chapterId](const CharacterMentionIndex &index) {
        return JsonValue(chapterCharacters(*s, index, chapterId));
    });
}

QFuture<JsonValue> getStoryContext(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    const CharacterMentionIndex index = service.mentionIndex();
    const QList<CharacterMention> mentions = index.mentionsFor(character.id());
    const auto [first, last] = index.rangeFor(character.id());
    Json confirmed = Json::array();
    Json candidates = Json::array();
    for (const CharacterFact &fact : character.facts()) {
        // Confirmed facts and candidates are kept apart so that a guess is not taken for canon.
        // Ignored facts go into neither list.
        if (fact.certainty() == FactCertainty::confirmed)
            confirmed.push_back(factJson(fact));
        else if (fact.certainty() == FactCertainty::candidate)
            candidates.push_back(factJson(fact));
    }
    Json recent = Json::array();
    // Walks from the end, so the last mention in the index comes first. With 12 mentions it takes
    // positions 11 down to 4 and stops at eight. With none, i starts at -1 and the loop does not
    // run, which needs a signed index.
    for (qsizetype i = mentions.size() - 1; i >= 0 && recent.size() < 8; --i) {
        recent.push_back(object({ { "chapterId", text(mentions[i].chapterId()) },
            { "blockId", text(mentions[i].blockId()) },
            { "snippet", text(mentions[i].snippet()) } }));
    }
    // A selection for work on scenes, narrower than the card of characterJson(): aliases and
    // custom fields, for example, are left out, while mentions and relationships are included.
    Json result = Json::object();
    result["id"] = text(character.id());
    result["name"] = text(character.name());
    result["role"] = characterRoleName(character.role());
    result["summary"] = text(character.summary());
    result["personality"] = text(character.personality());
    result["goal"] = text(character.goal());
    result["fear"] = text(character.fear());
    result["motivation"] = text(character.motivation());
    result["innerConflict"] = text(character.innerConflict());
    result["secrets"] = text(character.secrets());
    result["currentState"] = text(character.currentState());
    result["voice"] = voiceJson(character.voice());
    result["confirmedFacts"] = std::move(confirmed);
    result["candidateFacts"] = std::move(candidates);
    result["arc"] = character_json::listOf(character.arc(), arcJson);
    result["relationships"] = relationshipsOf(service, character.id());
    result["mentionCount"] = mentions.size();
    result["firstChapterId"] = textOrNull(first);
    result["lastChapterId"] = textOrNull(last);
    result["recentMentions"] = std::move(recent);
    return answer(std::move(result));
}

QFuture<JsonValue> rescanMentions(CharactersService &service, const Json &)
{
    CharactersService *s = &service;
    // The size of the cast is read when the scan has finished, so it reflects characters added or
    // removed in the meantime.
    return deliveredTo(s, service.rescan()).andThen([s](const CharacterMentionIndex &index) {
        return JsonValue(
            object({ { "characters", s->list().size() }, { "mentions", index.totalMentions() } }));
    });
}

QFuture<JsonValue> getMentions(CharactersService &service, const Json &arguments)
{
    const BookCharacter character = characterOf(service, arguments);
    const auto chapterId = optionalString(arguments, "chapterId");
    const qint64 offset = optionalInteger(arguments, "offset").value_or(0);
    // A negative offset is reported as a mistake, whereas a limit out of range is quietly brought
    // back into it below.
    if (offset < 0)
        argumentError(QStringLiteral("offset не может быть отрицательным."));
    // No limit means 50, 0 becomes 1 and 1000 becomes 200. The minimum of 1 also lets paging
    // advance: a page that has more after it is never empty.
    const qint64 limit
        = std::clamp<qint64>(optionalInteger(arguments, "limit").value_or(50), 1, 200);
    const CharacterMentionIndex index = service.mentionIndex();
    const QList<CharacterMention> kept = chapterId ? index.mentionsIn(character.id(), *chapterId)
                                                   : index.mentionsFor(character.id());
    const qint64 total = kept.size();
    // The offset is cut to the total before the limit is added, so the sum stays small even for a
    // huge offset. With 120 mentions, offset 100 and limit 50 give positions 100 to 119; offset
    // 500 gives start = end = 120 and an empty page.
    const qint64 start = std::min(offset, total);
    const qint64 end = std::min(total, start + limit);
    Json page = Json::array();
    for (qint64 i = start; i < end; ++i) {
        const CharacterMention &m = kept[i];
        page.push_back(
            object({ { "chapterId", text(m.chapterId()) }, { "blockId", text(m.blockId()) },
                { "start", m.start() }, { "end", m.end() }, { "snippet", text(m.snippet()) },
                { "surface", text(m.surface()) }, { "match", mentionMatchName(m.match()) } }));
    }
    // Counted from the offset as asked for. With 120 mentions and a limit of 50, offset 0 gives
    // 50, so more follows; offset 100 gives 120, the end; offset 500 stays 500, which is past the
    // total, so there is no next page.
    const qint64 pageEnd = offset + (end - start);
    Json result = Json::object();
    result["characterId"] = text(character.id());
    result["characterName"] = text(character.name());
    result["totalCount"] = total;
    result["count"] = end - start;
    result["offset"] = offset;
    result["hasMore"] = pageEnd < total;
    // The key is present only when there is a next page, so a caller can keep asking until it is
    // missing.
    if (pageEnd < total)
        result["nextOffset"] = pageEnd;
    result["mentions"] = std::move(page);
    return answer(std::move(result));
}

} // namespace

// Schemas and handlers are matched by hand: a property added here has no effect until its handler
// reads it, and one read but not listed stays unknown to callers. The tools are returned in the
// order they are added.
QList<MorvaneToolPointer> buildCharacterTools(CharactersService &service)
{
    const Json id = property("string");
    const Json characterId = property("string", kCharacterIdDescription);
    // Within this function `text` is a schema and hides the encoder of the same name used by the
    // handlers above.
    const Json text = property("string");
    const Json flag = property("boolean");
    const Json integer = property("integer");
    const auto R = ToolRisk::readOnly;
    const auto W = ToolRisk::reversibleWrite;
    // Of the tools below only delete_character carries this level; the other deletions are
    // registered as reversible writes.
    const auto D = ToolRisk::destructive;

    QList<MorvaneToolPointer> tools;
    // The C strings are converted to QString before the lambda returns, so callers may pass
    // pointers into temporaries.
    auto add = [&](const char *name, const char *description, Json props, QStringList required,
                   ToolRisk risk, Handler handler) {
        tools.append(std::make_shared<CharacterTool>(service, QString::fromUtf8(name),
            QString::fromUtf8(description), std::move(props), std::move(required), risk,
            std::move(handler)));
    };

    add("list_characters", "Список персонажей книги с ролями и количеством упоминаний.",
        Json::object(), {}, R, listCharacters);
    add("get_character", "Полная карточка персонажа. Принимает id, точное имя или алиас.",
        properties({ { "id", characterId } }), {}, R, getCharacter);
    add("create_character", "Создаёт персонажа. Используйте только по явному запросу автора.",
        properties({ { "name", text }, { "role", enumProperty(kRoles) }, { "summary", text } }),
        { "name" }, W, createCharacter);
    add("update_character",
        "Обновляет поля карточки персонажа. Передавайте только изменяемые поля.",
        properties({ { "id", id }, { "name", text }, { "role", enumProperty(kRoles) },
            { "summary", text }, { "description", text }, { "age", integer }, { "clearAge", flag },
            { "appearance", text }, { "personality", text }, { "goal", text }, { "fear", text },
            { "motivation", text }, { "innerConflict", text }, { "secrets", text },
            { "currentState", text }, { "authorNotes", text } }),
        { "id" }, W, updateCharacter);
    add("update_character_voice",
        "Обновляет речевые привычки персонажа. Передавайте только изменяемые флаги; customTraits "
        "целиком заменяет список авторских особенностей голоса.",
        properties({ { "id", id }, { "shortSentences", flag }, { "avoidsDirectAnswers", flag },
            { "colloquial", flag }, { "avoidsForeignWords", flag }, { "rarelyUsesNames", flag },
            { "customTraits", property("array") } }),
        { "id" }, W, updateCharacterVoice);
    add("add_character_arc_point",
        "Добавляет точку развития персонажа, привязанную к главе. chapterId берите из "
        "list_chapters; фиксируйте только подтверждённое автором или уже произошедшее в рукописи "
        "изменение состояния.",
        properties(
            { { "id", id }, { "chapterId", text }, { "title", text }, { "description", text } }),
        { "id", "chapterId", "title", "description" }, W, addArcPoint);
    add("update_character_arc_point",
        "Обновляет главу, название или описание существующей точки арки.",
        properties({ { "id", id }, { "arcPointId", text }, { "chapterId", text }, { "title", text },
            { "description", text } }),
        { "id", "arcPointId" }, W, updateArcPoint);
    add("delete_character_arc_point", "Удаляет точку арки персонажа, не меняя текст рукописи.",
        properties({ { "id", id }, { "arcPointId", text } }), { "id", "arcPointId" }, W,
        deleteArcPoint);
    add("set_character_custom_field",
        "Создаёт или обновляет дополнительное поле досье. Одинаковая метка обновляет "
        "существующее поле без создания дубля.",
        properties({ { "id", id }, { "label", text }, { "value", text } }),
        { "id", "label", "value" }, W, setCustomField);
    add("delete_character_custom_field",
        "Удаляет дополнительное поле досье по fieldId из get_character.",
        properties({ { "id", id }, { "fieldId", text } }), { "id", "fieldId" }, W,
        deleteCustomField);
    add("delete_character", "Удаляет персонажа и все его связи.",
        properties({ { "id", characterId } }), {}, D, deleteCharacter);
    add("add_character_alias", "Добавляет прозвище, вариант имени или нерегулярную словоформу.",
        properties({ { "id", id }, { "alias", text } }), { "id", "alias" }, W, addAlias);
    add("remove_character_alias", "Удаляет алиас персонажа.",
        properties({ { "id", id }, { "alias", text } }), { "id", "alias" }, W, removeAlias);
    add("list_character_facts",
        "Возвращает факты персонажей. id ограничивает одним персонажем; certainty фильтрует "
        "confirmed, candidate или ignored. Только confirmed считается установленным каноном.",
        properties({ { "id", id }, { "certainty", enumProperty(kCertainties) } }), {}, R,
        listFacts);
    add("add_character_fact",
        "Добавляет подтверждённый авторский факт или найденный кандидатом факт.",
        properties({ { "id", id }, { "statement", text }, { "candidate", flag },
            { "originChapterId", text }, { "originSnippet", text } }),
        { "id", "statement" }, W, addFact);
    // Three tools that differ in one word share a schema and a handler factory; the names come out
    // as confirm_character_fact, ignore_character_fact and delete_character_fact.
    for (const QString &action :
        { QStringLiteral("confirm"), QStringLiteral("ignore"), QStringLiteral("delete") }) {
        const QString verb = action == u"confirm" ? QStringLiteral("Подтверждает")
            : action == u"ignore"                 ? QStringLiteral("Игнорирует")
                                                  : QStringLiteral("Удаляет");
        // The byte arrays behind constData() live until the end of this full expression, which is
        // long enough because add() copies them. Stored in a pointer variable first, they would
        // dangle.
        add((action + QStringLiteral("_character_fact")).toUtf8().constData(),
            (verb + QStringLiteral(" факт персонажа.")).toUtf8().constData(),
            properties({ { "id", id }, { "factId", text } }), { "id", "factId" }, W,
            factAction(action));
    }
    add("edit_character_fact", "Исправляет формулировку факта.",
        properties({ { "id", id }, { "factId", text }, { "statement", text } }),
        { "id", "factId", "statement" }, W, editFact);
    add("list_character_relationships",
        "Возвращает связи между персонажами с именами сторон. id ограничивает связями одного "
        "персонажа; без id возвращает всю сеть.",
        properties({ { "id", id } }), {}, R, listRelationships);
    add("add_character_relationship", "Создаёт направленную связь между двумя персонажами.",
        properties({ { "fromCharacterId", text }, { "toCharacterId", text },
            { "kind", enumProperty(kKinds) }, { "state", enumProperty(kStates) },
            { "description", text }, { "hidden", flag } }),
        { "fromCharacterId", "toCharacterId", "kind" }, W, addRelationship);
    add("update_character_relationship", "Обновляет тип, динамику, описание или скрытость связи.",
        properties({ { "id", id }, { "kind", enumProperty(kKinds) },
            { "state", enumProperty(kStates) }, { "description", text }, { "hidden", flag } }),
        { "id" }, W, updateRelationship);
    add("delete_character_relationship", "Удаляет связь между персонажами.",
        properties({ { "id", characterId } }), {}, W, deleteRelationship);
    add("get_chapter_characters",
        "Возвращает состав указанной главы по индексу упоминаний: карточки, количество появлений "
        "и фрагменты. Вызывайте перед планированием, написанием или переработкой сцены этой "
        "главы. rescan обновляет индекс по всей рукописи перед чтением.",
        properties({ { "chapterId", text }, { "rescan", flag } }), { "chapterId" }, R,
        getChapterCharacters);
    add("get_character_story_context",
        "Возвращает компактный контекст для сюжетной работы с персонажем: цели, мотивацию, страх, "
        "конфликт, текущее состояние, голос, подтверждённый канон, арку, связи и диапазон "
        "появлений. Вызывайте перед написанием или изменением сцен с этим персонажем.",
        properties({ { "id", characterId } }), {}, R, getStoryContext);
    // Registered as read-only like the rescan switch above: its handler asks for a new index and
    // makes no edit to a character.
    add("rescan_character_mentions",
        "Повторно индексирует имена, русские падежные формы и алиасы во всей рукописи.",
        Json::object(), {}, R, rescanMentions);
    add("get_character_mentions",
        "Возвращает найденные упоминания персонажа с главой, блоком и точным диапазоном. "
        "chapterId ограничивает одной главой; offset и limit листают длинную историю появлений.",
        properties(
            { { "id", id }, { "chapterId", text }, { "offset", integer }, { "limit", integer } }),
        { "id" }, R, getMentions);
    return tools;
}

} // namespace morvane
