// The tabs of a character's details and the small sheets they open: mentions grouped by chapter,
// relationships that need two, facts moving between their sections, voice traits, other names,
// and the card over a name in the text.
#include "character_screens_fixture.h"
#include "core/ui/morvane_overlay_layer.h"
#include "features/characters/presentation/character_aliases_sheet.h"
#include "features/characters/presentation/character_canvas_card.h"
#include "features/characters/presentation/character_facts_tab.h"
#include "features/characters/presentation/character_mentions_tab.h"
#include "features/characters/presentation/character_relationships_tab.h"
#include "features/characters/presentation/character_voice_tab.h"
#include "features/characters/presentation/widgets/character_chip.h"
#include "features/characters/presentation/widgets/character_sheet_field.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

using namespace morvane;
using namespace morvane::test;

namespace {

// Answers the open text prompt with `text`.
bool answerPrompt(QWidget *window, const QString &text)
{
    // Without an open prompt this returns false, so the caller's QVERIFY fails at that spot
    // instead of the test crashing on a null field.
    auto *field = find<QLineEdit>(window, "character-text-prompt-field");
    if (!field)
        return false;
    field->setText(text);
    return press(window, "character-text-prompt-submit");
}

// A null key, as in texts(&tab, QString()), puts no condition on the object name, so it collects
// the text of every label under the root. Tests use that for headings and hints they don't look up
// by name.
QStringList texts(QWidget *root, const QString &key)
{
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>(key))
        out.append(label->text());
    return out;
}

// Sums up the built sections as "chapter:tiles". The prefix is 27 characters long, so
// "character-mentions-chapter-c1" holding one tile becomes "c1:1". The tile pattern needs a dash
// right after "mention", which keeps it from matching names that start with "character-mentions-".
QStringList sectionsOf(QWidget *root)
{
    QStringList out;
    for (auto *section : root->findChildren<CharacterSheetSection *>()) {
        if (section->objectName().startsWith("character-mentions-chapter-"))
            out.append(section->objectName().mid(27) + ":"
                + QString::number(section->findChildren<QWidget *>(
                    QRegularExpression("^character-mention-")).size()));
    }
    return out;
}

} // namespace

class TestCharacterTabs : public QObject
{
    Q_OBJECT

private slots:
    void mentionSummary_data()
    {
        QTest::addColumn<int>("mentions");
        QTest::addColumn<int>("chapters");
        QTest::addColumn<QString>("text");
        // The rows cover the Russian number forms: 3 takes "упоминания", 1 and 21 the singular,
        // and 11 the plural "упоминаний" although it ends in 1. The chapter word follows its own
        // number in the same way, with "главе" for 1 and 21 and "главах" for the others.
        QTest::newRow("3 in 2") << 3 << 2 << "3 упоминания в 2 главах";
        QTest::newRow("1 in 1") << 1 << 1 << "1 упоминание в 1 главе";
        QTest::newRow("11 in 11") << 11 << 11 << "11 упоминаний в 11 главах";
        QTest::newRow("21 in 21") << 21 << 21 << "21 упоминание в 21 главе";
    }
    void mentionSummary()
    {
        QFETCH(int, mentions);
        QFETCH(int, chapters);
        QFETCH(QString, text);
        QCOMPARE(characterMentionSummary(mentions, chapters), text);
    }

