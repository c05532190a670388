/*
 * Exercises the history service on a book project: saving named versions, comparing chapters with
 * snapshots and restoring a chapter. A test makes its own ProjectBook, builds a service from that
 * book's session and repository, changes chapters and reads the history or the text back. The
 * order of steps matters: a written chapter is a working change until a snapshot records it, and
 * the newest entry shifts with each new snapshot, so older ids are read first. Results are taken
 * through settled and error texts through failureOf before the next step.
 */
#include "features/history/application/project_history_service.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"
#include "project_book.h"
#include "support/file_bytes.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// The tag clock pinned to a moment of 2026.
IdSources pinnedClock()
{
    // The clock returns the same value on every call, which suits tests that save a single
    // version; the test that saves two uses a counting clock instead.
    return IdSources { [] { return qint64(1765633000000000); }, {} };
}

// Keeps the block order but drops ids and types, so a chapter can be compared by its wording
// alone.
QStringList textsOf(const MorvaneDocument &chapter)
{
    QStringList texts;
    for (const MorvaneBlock &block : chapter.blocks())
        texts.append(block.text());
    return texts;
}

} // namespace

// Qt Test creates no book for these slots; each builds its own, so snapshots made in one test do
// not show up in the history of another.
class TestProjectHistoryService : public QObject
{
    Q_OBJECT

private slots:
    // Text typed since the last snapshot is fixed under the version's name, and the version is
    // found again, with its comment, after the project is closed and opened again.
    void savedVersionSurvivesReopening()
    {
        ProjectBook book;
        // The text is written but not fixed, so saveVersion has to record it in a snapshot as well
        // as name it.
        book.writeChapter(chapterOfTexts("c1", { "Новый текст первой главы." }));
        ProjectHistoryService service(book.session(), book.repository(), pinnedClock());
        settled(service.saveVersion("  Черновик для редактора \n", "  Отправлено 12 мая  "));
        // The project is opened again from its file, so the writes queued for this workspace must
        // finish first; otherwise the file could still lack the new version.
        settled(ProjectWriteQueue::of(book.session().workspacePath()).whenIdle());

        LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
        const ProjectSession reopened = settled(opener.open(book.filePath()));
        // The history of a reopened project is restored separately from opening it, so reading
        // waits until that is done.
        settled(WorkspaceHistoryRestore::whenReady(reopened.workspacePath()));
        const QList<ProjectHistoryEntry> history
            = settled(book.repository().readHistory(reopened));
        // Removed before the checks, because a failed QCOMPARE leaves the slot at once and would
        // leave the folder behind. The entries have already been read into the list.
        ProjectWorkspace::removeFolder(reopened.workspacePath());

        const ProjectHistoryEntry &newest = history.constFirst();
        QCOMPARE(newest.kind(), ProjectHistoryKind::version);
        // The surrounding spaces and the line break of the name are trimmed, and so are those of
        // the comment.
        QCOMPARE(newest.title(), QStringLiteral("Черновик для редактора"));
        QCOMPARE(newest.description(), QStringLiteral("Отправлено 12 мая"));
        QCOMPARE(newest.version(), std::optional<QString>("Черновик для редактора"));
        QCOMPARE(newest.documentChanges().size(), 1);
        QCOMPARE(newest.documentChanges().constFirst().documentId(), QStringLiteral("c1"));
        // Asked of the first session, not the reopened one: once the version holds the typed text,
        // nothing is left as a working change.
        QVERIFY(settled(book.repository().readWorkingChanges(book.session())).isEmpty());
    }

    // With nothing new, the newest snapshot itself becomes the version; no empty comment.
    void versionOfAnUnchangedBookTagsTheNewestSnapshot()
    {
        ProjectBook book;
        // Counted before saving, since the check is that the version adds no entry: the newest one
        // changes its kind instead.
        const int before = settled(book.repository().readHistory(book.session())).size();
        ProjectHistoryService service(book.session(), book.repository(), pinnedClock());
        settled(service.saveVersion("Первая редакция", " "));
        const QList<ProjectHistoryEntry> history
            = settled(book.repository().readHistory(book.session()));
        QCOMPARE(history.size(), before);
        QCOMPARE(history.constFirst().kind(), ProjectHistoryKind::version);
        // A comment of one space counts as blank, and this standard text takes its place.
        QCOMPARE(history.constFirst().description(), QStringLiteral("Версия сохранена вручную"));
    }

