#include "cast_fixture.h"
#include "features/characters/application/book_characters.h"
#include "features/characters/application/characters_service.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/log_capture.h"
#include "support/manual_alarm_clock.h"
#include "support/test_registry.h"

#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace morvane;
using namespace morvane::test;
using namespace std::chrono_literals;

namespace {

// An open book: chapter c1 in the editor, c2 on disk, a cast file in a temporary folder.
struct Book
{
    QTemporaryDir folder;
    WorkspaceCharactersStore store { folder.path() };
    BookCharacters characters { store };
    MorvaneEditorController controller;
    MorvaneDocument c2 = chapter("c2", { "Анну ждали." });
    int loads = 0;
    // Set: the loader fails with it.
    QString loadFailure;
    // Set: the next loads wait for these promises instead of answering at once.
    bool holdLoads = false;
    QList<std::shared_ptr<QPromise<ChapterDocumentList>>> heldLoads;
    // Each load's question whether its rebuild is still the latest, in the order asked.
    QList<std::function<bool()>> wanted;
    std::unique_ptr<WorkspaceCharactersService> service;

    // `clock`, when given, keeps the pause before a rebuild.
    explicit Book(int rebuildDelayMs = 10,
        const MorvaneDocument &open = chapter("c1", { "Анна вошла. Борис молчал." }),
        AlarmClock *clock = nullptr)
        : controller(open)
    {
        settle(characters.load());
        service = std::make_unique<WorkspaceCharactersService>(
            characters,
            [this](std::function<bool()> stillWanted) { return load(std::move(stillWanted)); },
            &controller, nullptr, nullptr, clock);
        service->setRebuildDelay(rebuildDelayMs);
    }

    ChapterDocumentList documents() const
    {
        return { { "c1", controller.document() }, { "c2", c2 } };
    }

