/*
 * Tests how mentions of characters are found in chapter text, by a full build of the index and by
 * a scanner that keeps earlier results. The full build is the yardstick: after a change the
 * scanner's index must equal one built afresh from the same book and cast. A running count of
 * blocks read then shows that the scanner did not reach that result by reading everything again.
 * Mentions are turned into short strings so that surface, offsets and kind are compared at once.
 */
#include "cast_fixture.h"
#include "features/characters/domain/character_mention.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// "surface@start-end:kind" per mention, in index order.
QStringList describe(const QList<CharacterMention> &mentions)
{
    QStringList lines;
    for (const CharacterMention &m : mentions)
        lines.append(QStringLiteral("%1@%2-%3:%4")
                         .arg(m.surface())
                         .arg(m.start())
                         .arg(m.end())
                         .arg(QLatin1StringView(mentionMatchName(m.match()))));
    return lines;
}

} // namespace

class TestCharacterMention : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this first and then runs findsNameForms() once per row. The column names must
    // match the QFETCH names there.
    void findsNameForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("aliases");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Matching ignores case, and a form that differs from the name itself is reported as
        // inflected.
        QTest::newRow("case forms")
            << "Анна" << QStringList() << "Анна, Анны, Анне, Анну, Анной и снова анне."
            << QStringList({ "Анна@0-4:name", "Анны@6-10:inflected", "Анне@12-16:inflected",
                   "Анну@18-22:inflected", "Анной@24-29:inflected", "анне@38-42:inflected" });
        QTest::newRow("alias and its form")
            << "Анна" << QStringList({ "Аня" }) << "Аню звали Аня; АННУ нет."
            << QStringList({ "Аню@0-3:inflected", "Аня@10-13:alias", "АННУ@15-19:inflected" });
        // A letter, digit or underscore next to the name spoils the match, but a hyphen does not.
        // Only the last name passes, at 31, after four words that merely contain it.
        QTest::newRow("inside other words")
            << "Анна" << QStringList() << "Аннушка, Ганна, Анна_2, 2Анна, Анна-Мария"
            << QStringList({ "Анна@31-35:name" });
        // The first two words are taken as one mention of the full name, so the alias inside them
        // is not counted again.
        QTest::newRow("longer phrase first")
            << "Анна Каренина" << QStringList({ "Анна" }) << "Анна Каренина и Анна"
            << QStringList({ "Анна Каренина@0-13:name", "Анна@16-20:alias" });
        // The word is both the name and a case form of the alias; the name wins and the word is
        // reported once.
        QTest::newRow("name also a form keeps name")
            << "Анны" << QStringList({ "Анна" }) << "Анны" << QStringList({ "Анны@0-4:name" });
        // An emoji takes two UTF-16 units, so the first name starts at 2 + 1 = 3. The combining
        // accent after it neither blocks the match nor belongs to its range.
        QTest::newRow("offsets in UTF-16")
            << "Анна" << QStringList() << "😀 Анна\u0301 🙂Анну"
            << QStringList({ "Анна@3-7:name", "Анну@11-15:inflected" });
        // One-letter names and blank aliases are not searched for, since they would match ordinary
        // words.
        QTest::newRow("one letter names")
            << "Я" << QStringList({ "", " " }) << "Я и я" << QStringList();
        // The letters ё and е are kept apart, so the spelling with е is no mention.
        QTest::newRow("ё in name")
            << "Пётр" << QStringList() << "ПЁТР и Петр" << QStringList({ "ПЁТР@0-4:name" });
    }
    void findsNameForms()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, aliases);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const CharacterMentionIndex index = buildCharacterMentionIndex(
            { { "c1", chapter("c1", { text }) } }, { plainCharacter("char-1", name, aliases) });
        QCOMPARE(describe(index.mentionsFor("char-1")), expected);
        // Holds for the row without matches as well: a character in the cast has an entry even
        // when its total is zero.
        QVERIFY(index.hasEntryFor("char-1"));
        QCOMPARE(index.totalFor("char-1"), expected.size());
    }

    void snippetsAndOrder()
    {
        // The snippet starts 24 characters before the name, which cuts a word in the middle here,
        // and the run of three line-break characters becomes one space.
        const QString longLine = QStringLiteral("Это очень длинное начало строки, потом Анна\r\n\n"
                                                "ушла домой");
        const CharacterMentionIndex index = buildCharacterMentionIndex(
            {
                { "c9", chapter("c9", { "Анна пришла." }) },
                { "c10", chapter("c10", { "Пусто.", "Там была Анна.", longLine }) },
            },
            { plainCharacter("char-1", "Анна"), plainCharacter("char-2", "Борис") });
        const QList<CharacterMention> mentions = index.mentionsFor("char-1");
        QCOMPARE(mentions.size(), 3);
        // By chapter id as text ("c10" before "c9"), whatever the book's order.
        QCOMPARE(mentions[0].chapterId(), QStringLiteral("c10"));
        QCOMPARE(mentions[0].blockId(), QStringLiteral("c10-b2"));
        QCOMPARE(mentions[0].snippet(), QStringLiteral("Там была Анна."));
        QCOMPARE(mentions[1].snippet(), QStringLiteral("ое начало строки, потом Анна ушла домой"));
        QCOMPARE(mentions[2].snippet(), QStringLiteral("Анна пришла."));
        // The range follows the same text order as the mentions, so it runs from c10 to c9.
        QCOMPARE(index.rangeFor("char-1"),
            std::make_pair(std::optional<QString>("c10"), std::optional<QString>("c9")));
        // A character without mentions has an entry with both ends of its range empty, which
        // differs from having no entry.
        QCOMPARE(index.rangeFor("char-2"),
            std::make_pair(std::optional<QString>(), std::optional<QString>()));
        QCOMPARE(index.totalFor("char-2"), 0);
        QVERIFY(index.hasEntryFor("char-2"));
        // The chapter list, unlike the mentions, keeps the order of the book.
        QCOMPARE(index.chapters(), QStringList({ "c9", "c10" }));
        QCOMPARE(index.charactersIn("c10"), QStringList({ "char-1" }));
    }

    // Each character's matches are its own: a shared word is a mention of both.
    void charactersSharingAWord()
    {
        const CharacterMentionIndex index
            = buildCharacterMentionIndex({ { "c1", chapter("c1", { "Иван Петров и Иван" }) } },
                { plainCharacter("char-1", "Иван Петров"), plainCharacter("char-2", "Иван") });
        // Here the first word belongs to the longer name, yet it still counts for the other
        // character, because phrases compete only within one character.
        QCOMPARE(describe(index.mentionsFor("char-1")), QStringList({ "Иван Петров@0-11:name" }));
        QCOMPARE(describe(index.mentionsFor("char-2")),
            QStringList({ "Иван@0-4:name", "Иван@14-18:name" }));
        QCOMPARE(index.charactersIn("c1"), QStringList({ "char-1", "char-2" }));
    }

    // The scanner reads only what changed and gives what a fresh build gives.
    void scannerReusesUnchangedChapters()
    {
        CharacterMentionScanner scanner;
        QList<BookCharacter> cast { plainCharacter("char-1", "Анна") };
        ChapterDocumentList book { { "c1", chapter("c1", { "Анна" }) },
            { "c2", chapter("c2", { "Анну" }) } };
        QCOMPARE(scanner.build(book, cast), buildCharacterMentionIndex(book, cast));
        // The chapter keeps its id but gets new text and one more block, so a result stored under
        // the id alone would be stale.
        book[1].second = chapter("c2", { "Нет её", "Анной" });
        QCOMPARE(scanner.build(book, cast), buildCharacterMentionIndex(book, cast));
        cast.append(plainCharacter("char-2", "Её", { "Нет" }));
        const CharacterMentionIndex withTwo = scanner.build(book, cast);
        QCOMPARE(withTwo, buildCharacterMentionIndex(book, cast));
        // Both mentions come from one block: the alias at its start and the name after it.
        QCOMPARE(withTwo.totalFor("char-2"), 2);
        // The mentions of a removed chapter must leave the index too.
        book.removeFirst();
        QCOMPARE(scanner.build(book, cast), buildCharacterMentionIndex(book, cast));
    }

    // Inside a chapter only the blocks whose text changed are scanned; what they held is told
    // block by block, and a new name makes every block be read again.
    void scannerReadsOnlyChangedBlocks()
    {
        CharacterMentionScanner scanner;
        QList<BookCharacter> cast { plainCharacter("char-1", "Анна"),
            plainCharacter("char-2", "Борис") };
        ChapterDocumentList book { { "c1", chapter("c1", { "Анна", "Борис и Анна", "Никого" }) },
            { "c2", chapter("c2", { "Анну", "Бориса" }) } };
        scanner.build(book, cast);
        // Three blocks in c1 and two in c2. The count runs on over the scanner's life and is not
        // reset by a build.
        QCOMPARE(scanner.blocksRead(), 5);
        // After a first build there is no block list to give. This empty optional differs from the
        // empty set below, which says that nothing changed.
        QCOMPARE(scanner.changedBlocksOf("c1"), std::nullopt);

        // One block typed in, another chapter as it was: one block read.
        QList<MorvaneBlock> blocks = book[0].second.blocks();
        // The block keeps its id, so the change can be seen only in its text.
        blocks[2] = MorvaneBlock::plain("c1-b3", MorvaneBlockType::paragraph, "Никого, кроме Анны");
        book[0].second = MorvaneDocument("c1", "c1", blocks);
        QVERIFY(scanner.update("c1", book[0].second, cast));
        QCOMPARE(scanner.blocksRead(), 6);
        QCOMPARE(scanner.index(), buildCharacterMentionIndex(book, cast));
        QCOMPARE(scanner.changedBlocksOf("c1"), QSet<QString>({ "c1-b3" }));
        QCOMPARE(scanner.changedBlocksOf("c2"), QSet<QString>());
        // Mentions are grouped by character and not by position, so the one at 8 comes before the
        // one at 0.
        QCOMPARE(describe(scanner.mentionsInBlock("c1", "c1-b2")),
            QStringList({ "Анна@8-12:name", "Борис@0-5:name" }));

        // A block gone and one rebuilt with the same text: nothing read, the gone one told.
        blocks.removeFirst();
        // This is a new block object with the old id and text; what counts is the text, so its
        // stored mentions are used again.
        blocks[0] = MorvaneBlock::plain("c1-b2", MorvaneBlockType::paragraph, "Борис и Анна");
        book[0].second = MorvaneDocument("c1", "c1", blocks);
        QVERIFY(scanner.update("c1", book[0].second, cast));
        QCOMPARE(scanner.blocksRead(), 6);
        QCOMPARE(scanner.index(), buildCharacterMentionIndex(book, cast));
        QCOMPARE(scanner.changedBlocksOf("c1"), QSet<QString>({ "c1-b1" }));

        // Two blocks under one id both count, and are read again next time.
        blocks.append(MorvaneBlock::plain("c1-b2", MorvaneBlockType::paragraph, "Анна"));
        book[0].second = MorvaneDocument("c1", "c1", blocks);
        QVERIFY(scanner.update("c1", book[0].second, cast));
        QCOMPARE(scanner.index(), buildCharacterMentionIndex(book, cast));
        // Three in c1, one for each of its blocks, and one in c2.
        QCOMPARE(scanner.index().totalFor("char-1"), 4);

        // A copy reads on its own; the original keeps what it had.
        CharacterMentionScanner copy = scanner;
        QVERIFY(copy.update("c2", chapter("c2", { "Никого" }), cast));
        // The copy lost the mention in c2 and keeps the one in c1, while the original still has
        // both.
        QCOMPARE(copy.index().totalFor("char-2"), 1);
        QCOMPARE(scanner.index().totalFor("char-2"), 2);

        // A new alias: one chapter alone cannot be brought up to date, the build reads all.
        cast[1] = plainCharacter("char-2", "Борис", { "Боря" });
        // False means the caller has to run a full build, because the stored mentions of other
        // chapters do not cover the new alias.
        QVERIFY(!scanner.update("c1", book[0].second, cast));
        const qsizetype before = scanner.blocksRead();
        QCOMPARE(scanner.build(book, cast), buildCharacterMentionIndex(book, cast));
        // By now c1 has three blocks, two of them under one id, and c2 has two. The difference is
        // used because the count at the repeated id was not fixed above.
        QCOMPARE(scanner.blocksRead() - before, 5);
    }
};

MORVANE_TEST(TestCharacterMention)
#include "tst_character_mention.moc"
