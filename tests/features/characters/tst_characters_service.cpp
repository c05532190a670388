#include "cast_fixture.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/characters_service.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/log_capture.h"
#include "support/test_registry.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace morvane;
using namespace morvane::test;

namespace {

// An open book: chapter c1 in the editor, c2 on disk, a cast file in a temporary folder.
struct Book
{
    QTemporaryDir folder;
    WorkspaceCharactersStore store { folder.path() };
    BookCharacters characters { store };
    MorvaneEditorController controller { chapter("c1", { "Анна вошла. Борис молчал." }) };
    MorvaneDocument c2 = chapter("c2", { "Анну ждали." });
    int loads = 0;
    // Set: the loader fails with it.
    QString loadFailure;
    // Set: the next loads wait for these promises instead of answering at once.
    bool holdLoads = false;
    QList<std::shared_ptr<QPromise<ChapterDocumentList>>> heldLoads;
    std::unique_ptr<WorkspaceCharactersService> service;

    explicit Book(int rebuildDelayMs = 10)
    {
        settle(characters.load());
        service = std::make_unique<WorkspaceCharactersService>(
            characters, [this] { return load(); }, &controller, nullptr);
        service->setRebuildDelay(rebuildDelayMs);
    }

    ChapterDocumentList documents() const
    {
        return { { "c1", controller.document() }, { "c2", c2 } };
    }

    QFuture<ChapterDocumentList> load()
    {
        ++loads;
        if (!loadFailure.isEmpty()) {
            return QtFuture::makeExceptionalFuture<ChapterDocumentList>(
                std::make_exception_ptr(MorvaneException(loadFailure)));
        }
        if (holdLoads) {
            auto promise = std::make_shared<QPromise<ChapterDocumentList>>();
            promise->start();
            heldLoads.append(promise);
            return promise->future();
        }
        return QtFuture::makeReadyFuture(documents());
    }

    void answerHeld(int i, const ChapterDocumentList &documents)
    {
        heldLoads[i]->addResult(documents);
        heldLoads[i]->finish();
    }

    QStringList characterHighlights() const
    {
        QStringList lines;
        for (const DocumentTextHighlight &h : controller.transientHighlights())
            lines.append(
                QStringLiteral("%1:%2 %3-%4").arg(h.kind(), h.id()).arg(h.start()).arg(h.end()));
        return lines;
    }
};

template <typename T> T valueOf(QFuture<T> future)
{
    settle(future);
    return future.result();
}

} // namespace

class TestCharactersService : public QObject
{
    Q_OBJECT

private slots:
    void createUpdateDelete()
    {
        Book book;
        const BookCharacter anna = valueOf(book.service->create("  Анна  "));
        QCOMPARE(anna.name(), QStringLiteral("Анна"));
        QCOMPARE(anna.role(), CharacterRole::custom);
        QCOMPARE(anna.summary(), QString());
        QCOMPARE(anna.createdAt(), anna.modifiedAt());
        QVERIFY(anna.id().startsWith(QStringLiteral("char-")));
        const BookCharacter boris = valueOf(
            book.service->create("Борис", CharacterRole::antagonist, QStringLiteral(" Враг ")));
        QCOMPARE(boris.summary(), QStringLiteral("Враг"));

        settle(book.service->addRelationship(relationship("rel-1", anna.id(), boris.id())));
        settle(book.service->addRelationship(relationship("rel-2", boris.id(), anna.id())));
        settle(book.service->addRelationship(relationship("rel-3", boris.id(), "char-x")));

        const BookCharacter renamed = anna.copyWith(
            { .name = QStringLiteral("Аня"), .modifiedAt = UtcTime::fromMicroseconds(0) });
        QVERIFY(valueOf(book.service->update(renamed)));
        QCOMPARE(book.service->get(anna.id())->name(), QStringLiteral("Аня"));
        QVERIFY(book.service->get(anna.id())->modifiedAt() > UtcTime::fromMicroseconds(0));

        QVERIFY(valueOf(book.service->remove(anna.id())));
        QVERIFY(!valueOf(book.service->remove(anna.id())));
        QVERIFY(!valueOf(book.service->update(renamed)));
        QCOMPARE(book.service->relationships().size(), 1);
        QCOMPARE(book.service->relationships().first().id(), QStringLiteral("rel-3"));
        QVERIFY(!valueOf(book.service->deleteRelationship("rel-1")));
        QVERIFY(valueOf(book.service->deleteRelationship("rel-3")));
        // Everything went to the file.
        QCOMPARE(WorkspaceCharactersStore::decode(readFileBytes(book.store.filePath())),
            book.characters.cast());
    }