    void mentionsAreGroupedByChapterAndShowTheirPlace()
    {
        CastScreens book({ "Анна спит." });
        // The fixture's own lines form chapter "c1"; this adds another one beside it. "Анна и
        // Анне." counts twice, since the inflected form is a mention too, and "Никого." adds none,
        // which gives the 2 + 1 = 3 expected below.
        book.others = { { "a-ch", chapter("a-ch", { "Анна и Анне.", "Никого." }) } };
        const BookCharacter anna = book.add("Анна");
        // Here and for Борис below, indexed() comes after add() and before the tab is given the
        // character. Keep that order, because the expected tiles and the empty state depend on the
        // new name having been looked for in the text.
        book.indexed();
        QList<CharacterMention> revealed;
        CharacterMentionsTab tab(book.service.get(), anna, { { "c1", "Вторая" } },
            [&](const CharacterMention &mention) { revealed.append(mention); });
        tab.show();
        // "a-ch" sorts first and is not among the given chapters.
        QCOMPARE(sectionsOf(&tab), (QStringList { "a-ch:2", "c1:1" }));
        QCOMPARE(find<QLabel>(&tab, "character-mentions-summary")->text(),
            QStringLiteral("3 упоминания в 2 главах"));
        // Headings are shown in capitals. "Вторая" comes from the list given to the tab, while
        // "a-ch" has no entry there and gets the general word for a chapter.
        QVERIFY(texts(&tab, QString()).contains(QStringLiteral("ГЛАВА")));
        QVERIFY(texts(&tab, QString()).contains(QStringLiteral("ВТОРАЯ")));
        QWidget *tile = find(&tab, "character-mention-c1-b1-0");
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(revealed.size(), 1);
        QCOMPARE(revealed.first().chapterId(), QStringLiteral("c1"));

        // The text does not name Борис, so handing him to the same tab must replace the old
        // sections with the empty state.
        const BookCharacter boris = book.add("Борис");
        book.indexed();
        tab.setCharacter(boris);
        QVERIFY(find(&tab, "character-mentions-empty"));
        // The empty state gets no summary of zero mentions when the tab is resized.
        tab.resize(tab.width() + 20, tab.height() + 20);
        QCoreApplication::processEvents();
        QVERIFY(!find(&tab, "character-mentions-summary"));
    }

    // A name met thousands of times must not hold the tab up making every tile at once: the
    // list grows as it is scrolled, and at its end holds every mention and the summary.
    void aLongListGrowsAsItIsScrolled()
    {
        const QStringList lines(300, QStringLiteral("Анна ждала у окна."));
        CastScreens book(lines);
        book.others = { { "a-ch", chapter("a-ch", QStringList(60, QStringLiteral("Анне не спалось."))) } };
        const BookCharacter anna = book.add("Анна");
        book.indexed();
        QList<CharacterMention> revealed;
        CharacterMentionsTab tab(book.service.get(), anna, { { "c1", "Вторая" } },
            [&](const CharacterMention &mention) { revealed.append(mention); });
        tab.resize(600, 500);
        tab.show();
        // Searches again on each call, because the number of tiles changes while the list is
        // scrolled. The full list would be 300 + 60 = 360.
        const auto tiles = [&] {
            return tab.findChildren<QWidget *>(QRegularExpression("^character-mention-")).size();
        };
        QVERIFY(tiles() < 360);
        // The summary doubles as the sign that the list has been built to its end, so it must be
        // missing while tiles are still to come. The loop below relies on that to know when to
        // stop.
        QVERIFY(!find(&tab, "character-mentions-summary"));

        QScrollBar *bar = tab.verticalScrollBar();
        // Going to the end makes the list grow, which moves the end, so the maximum is read anew
        // on each pass and events are processed to let the growth happen. The cap of 100 keeps a
        // list that stops growing from hanging the test; the tile count then fails instead.
        for (int step = 0; step < 100 && !find(&tab, "character-mentions-summary"); ++step) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QCOMPARE(tiles(), 360);
        QCOMPARE(sectionsOf(&tab), (QStringList { "a-ch:60", "c1:300" }));
        QCOMPARE(find<QLabel>(&tab, "character-mentions-summary")->text(),
            QStringLiteral("360 упоминаний в 2 главах"));
        QWidget *last = find(&tab, "character-mention-c1-b300-0");
        QVERIFY(last);
        // A tile made a moment ago may have no size until the layout has run, and the click needs
        // a laid-out widget to land on.
        QTRY_VERIFY(last->height() > 0);
        QTest::mouseClick(last, Qt::LeftButton);
        QCOMPARE(revealed.size(), 1);
        QCOMPARE(revealed.first().blockId(), QStringLiteral("c1-b300"));
    }