    // The name consists of a space, a no-break space and a line break, so it is blank after
    // trimming. The refusal has to come before anything is recorded: the history stays equal and
    // the edited chapter is still the one working change.
    void blankVersionNameWritesNothing()
    {
        ProjectBook book;
        book.writeChapter(chapterOfTexts("c1", { "Ещё не зафиксировано." }));
        const QList<ProjectHistoryEntry> before
            = settled(book.repository().readHistory(book.session()));
        ProjectHistoryService service(book.session(), book.repository());
        QCOMPARE(failureOf(service.saveVersion(" \u00A0\n", "комментарий")),
                 QStringLiteral("Введите название версии."));
        QCOMPARE(settled(book.repository().readHistory(book.session())), before);
        QCOMPARE(settled(book.repository().readWorkingChanges(book.session())).size(), 1);
    }

    void editsSinceASnapshot()
    {
        ProjectBook book;
        ProjectHistoryService service(book.session(), book.repository());
        const QString head = settled(service.load()).constFirst().id();
        // This document is passed straight to editsSince and never written to the book, so the
        // comparison is between text in memory and the snapshot.
        MorvaneDocument current = chapterOfTexts("c1", { "Текст c1, дописанный.", "Новый." });
        const ManuscriptEditSet edits = settled(service.editsSince(current, head));
        QCOMPARE(edits.groups().size(), 1);
        // One edit is the lengthened first paragraph, the other the new second one; both fall into
        // the same group.
        QCOMPARE(edits.groups().constFirst().edits().size(), 2);
        // "c1" gains a comma and a word: only that word came.
        QCOMPARE(edits.wordsAdded(), 2);
        // The comma after "c1" does not turn that word into one removed and one added. The two
        // added words are "дописанный" and "Новый".
        QCOMPARE(edits.wordsRemoved(), 0);

        // A chapter the snapshot did not have yet is all new.
        const ManuscriptEditSet fresh
            = settled(service.editsSince(chapterOfTexts("c9", { "Раз два." }), head));
        QCOMPARE(fresh.groups().constFirst().kind(), ManuscriptEditKind::added);
    }

    // What a group of snapshots did, compared with the snapshot just before the group; chapters
    // without edits are left out, and a damaged chapter fails alone.
    void editsOfTheBookAtASnapshot()
    {
        ProjectBook book;
        // Must be read before the new snapshot is made, since constFirst() gives whichever entry
        // is newest at that moment.
        const QString older = settled(book.repository().readHistory(book.session())).constFirst().id();
        book.writeChapter(chapterOfTexts("c1", { "Текст c1 переписан." }));
        // Writes the bytes directly into the workspace file, so that the snapshot fixed next
        // contains a chapter that cannot be parsed.
        QVERIFY(writeFileBytes(book.workspace().absolutePath(ProjectWorkspace::documentPath("c3")),
                               "{ не json"));
        const QString newer = book.fixate("Правка");
        ProjectHistoryService service(book.session(), book.repository());

        const QList<ChapterEdits> edits
            = settled(service.bookEditsAt(older, { "c1", "c2", "c3", "c9" }, newer));
        // Of the four chapters asked for, c2 is unchanged and c9 is in neither snapshot, so both
        // are left out. c1 comes back with edits and c3 with an error, in the order requested.
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits.at(0).chapterId(), QStringLiteral("c1"));
        QCOMPARE(edits.at(0).edits()->groups().constFirst().kind(), ManuscriptEditKind::rewritten);
        QCOMPARE(edits.at(1).chapterId(), QStringLiteral("c3"));
        // A chapter that cannot be read has no edits but carries an error text, which keeps it
        // distinct from an unchanged chapter, left out altogether.
        QVERIFY(!edits.at(1).edits());
        QVERIFY(!edits.at(1).error().isEmpty());