    void factsWorkflow()
    {
        Book book;
        const BookCharacter anna = valueOf(book.service->create("Анна"));
        const CharacterFact candidate("fact-1", anna.id(), "Боится поездов", FactSource::detected,
            FactCertainty::candidate, fixtureTime());
        QCOMPARE(valueOf(book.service->addFact(anna.id(), candidate)), candidate);
        QFuture<CharacterFact> unknown = book.service->addFact("char-x", candidate);
        settle(unknown);
        QCOMPARE(failureMessage(unknown), QStringLiteral("Персонаж char-x не найден."));

        QVERIFY(valueOf(book.service->confirmFact(anna.id(), "fact-1")));
        CharacterFact stored = book.service->get(anna.id())->facts().first();
        QCOMPARE(stored.certainty(), FactCertainty::confirmed);
        QCOMPARE(stored.source(), FactSource::detected);
        QVERIFY(valueOf(book.service->editFact(anna.id(), "fact-1", "Любит поезда")));
        QVERIFY(valueOf(book.service->ignoreFact(anna.id(), "fact-1")));
        stored = book.service->get(anna.id())->facts().first();
        QCOMPARE(stored.statement(), QStringLiteral("Любит поезда"));
        QCOMPARE(stored.certainty(), FactCertainty::ignored);

        QVERIFY(!valueOf(book.service->confirmFact(anna.id(), "fact-9")));
        QVERIFY(!valueOf(book.service->editFact(anna.id(), "fact-9", "x")));
        QVERIFY(!valueOf(book.service->ignoreFact("char-x", "fact-1")));
        QVERIFY(!valueOf(book.service->deleteFact("char-x", "fact-1")));
        const UtcTime before = book.service->get(anna.id())->modifiedAt();
        QTest::qWait(2);
        QVERIFY(valueOf(book.service->deleteFact(anna.id(), "fact-9")));
        QVERIFY(book.service->get(anna.id())->modifiedAt() > before);
        QVERIFY(valueOf(book.service->deleteFact(anna.id(), "fact-1")));
        QVERIFY(book.service->get(anna.id())->facts().isEmpty());
    }

    // Changes close together make one rebuild, after the last of them.
    void rebuildsOnceAfterABurst()
    {
        Book book(150);
        QTRY_COMPARE(book.loads, 1);
        settle(book.service->create("Анна"));
        for (int i = 0; i < 9; ++i) {
            QTest::qWait(30);
            book.controller.replaceText("c1-b1", QStringLiteral("Анна %1").arg(i), 0, 0);
        }
        QCOMPARE(book.loads, 1);
        QTRY_COMPARE_WITH_TIMEOUT(book.loads, 2, 2000);
        QTest::qWait(300);
        QCOMPARE(book.loads, 2);
        QCOMPARE(book.service->mentionIndex().totalFor(book.service->list().first().id()), 2);
        // Selection and highlights do not change the document: no rebuild.
        book.controller.selectTextRange("c1-b1", 0, 2);
        book.controller.setTransientHighlights({});
        QTest::qWait(300);
        QCOMPARE(book.loads, 2);
    }