    // A tall view takes more than one step to fill; every tile made on the way is laid out.
    void aTallViewFillsAndLaysOutEveryTile()
    {
        CastScreens book(QStringList(300, QStringLiteral("Анна ждала у окна.")));
        const BookCharacter anna = book.add("Анна");
        book.indexed();
        CharacterMentionsTab tab(book.service.get(), anna, {}, {});
        tab.resize(600, 3000);
        tab.show();
        const auto tiles = [&] {
            return tab.findChildren<QWidget *>(QRegularExpression("^character-mention-"));
        };
        // A positive maximum means the tiles have outgrown the 3000-pixel view, so filling has
        // gone far enough. Fewer than 300 tiles at that point shows that it also stopped there
        // instead of building the whole list.
        QTRY_VERIFY(tab.verticalScrollBar()->maximum() > 0);
        QVERIFY(tiles().size() < 300);
        // tiles() is called again on each attempt, so tiles added while waiting are checked as
        // well, and a single one left hidden or without height keeps the condition false.
        QTRY_VERIFY(std::ranges::all_of(tiles(), [](QWidget *tile) {
            return tile->isVisible() && tile->height() > 0;
        }));
    }

    // Snippets that wrap at a narrow width but not at the tab's own must not leave a blank tail:
    // scrolled to its end, the list shows its summary.
    void theEndOfALongListShowsItsSummary()
    {
        const QString line = QStringLiteral("Она вспоминала притихшую деревню. Анна долго стояла у окна и смотрела на реку.");
        CastScreens book(QStringList(40, line));
        // Together with the fixture's own chapter this makes four chapters of 40 mentions, long
        // enough to be built in several steps.
        for (const QString id : { "c2", "c3", "c4" })
            book.others.append({ id, chapter(id, QStringList(40, line)) });
        const BookCharacter anna = book.add("Анна");
        book.indexed();
        CharacterMentionsTab tab(book.service.get(), anna, {}, {});
        // The size belongs to the case: whether the snippets wrap depends on this width together
        // with the length of the line above. Changing either one may leave the test passing
        // without reaching the situation it describes.
        tab.resize(716, 677);
        tab.show();
        QScrollBar *bar = tab.verticalScrollBar();
        for (int step = 0; step < 100 && !find(&tab, "character-mentions-summary"); ++step) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QWidget *summary = find(&tab, "character-mentions-summary");
        QVERIFY(summary);
        // Wait until the layout has moved the summary below the tiles; before that its position
        // says nothing. The scroll range may have changed meanwhile, so the bar is sent to its end
        // once more before measuring.
        QTRY_VERIFY(summary->y() > 0);
        bar->setValue(bar->maximum());
        const int top = summary->mapTo(tab.viewport(), QPoint(0, 0)).y();
        // The whole label has to lie inside the viewport, both its top and its bottom edge. On
        // failure the message gives the measured top, which tells a label above the view from one
        // below it.
        QVERIFY2(top >= 0 && top + summary->height() <= tab.viewport()->height(),
            qPrintable(QString::number(top)));

        // Scrolling on at the end and resizing add nothing after the summary.
        for (int step = 0; step < 5; ++step) {
            // Stepping back 40 and returning makes the bar reach its end again, and the height
            // grows from 677 to 681 over the passes, so both triggers for adding content fire
            // after the list is complete.
            bar->setValue(bar->maximum() - 40);
            QCoreApplication::processEvents();
            bar->setValue(bar->maximum());
            tab.resize(716, 677 + step);
            QCoreApplication::processEvents();
        }
        QCOMPARE(tab.findChildren<QWidget *>(QStringLiteral("character-mentions-summary")).size(),
            qsizetype(1));
    }

