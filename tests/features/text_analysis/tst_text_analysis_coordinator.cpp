/*
 * Runs short Russian texts through the spell engine and checks the diagnostics that come out, both
 * through a coordinator that also files them in a store and through a service that takes a whole
 * text and answers with a future. In the coordinator tests the engine must be given a dictionary
 * through initialize() before a block is analyzed, and the store is then read back to see what the
 * call left there. Offsets are UTF-16 positions with an exclusive end, and they are part of each
 * expected id.
 */
#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/application/text_analysis_coordinator.h"
#include "features/text_analysis/domain/in_memory_diagnostic_store.h"
#include "features/text_analysis/domain/russian_suggestion_ranker.h"
#include "features/text_analysis/infrastructure/bundled_text_diagnostics_service.h"
#include "features/text_analysis/infrastructure/hunspell_spell_engine.h"
#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"
#include "spell_fixture.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace morvane;

namespace {

// "id «message» [suggestions]" per finding.
QStringList describe(const QList<TextDiagnostic> &diagnostics)
{
    QStringList lines;
    for (const TextDiagnostic &diagnostic : diagnostics) {
        QStringList replacements;
        for (const TextSuggestion &suggestion : diagnostic.suggestions())
            replacements.append(suggestion.replacement());
        // The arg() overload with several strings fills all places in one pass, so a "%1" inside a
        // message would not be replaced again. A finding without suggestions ends in "[]".
        lines.append(QStringLiteral("%1 «%2» [%3]")
                         .arg(diagnostic.id(), diagnostic.message(), replacements.join(u", ")));
    }
    return lines;
}

} // namespace

class TestTextAnalysisCoordinator : public QObject
{
    Q_OBJECT