    QFuture<ChapterDocumentList> load(std::function<bool()> stillWanted)
    {
        ++loads;
        wanted.append(std::move(stillWanted));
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

// The character highlights a fresh index of the chapter gives: block by block, character by
// character in cast order.
QStringList expectedHighlights(const CharacterMentionIndex &index, const QList<BookCharacter> &cast,
    const MorvaneDocument &open)
{
    QStringList lines;
    for (const MorvaneBlock &block : open.blocks()) {
        for (const BookCharacter &character : cast) {
            for (const CharacterMention &m : index.mentionsIn(character.id(), open.id())) {
                if (m.blockId() == block.id())
                    lines.append(QStringLiteral("character:%1 %2-%3")
                                     .arg(character.id())
                                     .arg(m.start())
                                     .arg(m.end()));
            }
        }
    }
    return lines;
}

// The blocks of `after` that `before` did not hold with the same text under the same id.
int blocksWithNewText(const MorvaneDocument &before, const MorvaneDocument &after)
{
    QHash<QString, QString> texts;
    for (const MorvaneBlock &block : before.blocks())
        texts.insert(block.id(), block.text());
    int changed = 0;
    for (const MorvaneBlock &block : after.blocks())
        changed += texts.value(block.id(), QStringLiteral("\n")) != block.text() ? 1 : 0;
    return changed;
}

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

    // Changes close together make one rebuild, the pause after the last of them; typing reads the
    // open chapter's changed block, never the rest of the book. The test keeps the pause's clock:
    // a busy machine that holds the test back between two changes makes no pause of it.
    void rebuildsOnceAfterABurst()
    {
        ManualClock clock;
        Book book(150, chapter("c1", { "Анна вошла. Борис молчал." }), &clock);
        QTRY_COMPARE(book.loads, 1);
        settle(book.service->create("Анна"));
        QTRY_VERIFY(clock.isAlarmSet());
        clock.advance(150ms);
        QTRY_COMPARE(book.service->mentionIndex().totalMentions(), 2);
        const int builds = book.service->generation();
        const int loads = book.loads;
        for (int i = 0; i < 9; ++i) {
            clock.advance(30ms);
            book.controller.replaceText("c1-b1", QStringLiteral("Анна %1").arg(i), 0, 0);
        }
        clock.advance(149ms);
        QCOMPARE(book.service->generation(), builds);
        clock.advance(1ms);
        QTRY_COMPARE(book.service->generation(), builds + 1);
        clock.advance(1h);
        QCOMPARE(book.service->generation(), builds + 1);
        QCOMPARE(book.loads, loads);
        QTRY_COMPARE(book.service->mentionIndex().totalFor(book.service->list().first().id()), 2);
        // Selection and highlights do not change the document: no rebuild.
        book.controller.selectTextRange("c1-b1", 0, 2);
        book.controller.setTransientHighlights({});
        QVERIFY(!clock.isAlarmSet());
        clock.advance(1h);
        QCOMPARE(book.service->generation(), builds + 1);
    }

    // After any change of the open chapter a pause scans only the blocks whose text changed,
    // reads nothing else of the book, and leaves the index and the highlights a full build of
    // the book would give.
    void aPauseScansOnlyTheChangedBlocks_data()
    {
        QTest::addColumn<QString>("edit");
        for (const char *edit : { "typing", "enter", "join", "paste", "undo", "delete block" })
            QTest::newRow(edit) << QString::fromLatin1(edit);
    }

    void aPauseScansOnlyTheChangedBlocks()
    {
        QFETCH(QString, edit);
        Book book(10,
            chapter("c1",
                { "Анна вошла.", "Борис молчал, и Анна тоже.", "Никого.", "Потом Борису позвонили.",
                    "Конец." }));
        settle(book.service->create("Анна"));
        settle(book.service->create("Борис"));
        QTRY_COMPARE(book.service->mentionIndex().totalMentions(), 5);
        if (edit == "undo") {
            QSignalSpy typed(book.service.get(), &CharactersService::changed);
            book.controller.replaceText("c1-b2", "Борис молчал.", 0, 0);
            QVERIFY(test::nextSignal(typed));
        }
        const MorvaneDocument before = book.controller.document();
        const int loads = book.loads;
        const qsizetype scanned = book.service->blocksScanned();
        QSignalSpy rebuilt(book.service.get(), &CharactersService::changed);
        if (edit == "typing") {
            book.controller.replaceText("c1-b2", "Борис молчал, и Анна с Борисом тоже.", 0, 0);
        } else if (edit == "enter") {
            QVERIFY(book.controller.splitBlock("c1-b2", 14));
        } else if (edit == "join") {
            QVERIFY(book.controller.mergeWithPrevious("c1-b4"));
        } else if (edit == "paste") {
            QVERIFY(book.controller.selectTextRange("c1-b3", 3, 3));
            QVERIFY(book.controller.insertParagraphs({ "Анна, ", "Борис", "и снова Анна" }));
        } else if (edit == "undo") {
            book.controller.undo();
        } else {
            QVERIFY(book.controller.removeBlock("c1-b1"));
        }
        QVERIFY(test::nextSignal(rebuilt));
        const MorvaneDocument after = book.controller.document();
        QCOMPARE(book.service->blocksScanned() - scanned, blocksWithNewText(before, after));
        QVERIFY(book.service->blocksScanned() - scanned <= 3);
        QCOMPARE(book.loads, loads);
        const QList<BookCharacter> cast = book.service->list();
        const CharacterMentionIndex full = buildCharacterMentionIndex(book.documents(), cast);
        QCOMPARE(book.service->mentionIndex(), full);
        QCOMPARE(book.characterHighlights(), expectedHighlights(full, cast, after));
    }

    // The whole book is read again when the open chapter changes, another chapter changes, or
    // the names change; each time the index is what a full build gives.
    void theBookIsReadWhenMoreThanTheOpenChapterChanged()
    {
        Book book;
        const BookCharacter anna = valueOf(book.service->create("Анна"));
        QTRY_COMPARE(book.service->mentionIndex().totalFor(anna.id()), 2);
        // The spy is in place before the change: a rebuild may end while the change is saved.
        auto expectFullRead = [&book](const char *what, const std::function<void()> &change) {
            const int reads = book.service->bookReads();
            QSignalSpy rebuilt(book.service.get(), &CharactersService::changed);
            change();
            QTRY_VERIFY2(!rebuilt.isEmpty(), what);
            QTRY_VERIFY2(book.service->bookReads() > reads, what);
            QTRY_COMPARE(book.service->mentionIndex(),
                buildCharacterMentionIndex(book.documents(), book.service->list()));
        };

        // An alias: "Аню" in the other chapter is found.
        book.c2 = chapter("c2", { "Анну ждали.", "Аню тоже." });
        expectFullRead("alias", [&] {
            settle(book.service->update(anna.copyWith({ .aliases = QStringList { "Аня" } })));
        });
        QCOMPARE(book.service->mentionIndex().totalFor(anna.id()), 3);

        // Another chapter written behind the editor's back.
        book.c2 = chapter("c2", { "Анна, Анна." });
        expectFullRead("other chapter", [&] { book.service->bookChanged(); });
        QCOMPARE(book.service->mentionIndex().totalFor(anna.id()), 3);

        // Another chapter opens: the book is read again, and what is typed in it is scanned alone.
        MorvaneEditorController other(book.c2);
        expectFullRead("switch", [&] { book.service->attachController(&other); });
        const qsizetype beforeTyping = book.service->blocksScanned();
        QSignalSpy typed(book.service.get(), &CharactersService::changed);
        other.replaceText("c2-b1", "Анна, Анна и Анна.", 0, 0);
        QVERIFY(test::nextSignal(typed));
        QCOMPARE(book.service->blocksScanned() - beforeTyping, 1);
        QCOMPARE(book.service->mentionIndex(),
            buildCharacterMentionIndex(
                { { "c1", book.controller.document() }, { "c2", other.document() } },
                book.service->list()));
        expectFullRead("switch back", [&] {
            book.service->attachController(&book.controller);
            book.c2 = other.document();
        });

        // A fact changes no name: only the open chapter is looked at, and nothing is scanned.
        const int reads = book.service->bookReads();
        const qsizetype scanned = book.service->blocksScanned();
        QSignalSpy rebuilt(book.service.get(), &CharactersService::changed);
        settle(book.service->addFact(anna.id(),
            CharacterFact("fact-1", anna.id(), "Боится поездов", FactSource::detected,
                FactCertainty::candidate, fixtureTime())));
        QTRY_VERIFY(rebuilt.count() >= 2);
        QCOMPARE(book.service->bookReads(), reads);
        QCOMPARE(book.service->blocksScanned(), scanned);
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

    // Rebuilds asked for while the book is read (as a book opens: the service made, the cast
    // read, the chapters read) read and scan it once: the latest does, and the loads of those it
    // overtook are told they are not wanted, whatever order they are answered in.
    void onlyTheLatestOfTheRebuildsAskedWhileTheBookIsReadScansIt()
    {
        Book book;
        settle(book.service->create("Анна"));
        QTRY_COMPARE(book.service->mentionIndex().totalMentions(), 2);
        book.holdLoads = true;
        const int loads = book.loads;
        const int scans = book.service->bookScans();
        QFuture<CharacterMentionIndex> first = book.service->rescan();
        QVERIFY(book.wanted.constLast()());
        QFuture<CharacterMentionIndex> second = book.service->rescan();
        QFuture<CharacterMentionIndex> third = book.service->rescan();
        QCOMPARE(book.loads, loads + 3);
        QCOMPARE(book.wanted.at(loads)(), false);
        QCOMPARE(book.wanted.at(loads + 1)(), false);
        QCOMPARE(book.wanted.at(loads + 2)(), true);
        // The overtaken ones answered with the whole book all the same, before and after it.
        book.answerHeld(0, book.documents());
        QVERIFY(settle(first));
        book.answerHeld(2, book.documents());
        QVERIFY(settle(third));
        book.answerHeld(1, book.documents());
        QVERIFY(settle(second));
        QCOMPARE(book.service->bookScans() - scans, 1);
        QCOMPARE(book.service->mentionIndex(),
            buildCharacterMentionIndex(book.documents(), book.service->list()));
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
    // change of the chapter tries the whole book again.
    void failingRefreshIsRetried()
    {
        Book book;
        const BookCharacter anna = valueOf(book.service->create("Анна"));
        QTRY_COMPARE(book.service->mentionIndex().totalFor(anna.id()), 2);
        LogCapture log;
        book.loadFailure = QStringLiteral("Глава c2 не найдена.");
        const int loads = book.loads;
        book.service->bookChanged();
        QTRY_COMPARE(book.loads, loads + 1);
        book.controller.replaceText("c1-b1", "Анна и Анна", 0, 0);
        QTRY_COMPARE(book.loads, loads + 2);
        book.controller.replaceText("c1-b1", "Анна, Анна и Анна", 0, 0);
        QTRY_COMPARE(book.loads, loads + 3);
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
