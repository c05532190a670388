/*
 * Checks the character values and the id makers: what a copy keeps and changes, how values
 * compare, and what new ids look like. Qt Test runs the private slots one by one, and they share
 * no state, so their order does not matter. The id test swaps in a fixed clock, so it does not
 * depend on the time of the run.
 */
#include "cast_fixture.h"
#include "features/characters/application/character_id.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

class TestBookCharacter : public QObject
{
    Q_OBJECT

private slots:
    void copiesKeepIdentityAndStampTheTime()
    {
        const BookCharacter anna = fullCharacter();
        const UtcTime before = UtcTime::now();
        // A clear flag wins over a value given beside it: age 40 together with clearAge leaves no
        // age.
        const BookCharacter older = anna.copyWith({ .age = 40, .clearAge = true });
        QCOMPARE(older.age(), std::nullopt);
        QCOMPARE(older.id(), anna.id());
        QCOMPARE(older.createdAt(), anna.createdAt());
        // The clock was read before the copy was made, so the new stamp may equal it but not
        // precede it.
        QVERIFY(older.modifiedAt() >= before);
        const BookCharacter stated
            = anna.copyWith({ .name = QStringLiteral("Аня"), .modifiedAt = fixtureTime(9) });
        // A time stated by the caller is kept as given instead of the current one.
        QCOMPARE(stated.modifiedAt(), fixtureTime(9));
        QCOMPARE(stated.name(), QStringLiteral("Аня"));
        QCOMPARE(stated.facts(), anna.facts());

        const BookCharacter bare
            = anna.copyWith({ .portraitId = QStringLiteral("img-a1"), .clearPortrait = true });
        QCOMPARE(bare.portraitId(), std::nullopt);
        QCOMPARE(bare.portrait(), std::nullopt);
        // The source of the copies still has its portrait, so copyWith leaves the original as it
        // was.
        QCOMPARE(anna.portrait()->id(), QStringLiteral("img-b2"));
        // A portrait id that names no image is kept but shows no portrait.
        const BookCharacter lost = anna.copyWith({ .images = QList<CharacterImage>() });
        QCOMPARE(lost.portraitId(), QStringLiteral("img-b2"));
        QCOMPARE(lost.portrait(), std::nullopt);
    }

    void valuesCompareByContent()
    {
        QCOMPARE(plainCharacter("char-1", "Анна"), plainCharacter("char-1", "Анна"));
        QVERIFY(plainCharacter("char-1", "Анна").voice() == CharacterVoice());
        // The list counts as a set: repeats and order are ignored, so a, b, a equals b, a.
        QCOMPARE(CharacterVoice(true, false, false, false, false, { "a", "b", "a" }),
            CharacterVoice(true, false, false, false, false, { "b", "a" }));
        QVERIFY(CharacterVoice(false, false, false, false, false, { "a" })
            != CharacterVoice(false, false, false, false, false, { "a", "b" }));
        const auto fact = [](const char *metadata) {
            return CharacterFact("fact-1", "char-1", "x", FactSource::author,
                FactCertainty::confirmed, fixtureTime(), std::nullopt, std::nullopt,
                JsonValue(Json::parse(metadata)));
        };
        // Metadata is compared as parsed JSON, so the order of keys makes no difference, while 1
        // and 1.5 do differ.
        QCOMPARE(fact(R"({"a": 1, "b": [2]})"), fact(R"({"b": [2], "a": 1})"));
        QVERIFY(fact(R"({"a": 1})") != fact(R"({"a": 1.5})"));
    }

    void idsHaveTheirPrefixAndDiffer()
    {
        // The clock stands still, so the second part of both ids is equal and the difference must
        // come from the rest.
        const IdSources sameMicrosecond { [] { return qint64(1772356502123456); }, {} };
        const QString first = newCharacterId(sameMicrosecond);
        const QString second = newCharacterId(sameMicrosecond);
        QVERIFY(first.startsWith(QStringLiteral("char-")));
        QCOMPARE(first.section(u'-', 1, 1), second.section(u'-', 1, 1));
        QVERIFY(first != second);
        QVERIFY(newCharacterImageId().startsWith(QStringLiteral("img-")));
        QVERIFY(newRelationshipId().startsWith(QStringLiteral("rel-")));
        QVERIFY(newFactId().startsWith(QStringLiteral("fact-")));
        QVERIFY(newCharacterArcPointId().startsWith(QStringLiteral("arc-")));
        QVERIFY(newCharacterCustomFieldId().startsWith(QStringLiteral("field-")));
    }
};

MORVANE_TEST(TestBookCharacter)
#include "tst_book_character.moc"
