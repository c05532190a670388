/*
 * Checks the functions behind a book's chapter outline: short word counts, Russian plurals, the
 * drop position of a dragged chapter, page numbering and page titles. The table tests come in
 * pairs: Qt Test runs the function ending in _data first, then its partner once per row, fetching
 * the columns by name. The two outline tests build whole outlines from the same four chapters and
 * vary the page counts, the open chapter and the set of estimated chapters. No state passes
 * between tests, so their order does not matter.
 */
#include "features/workspace/domain/navigation_outline.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// Ids a to d in book order. The outline tests depend on that order: entries[1] is b, and a
// chapter's first page follows from the counts of those before it.
QList<NavigationChapter> fourChapters()
{
    return { { QStringLiteral("a"), QStringLiteral("Начало") },
        { QStringLiteral("b"), QStringLiteral("Дорога") },
        { QStringLiteral("c"), QStringLiteral("Сад") },
        { QStringLiteral("d"), QStringLiteral("Конец") } };
}

} // namespace

class TestNavigationOutline : public QObject
{
    Q_OBJECT

private slots:
    void compactWordCounts_data()
    {
        // Qt Test checks the type of a streamed value against its column, so the numbers need the
        // qint64 cast; a bare 0 would be an int and fail.
        QTest::addColumn<qint64>("words");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
        QTest::newRow("999") << qint64(999) << QStringLiteral("999");
        // From 1000 on the number is given in thousands: 1000 and 1500 keep one decimal, even a
        // zero, while 12345 becomes 12 with none.
        QTest::newRow("1000") << qint64(1000) << QStringLiteral("1.0 тыс.");
        QTest::newRow("1500") << qint64(1500) << QStringLiteral("1.5 тыс.");
        QTest::newRow("12 345") << qint64(12345) << QStringLiteral("12 тыс.");
        QTest::newRow("a novel") << qint64(480000) << QStringLiteral("480 тыс.");
    }
    void compactWordCounts()
    {
        QFETCH(qint64, words);
        QFETCH(QString, shown);
        QCOMPARE(compactNumber(words), shown);
    }

