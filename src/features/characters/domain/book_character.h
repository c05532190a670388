// One character's dossier and its parts: facts, arc points, the author's own fields and stored
// images. Immutable values; nothing here checks or trims, the service and the tools do.
#pragma once

#include "core/model/json_value.h"
#include "core/text/utc_time.h"
#include "features/characters/domain/character_voice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace morvane {

// A new value needs an entry at the same position in the name table of book_character.cpp, and a
// case in characterRoleLabel, or it will be shown with the label of `custom`.
enum class CharacterRole { protagonist, antagonist, supporting, narrator, custom };
enum class FactSource { author, detected };
enum class FactCertainty { confirmed, candidate, ignored };

const char *characterRoleName(CharacterRole role);
std::optional<CharacterRole> characterRoleFromName(const QString &name);
// What the character screens show.
QString characterRoleLabel(CharacterRole role);
const char *factSourceName(FactSource source);
std::optional<FactSource> factSourceFromName(const QString &name);
const char *factCertaintyName(FactCertainty certainty);
std::optional<FactCertainty> factCertaintyFromName(const QString &name);

// One statement about a character. It has no setters: to change a fact, make a copy with one of
// the `with` methods and put it in a new list for BookCharacter::copyWith.
class CharacterFact
{
public:
    // `metadata` is a JSON object (null counts as empty).
    CharacterFact(QString id, QString characterId, QString statement, FactSource source,
        FactCertainty certainty, UtcTime createdAt,
        std::optional<QString> originChapterId = std::nullopt,
        std::optional<QString> originSnippet = std::nullopt,
        JsonValue metadata = JsonValue::emptyObject());

    // "fact-…".
    const QString &id() const { return m_id; }
    // Nothing here checks that this is the id of the character whose list holds the fact.
    const QString &characterId() const { return m_characterId; }
    const QString &statement() const { return m_statement; }
    FactSource source() const { return m_source; }
    FactCertainty certainty() const { return m_certainty; }
    UtcTime createdAt() const { return m_createdAt; }
    const std::optional<QString> &originChapterId() const { return m_originChapterId; }
    const std::optional<QString> &originSnippet() const { return m_originSnippet; }
    // Always an object, whatever the constructor was given.
    const JsonValue &metadata() const { return m_metadata; }

    // Everything else is kept, the certainty and source included: rewording a detected candidate
    // leaves it a detected candidate.
    CharacterFact withStatement(const QString &statement) const;
    CharacterFact withCertainty(FactCertainty certainty) const;

    // Metadata compares as a map: the order of its keys does not count.
    friend bool operator==(const CharacterFact &a, const CharacterFact &b);

private:
    QString m_id;
    QString m_characterId;
    QString m_statement;
    FactSource m_source;
    FactCertainty m_certainty;
    UtcTime m_createdAt;
    std::optional<QString> m_originChapterId;
    std::optional<QString> m_originSnippet;
    JsonValue m_metadata;
};

// A point of the character's arc tied to a chapter by id. It has no `with` methods, so a change
// means building a new entry with the same id and creation time and replacing it in the list.
class CharacterArcPointEntry
{
public:
    CharacterArcPointEntry(QString id, QString characterId, QString chapterId, QString title,
        QString description, UtcTime createdAt)
        : m_id(std::move(id))
        , m_characterId(std::move(characterId))
        , m_chapterId(std::move(chapterId))
        , m_title(std::move(title))
        , m_description(std::move(description))
        , m_createdAt(createdAt)
    { }

    // "arc-…".
    const QString &id() const { return m_id; }
    const QString &characterId() const { return m_characterId; }
    const QString &chapterId() const { return m_chapterId; }
    const QString &title() const { return m_title; }
    const QString &description() const { return m_description; }
    UtcTime createdAt() const { return m_createdAt; }

    // Ids and creation times count too, so two entries with the same text but different ids are
    // not equal.
    bool operator==(const CharacterArcPointEntry &) const = default;

private:
    QString m_id;
    QString m_characterId;
    QString m_chapterId;
    QString m_title;
    QString m_description;
    UtcTime m_createdAt;
};

// A label and value pair. Labels are not checked for duplicates, so the id is what tells two
// fields apart.
class CharacterCustomField
{
public:
    CharacterCustomField(QString id, QString label, QString value)
        : m_id(std::move(id))
        , m_label(std::move(label))
        , m_value(std::move(value))
    { }

    // "field-…".
    const QString &id() const { return m_id; }
    const QString &label() const { return m_label; }
    const QString &value() const { return m_value; }

    bool operator==(const CharacterCustomField &) const = default;

private:
    QString m_id;
    QString m_label;
    QString m_value;
};

// A portrait kept as two PNG files; the paths are relative to the working folder, with "/".
class CharacterImage
{
public:
    // Only records the paths; the files are neither opened nor checked for existence.
    CharacterImage(QString id, QString path, QString thumbnailPath, UtcTime addedAt)
        : m_id(std::move(id))
        , m_path(std::move(path))
        , m_thumbnailPath(std::move(thumbnailPath))
        , m_addedAt(addedAt)
    { }

    // "img-…".
    const QString &id() const { return m_id; }
    // The 512-pixel picture.
    const QString &path() const { return m_path; }
    // The 96-pixel picture.
    const QString &thumbnailPath() const { return m_thumbnailPath; }
    UtcTime addedAt() const { return m_addedAt; }

