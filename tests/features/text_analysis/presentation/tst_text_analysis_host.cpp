/*
 * Checks how a host brings spelling to an open chapter. The host gets its engine from an opener
 * passed in by the test, builds a checking controller on it, and the controller marks unknown
 * words as transient highlights on the editor's controller. A tap signal from the editor then
 * leads to a card whose rows replace or skip the word. Opening, checking and suggesting finish
 * through the event loop, so the cases wait with QTRY macros before they look at results.
 */
#include "core/ui/morvane_icons.h"
#include "features/editor/presentation/virtualized_document_editor.h"
#include "features/text_analysis/application/text_analysis_controller.h"
#include "features/text_analysis/domain/russian_suggestion_ranker.h"
#include "features/text_analysis/infrastructure/hunspell_spell_engine.h"
#include "features/text_analysis/presentation/spelling_suggestion_card.h"
#include "features/text_analysis/presentation/text_analysis_host.h"
#include "support/test_paths.h"
#include "support/test_registry.h"

#include <QApplication>
#include <QLabel>
#include <QPromise>
#include <QTest>

#include <stdexcept>

using namespace morvane;

namespace {

// The engine is fully initialized before it goes into the future, and the future is already
// finished, so the host gets a working engine without a real dictionary being unpacked.
TextAnalysisHost::EngineOpener fixtureOpener()
{
    return [] {
        auto engine = std::make_shared<HunspellSpellEngine>(RussianSuggestionRanker::shared());
        engine->initialize({ QStringLiteral(MORVANE_TEST_DATA_DIR "/spell/fixture.aff"),
            QStringLiteral(MORVANE_TEST_DATA_DIR "/spell/fixture.dic") });
        return QtFuture::makeReadyFuture(std::shared_ptr<SpellEngine>(engine));
    };
}

// The opener itself doesn't throw: the exception travels inside the finished future, so it is the
// host's handling of a failed result that gets tested.
TextAnalysisHost::EngineOpener failingOpener()
{
    return [] {
        QPromise<std::shared_ptr<SpellEngine>> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(std::runtime_error("no dictionary")));
        promise.finish();
        return promise.future();
    };
}

// One paragraph with the block id "b0", which the cases use to address the text.
MorvaneDocument chapterOf(const QString &text)
{
    return MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Глава"),
        { MorvaneBlock::plain(QStringLiteral("b0"), MorvaneBlockType::paragraph, text) });
}

VirtualizedDocumentEditorSettings settings()
{
    VirtualizedDocumentEditorSettings settings;
    settings.geometry = PageGeometry(600, 900, 80, 60, 50, 60, 28);
    return settings;
}

// "<key> <label> <icon>[ disabled]" per row, groups separated by "--".
QStringList describe(const MorvaneMenuGroups &groups)
{
    QStringList rows;
    for (const MorvaneMenuGroup &group : groups) {
        // Looks for rows already written, not for the group's index, so the separator stands
        // between groups and never before the first row.
        if (!rows.isEmpty())
            rows.append(QStringLiteral("--"));
        for (const MorvaneMenuAction &action : group) {
            rows.append(QStringLiteral("%1 %2 %3%4")
                            .arg(action.key(), action.label(), action.icon(),
                                action.enabled() ? QString() : QStringLiteral(" disabled")));
        }
    }
    return rows;
}

// The card may belong to any top-level window, so all of them are searched by object name. A null
// result means no card is open, which lets the cases wait for it to appear or to go.
QWidget *openCard()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *card = window->findChild<QWidget *>(QStringLiteral("morvane-context-menu")))
            return card;
    }
    return nullptr;
}

} // namespace