    void pagePlurals_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("word");
        // 21 takes the same form as 1, but 11 and 112 are decided by their last two digits, 11 and
        // 12, and take the same form as 5.
        QTest::newRow("1") << 1 << QStringLiteral("страница");
        QTest::newRow("21") << 21 << QStringLiteral("страница");
        QTest::newRow("3") << 3 << QStringLiteral("страницы");
        QTest::newRow("11") << 11 << QStringLiteral("страниц");
        QTest::newRow("112") << 112 << QStringLiteral("страниц");
        QTest::newRow("5") << 5 << QStringLiteral("страниц");
    }
    void pagePlurals()
    {
        QFETCH(int, count);
        QFETCH(QString, word);
        QCOMPARE(pagesWord(count), word);
    }

    void metricsLine_data()
    {
        QTest::addColumn<qint64>("words");
        QTest::addColumn<int>("chapters");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("line");
        // The noun follows the full number, not the shortened one: 1500 is printed as 1.5 but
        // takes the form for many.
        QTest::newRow("thousands") << qint64(1500) << 1 << 21
                                   << QStringList { "1.5 тыс. слов", "1 глава", "21 страница" };
        QTest::newRow("few") << qint64(4) << 3 << 2
                             << QStringList { "4 слова", "3 главы", "2 страницы" };
        QTest::newRow("teens") << qint64(111) << 12 << 11
                               << QStringList { "111 слов", "12 глав", "11 страниц" };
        QTest::newRow("one") << qint64(21) << 0 << 1
                             << QStringList { "21 слово", "0 глав", "1 страница" };
    }

    void metricsLine()
    {
        QFETCH(qint64, words);
        QFETCH(int, chapters);
        QFETCH(int, pages);
        QFETCH(QStringList, line);
        QCOMPARE(navigationMetrics(words, chapters, pages), line);
    }

    void droppedChapterLandsWhereItWasDropped_data()
    {
        // insertion is the gap the chapter is dropped into, counted while it still stands at from.
        // Taking it out moves the later gaps up by one, so a drop further down lands at insertion
        // - 1: from 0 into gap 2 gives 1. A drop further up needs no correction.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("insertion");
        QTest::addColumn<int>("target");
        QTest::newRow("first below the second") << 0 << 2 << 1;
        QTest::newRow("first to the end") << 0 << 4 << 3;
        QTest::newRow("last to the top") << 3 << 0 << 0;
        QTest::newRow("third above the second") << 2 << 1 << 1;
        // The gaps on both sides of a chapter leave it in place: for index 2, gap 2 stays 2 and
        // gap 3 becomes 3 - 1 = 2.
        QTest::newRow("dropped right above itself") << 2 << 2 << 2;
        QTest::newRow("dropped right below itself") << 2 << 3 << 2;
    }
    void droppedChapterLandsWhereItWasDropped()
    {
        QFETCH(int, from);
        QFETCH(int, insertion);
        QFETCH(int, target);
        QCOMPARE(chapterDropTarget(from, insertion), target);
    }

    void outlineNumbersPagesAndOpensTheRightChapter()
    {
        const QHash<QString, int> counts { { QStringLiteral("a"), 2 }, { QStringLiteral("b"), 3 },
            { QStringLiteral("c"), 1 } };
        const QHash<QString, WorkingChangeKind> kinds { { QStringLiteral("c"),
            WorkingChangeKind::added } };

        // The editor's fresher count of the open chapter wins over the book's.
        NavigationOutline outline
            = navigationOutline(fourChapters(), QStringLiteral("b"), counts, 5, kinds);
        QCOMPARE(outline.openChapterId, QStringLiteral("b"));
        QCOMPARE(outline.entries.size(), 4);
        // This reference points into outline.entries, so it must not be used once outline is
        // assigned again below.
        const ChapterEntry &b = outline.entries[1];
        QCOMPARE(b.number, 2);
        // a takes pages 1 and 2, so b starts at 3. With 5 pages instead of 3 it runs to 7, which
        // puts c at 8 and d at 9.
        QCOMPARE(b.firstBookPage, 3);
        QCOMPARE(b.pageCount, 5);
        QVERIFY(b.open);
        QCOMPARE(outline.entries[2].firstBookPage, 8);
        QCOMPARE(outline.entries[2].changeKind, WorkingChangeKind::added);
        // A chapter not measured yet has no count but still takes a page in the book.
        QCOMPARE(outline.entries[3].pageCount, std::nullopt);
        QCOMPARE(outline.entries[3].firstBookPage, 9);
        QCOMPARE(outline.pagination.totalPages(), 9);

        // An open chapter that is not in the book falls back to the first one.
        outline = navigationOutline(fourChapters(), QStringLiteral("gone"), counts, 4, {});
        QCOMPARE(outline.openChapterId, QStringLiteral("a"));
        // The count passed in goes to the chapter that ends up open, here a, so its 2 becomes 4.
        QCOMPARE(outline.entries[0].pageCount, 4);
        QVERIFY(outline.entries[0].open);

        // Without an open chapter nothing is open and no count is replaced.
        outline = navigationOutline(fourChapters(), std::nullopt, counts, 4, {});
        QCOMPARE(outline.openChapterId, std::nullopt);
        QCOMPARE(outline.entries[0].pageCount, 2);
    }

    // A book shown before all of it was measured: a chapter counted by estimate shows no count,
    // and the numbers that depend on it (the first pages after it, the pages of the open chapter
    // after it, the total) are marked as guesses; the open chapter, which the editor counted,
    // is no guess.
    void estimatedChaptersLeaveTheirNumbersUnknown()
    {
        // With the editor's 4 pages for c, the chapters take 2, 3, 4 and 11 pages, 20 in all, and
        // start at 1, 3, 6 and 10. The estimate for b is hidden in its entry but still moves c to
        // 6.
        const QHash<QString, int> counts { { QStringLiteral("a"), 2 }, { QStringLiteral("b"), 3 },
            { QStringLiteral("c"), 11 }, { QStringLiteral("d"), 11 } };
        NavigationOutline outline = navigationOutline(
            fourChapters(), QStringLiteral("c"), counts, 4, {}, { "b", "c" });
        QCOMPARE(outline.entries[0].pageCount, 2);
        QCOMPARE(outline.entries[1].pageCount, std::nullopt);
        QCOMPARE(outline.entries[2].pageCount, 4);
        QCOMPARE(outline.entries[3].pageCount, 11);
        QList<bool> firstPagesCounted;
        for (const ChapterEntry &entry : std::as_const(outline.entries))
            firstPagesCounted.append(entry.firstPageCounted);
        // The first page of b is certain because only a stands before it; the doubt begins with c.
        QCOMPARE(firstPagesCounted, (QList<bool> { true, true, false, false }));
        QCOMPARE(outline.entries[2].firstBookPage, 6);
        QVERIFY(!outline.pagination.totalIsCounted());
        QCOMPARE(navigationMetrics(10, 4, outline.pagination.totalPages(),
                     outline.pagination.totalIsCounted())
                     .at(2),
            QStringLiteral("≈20 страниц"));
        QCOMPARE(navigationPageTitle({}, 1, outline.entries[2].firstBookPage,
                     outline.entries[2].firstPageCounted),
            QStringLiteral("Страница ≈7"));

        // Only the open chapter was a guess: every number is known.
        outline = navigationOutline(fourChapters(), QStringLiteral("c"), counts, 4, {}, { "c" });
        QVERIFY(outline.pagination.totalIsCounted());
        QVERIFY(outline.entries[3].firstPageCounted);
        QCOMPARE(navigationMetrics(10, 4, 20, true).at(2), QStringLiteral("20 страниц"));
        QCOMPARE(bookPageText(1735, true), QStringLiteral("1735"));
        QCOMPARE(bookPageText(1653, false), QStringLiteral("≈1653"));
    }

    void pageTitles_data()
    {
        QTest::addColumn<NavigationPageTitles>("titles");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        const NavigationPageTitles titles { { 0, QStringLiteral("  Утро  ") }, { 1, QString() },
            { 2, QStringLiteral("   ") } };
        QTest::newRow("own title, trimmed") << titles << 0 << QStringLiteral("Утро");
        // A page without a usable title is named by its number in the book, first page plus index:
        // with 12 as the first page, index 1 gives 13, and index 5, which has no title at all,
        // gives 17.
        QTest::newRow("empty") << titles << 1 << QStringLiteral("Страница 13");
        QTest::newRow("blank") << titles << 2 << QStringLiteral("Страница 14");
        QTest::newRow("beyond the list") << titles << 5 << QStringLiteral("Страница 17");
    }
    void pageTitles()
    {
        QFETCH(NavigationPageTitles, titles);
        QFETCH(int, index);
        QFETCH(QString, title);
        QCOMPARE(navigationPageTitle(titles, index, 12), title);
    }
};

MORVANE_TEST(TestNavigationOutline)
#include "tst_navigation_outline.moc"