    // Only the most recently started rebuild may set the index.
    void laterRefreshWins()
    {
        Book book;
        settle(book.service->create("Анна"));
        QTRY_COMPARE(book.service->mentionIndex().totalMentions(), 2);
        book.holdLoads = true;
        QFuture<CharacterMentionIndex> first = book.service->rescan();
        QFuture<CharacterMentionIndex> second = book.service->rescan();
        ChapterDocumentList none { { "c1", chapter("c1", { "Никого" }) } };
        book.answerHeld(1, none);
        QVERIFY(settle(second));
        QCOMPARE(second.result().totalMentions(), 0);
        book.answerHeld(0, book.documents());
        QVERIFY(settle(first));
        QCOMPARE(first.result().totalMentions(), 0);
        QCOMPARE(book.service->mentionIndex().totalMentions(), 0);
    }

    // Mentions of the open chapter become highlights after the spelling ones; switching them
    // off leaves the spelling ones; another chapter's mentions never show.
    void highlightsFollowTheSwitch()
    {
        Book book;
        const DocumentTextHighlight spelling("d1", "c1-b1", 12, 17, "spelling");
        book.controller.setTransientHighlights({ spelling });
        const BookCharacter anna = valueOf(book.service->create("Анна"));
        const BookCharacter boris = valueOf(book.service->create("Борис"));
        const QStringList on { "spelling:d1 12-17", "character:" + anna.id() + " 0-4",
            "character:" + boris.id() + " 12-17" };
        QTRY_COMPARE(book.characterHighlights(), on);
        QCOMPARE(book.service->mentionIndex().totalFor(anna.id()), 2);

        const int builds = book.service->generation();
        book.service->setHighlightMentions(false);
        QCOMPARE(book.characterHighlights(), QStringList({ "spelling:d1 12-17" }));
        book.service->setHighlightMentions(false);
        book.service->setHighlightMentions(true);
        QCOMPARE(book.characterHighlights(), on);
        QCOMPARE(book.service->generation(), builds);

        // Another chapter opens: its own mentions show.
        MorvaneEditorController other(book.c2);
        book.controller.setTransientHighlights({});
        book.service->attachController(&other);
        QCOMPARE(other.transientHighlights(),
            QList<DocumentTextHighlight>(
                { DocumentTextHighlight(anna.id(), "c2-b1", 0, 4, "character") }));
    }

    // A rebuild that cannot read the book keeps the old index, is logged once, and the next
    // change of the chapter tries again.
    void failingRefreshIsRetried()
    {
        Book book;
        const BookCharacter anna = valueOf(book.service->create("Анна"));
        QTRY_COMPARE(book.service->mentionIndex().totalFor(anna.id()), 2);
        LogCapture log;
        book.loadFailure = QStringLiteral("Глава c2 не найдена.");
        const int loads = book.loads;
        book.controller.replaceText("c1-b1", "Анна и Анна", 0, 0);
        QTRY_COMPARE(book.loads, loads + 1);
        book.controller.replaceText("c1-b1", "Анна, Анна и Анна", 0, 0);
        QTRY_COMPARE(book.loads, loads + 2);
        QTest::qWait(50);
        QCOMPARE(
            log.linesStartingWith(QStringLiteral("Упоминания персонажей не обновлены")).size(), 1);
        QCOMPARE(book.service->mentionIndex().totalFor(anna.id()), 2);
        QFuture<CharacterMentionIndex> rescan = book.service->rescan();
        settle(rescan);
        QCOMPARE(failureMessage(rescan), QStringLiteral("Глава c2 не найдена."));

        book.loadFailure.clear();
        book.controller.replaceText("c1-b1", "Анна и Анна", 0, 0);
        QTRY_COMPARE(book.service->mentionIndex().totalFor(anna.id()), 3);
    }
};

MORVANE_TEST(TestCharactersService)
#include "tst_characters_service.moc"
