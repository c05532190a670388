#include "features/characters/application/book_characters.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/infrastructure/workspace_characters_store_io.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/workspace/application/book_session.h"
#include "features/workspace/application/chapter_documents.h"
#include "features/workspace/application/chapter_write_watch.h"
#include "features/workspace/presentation/book_readings_sync.h"
#include "support/file_bytes.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using test::resultOf;

namespace {

QStringList idsOf(const QList<MorvaneDocument> &chapters)
{
    QStringList ids;
    for (const MorvaneDocument &chapter : chapters)
        ids.append(chapter.id());
    return ids;
}

// An open book of three chapters whose readings count it, as the screen of the book wires them.
struct ReadingsFixture
{
    ReadingsFixture()
    {
        resultOf(session.loadOutline());
        QObject::connect(
            &session, &BookSession::changed, &readings, &BookReadingsSync::bookChanged);
        readings.setChapterDocuments(
            resultOf(loadChapterDocuments(session, watch, &readings).future()));
        snapshot = resultOf(watch.readHistory(book.session())).constFirst().id();
    }

    test::ProjectBookFixture book { 3 };
    ChapterWriteWatch watch { book.repository() };
    BookSession session { book.session(), watch };
    StatisticsSources statistics;
    BookReadingsSync readings { BookReadingsSync::Sources {
        &session, nullptr, &watch, &watch, nullptr, &statistics, nullptr, {} } };
    QString snapshot;
};

} // namespace

class TestBookReadingsSync : public QObject
{
    Q_OBJECT

private slots:
    // A restore of the whole book is told to the readings only once the book session has taken
    // the restored outline: told when the disk's rewrite ends, they read the chapters of the
    // outline from before, and the statistics never count a chapter the restore brought back.
    // The reading of the restored chapters may also end before the session tells of its change
    // (its operation ends later, on a busy machine long after): the outline followed before the
    // restore must not drop the chapters it brought back then either.
    void aBookRestoreIsToldOnlyAfterTheRestoredOutlineIsTaken_data()
    {
        QTest::addColumn<bool>("reloaded");
        QTest::addColumn<bool>("changeToldFirst");
        QTest::newRow("restored from the history") << false << true;
        QTest::newRow("reloaded from disk") << true << true;
        QTest::newRow("restored, read before the change is told") << false << false;
        QTest::newRow("reloaded, read before the change is told") << true << false;
    }
    void aBookRestoreIsToldOnlyAfterTheRestoredOutlineIsTaken()
    {
        QFETCH(bool, reloaded);
        QFETCH(bool, changeToldFirst);
        ReadingsFixture f;
        QCOMPARE(idsOf(f.statistics.documents()), (QStringList { "c1", "c2", "c3" }));
        QVERIFY(resultOf(f.session.deleteChapter("c2")));
        QTRY_COMPARE(idsOf(f.statistics.documents()), (QStringList { "c1", "c3" }));
        if (!changeToldFirst)
            QObject::disconnect(&f.session, &BookSession::changed, &f.readings, nullptr);

        if (reloaded) {
            // The book put back on disk behind the session's back, then read again whole.
            resultOf(f.book.repository().restoreBook(f.book.session(), f.snapshot));
            resultOf(f.session.reloadFromDisk());
        } else {
            QVERIFY(resultOf(f.session.restoreBook(f.snapshot)));
        }
        QTRY_COMPARE(
            idsOf(f.statistics.documents()), (QStringList { "c1", "c2", "c3" }));
        QCOMPARE(f.statistics.documents().at(1).blocks().constFirst().text(),
            QStringLiteral("Текст c2"));
    }

    // The cast's mentions follow the book's chapters from the moment the book is shown: the
    // list they follow is first taken while the session holds only the entry chapter, and a
    // chapter deleted before the author's typing ever paused still leaves them.
    void aChapterDeletedAtOnceLeavesTheMentions()
    {
        test::ProjectBookFixture book { 2 };
        ChapterWriteWatch watch { book.repository() };
        BookSession session { book.session(), watch };
        QTemporaryDir folder;
        WorkspaceCharactersStore store { folder.path() };
        BookCharacter::Fields named;
        named.id = QStringLiteral("char-text");
        named.name = QStringLiteral("Текст");
        named.createdAt = UtcTime::fromMicroseconds(1772356502123000LL);
        named.modifiedAt = named.createdAt;
        QVERIFY(test::writeFileBytes(
            store.filePath(), WorkspaceCharactersStore::encode({ { BookCharacter(named) }, {} })));
        BookCharacters characters { store };
        resultOf(characters.load());
        // The mentions read the book's chapters as the screen's cast reads them.
        QObject reader;
        WorkspaceCharactersService mentions(
            characters,
            [&](const std::function<bool()> &) -> QFuture<ChapterDocumentList> {
                return loadChapterDocuments(session, watch, &reader)
                    .andThen([](const ChapterDocuments &chapters) { return chapters.documents; });
            },
            session.documentController(), nullptr);
        mentions.setRebuildDelay(0);
        BookReadingsSync readings { BookReadingsSync::Sources {
            &session, nullptr, &watch, &watch, nullptr, nullptr, &mentions, {} } };
        QObject::connect(
            &session, &BookSession::changed, &readings, &BookReadingsSync::bookChanged);
        resultOf(session.loadOutline());
        resultOf(mentions.rescan());
        QCOMPARE(mentions.mentionIndex().totalFor(named.id), 2);
        QVERIFY(resultOf(session.deleteChapter("c2")));
        QTRY_COMPARE(mentions.mentionIndex().chapters(), QStringList { "c1" });
        QCOMPARE(mentions.mentionIndex().totalFor(named.id), 1);
    }
};

MORVANE_TEST(TestBookReadingsSync)
#include "tst_book_readings_sync.moc"
