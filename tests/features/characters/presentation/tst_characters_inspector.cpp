// The characters section as the author uses it: the search and the role pills, what the list
// and the header show, and the small pieces every character screen shares (initials, colours).
#include "character_screens_fixture.h"
#include "features/characters/presentation/characters_inspector.h"
#include "features/characters/presentation/widgets/character_avatar.h"
#include "features/characters/presentation/widgets/character_row.h"
#include "features/characters/presentation/widgets/character_search_field.h"
#include "support/test_registry.h"

#include <QLabel>
#include <QLineEdit>

using namespace morvane;
using namespace morvane::test;

namespace {

// Starts from a plain character and changes just the role and summary, so the filter can be tested
// on values alone, without a book or a service.
BookCharacter person(const QString &id, const QString &name, CharacterRole role,
    const QStringList &aliases = {}, const QString &summary = {})
{
    BookCharacter::Fields fields = plainCharacter(id, name, aliases).fields();
    fields.role = role;
    fields.summary = summary;
    return BookCharacter(fields);
}

// The order of this list is part of the expectations, because filtering must keep it. "Магии"
// occurs in a summary alone and "Бегемот" as an alias alone, so a match on either can't come from
// the name.
const QList<BookCharacter> &cast()
{
    static const QList<BookCharacter> characters {
        person("char-1", "Пётр Алексеевич", CharacterRole::protagonist, { "Петя" }),
        person("char-2", "Воланд", CharacterRole::antagonist, {}, "Профессор чёрной магии"),
        person("char-3", "Кот", CharacterRole::custom, { "Бегемот" }),
        person("char-4", "Мастер", CharacterRole::supporting),
    };
    return characters;
}

QStringList ids(const QList<BookCharacter> &characters)
{
    QStringList out;
    for (const BookCharacter &character : characters)
        out.append(character.id());
    return out;
}

// Rows the panel has hidden are left out, so the result is the same whether a filter hides rows or
// removes them. The names come back in child order, which the test compares with the order of the
// cast.
QStringList shownRows(QWidget *root)
{
    QStringList out;
    for (CharacterRow *row : root->findChildren<CharacterRow *>()) {
        if (row->isVisibleTo(root))
            out.append(row->objectName());
    }
    return out;
}

} // namespace

class TestCharactersInspector : public QObject
{
    Q_OBJECT

private slots:
    void filtersKeepTheCastOrder_data()
    {
        QTest::addColumn<QString>("query");
        // The column is a plain int, so -1 stands for no role filter; the test turns it back into
        // an empty optional before calling filterCharacters.
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("expected");
        const QStringList all { "char-1", "char-2", "char-3", "char-4" };
        QTest::newRow("everyone") << "" << -1 << all;
        QTest::newRow("blank query") << "   " << -1 << all;
        // Trimmed and compared without regard to case, "ВОЛ" is found at the start of "Воланд";
        // part of a word is enough.
        QTest::newRow("name, any case, trimmed") << "  ВОЛ " << -1 << QStringList { "char-2" };
        QTest::newRow("alias") << "бегем" << -1 << QStringList { "char-3" };
        QTest::newRow("summary only") << "магии" << -1 << QStringList { "char-2" };
        // "петр" with е does not match "Пётр" with ё, as the two letters are kept apart.
        QTest::newRow("no folding of ё") << "петр" << -1 << QStringList();
        QTest::newRow("role") << "" << int(CharacterRole::antagonist) << QStringList { "char-2" };
        QTest::newRow("role and query") << "петр" << int(CharacterRole::supporting)
                                        << QStringList();
        // "кот" does match char-3, but that character's role is custom, so the supporting filter
        // drops it.
        QTest::newRow("custom role only under all") << "кот" << int(CharacterRole::supporting)
                                                    << QStringList();
    }
    void filtersKeepTheCastOrder()
    {
        QFETCH(QString, query);
        QFETCH(int, role);
        QFETCH(QStringList, expected);
        const std::optional<CharacterRole> filter
            = role < 0 ? std::nullopt : std::optional(CharacterRole(role));
        QCOMPARE(ids(filterCharacters(cast(), query, filter)), expected);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("blank") << "   " << "?";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("one word in lower case") << "захар" << "З";
        // Just the first two words give a letter, raised to upper case, so "Каренина" adds
        // nothing. The double space must not count as an empty word between them.
        QTest::newRow("three words") << "Анна  аркадьевна Каренина" << "АА";
        // The letter and its accent are two code units but one visible character, so taking the
        // first QChar would lose the accent. A name of one word gives one initial.
        QTest::newRow("combining mark stays with its letter") << "е\u0301ж" << "Е\u0301";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(characterInitials(name), initials);
    }

