// A character's details sheet as the author types in it: nothing typed is lost when the sheet
// closes or another tab opens, a save writes only what the author changed, the name follows its
// rules, and the sheet keeps to the room beside the panel.
#include "character_screens_fixture.h"
#include "features/characters/presentation/character_details_sheet.h"
#include "features/characters/presentation/character_overview_tab.h"
#include "features/characters/presentation/widgets/character_sheet_field.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

using namespace morvane;
using namespace morvane::test;

namespace {

// The order of the members matters: anna is added through book, and open() needs both the window
// and anna's id. They are destroyed in reverse, so the sheet controller goes before the window it
// lies over.
struct Details
{
    CastScreens book;
    BookCharacter anna = book.add("Анна");
    CharacterDetailsSheetController sheet = open();

    // Returns a new controller over the same cast, so assigning it to sheet shows the character as
    // stored at that moment.
    CharacterDetailsSheetController open()
    {
        return showCharacterDetailsSheet(&book.window, book.service.get(), anna.id(),
            { 400, 8, 8 }, { { "c1", "Первая" } }, {});
    }
    CharacterDetailCard *card() const { return sheet.card(); }
    // Null when a tab other than the overview is open or the key is unknown. The card itself must
    // still exist, because it is dereferenced without a check.
    GrowingTextEdit *field(const QString &key) const
    {
        auto *overview = qobject_cast<CharacterOverviewTab *>(card()->tabContent());
        return overview && overview->field(key) ? overview->field(key)->editor() : nullptr;
    }
    QLineEdit *name() const { return find<QLineEdit>(card(), "character-name-field"); }
    // Asks the service each time, since anna is a copy from the moment of creation and does not
    // follow later changes. The character must still exist; after a removal, ask the service
    // directly.
    BookCharacter stored() const { return book.get(anna.id()); }
};

} // namespace

class TestCharacterDetails : public QObject
{
    Q_OBJECT

private slots:
    void typingIsWrittenWhenTheSheetClosesAndShownWhenItOpens()
    {
        Details details;
        QVERIFY(details.card());
        typeInto(details.field("goal"), "Вернуть сад");
        // Typing alone writes nothing yet: the save waits for a pause.
        QCOMPARE(details.stored().goal(), QString());
        // Closed at once, well inside the pause before a save.
        details.sheet.close();
        QCOMPARE(details.stored().goal(), QStringLiteral("Вернуть сад"));
        // A second close on the same controller has to be harmless.
        details.sheet.close();

        details.sheet = details.open();
        QCOMPARE(details.field("goal")->toPlainText(), QStringLiteral("Вернуть сад"));
    }

    void typingIsWrittenBeforeAnotherTabOpens()
    {
        Details details;
        typeInto(details.field("fear"), "Темноты");
        // Typed at the end of the name already in the field, so "Анна" becomes "Анна-Мария".
        typeInto(details.name(), "-Мария");
        QVERIFY(press(details.card(), "character-tab-Факты"));
        QCOMPARE(details.card()->selectedTab(), CharacterTab::facts);
        // Compared without waiting, because the change of tab itself must write the pending text
        // before the old fields go.
        QCOMPARE(details.stored().fear(), QStringLiteral("Темноты"));
        QCOMPARE(details.stored().name(), QStringLiteral("Анна-Мария"));
        QVERIFY(find(details.card(), "character-facts-list"));
    }

