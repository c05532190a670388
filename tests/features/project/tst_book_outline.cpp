/*
 * Checks that a BookOutline finds chapters by exact id and renames them without changing their
 * order, and that ChapterRef compares by title as well as id.
 */
#include "features/project/domain/book_outline.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

class TestBookOutline : public QObject
{
    Q_OBJECT

private slots:
    void renamesEveryChapterOfAnIdInPlace()
    {
        // c1 stands at positions 0 and 2, so a rename that stopped at the first match would leave
        // "Дубль" in place.
        const BookOutline outline({ ChapterRef("c1", "Один"), ChapterRef("c2", "Два"),
            ChapterRef("c1", "Дубль"), ChapterRef("c3", "Три") });
        const BookOutline renamed = outline.renamed("c1", "Первая");
        QCOMPARE(renamed.chapters(),
            QList<ChapterRef>({ ChapterRef("c1", "Первая"), ChapterRef("c2", "Два"),
                ChapterRef("c1", "Первая"), ChapterRef("c3", "Три") }));
        // renamed returns a new outline; the one it was called on keeps its titles.
        QCOMPARE(outline.chapters().at(0).title(), QStringLiteral("Один"));
        QCOMPARE(outline.renamed("missing", "Х"), outline);
        QVERIFY(!(renamed == outline));
        QVERIFY(outline.contains("c3"));
        QVERIFY(!outline.contains("C3"));
        QCOMPARE(outline.indexOf("c2"), 1);
        QCOMPARE(outline.indexOf("none"), -1);
    }

    void chapterRefTextForm()
    {
        QCOMPARE(ChapterRef("chapter-1", "Глава «Сад»").toString(),
            QStringLiteral("ChapterRef(chapter-1, \"Глава «Сад»\")"));
        QVERIFY(!(ChapterRef("a", "x") == ChapterRef("a", "y")));
        QCOMPARE(qHash(ChapterRef("a", "x")), qHash(ChapterRef("a", "x")));
    }
};

MORVANE_TEST(TestBookOutline)
#include "tst_book_outline.moc"
