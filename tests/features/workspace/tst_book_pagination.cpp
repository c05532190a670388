/*
 * Checks how BookPagination turns per-chapter page counts into book page numbers and back, and
 * which of those numbers rest on estimated counts. Each `_data` slot fills the rows that Qt Test
 * feeds, one by one, to the slot of the same name, which fetches the columns by name and type. The
 * lookup tests build a fresh small book for each call, so no state passes between them. The last
 * two tests use a four-chapter book, one to check the round trip and one to vary the set of
 * estimated chapters.
 */
#include "features/workspace/domain/book_pagination.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

// Chapters A, B, C with counts 3, none (one page), 2: six pages.
BookPagination book()
{
    return BookPagination({ "A", "B", "C" }, { { "A", 3 }, { "C", 2 } });
}

// Flattens the optional into one string, so that a data column can hold the expected place and a
// missing one compares as "none".
QString located(const std::optional<BookPagination::Location> &location)
{
    return location ? QStringLiteral("%1 %2").arg(location->chapterId).arg(location->page)
                    : QStringLiteral("none");
}

} // namespace

class TestBookPagination : public QObject
{
    Q_OBJECT

private slots:
    void firstPages_data()
    {
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<int>("firstPage");
        QTest::newRow("first chapter") << "A" << 1;
        QTest::newRow("after three pages") << "B" << 4;
        QTest::newRow("after a chapter without a count") << "C" << 5;
        // The six pages are followed by 7, the page where a further chapter would start.
        QTest::newRow("unknown chapter: after the book") << "Z" << 7;
    }
    void firstPages()
    {
        QFETCH(QString, chapter);
        QFETCH(int, firstPage);
        QCOMPARE(book().firstPageOf(chapter), firstPage);
    }

    void locate_data()
    {
        QTest::addColumn<int>("bookPage");
        QTest::addColumn<QString>("location");
        // Pages outside 1 to 6 are clamped to the nearest end of the book.
        QTest::newRow("zero") << 0 << "A 1";
        QTest::newRow("negative") << -3 << "A 1";
        QTest::newRow("last page of A") << 3 << "A 3";
        QTest::newRow("B") << 4 << "B 1";
        QTest::newRow("start of C") << 5 << "C 1";
        QTest::newRow("last page") << 6 << "C 2";
        QTest::newRow("beyond the book") << 99 << "C 2";
    }
    void locate()
    {
        QFETCH(int, bookPage);
        QFETCH(QString, location);
        QCOMPARE(located(book().locate(bookPage)), location);
    }

    void totalsAndBookPages()
    {
        QCOMPARE(book().totalPages(), 6);
        QCOMPARE(book().bookPageOf(QStringLiteral("C"), 2), 6);
        QCOMPARE(book().pageCountOf(QStringLiteral("B")), 1);
        QCOMPARE(BookPagination().totalPages(), 0);
        // With no chapters there is no page to clamp to, so the result is empty.
        QCOMPARE(located(BookPagination().locate(1)), QStringLiteral("none"));
    }

    // Every book page maps to a chapter page and back.
    void locateAndBookPageAgree()
    {
        // C has no count and takes one page: A is 1-2, B 3-7, C 8, D 9-12.
        const BookPagination pagination({ "A", "B", "C", "D" }, { { "A", 2 }, { "B", 5 }, { "D", 4 } });
        for (int page = 1; page <= pagination.totalPages(); ++page) {
            const auto location = pagination.locate(page);
            // Stops the test before an empty optional is dereferenced below.
            QVERIFY(location);
            QCOMPARE(pagination.bookPageOf(location->chapterId, location->page), page);
        }
    }

    // A chapter counted by estimate makes guesses of its count, of every first page after it and
    // of the total; the first pages up to its own are known.
    void whatAnEstimateLeavesUnknown_data()
    {
        QTest::addColumn<QStringList>("estimated");
        QTest::addColumn<QString>("countedFirstPages");
        QTest::addColumn<bool>("totalCounted");
        QTest::newRow("none") << QStringList() << "ABCD" << true;
        QTest::newRow("the first") << QStringList { "A" } << "A" << false;
        QTest::newRow("the third") << QStringList { "C" } << "ABC" << false;
        QTest::newRow("the last") << QStringList { "D" } << "ABCD" << false;
        // The earliest estimated chapter in book order decides, not the first one listed: B's own
        // start is known, C's is not.
        QTest::newRow("two") << QStringList { "D", "B" } << "AB" << false;
        QTest::newRow("one not in the book") << QStringList { "X" } << "ABCD" << true;
    }
    void whatAnEstimateLeavesUnknown()
    {
        QFETCH(QStringList, estimated);
        QFETCH(QString, countedFirstPages);
        QFETCH(bool, totalCounted);
        const BookPagination pagination({ "A", "B", "C", "D" },
            { { "A", 2 }, { "B", 5 }, { "C", 3 }, { "D", 4 } },
            QSet<QString>(estimated.cbegin(), estimated.cend()));
        QString counted;
        for (const QString &chapter : pagination.chapterOrder()) {
            QCOMPARE(pagination.isCounted(chapter), !estimated.contains(chapter));
            if (pagination.firstPageIsCounted(chapter))
                counted += chapter;
        }
        QCOMPARE(counted, countedFirstPages);
        QCOMPARE(pagination.totalIsCounted(), totalCounted);
        // An unknown chapter starts after the last one, so its first page depends on every count,
        // as the total does.
        QCOMPARE(pagination.firstPageIsCounted(QStringLiteral("X")), totalCounted);
        // The numbers themselves are the estimate's.
        QCOMPARE(pagination.totalPages(), 14);
        // 2 + 5 + 3 pages come before D.
        QCOMPARE(pagination.firstPageOf(QStringLiteral("D")), 11);
        // Equality covers the estimated set too, even an id outside the book: the rebuilt
        // pagination has the same order and counts but no estimates.
        QCOMPARE(pagination == BookPagination(pagination.chapterOrder(), pagination.pageCounts()),
            estimated.isEmpty());
    }
};

MORVANE_TEST(TestBookPagination)
#include "tst_book_pagination.moc"
