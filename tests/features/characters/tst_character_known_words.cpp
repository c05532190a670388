/*
 * Tests that names in the cast count as known words for the spell checker. CharacterKnownWords
 * listens to the book and tells of its changes, the composite passes its answers on, and the
 * coordinator asks the composite while it checks a text against the dictionary. The helpers are
 * handed over by reference or pointer, so they are declared in the order in which they depend on
 * each other.
 */
#include "../text_analysis/spell_fixture.h"
#include "cast_fixture.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/character_known_words.h"
#include "features/text_analysis/application/text_analysis_coordinator.h"
#include "features/text_analysis/domain/composite_known_words.h"
#include "features/text_analysis/domain/in_memory_diagnostic_store.h"
#include "features/text_analysis/domain/russian_suggestion_ranker.h"
#include "features/text_analysis/infrastructure/hunspell_spell_engine.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

class TestCharacterKnownWords : public QObject
{
    Q_OBJECT

private slots:
    void namesAndFormsAreKnown()
    {
        QTemporaryDir folder;
        BookCharacters book { WorkspaceCharactersStore(folder.path()) };
        settle(book.load());
        CharacterKnownWords known(book);
        QVERIFY(!known.contains(QStringLiteral("анна")));
        QSignalSpy changed(&known, &KnownWords::changed);

        // Extra spaces around and inside the name, and an alias of spaces alone, must add no empty
        // word. The name is split, so each of its words is known with its case forms.
        settle(book.add(plainCharacter("char-1", " Анна  Каренина ", { "   " })));
        QCOMPARE(changed.size(), 1);
        for (const char *word : { "анна", "каренина", "анны", "карениной", "анну" })
            QVERIFY2(known.contains(QString::fromUtf8(word)), word);
        // Lookups expect a single word in lower case: a capital letter, an empty string or the
        // whole phrase finds nothing.
        QVERIFY(!known.contains(QStringLiteral("Анна")));
        QVERIFY(!known.contains(QString()));
        QVERIFY(!known.contains(QStringLiteral("анна каренина")));

        settle(book.modify("char-1", [](const BookCharacter &c) {
            return c.copyWith({ .aliases = QStringList { "Нюра" } });
        }));
        QCOMPARE(changed.size(), 2);
        QVERIFY(known.contains(QStringLiteral("нюрой")));
        // After dispose() a change of the book is no longer passed on, so the count stays at 2.
        known.dispose();
        settle(book.add(plainCharacter("char-2", "Борис")));
        QCOMPARE(changed.size(), 2);
    }

    // The spell checker, asked through the composite with the book's dictionary, passes every
    // form of a character's name and still flags real mistakes.
    void spellingAcceptsNameForms()
    {
        QTemporaryDir folder;
        BookCharacters book { WorkspaceCharactersStore(folder.path()) };
        settle(book.load());
        settle(book.add(plainCharacter("char-1", "Смердяков", { "Павел Фёдорович" })));
        CharacterKnownWords characters(book);
        CompositeKnownWords known({ &characters });
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(fixtureDictionary());
        InMemoryDiagnosticStore store;
        TextAnalysisCoordinator coordinator(engine, store, &known);
        // Names appear in capitals, in case forms and as a single word of an alias; the last word
        // is the mistake.
        const QString text = QStringLiteral("СМЕРДЯКОВА кот Смердяковом Павел Фёдоровичу котт");
        const AnalysisResult result = coordinator.analyzeBlock({ "d", "b", 1, text });
        QCOMPARE(result.diagnostics.size(), 1);
        // The one diagnostic covers the last four characters, which are the misspelled word.
        QCOMPARE(result.diagnostics.first().range(), TextOffsetRange(text.size() - 4, text.size()));
    }
};

MORVANE_TEST(TestCharacterKnownWords)
#include "tst_character_known_words.moc"
