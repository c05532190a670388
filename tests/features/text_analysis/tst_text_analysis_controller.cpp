/*
 * Drives the controller that keeps spelling highlights in an editor up to date, using a real
 * engine and a real editor. An edit moves or drops findings at once; the changed block is checked
 * in the background after an interval, and the result returns through the event loop. Tests
 * therefore use a short interval and wait to see a check, or one of an hour to see what happens
 * before it. Planted highlights of another kind show that the controller leaves them alone.
 * Editors are declared before their controller and so outlive it.
 */
#include "core/base/background.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/application/text_analysis_controller.h"
#include "features/text_analysis/domain/russian_suggestion_ranker.h"
#include "features/text_analysis/infrastructure/hunspell_spell_engine.h"
#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"
#include "spell_fixture.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace morvane;

namespace {

// Kind of the highlights planted as somebody else's, next to the controller's own.
const QString kCharacter = QStringLiteral("character");

std::shared_ptr<SpellEngine> fixtureEngine()
{
    auto engine = std::make_shared<HunspellSpellEngine>(RussianSuggestionRanker::shared());
    // Initialized before it is handed over, because an engine without a checker throws when asked
    // to check words.
    engine->initialize(test::fixtureDictionary());
    return engine;
}

// Paragraphs "b0", "b1", … of a chapter "ch".
MorvaneDocument chapter(const QStringList &texts)
{
    QList<MorvaneBlock> blocks;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        blocks.append(MorvaneBlock::plain(
            QStringLiteral("b%1").arg(i), MorvaneBlockType::paragraph, texts.at(i)));
    }
    return MorvaneDocument(QStringLiteral("ch"), QStringLiteral("Глава"), blocks);
}

// The spelling highlights as "<block index>:<word>@<start>", in block order; a highlight whose
// range does not hold a whole word of its block, or whose id does not name its place, shows as
// "misplaced …".
QStringList spelling(const MorvaneEditorController &editor)
{
    // The block index comes first, for sorting. A highlight whose block is not in the chapter has
    // a negative index and sorts to the front.
    QList<QPair<qsizetype, QString>> found;
    for (const DocumentTextHighlight &highlight : editor.transientHighlights()) {
        if (highlight.kind() != TextAnalysisController::kHighlightKind)
            continue;
        const qsizetype index = editor.indexOfBlock(highlight.blockId());
        const QString text = index < 0 ? QString() : editor.blockAt(index).text();
        // The bounds come first, so at() is reached only with a valid offset. The letter tests on
        // either side catch a range that covers part of a longer word, and the id has to carry the
        // current place, so it must change whenever the highlight moves.
        const bool whole = index >= 0 && highlight.start() >= 0 && highlight.end() <= text.size()
            && highlight.start() < highlight.end()
            && (highlight.start() == 0 || !text.at(highlight.start() - 1).isLetter())
            && (highlight.end() == text.size() || !text.at(highlight.end()).isLetter())
            && highlight.id()
                == QStringLiteral("hunspell:%1:%2:%3")
                       .arg(highlight.blockId())
                       .arg(highlight.start())
                       .arg(highlight.end());
        // mid() clips a range that runs past the text, so a misplaced highlight is still printed
        // instead of failing here.
        const QString word = text.mid(highlight.start(), highlight.end() - highlight.start());
        found.append({ index,
            (whole ? QString() : QStringLiteral("misplaced "))
                + QStringLiteral("%1:%2@%3").arg(index).arg(word).arg(highlight.start()) });
    }
    // Stable, so highlights within one block stay in the order the editor lists them, and a wrong
    // order there shows up in the comparison.
    std::stable_sort(found.begin(), found.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList lines;
    for (const auto &entry : found)
        lines.append(entry.second);
    return lines;
}

// Kinds in the editor's own order, not sorted by block, so a comparison also fixes where the
// planted highlight stands.
QStringList kinds(const MorvaneEditorController &editor)
{
    QStringList result;
    for (const DocumentTextHighlight &highlight : editor.transientHighlights())
        result.append(highlight.kind());
    return result;
}

QStringList lines(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *line : list)
        result.append(QString::fromUtf8(line));
    return result;
}

// The edits that structuralChangesAreChecked carries out, one per data row.
enum class Change { enter, join, typeAcrossBlocks, undoEnter, acceptProposal, removeBlock };

} // namespace

class TestTextAnalysisController : public QObject
{
    Q_OBJECT