    QTemporaryDir m_support;
    // The folder path is copied into the lambda, so the returned dictionary keeps no reference to
    // this object. The folder itself is removed together with m_support, so the dictionary should
    // not be used after the test object is gone.
    BundledRussianDictionary dictionary() const
    {
        return BundledRussianDictionary(BundledRussianDictionary::defaultAssetFolder(),
            [path = m_support.path()] { return path; });
    }

private slots:
    void reportsUnknownWordsWithStableIds()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(dictionary().prepare());
        InMemoryDiagnosticStore store;
        TextAnalysisCoordinator coordinator(engine, store);
        const AnalysisResult result
            = coordinator.analyzeBlock({ "chapter-1", "b1", 7, "Превед медвед" });
        // The id is source, block, start and end. "Превед" has six letters and covers 0 to 6, the
        // space sits at 6, and "медвед" covers 7 to 13. Both lists of suggestions are empty
        // because the call leaves the mode at its default; the next test asks for fullDocument and
        // gets them.
        QCOMPARE(describe(result.diagnostics),
            QStringList({ "hunspell:b1:0:6 «Возможно, слово написано с ошибкой: Превед» []",
                "hunspell:b1:7:13 «Возможно, слово написано с ошибкой: медвед» []" }));
        const TextDiagnostic &first = result.diagnostics.first();
        QCOMPARE(first.blockId(), QStringLiteral("b1"));
        QCOMPARE(first.kind(), DiagnosticKind::spelling);
        QCOMPARE(first.severity(), DiagnosticSeverity::error);
        QCOMPARE(first.range(), TextOffsetRange(0, 6));
        QCOMPARE(first.code(), QStringLiteral("unknown-word"));
        QCOMPARE(first.source(), QStringLiteral("hunspell"));
        // The store must hold the same findings that the caller received, in the same order.
        QCOMPARE(store.block("b1"), result.diagnostics);
    }

    void fullDocumentModeRanksSuggestions()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(test::fixtureDictionary());
        InMemoryDiagnosticStore store;
        TextAnalysisCoordinator coordinator(engine, store);
        // The emoji takes two UTF-16 units, and so the offsets after it count them.
        const QString text = QStringLiteral("\U0001F600 Кот котт, hello пирвет");
        // The emoji is 0 to 2 and "Кот" 3 to 6, so "котт" starts at 7 and "пирвет" at 19. The
        // Latin "hello" between them must not be reported. Suggestions are compared in order, so a
        // change in ranking fails here too.
        QCOMPARE(
            describe(coordinator.analyzeBlock({ "d", "p", 1, text }, AnalysisMode::fullDocument)
                         .diagnostics),
            QStringList({ "hunspell:p:7:11 «Возможно, слово написано с ошибкой: котт» "
                          "[коте, кота, коту, коты, кот]",
                "hunspell:p:19:25 «Возможно, слово написано с ошибкой: пирвет» "
                "[привет]" }));
    }

    void knownWordsAreLeftAlone()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(test::fixtureDictionary());
        QTemporaryDir project;
        ProjectDictionary words(createWorkspaceDictionaryStore(project.path()));
        QFuture<void> loaded = words.load();
        QTRY_VERIFY(loaded.isFinished());
        // The future is not awaited before the analysis below, so the test also requires a word to
        // count as known as soon as add() returns.
        QFuture<bool> added = words.add("Карамазов");
        // Added with a stress mark and a typographic apostrophe, known however it is written.
        QFuture<bool> stressed = words.add("д\u2019Арта\u0301ньян");
        InMemoryDiagnosticStore store;
        TextAnalysisCoordinator coordinator(engine, store, &words);
        // Only the base form "Карамазов" was added, yet its case forms must pass in capitals, in
        // small letters and with a stress mark inside. The last two words differ from the added
        // one in the apostrophe and lack its stress mark.
        const AnalysisResult result = coordinator.analyzeBlock({ "d", "b", 1,
            "КАРАМАЗОВУ карамазова Смердяков Wi-Fi Карама\u0301зову д'Артаньян дʼАртаньян" });
        QCOMPARE(result.diagnostics.size(), 1);
        // "КАРАМАЗОВУ" takes 0 to 10 and "карамазова" 11 to 21, so the one finding, at 22 to 31,
        // is "Смердяков".
        QCOMPARE(result.diagnostics.first().range(), TextOffsetRange(22, 31));
        // Both additions have to end before the function returns, because the dictionary and its
        // project folder are destroyed there.
        QTRY_VERIFY(added.isFinished() && stressed.isFinished());
    }

    void emptyBlockClearsItsFindings()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(test::fixtureDictionary());
        InMemoryDiagnosticStore store;
        TextAnalysisCoordinator coordinator(engine, store);
        QCOMPARE(coordinator.analyzeBlock({ "d", "b", 1, "котт" }).diagnostics.size(), 1);
        QVERIFY(coordinator.analyzeBlock({ "d", "b", 2, "" }).diagnostics.isEmpty());
        // An analyzed block without findings stays in the store as an empty entry, which
        // hasBlock() tells apart from a block that was never analyzed.
        QVERIFY(store.hasBlock("b"));
        QVERIFY(store.block("b").isEmpty());
    }

    void engineFailureKeepsThePreviousFindings()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(test::fixtureDictionary());
        InMemoryDiagnosticStore store;
        TextAnalysisCoordinator coordinator(engine, store);
        const QList<TextDiagnostic> before
            = coordinator.analyzeBlock({ "d", "b", 1, "котт" }).diagnostics;
        // A disposed engine makes the next analysis throw. The new text "кот" is a correct word,
        // so if the store were touched before the failure, the old finding for "котт" would be
        // lost and the last comparison would show it.
        engine.dispose();
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error, coordinator.analyzeBlock({ "d", "b", 2, "кот" }));
        QCOMPARE(store.block("b"), before);
    }

    void oneShotServiceChecksTheWholeText()
    {
        const BundledTextDiagnosticsService service(dictionary());
        QFuture<QList<TextDiagnostic>> found = service.analyze({ "chapter-7",
            "Первый абзац без ошибок.\n\nВторой абзац: пирвет "
            "и Карамазов.",
            0 });
        // result() blocks this thread until the answer is there, so the service must be able to
        // finish without this thread's event loop.
        const QList<TextDiagnostic> diagnostics = found.result();
        QCOMPARE(diagnostics.size(), 2);
        // Offsets run over the whole text and not per paragraph: the first sentence ends at 24,
        // the two line breaks take 24 and 25, and "пирвет" starts at 40. The first field of the
        // request serves as the block id.
        QCOMPARE(diagnostics.at(0).id(), QStringLiteral("hunspell:chapter-7:40:46"));
        QCOMPARE(diagnostics.at(0).blockId(), QStringLiteral("chapter-7"));
        // "порвет" (one vowel for another, 0.55) goes before "привет" (a swap, 0.58).
        QCOMPARE(diagnostics.at(0).suggestions().mid(0, 2),
            QList<TextSuggestion>({ TextSuggestion("порвет"), TextSuggestion("привет") }));
        QVERIFY(diagnostics.at(0).suggestions().size() <= 5);
        QCOMPARE(diagnostics.at(1).id(), QStringLiteral("hunspell:chapter-7:49:58"));
    }

    void oneShotServicePassesPreparationFailuresOn()
    {
        QTemporaryDir emptyAssets;
        const BundledTextDiagnosticsService service(BundledRussianDictionary(
            emptyAssets.path(), [path = m_support.path()] { return path; }));
        // This call stands outside the macro below, so the missing dictionary files must show up
        // as an exception carried by the future; one thrown directly from analyze() would fail the
        // test.
        QFuture<QList<TextDiagnostic>> found = service.analyze({ "c", "пирвет", 0 });
        QVERIFY_THROWS_EXCEPTION(SpellDictionaryException, found.waitForFinished());
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included after
// it.
MORVANE_TEST(TestTextAnalysisCoordinator)
#include "tst_text_analysis_coordinator.moc"