class TestTextAnalysisHost : public QObject
{
    Q_OBJECT

private slots:
    // The first row has no suggestions, so a disabled line takes the place of the replacements.
    // The second has eight, of which only the first five get a row, keyed 0 to 4, and it has no
    // dictionary, so the add row is missing while the skip row stays.
    void cardOffersFiveReplacementsAndTheDecisions_data()
    {
        QTest::addColumn<QStringList>("suggestions");
        QTest::addColumn<bool>("withDictionary");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("no suggestions")
            << QStringList() << true
            << QStringList({ "spelling-no-suggestions Нет вариантов замены circle-slash disabled",
                   "--", "spelling-ignore Пропустить здесь close",
                   "spelling-add-to-dictionary Добавить в исключение book-plus" });
        QTest::newRow("eight suggestions, no dictionary")
            << QStringList({ "а", "б", "в", "г", "д", "е", "ж", "з" }) << false
            << QStringList({ "spelling-replace-0 а check", "spelling-replace-1 б check",
                   "spelling-replace-2 в check", "spelling-replace-3 г check",
                   "spelling-replace-4 д check", "--", "spelling-ignore Пропустить здесь close" });
    }

    void cardOffersFiveReplacementsAndTheDecisions()
    {
        QFETCH(QStringList, suggestions);
        QFETCH(bool, withDictionary);
        QFETCH(QStringList, rows);
        // An empty first function is how the card learns that there is no dictionary to add to.
        SpellingCardActions actions { withDictionary ? std::function<void()>([] {}) : nullptr,
            [] {}, [](const QString &) {} };
        QCOMPARE(describe(spellingSuggestionGroups(actions, suggestions)), rows);
        // The rows above compare icon names as text only, so a name with no picture behind it
        // would pass there. This makes sure these three can be drawn.
        for (const QString &icon : { icons::kCheck, icons::kCircleSlash, icons::kBookPlus })
            QVERIFY2(!morvaneIconPixmap(icon, Qt::black, 14).isNull(), qPrintable(icon));
    }