    static void settle(const TextAnalysisController &controller)
    {
        // Waits with the event loop running, which both the interval and the results from the
        // worker need. A timeout fails the test but normally returns from this helper only.
        QTRY_VERIFY(controller.isSettled());
    }

private slots:
    void checksTheChapterAndKeepsOtherHighlights()
    {
        MorvaneEditorController editor(chapter({ "привет мирр", "кот превед" }));
        // Planted before attaching, in a block that gets a finding as well.
        editor.setTransientHighlights({ DocumentTextHighlight("anna", "b1", 0, 3, kCharacter) });
        TextAnalysisController controller(fixtureEngine(), nullptr, nullptr);
        controller.attach(&editor);
        settle(controller);
        QCOMPARE(spelling(editor), lines({ "0:мирр@7", "1:превед@4" }));
        QCOMPARE(kinds(editor), lines({ "character", "spelling", "spelling" }));

        // превед covers 4 to 10 with the end excluded: offsets 4 and 9 hit it, 3 and 10 miss.
        QCOMPARE(controller.diagnosticAt("b1", 4)->id(), QStringLiteral("hunspell:b1:4:10"));
        QCOMPARE(controller.diagnosticAt("b1", 9)->id(), QStringLiteral("hunspell:b1:4:10"));
        QVERIFY(!controller.diagnosticAt("b1", 10));
        QVERIFY(!controller.diagnosticAt("b1", 3));
        QCOMPARE(controller.diagnosticsForBlock("b0").size(), 1);
        // An unknown block gives an empty list, not an error.
        QVERIFY(controller.diagnosticsForBlock("nowhere").isEmpty());
    }

    void rechecksEveryBlockChangedWithinTheInterval()
    {
        MorvaneEditorController editor(chapter({ "привет", "кот", "мир" }));
        TextAnalysisController controller(fixtureEngine(), nullptr, nullptr);
        controller.setInterval(30);
        controller.attach(&editor);
        settle(controller);
        QVERIFY(spelling(editor).isEmpty());

        // Both within one interval: the second change must not replace the first one's check.
        editor.replaceText("b0", "привет котт", 11, 11);
        editor.replaceText("b2", "мир превед", 10, 10);
        // An edit still waiting for its interval already counts as unsettled; otherwise the wait
        // below could return before the check.
        QVERIFY(!controller.isSettled());
        settle(controller);
        QCOMPARE(spelling(editor), lines({ "0:котт@7", "2:превед@4" }));
    }

    void findingsFollowTypingUntilTheBlockIsChecked()
    {
        MorvaneEditorController editor(chapter({ "кот превед мирр" }));
        TextAnalysisController controller(fixtureEngine(), nullptr, nullptr);
        controller.attach(&editor);
        settle(controller);
        // With an hour the interval cannot run out during the test, so what is shown next comes
        // from moving the findings, not from a new check.
        controller.setInterval(60 * 60 * 1000);

        // Five characters inserted at the front shift both findings: превед from 4 to 9, мирр from
        // 11 to 16.
        editor.replaceText("b0", "окно кот превед мирр", 5, 5);
        QCOMPARE(spelling(editor), lines({ "0:превед@9", "0:мирр@16" }));
        // The edit cuts into превед, so that finding goes. мирр moves back by the four letters
        // removed, from 16 to 12.
        editor.replaceText("b0", "окно кот пр мирр", 11, 11);
        QCOMPARE(spelling(editor), lines({ "0:мирр@12" }));
    }