    void aSaveKeepsWhatChangedElsewhereMeanwhile()
    {
        Details details;
        QSignalSpy writes(&details.book.characters, &BookCharacters::changed);
        typeInto(details.field("goal"), "Уехать");
        typeInto(details.field("fear"), "Поезда");
        // The agent changes other fields while the author's typing waits.
        details.book.service->update(details.stored().copyWith(
            { .aliases = QStringList { "Аня" }, .summary = QStringLiteral("Жена сановника") }));
        // This one write is the agent's; the two typed fields are still pending.
        QCOMPARE(writes.size(), 1);
        QTRY_COMPARE(details.stored().goal(), QStringLiteral("Уехать"));
        // Both fields in one write, and the agent's change is still there.
        QCOMPARE(writes.size(), 2);
        QCOMPARE(details.stored().fear(), QStringLiteral("Поезда"));
        QCOMPARE(details.stored().summary(), QStringLiteral("Жена сановника"));
        QCOMPARE(details.stored().aliases(), QStringList { "Аня" });
        // The card shows the new alias but leaves the fields as the author left them.
        QCOMPARE(find<QLabel>(details.card(), "character-aliases-text")->text(),
            QStringLiteral("Аня"));
        // The stored summary has text while its field stays blank. That is harmless only because a
        // save skips fields the author did not touch; writing the whole form would have erased the
        // agent's summary.
        QCOMPARE(details.field("summary")->toPlainText(), QString());
    }

    void theNameIsWrittenOnceTrimmedAndNeverBlank()
    {
        Details details;
        QSignalSpy writes(&details.book.characters, &BookCharacters::changed);
        details.name()->selectAll();
        // The space replaces the selected name and Backspace then removes it, which leaves the
        // field empty through real key events.
        typeInto(details.name(), " ");
        QTest::keyClick(details.name(), Qt::Key_Backspace);
        QCOMPARE(details.name()->text(), QString());
        // Saves at once instead of waiting for the pause. A blank name is dropped, so the stored
        // one stays and no write is counted.
        details.card()->flush();
        QCOMPARE(details.stored().name(), QStringLiteral("Анна"));
        QCOMPARE(writes.size(), 0);

        // Trimmed, this equals the stored name, so there is nothing to write.
        typeInto(details.name(), "  Анна ");
        details.card()->flush();
        QCOMPARE(writes.size(), 0);

        details.name()->selectAll();
        typeInto(details.name(), "Ольга");
        QTRY_COMPARE(details.stored().name(), QStringLiteral("Ольга"));
        // Five letters typed, one write: the pause gathers them.
        QCOMPARE(writes.size(), 1);
        // The header follows a rename from elsewhere only in what it does not edit.
        details.book.service->update(details.stored().copyWith({ .name = QStringLiteral("Оля") }));
        QCOMPARE(details.name()->text(), QStringLiteral("Ольга"));
    }

    void anOwnFieldKeepsWhatIsTypedThroughARename()
    {
        Details details;
        QWidget *window = &details.book.window;
        // Waits for the prompt to go after submitting, so that the next search cannot find the old
        // one. A failed check returns from the lambda alone; the failure is recorded, but the test
        // body runs on.
        const auto answer = [window](const QString &text) {
            QTRY_VERIFY(window->findChild<QLineEdit *>("character-text-prompt-field"));
            window->findChild<QLineEdit *>("character-text-prompt-field")->setText(text);
            QVERIFY(press(window, "character-text-prompt-submit"));
            QTRY_VERIFY(!window->findChild<QLineEdit *>("character-text-prompt-field"));
        };
        QVERIFY(press(details.card(), "character-add-custom-field"));
        answer("Город");
        QTRY_COMPARE(details.stored().customFields().size(), 1);
        const CharacterCustomField added = details.stored().customFields().first();
        QCOMPARE(added.label(), QStringLiteral("Город"));
        QWidget *row = find(details.card(), "character-custom-field-" + added.id());
        QTRY_VERIFY(row && row->isVisible());
        typeInto(row->findChild<GrowingTextEdit *>(), "Тверь");
        // Renamed before the value's pause ends: the value goes with the new name.
        QVERIFY(press(row, "character-custom-field-rename"));
        QTRY_COMPARE(window->findChild<QLineEdit *>("character-text-prompt-field")->text(),
            QStringLiteral("Город"));
        answer("Родной город");
        QTRY_COMPARE(details.stored().customFields().first().label(), QStringLiteral("Родной город"));
        QCOMPARE(details.stored().customFields().first().value(), QStringLiteral("Тверь"));
        // The same id shows that a rename edits the field in place and does not replace it with a
        // new one.
        QCOMPARE(details.stored().customFields().first().id(), added.id());

        // Looked up again, so the test does not rely on the row widget surviving the rename.
        row = find(details.card(), "character-custom-field-" + added.id());
        QTRY_VERIFY(pressable(row, "character-custom-field-delete"));
        QVERIFY(press(row, "character-custom-field-delete"));
        // Deleting an own field asks no question and is stored at once, unlike deleting the
        // character.
        QVERIFY(details.stored().customFields().isEmpty());
    }