    void colourDependsOnTheIdAlone()
    {
        // The second id is put together at run time, so the two strings are equal in value but not
        // the same object; the colour must follow the value.
        QCOMPARE(characterColour("char-abc"), characterColour(QString("char-") + "abc"));
        QSet<QRgb> seen;
        for (int i = 0; i < 60; ++i)
            seen.insert(characterColour(QStringLiteral("char-%1").arg(i)).rgb());
        // The ids spread over the whole palette.
        QCOMPARE(seen.size(), 7);
    }

    void panelFollowsTheCastAndKeepsItsFilter()
    {
        CastScreens book({ "Анна вошла, Анна ушла." });
        int created = 0;
        QList<QString> opened;
        auto *panel = new CharactersInspector({ .characters = book.service.get(),
                                                  .selectedId = std::nullopt,
                                                  .onCreate = [&] { ++created; },
                                                  .onOpen = [&](const BookCharacter &c) {
                                                      opened.append(c.id());
                                                  } },
            &book.window);
        panel->resize(380, 700);
        panel->show();
        auto *empty = find<QLabel>(panel, "characters-empty");
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(),
            QStringLiteral("Заведите первого персонажа — упоминания в тексте найдутся автоматически."));
        // The empty cast reads the same whatever is searched.
        find<QLineEdit>(panel, "character-search-field")->setText("кто-то");
        QVERIFY(empty->text().startsWith(QStringLiteral("Заведите")));

        const BookCharacter anna = book.add("Анна", CharacterRole::protagonist);
        const BookCharacter boris = book.add("Борис");
        book.indexed();
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("По этому запросу никого нет."));
        // The header counts the whole cast, not the rows left by the search or the role: it reads
        // 2 here with an empty list and again under the pill below.
        QCOMPARE(find<QLabel>(panel, "characters-count")->text(), QStringLiteral("2"));

        find<QLineEdit>(panel, "character-search-field")->setText("");
        QTRY_COMPARE(shownRows(panel),
            (QStringList { "character-inspector-" + anna.id(), "character-inspector-" + boris.id() }));
        // Only a character the text names shows a count.
        QWidget *annaRow = find(panel, "character-inspector-" + anna.id());
        QWidget *borisRow = find(panel, "character-inspector-" + boris.id());
        // The one line of text names Анна twice, hence 2. Борис is not in it, and his row has no
        // count label at all instead of a zero.
        QCOMPARE(find<QLabel>(annaRow, "character-row-mentions")->text(), QStringLiteral("2"));
        QVERIFY(!find<QLabel>(borisRow, "character-row-mentions"));

        QVERIFY(press(panel, "character-role-pill-Главные"));
        QTRY_COMPARE(shownRows(panel), QStringList { "character-inspector-" + anna.id() });
        QCOMPARE(find<QLabel>(panel, "characters-count")->text(), QStringLiteral("2"));
        // Pressing the selected pill again keeps the filter.
        QVERIFY(press(panel, "character-role-pill-Главные"));
        QVERIFY(find<QAbstractButton>(panel, "character-role-pill-Главные")->isChecked());
        // A change of the cast keeps the search and the filter.
        book.add("Андрей", CharacterRole::protagonist);
        // Андрей is a protagonist, so he passes the filter still in force and joins Анна, while
        // Борис stays out: two rows, but three in the header.
        QTRY_COMPARE(shownRows(panel).size(), 2);
        QCOMPARE(find<QLabel>(panel, "characters-count")->text(), QStringLiteral("3"));

        QVERIFY(press(panel, "create-character"));
        QCOMPARE(created, 1);
        // The row is looked up afresh because the cast has changed since `annaRow` was taken, and
        // the panel may have replaced its rows.
        QTest::mouseClick(find(panel, "character-inspector-" + anna.id()), Qt::LeftButton);
        QCOMPARE(opened, QStringList { anna.id() });
        // Selection is set from outside through the panel, and the matching row has to pick it up;
        // the check finds that row by its id once more.
        panel->setSelectedId(anna.id());
        QTRY_VERIFY(find<CharacterRow>(panel, "character-inspector-" + anna.id())->isSelected());
    }
};

MORVANE_TEST(TestCharactersInspector)
#include "tst_characters_inspector.moc"