    // Compares ids, paths and times, not the pictures' bytes.
    bool operator==(const CharacterImage &) const = default;

private:
    QString m_id;
    QString m_path;
    QString m_thumbnailPath;
    UtcTime m_addedAt;
};

// A handle to one constant set of fields. Copies of a character share that set, so passing one by
// value costs a pointer copy, and a change always means a new set made by copyWith.
class BookCharacter
{
public:
    // Everything of a dossier; what the caller leaves out has its default.
    struct Fields
    {
        QString id;
        QString name;
        CharacterRole role = CharacterRole::custom;
        QStringList aliases;
        QString summary;
        QString description;
        // None means no age is given, which differs from zero. The range is not checked.
        std::optional<qint64> age;
        QString appearance;
        QString personality;
        QString goal;
        QString fear;
        QString motivation;
        QString innerConflict;
        QString secrets;
        QString currentState;
        QString authorNotes;
        CharacterVoice voice;
        QList<CharacterFact> facts;
        QList<CharacterArcPointEntry> arc;
        QList<CharacterCustomField> customFields;
        QList<CharacterImage> images;
        // Refers to an entry of `images` by its id. Nothing enforces the link, so portrait() has
        // to look it up each time.
        std::optional<QString> portraitId;
        UtcTime createdAt;
        UtcTime modifiedAt;

        // List order counts: the aliases "A", "B" differ from "B", "A".
        bool operator==(const Fields &) const = default;
    };

    // Every field but the id and the creation time may change; what is left none stays.
    struct Changes
    {
        std::optional<QString> name {};
        std::optional<CharacterRole> role {};
        std::optional<QStringList> aliases {};
        std::optional<QString> summary {};
        std::optional<QString> description {};
        std::optional<qint64> age {};
        // Needed because a none in `age` already means "leave it as it is" and so cannot ask for
        // removal.
        bool clearAge = false;
        std::optional<QString> appearance {};
        std::optional<QString> personality {};
        std::optional<QString> goal {};
        std::optional<QString> fear {};
        std::optional<QString> motivation {};
        std::optional<QString> innerConflict {};
        std::optional<QString> secrets {};
        std::optional<QString> currentState {};
        std::optional<QString> authorNotes {};
        std::optional<CharacterVoice> voice {};
        // Replaces the whole list, as the other lists here do. To add one fact, take the
        // character's current list, append to it and pass the result; starting from an older copy
        // would lose facts added since.
        std::optional<QList<CharacterFact>> facts {};
        std::optional<QList<CharacterArcPointEntry>> arc {};
        std::optional<QList<CharacterCustomField>> customFields {};
        // Leaves `portraitId` alone: when the portrait's image is dropped from the list, set
        // `clearPortrait` or a new `portraitId` as well.
        std::optional<QList<CharacterImage>> images {};
        std::optional<QString> portraitId {};
        bool clearPortrait = false;
        // None: the time of the copy.
        std::optional<UtcTime> modifiedAt {};
    };

    explicit BookCharacter(Fields fields);

    // This reference and those below live only as long as some BookCharacter shares these fields,
    // so do not keep one taken from a temporary character.
    const Fields &fields() const { return *d; }
    // "char-…".
    const QString &id() const { return d->id; }
    const QString &name() const { return d->name; }
    CharacterRole role() const { return d->role; }
    const QStringList &aliases() const { return d->aliases; }
    const QString &summary() const { return d->summary; }
    const QString &description() const { return d->description; }
    const std::optional<qint64> &age() const { return d->age; }
    const QString &appearance() const { return d->appearance; }
    const QString &personality() const { return d->personality; }
    const QString &goal() const { return d->goal; }
    const QString &fear() const { return d->fear; }
    const QString &motivation() const { return d->motivation; }
    const QString &innerConflict() const { return d->innerConflict; }
    const QString &secrets() const { return d->secrets; }
    const QString &currentState() const { return d->currentState; }
    const QString &authorNotes() const { return d->authorNotes; }
    const CharacterVoice &voice() const { return d->voice; }
    const QList<CharacterFact> &facts() const { return d->facts; }
    const QList<CharacterArcPointEntry> &arc() const { return d->arc; }
    const QList<CharacterCustomField> &customFields() const { return d->customFields; }
    const QList<CharacterImage> &images() const { return d->images; }
    const std::optional<QString> &portraitId() const { return d->portraitId; }
    UtcTime createdAt() const { return d->createdAt; }
    UtcTime modifiedAt() const { return d->modifiedAt; }

    // The image `portraitId` names; none when it names none.
    std::optional<CharacterImage> portrait() const;

    // The id and creation time carry over, so the result is the same character in a later state,
    // not a duplicate under a new id.
    BookCharacter copyWith(const Changes &changes) const;

    friend bool operator==(const BookCharacter &a, const BookCharacter &b)
    {
        // Copies that share their fields are equal without a look inside. Otherwise every field is
        // compared, the modification time included.
        return a.d == b.d || *a.d == *b.d;
    }

private:
    // Const because several characters may share it: a write through one would show in the others.
    // Moving from a character leaves this null and the accessors do not check, so a moved-from one
    // may only be assigned to or destroyed.
    std::shared_ptr<const Fields> d;
};

} // namespace morvane