    void aDeletedCharacterLeavesTheSheetEmpty()
    {
        Details details;
        settle(details.book.service->remove(details.anna.id()));
        // The card goes with the character, but the sheet stays open and empty until it is closed.
        QVERIFY(!details.card());
        QVERIFY(!details.sheet.isClosed());
        QVERIFY(find(&details.book.window, "character-details-sheet-surface")->isVisible());
        details.sheet.close();
        QTRY_VERIFY(!find(&details.book.window, "character-details-sheet"));
    }

    void deletingAsksOverTheCardAndThenCloses()
    {
        Details details;
        const BookCharacter boris = details.book.add("Борис");
        // Tied to Anna so that her removal has a relationship to take along; Boris himself must
        // remain.
        settle(details.book.service->addRelationship(relationship("rel-1", details.anna.id(), boris.id())));
        QVERIFY(press(details.card(), "character-delete"));
        QWidget *window = &details.book.window;
        QTRY_VERIFY(pressable(window, "character-confirm-submit"));
        // The question covers the card, not the window.
        QVERIFY(find(window, "character-details-sheet-surface")
                    ->isAncestorOf(find(window, "character-confirm-submit")));
        QVERIFY(press(window, "character-confirm-submit"));
        QTRY_VERIFY(details.sheet.isClosed());
        QVERIFY(!details.book.service->get(details.anna.id()));
        QVERIFY(details.book.service->relationships().isEmpty());
        QVERIFY(details.book.service->get(boris.id()));
    }

    void mentionCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // Russian picks the noun form by the last digit, except for 11 to 14. So 21 and 101 go
        // with 1, and 24 goes with 2, but 11, 12 and 14 take the third form along with 0 and 25.
        for (const int n : { 1, 21, 101 })
            QTest::addRow("%d", n) << n << QString::number(n) + " упоминание";
        for (const int n : { 2, 24 })
            QTest::addRow("%d", n) << n << QString::number(n) + " упоминания";
        for (const int n : { 0, 11, 12, 14, 25 })
            QTest::addRow("%d", n) << n << QString::number(n) + " упоминаний";
    }
    void mentionCount()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(characterMentionCount(count), text);
    }

    void sheetKeepsToTheRoomBesideThePanel_data()
    {
        QTest::addColumn<QSize>("host");
        QTest::addColumn<QRect>("box");
        // The right edge is the host's width less 400, and the left edge is that less the sheet's
        // width. Wide: 1600 - 400 = 1200, and 720 fits, so the left is 480. Narrow: the edge is at
        // 500, so the width shrinks to 492 to keep 8 free on the left. No room: the edge is at -20
        // and the width stops at 0, never negative. The height is the host's less 20 above and 20
        // below.
        QTest::newRow("wide") << QSize(1600, 900) << QRect(1600 - 400 - 720, 20, 720, 860);
        QTest::newRow("narrow") << QSize(900, 700) << QRect(8, 20, 900 - 400 - 8, 660);
        QTest::newRow("no room") << QSize(380, 700) << QRect(-20, 20, 0, 660);
    }
    void sheetKeepsToTheRoomBesideThePanel()
    {
        QFETCH(QSize, host);
        QFETCH(QRect, box);
        QCOMPARE(characterSheetGeometry(host, { 400, 20, 20 }), box);
    }
};

MORVANE_TEST(TestCharacterDetails)
#include "tst_character_details.moc"
