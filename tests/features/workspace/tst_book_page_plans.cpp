#include "core/base/background.h"
#include "features/editor/domain/plan_document_pages.h"
#include "features/project/domain/project_save_exception.h"
#include "features/workspace/application/book_page_plans.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_write_watch.h"
#include "scripted_repository.h"
#include "support/held_pool.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>

using namespace morvane;

namespace {

PageGeometry smallPage()
{
    return PageGeometry(320, 240, 20, 20, 20, 20, PageGeometry::kPageGap);
}

QList<std::pair<QString, MorvaneDocument>> chapters(int count, int words)
{
    QStringList text;
    for (int word = 0; word < words; ++word)
        text.append(QStringLiteral("слово%1").arg(word));
    QList<std::pair<QString, MorvaneDocument>> list;
    for (int index = 1; index <= count; ++index) {
        const QString id = QStringLiteral("c%1").arg(index);
        const MorvaneDocument first = test::oneParagraphChapter(id, id, text.join(u' '));
        QList<MorvaneBlock> blocks = first.blocks();
        for (int paragraph = 0; paragraph < index * 3; ++paragraph) {
            blocks.append(MorvaneBlock::plain(QStringLiteral("%1-p%2").arg(id).arg(paragraph),
                MorvaneBlockType::paragraph, text.join(u' ').left(300)));
        }
        list.append({ id, first.withBlocks(blocks) });
    }
    return list;
}

} // namespace

// The book of four chapters measured with c3 damaged: the others in order, each planned as it
// would be alone, and c3 said to be unreadable with its reason.
static void verifyMeasuredWithoutTheDamagedChapter(const MeasuredBook &measured)
{
    QStringList order;
    for (const auto &[id, document] : measured.chapters.documents)
        order.append(id);
    QCOMPARE(order, (QStringList { "c1", "c2", "c4" }));
    QCOMPARE(measured.chapters.unreadable.size(), 1);
    QCOMPARE(measured.chapters.unreadable.constFirst().first.id(), QStringLiteral("c3"));
    QCOMPARE(
        measured.chapters.unreadable.constFirst().second, QStringLiteral("Файл главы повреждён."));
    QVERIFY(!measured.pages.counts.contains("c3"));
    for (const auto &[id, document] : measured.chapters.documents) {
        const auto alone = planDocumentPages(document, DocumentAppearance(), smallPage());
        QCOMPARE(measured.pages.plans.value(id).size(), alone.size());
        QCOMPARE(measured.pages.counts.value(id), std::max(1, int(alone.size())));
    }
    QVERIFY(measured.pages.counts.value("c4") > 1);
}

class TestBookPagePlans : public QObject
{
    Q_OBJECT

private slots:
    void eachChapterIsPlannedAsOnItsOwn()
    {
        const auto book = chapters(5, 600);
        QObject context;
        const BookPagePlans plans
            = test::resultOf(planBookPages(book, DocumentAppearance(), smallPage(), &context));
        QCOMPARE(plans.plans.size(), book.size());
        for (const auto &[id, document] : book) {
            const QList<QList<MorvaneBlock>> alone
                = planDocumentPages(document, DocumentAppearance(), smallPage());
            QCOMPARE(plans.plans.value(id).size(), alone.size());
            QCOMPARE(plans.counts.value(id), std::max(1, int(alone.size())));
        }
        QVERIFY(plans.counts.value(QStringLiteral("c5")) > 1);
        QVERIFY(test::resultOf(planBookPages({}, DocumentAppearance(), smallPage(), &context))
                    .plans.isEmpty());
    }

    // Two books planned at once on a pool of two threads, as on a machine of two processors: a
    // planning that waits on the pool for its own chapters holds a thread while they wait for one.
    // Both must finish.
    void twoBooksPlannedAtOnceOnTwoThreadsBothFinish()
    {
        QThreadPool *pool = workerPool();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(2);
        QObject context;
        const QFuture<BookPagePlans> first
            = planBookPages(chapters(6, 600), DocumentAppearance(), smallPage(), &context);
        const QFuture<BookPagePlans> second
            = planBookPages(chapters(6, 600), DocumentAppearance(), smallPage(), &context);
        QTRY_VERIFY(first.isFinished() && second.isFinished());
        pool->setMaxThreadCount(threads);
        QCOMPARE(QFuture<BookPagePlans>(first).result().plans.size(), 6);
        QCOMPARE(QFuture<BookPagePlans>(second).result().plans.size(), 6);
    }

