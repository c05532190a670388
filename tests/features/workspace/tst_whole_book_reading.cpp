#include "core/base/background.h"
#include "core/base/morvane_exception.h"
#include "core/base/worker_pools.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/project_save_exception.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/workspace/application/book_page_plans.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_documents.h"
#include "scripted_repository.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace morvane;

namespace {

// Enough readers for every chapter of the book at once, whatever the machine has.
auto readersForEveryChapter(int chapters)
{
    QThreadPool *pool = lowPriorityPool();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(std::max(threads, chapters));
    return qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
}

// What a chapter's follow-up made, a large structure in the program (its pages, its text), here
// one that tells on which thread it went.
struct FreeWitness
{
    static inline std::atomic<int> freed = 0;
    static inline std::atomic<int> freedOnWindow = 0;
    ~FreeWitness()
    {
        ++freed;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++freedOnWindow;
    }
};

struct WitnessedChapter
{
    std::shared_ptr<FreeWitness> made;
};

QFuture<MorvaneDocument> cancelledRead()
{
    QPromise<MorvaneDocument> promise;
    promise.start();
    promise.future().cancel();
    promise.finish();
    return promise.future();
}

} // namespace

class TestWholeBookReading : public QObject
{
    Q_OBJECT

private slots:
    // A chapter that cannot be read, however it fails, is listed with the author's words for it;
    // the others are read all the same.
    void aChapterThatFailsInAnyWayFailsAlone_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused at once") << "refused" << "Нет доступа к главе.";
        QTest::newRow("failed on its way") << "failed" << "Файл главы повреждён.";
        QTest::newRow("cancelled") << "cancelled" << "Чтение главы прервано.";
        QTest::newRow("broken file")
            << "broken" << chapterUnreadableReason(ChapterUnreadableException::Cause::notJson);
    }

    void aChapterThatFailsInAnyWayFailsAlone()
    {
        QFETCH(QString, failing);
        QFETCH(QString, reason);
        test::ProjectBookFixture book(4);
        test::ScriptedRepository repository(book.repository());
        if (failing == "broken") {
            // The project's own reader, in the task that reads the chapter and follows it up.
            QFile file(QDir(book.session().workspacePath())
                           .filePath(ProjectWorkspace::documentPath(QStringLiteral("c3"))));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("{ не глава");
        } else {
            repository.chapterReads
                = [failing](const QString &id) -> std::optional<QFuture<MorvaneDocument>> {
                if (id != QStringLiteral("c3"))
                    return std::nullopt;
                if (failing == "refused")
                    throw ProjectSaveException(QStringLiteral("Нет доступа к главе."));
                if (failing == "failed") {
                    return QtFuture::makeExceptionalFuture<MorvaneDocument>(
                        std::make_exception_ptr(
                            ProjectSaveException(QStringLiteral("Файл главы повреждён."))));
                }
                return cancelledRead();
            };
        }
        BookSession session(book.session(), repository);
        test::resultOf(session.loadOutline());
        QObject context;

        const ChapterDocuments read
            = test::resultOf(loadChapterDocuments(session, repository, &context).future());
        QStringList ids;
        for (const auto &[id, document] : read.documents)
            ids.append(id);
        QCOMPARE(ids, (QStringList { "c1", "c2", "c4" }));
        QCOMPARE(read.unreadable.size(), 1);
        QCOMPARE(read.unreadable.constFirst().first.id(), QStringLiteral("c3"));
        QCOMPARE(read.unreadable.constFirst().second, reason);
        // A chapter found damaged is listed so in the book's outline; one that merely failed to
        // come is not.
        QCOMPARE(session.outline().isUnreadable("c3"), failing == "broken");
        QCOMPARE(session.outline().chapters().at(2).unreadableReason(),
            failing == "broken" ? reason : QString());
    }

    // Each chapter is read and planned in one task: once the readers' pool has run dry, with the
    // window thread kept from any turn meanwhile, only the gathering is left, and that takes the
    // window's events already posted.
    void eachChapterIsReadAndPlannedInOneTask()
    {
        const auto restore = readersForEveryChapter(4);
        test::ProjectBookFixture book(4);
        BookSession session(book.session(), book.repository());
        test::resultOf(session.loadOutline());
        QObject context;
        const PageGeometry page(320, 240, 20, 20, 20, 20, PageGeometry::kPageGap);
        const QFuture<MeasuredBook> measuring
            = readAndPlanBook(session, book.repository(), DocumentAppearance(), page, &context);
        lowPriorityPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QVERIFY(measuring.isFinished());
        const MeasuredBook measured = QFuture<MeasuredBook>(measuring).result();
        QCOMPARE(measured.chapters.documents.size(), 4);
        QCOMPARE(measured.pages.counts.size(), 4);
    }

    // The chapters' reads, a whole book of them, are freed on a worker, never in a turn of the
    // window: on a long novel that turn took tens of milliseconds. Whoever lets go of them last,
    // the gathering, a step after it or the reading given up as its session goes, and however
    // late a busy machine runs each of them.
    void theChaptersReadAreFreedOffTheWindowThread_data()
    {
        QTest::addColumn<bool>("sessionGoes");
        QTest::newRow("gathered") << false;
        QTest::newRow("the session gone while they are read") << true;
    }

    void theChaptersReadAreFreedOffTheWindowThread()
    {
        QFETCH(bool, sessionGoes);
        constexpr int kChapters = 6;
        const auto restore = readersForEveryChapter(kChapters);
        test::ProjectBookFixture book(kChapters);
        BookSession session(book.session(), book.repository());
        test::resultOf(session.loadOutline());
        QObject context;
        FreeWitness::freed = 0;
        FreeWitness::freedOnWindow = 0;
        // Every chapter is under way before any ends, so that the session can go meanwhile.
        QSemaphore started;
        QSemaphore goOn;
        int gathered = 0;
        bool canceled = false;
        readWholeBook<MorvaneDocument, WitnessedChapter>(session, book.repository(), &context,
            [&started, &goOn](const MorvaneDocument &) {
                started.release();
                goOn.acquire();
                return WitnessedChapter { std::make_shared<FreeWitness>() };
            })
            .andThen([&gathered](const ChapterOutcomes<WitnessedChapter> &done) {
                for (const ChapterOutcome<WitnessedChapter> &outcome : *done.outcomes)
                    gathered += outcome.result && outcome.result->made ? 1 : 0;
            })
            .ifCanceled([&canceled] { canceled = true; });
        QVERIFY(started.tryAcquire(kChapters, 10000));
        if (sessionGoes)
            session.dispose();
        goOn.release(kChapters);
        QTRY_COMPARE(FreeWitness::freed.load(), kChapters);
        QCOMPARE(FreeWitness::freedOnWindow.load(), 0);
        QCOMPARE(gathered, sessionGoes ? 0 : kChapters);
        QTRY_COMPARE(canceled, sessionGoes);
    }

    // A quitting program reads no more of the book: every chapter still to be read ends at once,
    // and the reading with it.
    void aQuitEndsTheChaptersStillToBeRead()
    {
        test::ProjectBookFixture book(4);
        BookSession session(book.session(), book.repository());
        test::resultOf(session.loadOutline());
        QObject context;
        askWorkersToStop();
        const auto goOn = qScopeGuard(&letWorkersGoOn);
        const ChapterDocuments read
            = test::resultOf(loadChapterDocuments(session, book.repository(), &context).future());
        QCOMPARE(read.unreadable.size(), 3);
        for (const auto &[chapter, reason] : read.unreadable)
            QCOMPARE(reason, QStringLiteral("Чтение главы прервано."));
    }
};

MORVANE_TEST(TestWholeBookReading)
#include "tst_whole_book_reading.moc"