    // Typing republishes the highlights of the block typed in and of no other: a chapter full of
    // findings costs a keystroke no more than a chapter without any.
    void aKeystrokeRepublishesOnlyItsBlock_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("announcements");
        // Three letters typed at 0 move the findings three times, with one announcement for each.
        QTest::newRow("typed before the finding, which moves") << 0 << 3;
        // 19 is the end of the text, behind both findings: nothing moves, so nothing is announced.
        QTest::newRow("typed after the finding, which stays") << 19 << 0;
    }

    void aKeystrokeRepublishesOnlyItsBlock()
    {
        QFETCH(int, caret);
        QFETCH(int, announcements);
        QStringList texts;
        for (int i = 0; i < 40; ++i)
            texts.append(QStringLiteral("кот превед мирр кот"));
        MorvaneEditorController editor(chapter(texts));
        TextAnalysisController controller(fixtureEngine(), nullptr, nullptr);
        controller.attach(&editor);
        settle(controller);
        controller.setInterval(60 * 60 * 1000);
        // 40 blocks with two findings each.
        QCOMPARE(spelling(editor).size(), 80);
        const QList<TextDiagnostic> neighbour = controller.diagnosticsForBlock("b8");
        // Created after the first check has settled, so it counts only what the typing causes.
        QSignalSpy published(&editor, &MorvaneEditorController::highlightedBlockIdsChanged);

        QString text = editor.blockAt(7).text();
        for (const QChar c : QStringLiteral("дом")) {
            text.insert(caret, c);
            ++caret;
            // The caret was advanced first, so it is passed as standing behind the new letter.
            editor.replaceText(QStringLiteral("b7"), text, caret, caret);
        }
        QCOMPARE(published.size(), announcements);
        // The signal's first argument is the set of affected block ids, and it has to hold b7
        // alone.
        for (const QList<QVariant> &announcement : std::as_const(published))
            QCOMPARE(announcement.at(0).value<QSet<QString>>(), QSet<QString>({ "b7" }));
        QCOMPARE(spelling(editor).size(), 80);
        QCOMPARE(controller.diagnosticsForBlock("b8"), neighbour);
    }

    void structuralChangesAreChecked_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("expected");
        // Splitting at 7 leaves the first word in block 0. мирр and котт move to a new block 1, at
        // 0 and 5, and the former second block becomes 2.
        QTest::newRow("Enter inside a paragraph")
            << Change::enter << lines({ "1:мирр@0", "1:котт@5", "2:превед@4" });
        // котт and кот run together into one wrong word of seven letters at 12, so превед starts
        // at 12 + 7 + 1 = 20.
        QTest::newRow("Backspace joins two paragraphs")
            << Change::join << lines({ "0:мирр@7", "0:котткот@12", "0:превед@20" });
        // The text from 12 in b0 to 4 in b1 gives way to six typed characters, which puts превед
        // at 12 + 6 = 18.
        QTest::newRow("typing over a selection across blocks")
            << Change::typeAcrossBlocks << lines({ "0:мирр@7", "0:превед@18" });
        QTest::newRow("undoing Enter")
            << Change::undoEnter << lines({ "0:мирр@7", "0:котт@12", "1:превед@4" });
        // The proposal becomes block 1 with two findings of its own and pushes b1 to index 2.
        QTest::newRow("accepting a proposal")
            << Change::acceptProposal
            << lines({ "0:мирр@7", "0:котт@12", "1:превед@0", "1:мирр@7", "2:превед@4" });
        QTest::newRow("removing a block") << Change::removeBlock
                                          << lines({ "0:мирр@7", "0:котт@12" });
    }

    void structuralChangesAreChecked()
    {
        QFETCH(Change, change);
        QFETCH(QStringList, expected);
        MorvaneEditorController editor(chapter({ "привет мирр котт", "кот превед" }));
        editor.setTransientHighlights({ DocumentTextHighlight("anna", "b1", 0, 3, kCharacter) });
        TextAnalysisController controller(fixtureEngine(), nullptr, nullptr);
        controller.setInterval(10);
        controller.attach(&editor);
        settle(controller);
        // The state before the edit, so that a later mismatch can be put down to the edit itself.
        QCOMPARE(spelling(editor), lines({ "0:мирр@7", "0:котт@12", "1:превед@4" }));

        switch (change) {
        case Change::enter:
            QVERIFY(editor.splitBlock("b0", 7));
            break;
        case Change::join:
            QVERIFY(editor.mergeWithPrevious("b1"));
            break;
        case Change::typeAcrossBlocks:
            editor.updateSelection(MorvaneEditorSelection("b0", 12, "b1", 4));
            QVERIFY(editor.replaceAcrossBlocks("слово "));
            break;
        case Change::undoEnter:
            QVERIFY(editor.splitBlock("b0", 7));
            // The new block is checked first, so the undo has to deal with findings that already
            // lie in it.
            settle(controller);
            editor.undo();
            break;
        case Change::acceptProposal:
            // The controller settles while the proposal is still pending, so accepting it is the
            // only change left to check.
            QCOMPARE(editor.insertProposal(QString("b0"), "превед мирр", "e1").size(), 1);
            settle(controller);
            QVERIFY(editor.acceptProposal("e1"));
            break;
        case Change::removeBlock:
            QVERIFY(editor.removeBlock("b1"));
            break;
        }
        // At once, before any check: what is still shown sits on its word.
        for (const QString &line : spelling(editor))
            QVERIFY2(!line.startsWith(QStringLiteral("misplaced")), qPrintable(line));
        settle(controller);
        QCOMPARE(spelling(editor), expected);
        // This holds even in the row that removes b1, the block the planted highlight lies in.
        QVERIFY(kinds(editor).contains(kCharacter));
    }

    void staleResultsAreDropped()
    {
        MorvaneEditorController editor(chapter({ "кот" }));
        TextAnalysisController controller(fixtureEngine(), nullptr, nullptr);
        controller.attach(&editor);
        settle(controller);
        controller.setInterval(60 * 60 * 1000);

        // The check started on the next line is given this text, where превед covers 0 to 6.
        editor.replaceText("b0", "превед кот", 10, 10);
        controller.analyzeBlockNow("b0");
        // Changed again before that check can report back (it reports through the event loop).
        editor.replaceText("b0", "кот превед", 10, 10);
        // Waits on isChecking, not isSettled: the last edit stays pending for an hour, so the
        // controller would not settle in time.
        QTRY_VERIFY(!controller.isChecking());
        // Applied to the newer text, the old range 0 to 6 would cover "кот пр".
        QCOMPARE(spelling(editor), QStringList());

        controller.analyzeBlockNow("b0");
        QTRY_VERIFY(!controller.isChecking());
        QCOMPARE(spelling(editor), lines({ "0:превед@4" }));
    }

    void switchingChaptersTakesBackTheHighlights()
    {
        // Both chapters use the ids ch and b0, so a late result for the first could not be told by
        // its ids from one for the second.
        MorvaneEditorController first(chapter({ "превед" }));
        MorvaneEditorController second(chapter({ "кот мирр" }));
        first.setTransientHighlights({ DocumentTextHighlight("anna", "b0", 0, 3, kCharacter) });
        TextAnalysisController controller(fixtureEngine(), nullptr, nullptr);
        controller.attach(&first);
        settle(controller);
        QCOMPARE(spelling(first), lines({ "0:превед@0" }));

        first.replaceText("b0", "превед котт", 11, 11);
        // Leaves a check of the first chapter under way when the switch comes.
        controller.analyzeBlockNow("b0");
        controller.attach(&second);
        settle(controller);
        QCOMPARE(kinds(first), lines({ "character" }));
        QCOMPARE(spelling(second), lines({ "0:мирр@4" }));
        QCOMPARE(
            controller.diagnosticsForBlock("b0").first().id(), QStringLiteral("hunspell:b0:4:8"));
    }

    void skippingRemovesOnlyThatOccurrence()
    {
        MorvaneEditorController editor(chapter({ "превед кот превед" }));
        TextAnalysisController controller(fixtureEngine(), nullptr, nullptr);
        controller.setInterval(10);
        controller.attach(&editor);
        settle(controller);
        // Skips the finding at 0 only; the same word at 11 keeps its highlight.
        controller.ignore(*controller.diagnosticAt("b0", 0));
        QCOMPARE(spelling(editor), lines({ "0:превед@11" }));
        // A check of the unchanged place keeps it skipped.
        controller.analyzeBlockNow("b0");
        settle(controller);
        QCOMPARE(spelling(editor), lines({ "0:превед@11" }));
    }

    void replacingRewritesThePublishedWordOnly()
    {
        MorvaneEditorController editor(chapter({ "кот котт мирр" }));
        TextAnalysisController controller(fixtureEngine(), nullptr, nullptr);
        controller.attach(&editor);
        settle(controller);
        controller.setInterval(10);
        // A copy of the finding as it stood, котт at 4 to 8, kept across the next edit.
        const TextDiagnostic before = *controller.diagnosticAt("b0", 4);

        // Text typed before the word moved it: the card's old finding no longer names it.
        editor.replaceText("b0", "окно кот котт мирр", 5, 5);
        QVERIFY(!controller.replace(before, "кота"));
        QCOMPARE(editor.blockAt(0).text(), QStringLiteral("окно кот котт мирр"));

        // The current finding, moved by five to 9, is accepted. Replacing takes down the block's
        // other finding, мирр, as well, and nothing runs the event loop before the comparison
        // below, so no check can bring it back yet.
        QVERIFY(controller.replace(*controller.diagnosticAt("b0", 9), "кота"));
        QCOMPARE(editor.blockAt(0).text(), QStringLiteral("окно кот кота мирр"));
        QCOMPARE(spelling(editor), QStringList()); // until the block is checked again
        settle(controller);
        QCOMPARE(spelling(editor), lines({ "0:мирр@14" }));
    }

    void suggestionsAreLookedUpWhenAsked()
    {
        MorvaneEditorController editor(chapter({ "котт" }));
        TextAnalysisController controller(fixtureEngine(), nullptr, nullptr);
        controller.attach(&editor);
        settle(controller);
        const TextDiagnostic misspelt = *controller.diagnosticAt("b0", 0);
        QVERIFY(misspelt.suggestions().isEmpty()); // none computed while typing
        QFuture<QStringList> suggestions = controller.suggestionsFor(misspelt);
        // test::settle waits for a future, unlike the settle of this class, which waits for the
        // controller.
        QVERIFY(test::settle(suggestions));
        QVERIFY2(suggestions.result().contains("кот"), qPrintable(suggestions.result().join(',')));

        // With the text gone the old finding names no word, and the answer is an empty list, not
        // suggestions for котт.
        editor.replaceText("b0", "", 0, 0);
        QFuture<QStringList> gone = controller.suggestionsFor(misspelt);
        QVERIFY(test::settle(gone));
        QCOMPARE(gone.result(), QStringList());
    }

    void addingToTheDictionaryAcceptsEveryForm()
    {
        QTemporaryDir folder;
        ProjectDictionary dictionary(createWorkspaceDictionaryStore(folder.path()));
        QVERIFY(test::settle(dictionary.load()));
        MorvaneEditorController editor(chapter({ "кот Карамазов", "Карамазову кот" }));
        // The same dictionary goes in twice, so a word added through the controller also counts as
        // known in its later checks.
        TextAnalysisController controller(fixtureEngine(), &dictionary, &dictionary);
        controller.setInterval(10);
        controller.attach(&editor);
        settle(controller);
        QCOMPARE(spelling(editor), lines({ "0:Карамазов@4", "1:Карамазову@0" }));

        QFuture<bool> added = controller.addToDictionary(*controller.diagnosticAt("b0", 4));
        // Only the finding that was added goes right away. Карамазову, another form in another
        // block, has to wait for the recheck.
        QCOMPARE(spelling(editor), lines({ "1:Карамазову@0" })); // at once
        settle(controller);
        QCOMPARE(spelling(editor), QStringList()); // the chapter again, with the case forms
        QVERIFY(test::settle(added));
        QVERIFY(added.result());
        QCOMPARE(dictionary.words(), QStringList({ "Карамазов" }));
    }

    void addingAStaleFindingSkipsNothing()
    {
        QTemporaryDir folder;
        ProjectDictionary dictionary(createWorkspaceDictionaryStore(folder.path()));
        QVERIFY(test::settle(dictionary.load()));
        MorvaneEditorController editor(chapter({ "превед" }));
        TextAnalysisController controller(fixtureEngine(), &dictionary, nullptr);
        controller.attach(&editor);
        settle(controller);
        const TextDiagnostic misspelt = *controller.diagnosticAt("b0", 0);
        controller.setInterval(60 * 60 * 1000);
        // Shortens the word under the finding, so misspelt no longer matches the block, and the
        // hour's interval keeps a new check away.
        editor.replaceText("b0", "пре", 3, 3);

        QFuture<bool> added = controller.addToDictionary(misspelt);
        QVERIFY(test::settle(added));
        QVERIFY(!added.result());
        // The stale finding is turned down before its word reaches the dictionary.
        QVERIFY(dictionary.words().isEmpty());

        // With no dictionary to write to, the answer is an ordinary false through the future, not
        // an exception.
        TextAnalysisController without(fixtureEngine(), nullptr, nullptr);
        QVERIFY(!without.hasProjectDictionary());
        QFuture<bool> nowhere = without.addToDictionary(misspelt);
        QVERIFY(test::settle(nowhere));
        QVERIFY(!nowhere.result());
    }

    void disposingTakesBackTheHighlights()
    {
        MorvaneEditorController editor(chapter({ "превед" }));
        editor.setTransientHighlights({ DocumentTextHighlight("anna", "b0", 0, 3, kCharacter) });
        // On the heap, so that it can be destroyed in mid-test while the editor lives on.
        auto controller
            = std::make_unique<TextAnalysisController>(fixtureEngine(), nullptr, nullptr);
        controller->attach(&editor);
        settle(*controller);
        // A check in flight when it goes must not reach the editor afterwards.
        editor.replaceText("b0", "превед котт", 11, 11);
        controller->analyzeBlockNow("b0");
        controller.reset();
        // First the worker finishes, then the event loop delivers what it may have posted. In this
        // order a late result that still reached the editor would show up in the comparison below.
        workerPool()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(kinds(editor), lines({ "character" }));
    }
};

MORVANE_TEST(TestTextAnalysisController)
#include "tst_text_analysis_controller.moc"