    // Every chapter is asked for at once; they arrive in any order, one of them broken, and the
    // book is gathered in its own order with each chapter planned as on its own.
    void aBookIsGatheredInItsOrderWhicheverChapterArrivesFirst()
    {
        // As many chapters are read at once as the readers' pool has threads: enough here for all
        // three, whatever the machine has.
        QThreadPool *pool = lowPriorityPool();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(std::max(threads, 4));
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        test::ProjectBookFixture book(4);
        test::ScriptedRepository repository(book.repository());
        QHash<QString, std::shared_ptr<QPromise<MorvaneDocument>>> reads;
        repository.chapterReads = [&reads](const QString &id) {
            auto read = std::make_shared<QPromise<MorvaneDocument>>();
            read->start();
            reads.insert(id, read);
            return std::optional(read->future());
        };
        BookSession session(book.session(), repository);
        test::resultOf(session.loadOutline());
        QCOMPARE(session.outline().chapters().size(), 4);
        QObject context;
        const QFuture<MeasuredBook> measuring
            = readAndPlanBook(session, repository, DocumentAppearance(), smallPage(), &context);
        QStringList asked = reads.keys();
        asked.sort();
        // The open chapter is taken as the editor holds it; the others all at once.
        QCOMPARE(asked, (QStringList { "c2", "c3", "c4" }));

        const auto written = chapters(4, 600);
        // The last chapter first, from workers, as reads finish there; the middle one is broken.
        QtConcurrent::run([read = reads.value("c4"), chapter = written.at(3).second] {
            read->addResult(chapter);
            read->finish();
        }).waitForFinished();
        reads.value("c3")->setException(
            std::make_exception_ptr(ProjectSaveException(QStringLiteral("Файл главы повреждён."))));
        reads.value("c3")->finish();
        QVERIFY(!measuring.isFinished());
        reads.value("c2")->addResult(written.at(1).second);
        reads.value("c2")->finish();

        verifyMeasuredWithoutTheDamagedChapter(test::resultOf(measuring));
    }

    // A book whose pages are all remembered is measured with two chapters under way at a time,
    // however many threads the readers' pool has (more decoders at once wait on the allocator's
    // lock): the next chapter is asked for as one ends, and the book is gathered in its order.
    void aRememberedBookIsMeasuredTwoChaptersAtATime()
    {
        QThreadPool *pool = lowPriorityPool();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(std::max(threads, 4));
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        test::ProjectBookFixture book(4);
        test::ScriptedRepository repository(book.repository());
        QHash<QString, std::shared_ptr<QPromise<MorvaneDocument>>> reads;
        repository.chapterReads = [&reads](const QString &id) {
            auto read = std::make_shared<QPromise<MorvaneDocument>>();
            read->start();
            reads.insert(id, read);
            return std::optional(read->future());
        };
        const auto asked = [&reads] {
            QStringList ids = reads.keys();
            ids.sort();
            return ids;
        };
        BookSession session(book.session(), repository);
        test::resultOf(session.loadOutline());
        QCOMPARE(session.outline().chapters().size(), 4);
        QObject context;
        // The readers held until the first asking is seen: a worker that planned the open chapter
        // before the reading looked for its end would have the third chapter asked for already.
        std::optional<test::HeldPool> held(pool);
        const QFuture<MeasuredBook> measuring
            = readAndPlanBook(session, repository, DocumentAppearance(), smallPage(), &context,
                std::nullopt, kRememberedBookDecodersAtOnce);
        // The open chapter is taken as the editor holds it, beside the next one; the third is
        // asked for once the open one is planned.
        QCOMPARE(asked(), (QStringList { "c2" }));
        held.reset();
        QTRY_COMPARE(asked(), (QStringList { "c2", "c3" }));

        const auto written = chapters(4, 600);
        reads.value("c3")->setException(
            std::make_exception_ptr(ProjectSaveException(QStringLiteral("Файл главы повреждён."))));
        reads.value("c3")->finish();
        QTRY_COMPARE(asked(), (QStringList { "c2", "c3", "c4" }));
        // The last chapter first, from a worker, as reads finish there.
        QtConcurrent::run([read = reads.value("c4"), chapter = written.at(3).second] {
            read->addResult(chapter);
            read->finish();
        }).waitForFinished();
        QVERIFY(!measuring.isFinished());
        reads.value("c2")->addResult(written.at(1).second);
        reads.value("c2")->finish();

        verifyMeasuredWithoutTheDamagedChapter(test::resultOf(measuring));
    }