        // Without an older snapshot every block of the chapter is new; a missing chapter is none.
        const auto all = settled(service.editsAt(std::nullopt, "c2", newer));
        QCOMPARE(all->groups().constFirst().kind(), ManuscriptEditKind::added);
        QCOMPARE(settled(service.editsAt(older, "c9", newer)), std::nullopt);
        // A bad snapshot id fails the whole call, unlike a damaged chapter. "HEAD" is a name git
        // would resolve, but the service takes ids.
        QCOMPARE(failureOf(service.bookEditsAt(older, { "c1" }, "HEAD")),
                 QStringLiteral("Некорректный идентификатор снимка."));
    }

    // The figures a version's tile shows are those of the sheet the tile opens, when no word
    // moved: appending to a paragraph does not count its last word as removed and added again.
    void tileFiguresAgreeWithTheSheet_data()
    {
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        // "мокрой" becomes "ночной" and "утро" becomes "вечер": 2 added, 2 removed.
        QTest::newRow("two words replaced")
            << QStringList({ "a:Марина шла по ночной дороге к старому дому.",
                             "b:Ветер гнал по двору жёлтые листья — всю ночь.",
                             "c:Брат вернулся только под вечер, усталый, промокший до нитки." })
            << 2 << 2;
        // The appended sentence has six words. Of what is taken out, "жёлтые" counts as one word
        // and the dash as none.
        QTest::newRow("a sentence appended, a word and a dash taken out")
            << QStringList({ "a:Марина шла по мокрой дороге к старому дому. Соседи говорили, что "
                             "зима будет долгой.",
                             "b:Ветер гнал по двору листья всю ночь.",
                             "c:Брат вернулся только под утро, усталый, промокший до нитки." })
            << 6 << 1;
        // Paragraph d brings six words. Paragraph b takes eight away, as its dash is not counted.
        QTest::newRow("a paragraph removed, one added")
            << QStringList({ "a:Марина шла по мокрой дороге к старому дому.",
                             "c:Брат вернулся только под утро, усталый, промокший до нитки.",
                             "d:Она поставила самовар и долго сидела." })
            << 6 << 8;
    }
    void tileFiguresAgreeWithTheSheet()
    {
        QFETCH(QStringList, after);
        QFETCH(int, added);
        QFETCH(int, removed);
        // Splits "a:text" at the first colon into the block id "c1-a" and the text; later colons
        // would stay in the text. Paragraphs with the same letter thus keep their id from one
        // version to the next.
        const auto chapter = [](const QStringList &blocks) {
            QList<MorvaneBlock> list;
            for (const QString &block : blocks) {
                list.append(MorvaneBlock::plain("c1-" + block.section(u':', 0, 0),
                                                MorvaneBlockType::paragraph,
                                                block.section(u':', 1)));
            }
            return MorvaneDocument("c1", "Глава", list);
        };
        ProjectBook book;
        // The counter is shared with the clock function, which adds one before returning, so the
        // two versions get different, rising times.
        auto moment = std::make_shared<qint64>(1765633000000000);
        ProjectHistoryService service(book.session(), book.repository(),
                                      IdSources { [moment] { return ++*moment; }, {} });
        book.writeChapter(
            chapter({ "a:Марина шла по мокрой дороге к старому дому.",
                      "b:Ветер гнал по двору жёлтые листья — всю ночь.",
                      "c:Брат вернулся только под утро, усталый, промокший до нитки." }));
        // This version is the baseline. Without it the second one would also count the change from
        // the book's initial text.
        settled(service.saveVersion("Первая", {}));
        book.writeChapter(chapter(after));
        settled(service.saveVersion("Вторая", {}));

        // The newest group holds the second version alone, so its next older entry is the first
        // version, the one the sheet must compare with.
        const ProjectHistoryGroup tile = settled(service.loadGroups()).constFirst();
        QCOMPARE(tile.latest().version(), std::optional<QString>("Вторая"));
        QCOMPARE(tile.latest().wordsAdded(), added);
        QCOMPARE(tile.latest().wordsRemoved(), removed);
        QStringList chapterIds;
        for (const ProjectHistoryDocumentChange &change : tile.documentChanges())
            chapterIds.append(change.documentId());
        // The sheet is computed from what the tile itself offers: its older neighbour, its changed
        // chapters and its own id. The expected figures are the same as for the tile, so the two
        // ways of counting must agree.
        const QList<ChapterEdits> sheet = settled(
            service.bookEditsAt(tile.nextOlderEntryId(), chapterIds, tile.latest().id()));
        QCOMPARE(sheet.size(), 1);
        QCOMPARE(sheet.constFirst().edits()->wordsAdded(), added);
        QCOMPARE(sheet.constFirst().edits()->wordsRemoved(), removed);
    }

    // The text not yet in the history is kept in a safety snapshot before the chapter goes back.
    void restoringKeepsTheCurrentTextInTheHistory()
    {
        ProjectBook book;
        const QString first = settled(book.repository().readHistory(book.session())).constFirst().id();
        book.writeChapter(chapterOfTexts("c2", { "Вторая редакция." }));
        book.fixate("Вторая");
        // Left unfixed on purpose: this is the text that restoring would overwrite, and no
        // snapshot holds it yet.
        book.writeChapter(chapterOfTexts("c2", { "Несохранённая правка." }));
        ProjectHistoryService service(book.session(), book.repository());

        settled(service.restoreChapter("c2", first));
        QCOMPARE(textsOf(book.readChapter("c2")), QStringList({ "Текст c2" }));
        // The safety snapshot is the newest entry after restoring, so its id leads to the text
        // that was replaced.
        const ProjectHistoryEntry safety = settled(service.load()).constFirst();
        QVERIFY(safety.description().startsWith(QStringLiteral("перед восстановлением главы")));
        const auto kept = settled(book.repository().readChapterAt(book.session(), safety.id(), "c2"));
        QCOMPARE(textsOf(*kept), QStringList({ "Несохранённая правка." }));
    }

    void restoringRefusesBadReferences_data()
    {
        QTest::addColumn<QString>("chapterId");
        QTest::addColumn<QString>("snapshotId");
        QTest::addColumn<QString>("message");
        // Each row has one fault: here the snapshot is valid and the chapter id is not, in the
        // next row it is the reverse, and in the last both are well formed but the snapshot has no
        // such chapter.
        QTest::newRow("chapter id that is a path")
            << "../manifest" << "first" << "Недопустимый идентификатор: «../manifest»." ;
        QTest::newRow("snapshot id that is not a commit id")
            << "c1" << "HEAD~1" << "Некорректный идентификатор снимка.";
        QTest::newRow("chapter the snapshot did not have")
            << "c9" << "first" << "В выбранном снимке этой главы ещё не было.";
    }
    void restoringRefusesBadReferences()
    {
        QFETCH(QString, chapterId);
        QFETCH(QString, snapshotId);
        QFETCH(QString, message);
        ProjectBook book;
        const QList<ProjectHistoryEntry> before
            = settled(book.repository().readHistory(book.session()));
        // The rows are built before any book exists, so "first" stands in for an id that is known
        // only now. Other values pass through unchanged.
        if (snapshotId == u"first")
            snapshotId = before.constFirst().id();
        ProjectHistoryService service(book.session(), book.repository());
        QCOMPARE(failureOf(service.restoreChapter(chapterId, snapshotId)), message);
        // A refused restore must leave no trace: no entry is added to the history, and c1 keeps
        // its text.
        QCOMPARE(settled(book.repository().readHistory(book.session())), before);
        QCOMPARE(textsOf(book.readChapter("c1")), QStringList({ "Текст c1" }));
    }
};

MORVANE_TEST(TestProjectHistoryService)

#include "tst_project_history_service.moc"