    void tappingAMisspeltWordOffersItsReplacements()
    {
        MorvaneEditorController controller(chapterOf("кот котт"));
        VirtualizedDocumentEditor editor(&controller, settings());
        editor.resize(800, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        TextAnalysisHost host(nullptr, nullptr, fixtureOpener());
        // Collects the controller from each ready signal, so the comparison below also fails if
        // the signal comes twice before the check.
        QList<TextAnalysisController *> ready;
        connect(&host, &TextAnalysisHost::ready, this,
            [&](TextAnalysisController *checker) { ready.append(checker); });
        host.attach(&editor, &controller);
        QTRY_COMPARE(ready, QList<TextAnalysisController *>({ host.controller() }));
        QCOMPARE(host.controller()->editor(), &controller);
        QTRY_VERIFY(host.controller()->isSettled());
        // Only "котт" is unknown. It covers 4 to 8, so offset 5, used below, falls inside it.
        QCOMPARE(controller.transientHighlights().size(), 1);

        // Asks the checker directly for the same suggestions, to know which text the first row of
        // the card should put in.
        QFuture<QStringList> suggestions
            = host.controller()->suggestionsFor(*host.controller()->diagnosticAt("b0", 5));
        QTRY_VERIFY(suggestions.isFinished());
        QVERIFY(!suggestions.result().isEmpty());
        // Emits the editor's signal instead of clicking in the text, so the case doesn't depend on
        // where the word is drawn.
        emit editor.spellingTapped("b0", 5, editor.mapToGlobal(QPoint(100, 100)));
        QTRY_VERIFY(openCard());
        QWidget *card = openCard();
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("morvane-context-menu-title"))->text(),
            QStringLiteral("Проверка орфографии"));
        QVERIFY(!card->findChild<QWidget *>(QStringLiteral("spelling-add-to-dictionary")));
        QWidget *first = card->findChild<QWidget *>(QStringLiteral("spelling-replace-0"));
        QVERIFY(first);
        QTest::mouseClick(first, Qt::LeftButton);
        // The first row must replace just the marked word and leave "кот " before it alone. After
        // the new check no mark may remain.
        QTRY_COMPARE(controller.blockAt(0).text(), "кот " + suggestions.result().first());
        QTRY_VERIFY(host.controller()->isSettled());
        QVERIFY(controller.transientHighlights().isEmpty());
    }

    // The suggestions take a while: a word skipped meanwhile gets no card, whose choices would
    // do nothing; and a card open for a word that goes closes.
    void theCardIsOnlyForAWordStillMarked()
    {
        MorvaneEditorController controller(chapterOf("кот котт"));
        VirtualizedDocumentEditor editor(&controller, settings());
        editor.resize(800, 600);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        TextAnalysisHost host(nullptr, nullptr, fixtureOpener());
        host.attach(&editor, &controller);
        QTRY_VERIFY(host.controller() && host.controller()->isSettled());
        TextAnalysisController &checker = *host.controller();
        // Kept as a copy, because the checker is asked about this word again after it has been
        // skipped.
        const TextDiagnostic word = *checker.diagnosticAt("b0", 5);

        emit editor.spellingTapped("b0", 5, editor.mapToGlobal(QPoint(100, 100)));
        // Skips the word right after the tap, before the test waits for anything, so the
        // suggestions arrive for a word that is no longer marked.
        checker.ignore(word);
        // The engine answers in order: once a later question is answered, the tap's answer has
        // come too.
        QFuture<QStringList> later = checker.suggestionsFor(word);
        QTRY_VERIFY(later.isFinished());
        // Lets whatever the answers queued run first. Without it the absence of a card could just
        // mean that it had not been opened yet.
        QCoreApplication::processEvents();
        QVERIFY(!openCard());

        // Another word, elsewhere: the skipped one stays skipped.
        controller.replaceText("b0", "мирр кот", 8, 8);
        // "мирр" now covers 0 to 4, so offset 1 finds it once the new text has been checked.
        QTRY_VERIFY(checker.isSettled() && checker.diagnosticAt("b0", 1));
        const TextDiagnostic other = *checker.diagnosticAt("b0", 1);
        emit editor.spellingTapped("b0", 1, editor.mapToGlobal(QPoint(100, 100)));
        QTRY_VERIFY(openCard());
        checker.ignore(other);
        QTRY_VERIFY(!openCard());
        // Closing the card by skipping must not count as choosing a replacement.
        QCOMPARE(controller.blockAt(0).text(), QStringLiteral("мирр кот"));
    }

    void aFailedStartLeavesTheEditorWithoutSpelling()
    {
        MorvaneEditorController controller(chapterOf("котт"));
        TextAnalysisHost host(nullptr, nullptr, failingOpener());
        // Attached without an editor widget: the document's controller alone is enough here.
        host.attach(nullptr, &controller);
        QTRY_VERIFY(host.hasFailed());
        QVERIFY(!host.controller());
        // Both words are unknown to the dictionary, so a checker still at work would mark them.
        // The edit must go through with no highlights.
        controller.replaceText("b0", "котт мирр", 9, 9);
        QVERIFY(controller.transientHighlights().isEmpty());
    }

    void followsTheNextChapter()
    {
        MorvaneEditorController first(chapterOf("котт"));
        MorvaneEditorController second(chapterOf("кот мирр"));
        TextAnalysisHost host(nullptr, nullptr, fixtureOpener());
        host.attach(nullptr, &first);
        QTRY_VERIFY(host.controller());
        // The controller exists only after the engine has opened, so the line above has to wait
        // for it before this one may use the pointer.
        QTRY_VERIFY(host.controller()->isSettled());
        QCOMPARE(first.transientHighlights().size(), 1);
        host.attach(nullptr, &second);
        // A plain check, not a waiting one: the old chapter's marks must be gone by the time
        // attach() returns.
        QVERIFY(first.transientHighlights().isEmpty());
        QTRY_VERIFY(host.controller()->isSettled());
        QCOMPARE(second.transientHighlights().size(), 1);
    }
};

MORVANE_TEST(TestTextAnalysisHost)
#include "tst_text_analysis_host.moc"