    void relationshipsNeedTwoAndKeepTheirIdentity()
    {
        CastScreens book;
        const BookCharacter anna = book.add("Анна");
        // The tab is a child of the fixture's window, which therefore owns it. The sheet it opens
        // is looked up under that window and not under the tab.
        auto *tab = new CharacterRelationshipsTab(book.service.get(), anna, &book.window);
        tab->resize(600, 500);
        tab->show();
        QVERIFY(!find(tab, "character-add-relationship"));
        QVERIFY(texts(tab, QString()).contains(QStringLiteral(
            "Связь нужна двоим. Заведите ещё одного персонажа, и её можно будет описать.")));

        const BookCharacter boris = book.add("Борис");
        // Adding Борис does not by itself have to refresh the tab in this test; passing the same
        // character again makes it look at the cast anew, and now the button may appear.
        tab->setCharacter(anna);
        QTRY_VERIFY(pressable(tab, "character-add-relationship"));
        QVERIFY(press(tab, "character-add-relationship"));
        QTRY_VERIFY(pressable(&book.window, "character-relationship-submit"));
        // Description is the one thing filled in, with spaces around it that must be trimmed. The
        // kind, state, visibility and the other character are left as the sheet offers them, so
        // the checks below also fix those defaults: a stable friendship, not hidden, from Анна to
        // Борис.
        find<QLineEdit>(&book.window, "character-relationship-description")->setText("  Старая дружба ");
        QVERIFY(press(&book.window, "character-relationship-submit"));
        QTRY_COMPARE(book.service->relationships().size(), 1);
        const CharacterRelationship added = book.service->relationships().first();
        QCOMPARE(added.fromCharacterId(), anna.id());
        QCOMPARE(added.toCharacterId(), boris.id());
        QCOMPARE(added.kind(), RelationshipKind::friendship);
        QCOMPARE(added.state(), RelationshipState::stable);
        QCOMPARE(added.description(), QStringLiteral("Старая дружба"));
        QVERIFY(!added.hidden());

        tab->setCharacter(anna);
        QWidget *tile = find(tab, "character-relationship-" + added.id());
        QVERIFY(find(tile, "relationship-outgoing"));
        QTRY_VERIFY(pressable(tile, "relationship-swap"));
        QVERIFY(press(tile, "relationship-swap"));
        // Swapping edits the stored relationship in place: the ends change while the id and
        // creation time stay. Deleting it and adding a new one would fail here, and would also
        // break the lookup of the tile by its old id below.
        const CharacterRelationship swapped = book.service->relationships().first();
        QCOMPARE(swapped.id(), added.id());
        QCOMPARE(swapped.createdAt(), added.createdAt());
        QCOMPARE(swapped.fromCharacterId(), boris.id());
        tab->setCharacter(anna);
        QVERIFY(find(find(tab, "character-relationship-" + added.id()), "relationship-incoming"));
    }

