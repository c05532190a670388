// Small casts for the characters tests: a full dossier with every part filled, and plain
// characters with a name and aliases.
#pragma once

#include "core/model/morvane_document.h"
#include "core/model/project_json.h"
#include "features/characters/domain/character_cast.h"

#include <QStringList>

namespace morvane::test {

// A chapter of one paragraph per text, the blocks "<id>-b1", "<id>-b2", …
inline MorvaneDocument chapter(const QString &id, const QStringList &texts)
{
    // Block numbers start at 1: chapter("c1", {"A", "B"}) has the blocks c1-b1 and c1-b2. The id
    // should hold no marker such as %1, since the second arg call would fill that one too. No
    // texts give a document without blocks.
    QList<MorvaneBlock> blocks;
    for (qsizetype i = 0; i < texts.size(); ++i)
        blocks.append(MorvaneBlock::plain(
            QStringLiteral("%1-b%2").arg(id).arg(i + 1), MorvaneBlockType::paragraph, texts[i]));
    return MorvaneDocument(id, id, blocks);
}

// A fixed moment instead of the clock, so that comparisons repeat. The base is a whole number of
// milliseconds, and micros adds the finer part: fixtureTime(2, 456) is 1772356504123456.
inline UtcTime fixtureTime(int second = 0, int micros = 0)
{
    return UtcTime::fromMicroseconds(1772356502123000LL + second * 1000000LL + micros);
}

// Fields not set here keep their defaults, and both times are equal, as for a character never
// edited.
inline BookCharacter plainCharacter(
    const QString &id, const QString &name, const QStringList &aliases = {})
{
    BookCharacter::Fields fields;
    fields.id = id;
    fields.name = name;
    fields.role = CharacterRole::supporting;
    fields.aliases = aliases;
    fields.createdAt = fixtureTime();
    fields.modifiedAt = fixtureTime();
    return BookCharacter(std::move(fields));
}

// Every field set, microseconds in one of the times, a portrait among two images.
inline BookCharacter fullCharacter()
{
    BookCharacter::Fields fields;
    // Set before the rest because the facts and the arc point copy it from fields. The image paths
    // below spell it out, so a new id has to be changed there too.
    fields.id = QStringLiteral("char-m1abc-9z");
    fields.name = QStringLiteral("Анна Каренина");
    fields.role = CharacterRole::protagonist;
    fields.aliases = { QStringLiteral("Аня"), QStringLiteral("Анна Аркадьевна") };
    fields.summary = QStringLiteral("Жена сановника");
    fields.description = QStringLiteral("Описание");
    fields.age = 28;
    fields.appearance = QStringLiteral("Тёмные волосы");
    fields.personality = QStringLiteral("Живая");
    fields.goal = QStringLiteral("Любовь");
    fields.fear = QStringLiteral("Разлука с сыном");
    fields.motivation = QStringLiteral("Свобода");
    fields.innerConflict = QStringLiteral("Долг и чувство");
    fields.secrets = QStringLiteral("Письма");
    fields.currentState = QStringLiteral("В Москве");
    // The quotes have to be escaped when the note is written as JSON.
    fields.authorNotes = QStringLiteral("Заметка \"в кавычках\"");
    // The flags alternate, so two neighbours swapped on the way to disk and back would show.
    fields.voice = CharacterVoice(true, false, true, false, true, { "ирония", "паузы" });
    // The first fact leaves out the trailing optional arguments and the second gives them, so both
    // forms are covered.
    fields.facts = {
        CharacterFact("fact-1", fields.id, "Любит чтение", FactSource::author,
            FactCertainty::confirmed, fixtureTime(1)),
        CharacterFact("fact-2", fields.id, "Боится поездов", FactSource::detected,
            FactCertainty::candidate, fixtureTime(2, 456), QStringLiteral("c1"),
            QStringLiteral("…на вокзале…"),
            JsonValue(Json::parse(R"({"score": 0.5, "tags": ["a"]})"))),
    };
    fields.arc = { CharacterArcPointEntry(
        "arc-1", fields.id, "c2", "Встреча", "На балу", fixtureTime(3)) };
    fields.customFields = { CharacterCustomField("field-1", "Город", "Петербург") };
    fields.images = {
        CharacterImage("img-a1", "assets/characters/char-m1abc-9z/img-a1.png",
            "assets/characters/char-m1abc-9z/img-a1-thumb.png", fixtureTime(4)),
        CharacterImage("img-b2", "assets/characters/char-m1abc-9z/img-b2.png",
            "assets/characters/char-m1abc-9z/img-b2-thumb.png", fixtureTime(5)),
    };
    // The second image, so code that simply took the first one as the portrait would be noticed.
    fields.portraitId = QStringLiteral("img-b2");
    fields.createdAt = fixtureTime(6);
    // One second and one microsecond after createdAt, so a time cut to milliseconds no longer
    // compares equal.
    fields.modifiedAt = fixtureTime(7, 1);
    return BookCharacter(std::move(fields));
}

// Takes the two ids as given, so a test that needs real ends must add both characters first.
inline CharacterRelationship relationship(const QString &id, const QString &from, const QString &to)
{
    return CharacterRelationship(id, from, to, RelationshipKind::love,
        RelationshipState::deteriorating, QStringLiteral("Связь"), true, fixtureTime(8));
}

} // namespace morvane::test