    // The reveal decodes only the chapters on screen, whatever the book's length: a book opened
    // for the first time counts every other chapter by an estimate from its file's size, and is
    // measured whole after the reveal, which keeps every chapter's file's pages. A book reopened
    // unchanged is then counted from the store exactly without decoding it, and a chapter whose
    // file changed since is estimated again until it is measured.
    void theRevealDecodesOnlyTheChaptersOnScreen()
    {
        QList<MorvaneDocument> written;
        for (const auto &[id, document] : chapters(5, 600))
            written.append(document);
        test::ProjectBookFixture book(written);
        test::ScriptedRepository repository(book.repository());
        repository.filesUndecoded = true;
        const QTemporaryDir store;
        const PageMeasureCache cache(store.path());
        const auto reveal = [&](const QSet<QString> &shownFirst) {
            BookSession session(book.session(), repository);
            test::resultOf(session.loadOutline());
            QObject context;
            return test::resultOf(readBookForReveal(session, repository, DocumentAppearance(),
                smallPage(), &context, cache, shownFirst));
        };
        const auto measureWhole = [&] {
            BookSession session(book.session(), repository);
            test::resultOf(session.loadOutline());
            QObject context;
            return test::resultOf(readAndPlanBook(
                session, repository, DocumentAppearance(), smallPage(), &context, cache));
        };
        const auto decoded = [](const MeasuredBook &measured) {
            QStringList ids;
            for (const auto &[id, document] : measured.chapters.documents)
                ids.append(id);
            return ids;
        };
        const auto pagesOf = [](const MorvaneDocument &document) {
            return int(planDocumentPages(document, DocumentAppearance(), smallPage()).size());
        };

        const MeasuredBook first = reveal({ "c2" });
        QVERIFY(!first.complete);
        QCOMPARE(decoded(first), (QStringList { "c1", "c2" }));
        QCOMPARE(first.pages.counts.size(), 5);
        QCOMPARE(first.pages.counts.value("c2"), pagesOf(written.at(1)));
        QCOMPARE(first.estimated, (QSet<QString> { "c3", "c4", "c5" }));
        // c2's pages per byte of its file: a longer chapter is estimated longer.
        QVERIFY(first.pages.counts.value("c5") > first.pages.counts.value("c3"));
        QVERIFY(first.pages.counts.value("c3") >= 1);

        const MeasuredBook whole = measureWhole();
        QVERIFY(whole.complete);
        for (const MorvaneDocument &document : written)
            QCOMPARE(whole.pages.counts.value(document.id()), pagesOf(document));

        const MeasuredBook again = reveal({ "c3" });
        QVERIFY(!again.complete);
        QCOMPARE(decoded(again), (QStringList { "c1", "c3" }));
        QCOMPARE(again.pages.counts, whole.pages.counts);
        QVERIFY(again.estimated.isEmpty());
        QCOMPARE(again.pages.plans.size(), 2);
        QCOMPARE(again.pages.plans.value("c3"), whole.pages.plans.value("c3"));

        QList<MorvaneBlock> blocks = written.at(3).blocks();
        blocks.append(written.at(4).blocks());
        const MorvaneDocument longer = written.at(3).withBlocks(blocks);
        test::resultOf(book.repository().save(book.session(), longer));
        const MeasuredBook changed = reveal({});
        QCOMPARE(decoded(changed), (QStringList { "c1" }));
        QVERIFY(changed.pages.counts.value("c4") > whole.pages.counts.value("c4"));
        QCOMPARE(changed.pages.counts.value("c5"), whole.pages.counts.value("c5"));
        QCOMPARE(changed.estimated, QSet<QString> { "c4" });
        QCOMPARE(measureWhole().pages.counts.value("c4"), pagesOf(longer));
        QCOMPARE(reveal({}).pages.counts.value("c4"), pagesOf(longer));
    }

