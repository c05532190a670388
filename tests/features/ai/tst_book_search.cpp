/*
 * Checks the lexical book search from query to hit: bookSearchTerms splits a query into words,
 * searchBookChapters ranks the sentences that hold them, and LexicalBookSearch fetches the
 * chapters and runs that search in the background. The scoring rows flatten a hit list into one
 * line, so order, chapter, offset and quote are compared together. The last two slots watch when
 * the chapters are loaded and that the search waits for a worker.
 */
#include "features/ai/domain/book_search.h"
#include "support/future_wait.h"
#include "support/held_pool.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;

namespace {

BookContextChapter chapter(const QString &id, const QString &text)
{
    return BookContextChapter { id, QStringLiteral("Глава ") + id, text };
}

// Joins the hits with a bar, each as chapter@offset and quote, e.g. "c2@16 Лодка одна."; no hits
// give an empty string, which the "no terms" row relies on.
QString describe(const QList<BookSearchHit> &hits)
{
    QStringList lines;
    for (const BookSearchHit &hit : hits)
        lines.append(hit.chapterId + u'@' + QString::number(hit.offset) + u' ' + hit.quote);
    return lines.join(u'|');
}

} // namespace

class TestBookSearch : public QObject
{
    Q_OBJECT

private slots:
    void terms_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("terms");
        // One-letter words and bare punctuation yield no term at all.
        QTest::newRow("one-letter words") << QStringLiteral("а и ?") << QStringList();
        // Terms are lower-cased but duplicates stay; it is the scoring that collapses them.
        QTest::newRow("repeat kept") << QStringLiteral("Мороз, мороз")
                                     << QStringList { QStringLiteral("мороз"), QStringLiteral("мороз") };
        // The hyphen and the quotation marks separate words, a number counts as a word, and ё is
        // not folded into е.
        QTest::newRow("digits and hyphen") << QStringLiteral("Глава-12 «Ёлка»")
                                           << QStringList { QStringLiteral("глава"), QStringLiteral("12"), QStringLiteral("ёлка") };
    }
    void terms()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, terms);
        QCOMPARE(bookSearchTerms(query), terms);
    }

    void scoring_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("hits");
        // Each c2 sentence has both words around it and outranks c1's earlier, single-word one;
        // equal scores keep the order in the chapter.
        QTest::newRow("more words rank first") << QStringLiteral("лодка берег") << 10
                                               << QStringLiteral("c2@0 Лодка у берега.|c2@16 Лодка одна.|c2@28 Снова берег.|c1@26 Лодка ушла!");
        // The limit cuts the list after ranking, so the two that stay come from c2 although c1 is
        // earlier in the book.
        QTest::newRow("limit") << QStringLiteral("лодка берег") << 2 << QStringLiteral("c2@0 Лодка у берега.|c2@16 Лодка одна.");
        QTest::newRow("repeated term collapses") << QStringLiteral("Берег, берег") << 10
                                                 << QStringLiteral("c2@0 Лодка у берега.|c2@28 Снова берег.");
        QTest::newRow("no terms") << QStringLiteral("а и ?") << 10 << QString();
        QTest::newRow("last sentence without end") << QStringLiteral("туман") << 10
                                                   << QStringLiteral("c3@9 Над рекой туман");
        // "дом" also matches the start of "домом", yet a sentence is one hit however many matches
        // it holds.
        QTest::newRow("two in one sentence") << QStringLiteral("дом") << 10
                                             << QStringLiteral("c1@0 Дом.|c1@5 Дом за домом стоял.");
    }
    void scoring()
    {
        QFETCH(QString, query);
        QFETCH(int, limit);
        QFETCH(QString, hits);
        const QList<BookContextChapter> book {
            chapter(QStringLiteral("c1"), QStringLiteral("Дом. Дом за домом стоял.  Лодка ушла!")),
            chapter(QStringLiteral("c2"), QStringLiteral("Лодка у берега. Лодка одна.\nСнова берег.")),
            chapter(QStringLiteral("c3"), QStringLiteral("Тишина.\n Над рекой туман")),
        };
        QCOMPARE(describe(searchBookChapters(book, query, limit)), hits);
    }

    // Each emoji is two UTF-16 units, so the full stop is at 200 and the quote at 202. The
    // expected context runs from 40 to 375: 201 - 160 = 41 falls inside the pair at 40, and 214 +
    // 160 = 374 inside the pair at 373, so both ends move outwards.
    void quoteAndContextAreCutFromTheOriginal()
    {
        const QString emoji = QStringLiteral("😀");
        const QString before = emoji.repeated(100);
        const QString text = before + QStringLiteral(". ЁЛКА горела.\n") + emoji.repeated(150);
        const QList<BookSearchHit> hits
            = searchBookChapters({ chapter(QStringLiteral("c"), text) }, QStringLiteral("ёлка"), 5);
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].quote, QStringLiteral("ЁЛКА горела."));
        QCOMPARE(hits[0].offset, before.size() + 2);
        // 160 units on each side of the sentence would cut two surrogate pairs; both are kept whole.
        QCOMPARE(hits[0].context, text.mid(40, 335));
    }

    void noTermsLoadsNothing()
    {
        int loads = 0;
        const LexicalBookSearch search([&loads] {
            ++loads;
            return QtFuture::makeReadyFuture(QList<BookContextChapter>());
        });
        // result() is read without settling the future first, so a query without terms has to
        // finish without the event loop.
        QCOMPARE(search.search(QStringLiteral("а, и"), 8, this).result().hits.size(), 0);
        QCOMPARE(loads, 0);
        QVERIFY(test::settle(search.search(QStringLiteral("слово"), 8, this)));
        QCOMPARE(loads, 1);
    }

    // The chapters come on the window's thread; the search through them is a worker's, so that
    // the window goes on meanwhile.
    void theBookIsSearchedOnAWorker()
    {
        const LexicalBookSearch search([] {
            return QtFuture::makeReadyFuture(QList<BookContextChapter> {
                chapter(QStringLiteral("c1"), QStringLiteral("Дом. Лодка ушла.")) });
        });
        QFuture<BookSearchResults> found;
        {
            // While the pool is held no worker can run, so a finished future here means the search
            // ran in the call itself. The block ends before settle, which needs the pool free
            // again.
            const test::HeldPool held;
            found = search.search(QStringLiteral("лодка"), 8, this);
            QVERIFY2(!found.isFinished(), "the book was searched on the window's thread");
        }
        QVERIFY(test::settle(found));
        QCOMPARE(describe(found.result().hits), QStringLiteral("c1@5 Лодка ушла."));
    }
};

MORVANE_TEST(TestBookSearch)
#include "tst_book_search.moc"