    void factsMoveBetweenTheirSections()
    {
        CastScreens book;
        const BookCharacter anna = book.add("Анна");
        // The id is passed as the statement too, so the texts on screen can be compared directly
        // with the ids.
        const auto fact = [&](const QString &id, FactCertainty certainty) {
            return CharacterFact(id, anna.id(), id, FactSource::detected, certainty, fixtureTime());
        };
        // Confirmed and candidate facts alternate in storage, so a tab that merely listed them as
        // stored would show a, b, c, d. Grouping gives a, c and then b, d, with the stored order
        // kept inside both groups.
        settle(book.service->update(anna.copyWith({ .facts = QList<CharacterFact> {
            fact("fact-a", FactCertainty::confirmed), fact("fact-b", FactCertainty::candidate),
            fact("fact-c", FactCertainty::confirmed), fact("fact-d", FactCertainty::candidate) } })));
        CharacterFactsTab tab(book.service.get(), book.get(anna.id()));
        const auto shown = [&] { return texts(&tab, "character-fact-statement"); };
        QCOMPARE(shown(), (QStringList { "fact-a", "fact-c", "fact-b", "fact-d" }));
        // Confirmed and ignored from the tiles' own actions.
        auto *candidate = find(&tab, "character-fact-fact-b");
        auto actions = candidate->findChildren<QAbstractButton *>();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.first()->accessibleName(), QStringLiteral("Подтвердить"));
        actions.first()->click();
        // The actions change the stored character, while the tab holds the copy it was given, so
        // the test passes the fresh one in after both steps. The buttons are searched for again
        // for the same reason: the earlier pointers belong to fact-b's old tile.
        tab.setCharacter(book.get(anna.id()));
        actions = find(&tab, "character-fact-fact-d")->findChildren<QAbstractButton *>();
        QCOMPARE(actions.last()->accessibleName(), QStringLiteral("Игнорировать"));
        actions.last()->click();
        tab.setCharacter(book.get(anna.id()));
        // The confirmed candidate keeps its stored place among the confirmed facts.
        QCOMPARE(shown(), (QStringList { "fact-a", "fact-b", "fact-c" }));
        // With fact-b confirmed and fact-d ignored no candidate is left, so their section shows
        // its placeholder.
        QVERIFY(texts(&tab, QString()).contains(QStringLiteral("Агент пока не предложил новых фактов.")));
    }

    void aVoiceTraitIsKeptOnce()
    {
        CastScreens book;
        const BookCharacter anna = book.add("Анна");
        auto *tab = new CharacterVoiceTab(book.service.get(), anna, &book.window);
        tab->resize(600, 500);
        tab->show();
        // Both passes give the same answer, so the second must change nothing: one stored trait
        // and one chip. Waiting for the prompt to go before the next pass matters, because the
        // button can't be pressed again while the prompt is in the way.
        for (int i = 0; i < 2; ++i) {
            QTRY_VERIFY(pressable(tab, "character-add-trait"));
            QVERIFY(press(tab, "character-add-trait"));
            QTRY_VERIFY(find(&book.window, "character-text-prompt-field"));
            QVERIFY(answerPrompt(&book.window, "ворчит"));
            QTRY_VERIFY(!find(&book.window, "character-text-prompt-field"));
            tab->setCharacter(book.get(anna.id()));
        }
        QCOMPARE(book.get(anna.id()).voice().customTraits(), QStringList { "ворчит" });
        QCOMPARE(tab->findChildren<CharacterChip *>().size(), 1);

        // The ready-made traits are toggles named by their Russian label, and this one sets a flag
        // of its own instead of joining the custom list.
        QTRY_VERIFY(pressable(tab, "character-voice-Короткие фразы"));
        QVERIFY(press(tab, "character-voice-Короткие фразы"));
        QVERIFY(book.get(anna.id()).voice().shortSentences());
    }

    void anAliasAlreadyThereIsNotAddedAgain()
    {
        CastScreens book;
        const BookCharacter anna = book.add("Анна");
        settle(book.service->update(anna.copyWith({ .aliases = QStringList { "Аня" } })));
        showCharacterAliasesSheet(&book.window, book.service.get(), book.get(anna.id()));
        QTRY_VERIFY(pressable(&book.window, "character-alias-add"));
        // The first answer repeats the stored alias and the second is new, so the list must end as
        // "Аня", "Нюра" with the old one still in front.
        for (const QString &alias : { QStringLiteral("Аня"), QStringLiteral("Нюра") }) {
            QVERIFY(press(&book.window, "character-alias-add"));
            QTRY_VERIFY(find(&book.window, "character-text-prompt-field"));
            QVERIFY(answerPrompt(&book.window, alias));
            QTRY_VERIFY(!find(&book.window, "character-text-prompt-field"));
        }
        QCOMPARE(book.get(anna.id()).aliases(), (QStringList { "Аня", "Нюра" }));
        // A chip's name carries its position as well as the alias, counted from 0. The lookup
        // therefore also confirms that the new alias went to the end.
        QVERIFY(find(&book.window, "alias-1-Нюра"));
        QVERIFY(press(find(&book.window, "alias-0-Аня"), "character-chip-remove"));
        QCOMPARE(book.get(anna.id()).aliases(), QStringList { "Нюра" });
    }

    void theCanvasCardFallsBackToAPlainLine()
    {
        CastScreens book;
        BookCharacter anna = book.add("Анна", CharacterRole::protagonist);
        // Spaces alone must count as no description, so the text has to be trimmed before it is
        // tested for being empty. The same trimming turns " Тиха " into "Тиха".
        anna = anna.copyWith({ .description = QStringLiteral("   ") });
        QCOMPARE(characterCanvasBody(anna), QStringLiteral("Описание пока не заполнено."));
        QCOMPARE(characterCanvasBody(anna.copyWith({ .description = QStringLiteral(" Тиха ") })),
            QStringLiteral("Тиха"));
        // The card takes a point in screen coordinates, hence mapToGlobal. Its future stays open
        // until the card is answered, and pressing the open button ends it with true. The 4 is the
        // number of mentions shown, in a shortened word that needs no number forms.
        QFuture<bool> chosen = showCharacterCanvasCard(&book.window,
            book.window.mapToGlobal(QPoint(200, 200)), anna, 4, std::nullopt);
        QTRY_VERIFY(find(&book.window, "character-canvas-card"));
        QVERIFY(!find(&book.window, "character-canvas-aliases"));
        QCOMPARE(find(&book.window, "character-canvas-mentions")->findChildren<QLabel *>().last()->text(),
            QStringLiteral("4 упом."));
        QVERIFY(press(&book.window, "character-canvas-open"));
        QVERIFY(settle(chosen));
        QVERIFY(chosen.result());
    }
};

MORVANE_TEST(TestCharacterTabs)
#include "tst_character_tabs.moc"
