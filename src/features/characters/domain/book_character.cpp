/*
 * Turns the enums of a dossier into stored names and screen labels, and implements the changes to
 * facts and characters, which hand back new values instead of altering old ones. The name
 * functions of each enum share one table, so writing and reading a name cannot drift apart. A fact
 * changes by copying itself and replacing one member. A character copies its shared fields, lays
 * the requested changes over that copy and wraps it as a new character, so whoever still holds the
 * earlier one sees no difference.
 */
#include "features/characters/domain/book_character.h"

#include "core/model/enum_names.h"

#include <nlohmann/json.hpp>

namespace morvane {
namespace {

// The entries follow the order in which CharacterRole declares its values, since the lookup gets
// nothing but this table and the value. Reordering one side alone would attach names to the wrong
// roles.
constexpr std::array<const char *, 5> kRoleNames { "protagonist", "antagonist", "supporting",
    "narrator", "custom" };
constexpr std::array<const char *, 2> kSourceNames { "author", "detected" };
constexpr std::array<const char *, 3> kCertaintyNames { "confirmed", "candidate", "ignored" };

} // namespace

const char *characterRoleName(CharacterRole role)
{
    return enumName(kRoleNames, role);
}

std::optional<CharacterRole> characterRoleFromName(const QString &name)
{
    return enumFromName<CharacterRole>(kRoleNames, name.toStdString());
}

QString characterRoleLabel(CharacterRole role)
{
    // There is no default case: `custom` leaves the switch and shares the final return with any
    // value outside the enumerators.
    switch (role) {
    case CharacterRole::protagonist:
        return QStringLiteral("Главный герой");
    case CharacterRole::antagonist:
        return QStringLiteral("Антагонист");
    case CharacterRole::supporting:
        return QStringLiteral("Второстепенный");
    case CharacterRole::narrator:
        return QStringLiteral("Рассказчик");
    case CharacterRole::custom:
        break;
    }
    return QStringLiteral("Свой");
}

const char *factSourceName(FactSource source)
{
    return enumName(kSourceNames, source);
}

std::optional<FactSource> factSourceFromName(const QString &name)
{
    return enumFromName<FactSource>(kSourceNames, name.toStdString());
}

const char *factCertaintyName(FactCertainty certainty)
{
    return enumName(kCertaintyNames, certainty);
}

std::optional<FactCertainty> factCertaintyFromName(const QString &name)
{
    return enumFromName<FactCertainty>(kCertaintyNames, name.toStdString());
}

// Metadata that is not an object, such as an array or null, is dropped for an empty object, so
// later readers can count on an object.
CharacterFact::CharacterFact(QString id, QString characterId, QString statement, FactSource source,
    FactCertainty certainty, UtcTime createdAt, std::optional<QString> originChapterId,
    std::optional<QString> originSnippet, JsonValue metadata)
    : m_id(std::move(id))
    , m_characterId(std::move(characterId))
    , m_statement(std::move(statement))
    , m_source(source)
    , m_certainty(certainty)
    , m_createdAt(createdAt)
    , m_originChapterId(std::move(originChapterId))
    , m_originSnippet(std::move(originSnippet))
    , m_metadata(metadata.isObject() ? std::move(metadata) : JsonValue::emptyObject())
{ }

CharacterFact CharacterFact::withStatement(const QString &statement) const
{
    CharacterFact copy = *this;
    copy.m_statement = statement;
    return copy;
}

CharacterFact CharacterFact::withCertainty(FactCertainty certainty) const
{
    CharacterFact copy = *this;
    copy.m_certainty = certainty;
    return copy;
}

// Both metadata values are converted to nlohmann::json, whose objects keep their keys sorted, so
// {"a":1,"b":2} equals {"b":2,"a":1}. Array order still counts.
bool operator==(const CharacterFact &a, const CharacterFact &b)
{
    return a.m_id == b.m_id && a.m_characterId == b.m_characterId && a.m_statement == b.m_statement
        && a.m_source == b.m_source && a.m_certainty == b.m_certainty
        && a.m_createdAt == b.m_createdAt && a.m_originChapterId == b.m_originChapterId
        && a.m_originSnippet == b.m_originSnippet
        && nlohmann::json(a.m_metadata.json()) == nlohmann::json(b.m_metadata.json());
}

BookCharacter::BookCharacter(Fields fields)
    : d(std::make_shared<const Fields>(std::move(fields)))
{ }

std::optional<CharacterImage> BookCharacter::portrait() const
{
    if (!d->portraitId)
        return std::nullopt;
    // An id that matches no stored image gives none, which happens when the image list was
    // replaced without changing `portraitId`. If two images share the id, the first wins.
    for (const CharacterImage &image : d->images) {
        if (image.id() == *d->portraitId)
            return image;
    }
    return std::nullopt;
}

BookCharacter BookCharacter::copyWith(const Changes &changes) const
{
    Fields fields = *d;
    // Only the presence of a change is tested, not its content: an empty string or list that was
    // set overwrites the old value, while an unset one leaves it.
    auto take = [](auto &field, const auto &change) {
        if (change)
            field = *change;
    };
    take(fields.name, changes.name);
    take(fields.role, changes.role);
    take(fields.aliases, changes.aliases);
    take(fields.summary, changes.summary);
    take(fields.description, changes.description);
    // Clearing wins over a new value: with age 30, `clearAge` true and `age` 31, the copy has no
    // age.
    if (changes.clearAge)
        fields.age.reset();
    else if (changes.age)
        fields.age = changes.age;
    take(fields.appearance, changes.appearance);
    take(fields.personality, changes.personality);
    take(fields.goal, changes.goal);
    take(fields.fear, changes.fear);
    take(fields.motivation, changes.motivation);
    take(fields.innerConflict, changes.innerConflict);
    take(fields.secrets, changes.secrets);
    take(fields.currentState, changes.currentState);
    take(fields.authorNotes, changes.authorNotes);
    take(fields.voice, changes.voice);
    take(fields.facts, changes.facts);
    take(fields.arc, changes.arc);
    take(fields.customFields, changes.customFields);
    take(fields.images, changes.images);
    // Clearing removes only the choice of portrait; the image itself stays in `images`.
    if (changes.clearPortrait)
        fields.portraitId.reset();
    else if (changes.portraitId)
        fields.portraitId = changes.portraitId;
    // Even a copy with no changes gets the current time unless one is given, so it normally
    // compares unequal to its source.
    fields.modifiedAt = changes.modifiedAt.value_or(UtcTime::now());
    return BookCharacter(std::move(fields));
}

} // namespace morvane