    // The measurement after the reveal asks the store nothing of a chapter the reveal counted from
    // its file: it takes what the store said then, as long as the file is the same (here the store
    // is emptied between the two: a chapter looked up again would be measured and filed again). A
    // chapter written since, through the book's repository or behind it, is measured as it now is.
    void theStoreIsAskedOnceAChapterOnAReopening_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("filed");
        // Filed again: the chapters that came to the measurement by their text (the open one and
        // the one the reveal decoded), and a file that changed, under its text and its file.
        QTest::newRow("unchanged") << QString() << 2;
        QTest::newRow("c4 saved after the reveal") << QStringLiteral("saved") << 3;
        QTest::newRow("c4 changed on disk") << QStringLiteral("on disk") << 4;
    }
    void theStoreIsAskedOnceAChapterOnAReopening()
    {
        QFETCH(QString, written);
        QFETCH(int, filed);
        QList<MorvaneDocument> chapterTexts;
        for (const auto &[id, document] : chapters(5, 600))
            chapterTexts.append(document);
        test::ProjectBookFixture book(chapterTexts);
        const QTemporaryDir store;
        const PageMeasureCache cache(store.path());
        {
            BookSession session(book.session(), book.repository());
            test::resultOf(session.loadOutline());
            QObject context;
            test::resultOf(readAndPlanBook(
                session, book.repository(), DocumentAppearance(), smallPage(), &context, cache));
        }

        ChapterWriteWatch repository(book.repository());
        BookSession session(book.session(), repository);
        test::resultOf(session.loadOutline());
        QObject context;
        const MeasuredBook revealed = test::resultOf(readBookForReveal(session, repository,
            DocumentAppearance(), smallPage(), &context, cache, { "c1", "c2" }));
        QVERIFY(!revealed.complete);
        QCOMPARE(revealed.filePages.keys().size(), 3);
        QDir entries(store.path());
        for (const QString &entry : entries.entryList(QDir::Files))
            QVERIFY(entries.remove(entry));
        if (!written.isEmpty()) {
            // As many blocks as before, each twice as long: the pages filed for the old file
            // would still add up to its blocks.
            QList<MorvaneBlock> blocks;
            for (const MorvaneBlock &block : chapterTexts.at(3).blocks())
                blocks.append(MorvaneBlock::plain(
                    block.id(), block.type(), block.text() + u' ' + block.text()));
            chapterTexts[3] = chapterTexts.at(3).withBlocks(blocks);
            ProjectRepository &writer = written == "saved"
                ? static_cast<ProjectRepository &>(repository)
                : book.repository();
            test::resultOf(writer.save(book.session(), chapterTexts.at(3)));
        }
        const MeasuredBook whole
            = test::resultOf(readAndPlanBook(session, repository, DocumentAppearance(), smallPage(),
                &context, cache, kRememberedBookDecodersAtOnce, revealed.filePages));

        QVERIFY(whole.complete);
        for (const MorvaneDocument &document : std::as_const(chapterTexts)) {
            QCOMPARE(whole.pages.plans.value(document.id()),
                planDocumentPages(document, DocumentAppearance(), smallPage()));
        }
        QCOMPARE(entries.entryList(QDir::Files).size(), filed);
    }
};

MORVANE_TEST(TestBookPagePlans)
#include "tst_book_page_plans.moc"
