/*
 * Exercises how a book's git history is listed as snapshots: word counts per chapter, version
 * names read from tags, the cache that spares recounting, and behaviour on damaged data. A typical
 * test writes a book into a temporary folder, creates the repository, commits edits through the
 * engine and compares the listing with hand-counted lines. Listings come newest first, so index 0
 * is the latest commit and the last entry is the project's creation. The repository must be
 * initialised before any commit, listing or tag, and chapter files must be written before the
 * commit meant to contain them. Some tests also edit the cache files between two listings, or read
 * process-level decoding counters, to tell reused counts from fresh ones.
 */
#include "core/base/content_digest.h"
#include "features/history/infrastructure/git_engine_exception.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/history/infrastructure/snapshot_history_reader.h"
#include "history_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <QRegularExpression>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Chapters = QList<Json>;

// The base book of nearly every test. Its first chapter holds 3 + 2 = 5 words and its second 2, so
// the creation snapshot totals 7. Changing a text here shifts the expected counts throughout.
QList<Json> twoChapters()
{
    return { chapter("ch-1", "Первая",
                     { paragraph("b1", "Утро было тихим."), paragraph("b2", "Пели птицы.") }),
             chapter("ch-2", "Вторая", { paragraph("b3", "Вечер настал.") }) };
}

// "id kind added removed" per chapter change, in listing order.
QStringList describe(const GitSnapshot &snapshot)
{
    // The title stands between the id and the kind, so a line reads like "ch-1 Первая added 5 0".
    // An unchanged chapter has no entry in the snapshot, hence no line at all.
    QStringList lines;
    for (const GitDocumentChange &change : snapshot.documentChanges())
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(change.documentId(), change.title(), change.kind())
                         .arg(change.wordsAdded())
                         .arg(change.wordsRemoved());
    return lines;
}

// Turns an expected failure into text that can be compared. An action that succeeds yields "<no
// failure>", which matches none of the messages the tests look for, so a missing error fails the
// test. Exceptions of types other than MorvaneException pass through.
QString listingFailureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const MorvaneException &error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

Json cacheOf(const HistoryFolder &folder)
{
    // A cache that does not parse comes back as an empty Json value instead of throwing, so the
    // caller's next comparison is what fails.
    return json::parse(folder.readFile("meta/history-cache.json")).value_or(Json());
}

// A book of its own with two snapshots, listed once, then come into a new working folder without
// its cache, as a book opened again does: the user's copy of its records is all it has.
struct ReopenedBook
{
    ReopenedBook()
    {
        folder.writeBook("Сад", twoChapters());
        Json manifest = json::parse(folder.readFile("manifest.json")).value();
        // A fresh id for each instance sets this book apart from others built from the same
        // chapters. It goes into the manifest before the repository is created, so the first
        // snapshot already carries it.
        manifest["projectId"] = QUuid::createUuid().toString().toStdString();
        folder.writeJson("manifest.json", manifest);
        await(engine.initializeRepository(folder.path(), "Сад"));
        folder.writeChapter(chapter("ch-2", "Вторая", { paragraph("b3", "Вечер настал снова.") }));
        // The result is stored, not verified here: a failed QVERIFY only returns from the function
        // it stands in, so it would leave the constructor and let the test run on. Tests check
        // `committed` and `keptPath` themselves before relying on the rest.
        committed = await(engine.commitSnapshot(folder.path(), "Ещё"));
        listed = await(engine.listSnapshots(folder.path()));
        // The listing just above has to come first, as it produces the counts that the tests later
        // compare with. Once this file is gone, the working folder itself holds no counted
        // records.
        folder.removeFile("meta/history-cache.json");
        // The user's copy of this book: the kept file whose newest record is this history's head.
        const QDir kept(
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/history");
        for (const QString &name : kept.entryList(QDir::Files)) {
            const Json records = json::parse(folder.readFile(kept.filePath(name)))
                                     .value_or(Json::object())
                                     .value("snapshots", Json::array());
            // The emptiness check must come first, since records[0] is read right after it.
            // Unreadable files and files without snapshots fall back to an empty array and are
            // skipped. With no match, keptPath stays empty.
            if (!records.empty()
                && records[0].value("id", std::string()) == listed[0].id().toStdString())
                keptPath = kept.filePath(name);
        }
    }

    // Declared before the engine, so the folder is created first and destroyed last: the engine is
    // gone before the directory it works on.
    HistoryFolder folder;
    LibGit2Service engine;
    bool committed = false;
    QList<GitSnapshot> listed;
    QString keptPath;
};

} // namespace

// Every test slot builds its own folder and engine, so no repository state passes from one to the
// next. Slots ending in _data supply the rows for the slot of the same name, which Qt Test runs
// once per row.
class TestSnapshotListing : public QObject
{
    Q_OBJECT

private slots:
    void aNewProjectListsItsCreation()
    {
        HistoryFolder folder;
        folder.writeBook("Тихий сад", twoChapters());
        LibGit2Service engine;
        // Git stores commit times in whole seconds, so the lower bound is cut to seconds too. With
        // a start at 100.7 s and a commit recorded as 100, an uncut bound would reject a correct
        // time.
        const qint64 before = UtcTime::now().microsecondsSinceEpoch() / 1000000;
        await(engine.initializeRepository(folder.path(), "Тихий сад"));

        const QList<GitSnapshot> snapshots = await(engine.listSnapshots(folder.path()));
        QCOMPARE(snapshots.size(), 1);
        const GitSnapshot &created = snapshots.first();
        QCOMPARE(created.id(), folder.headId());
        QCOMPARE(created.message(), QStringLiteral("Create project: Тихий сад"));
        QCOMPARE(describe(created),
                 QStringList({ "ch-1 Первая added 5 0", "ch-2 Вторая added 2 0" }));
        QCOMPARE(created.wordsAdded(), 7);
        QCOMPARE(created.wordsRemoved(), 0);
        QCOMPARE(created.documentsChanged(), 2);
        // Creating the repository also tags the first snapshot as version "1"; the test itself
        // makes no tag.
        QCOMPARE(created.versionName(), std::optional<QString>("1"));
        QCOMPARE(created.versionComment(), std::optional<QString>());
        const qint64 seconds = created.occurredAt().microsecondsSinceEpoch() / 1000000;
        QVERIFY(seconds >= before && seconds <= before + 60);
        // The microseconds must divide evenly, which shows that the time comes from the commit and
        // not from a finer clock.
        QCOMPARE(created.occurredAt().microsecondsSinceEpoch() % 1000000, 0);
    }

    void measuresWhatEachSnapshotChanged_data()
    {
        QTest::addColumn<Chapters>("after");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");

        Chapters replaced = twoChapters();
        // Only "тихим" becomes "шумным": one word gone and one new, while the other four words of
        // the chapter do not count.
        replaced[0] = chapter("ch-1", "Первая",
                              { paragraph("b1", "Утро было шумным."), paragraph("b2", "Пели птицы.") });
        QTest::newRow("one word replaced") << replaced << QStringList { "ch-1 Первая modified 1 1" }
                                           << 1 << 1;

        // Words that move between chapters count in both chapters but not in the totals.
        Chapters moved { chapter("ch-1", "Первая", { paragraph("b1", "Утро было тихим.") }),
                         chapter("ch-2", "Вторая",
                                 { paragraph("b2", "Пели птицы."), paragraph("b3", "Вечер настал.") }) };
        // Chapter 1 loses two words and chapter 2 gains the same two. The snapshot's totals set
        // them against each other and give 0 and 0, although two documents are reported as
        // changed.
        QTest::newRow("paragraph moved to another chapter")
                << moved
                << QStringList { "ch-1 Первая modified 0 2", "ch-2 Вторая modified 2 0" } << 0 << 0;

        // The runs "Утро было " and "тихим." join into the same text as before, and marks,
        // alignment, block type and title are no text. The commit is still made, but it lists no
        // changed chapter.
        Chapters formatted { chapter("ch-1", "Первая (новое имя)",
                                     { paragraph("b1", { { "Утро было ", { "bold" } },
                                                         { "тихим.", { "italic", "note:n1" } } },
                                                 Json { { "textAlign", "center" } }, "heading"),
                                       paragraph("b2", "Пели птицы.") }),
                             twoChapters()[1] };
        QTest::newRow("formatting, anchors, block type and title only")
                << formatted << QStringList() << 0 << 0;

        Chapters recased = twoChapters();
        // The text differs, so the chapter is listed as modified, yet both counts are 0: words are
        // compared without regard to case, and the dash and exclamation mark are not words.
        recased[1] = chapter("ch-2", "Вторая", { paragraph("b3", "вечер — НАСТАЛ!") });
        QTest::newRow("case and punctuation") << recased
                                              << QStringList { "ch-2 Вторая modified 0 0" } << 0 << 0;

        Chapters grown = twoChapters();
        // The repeated "ночь" counts each time it occurs, which makes three words and not two.
        grown << chapter("ch-3", "Третья", { paragraph("b4", "Ночь пришла, ночь.") });
        QTest::newRow("chapter added") << grown << QStringList { "ch-3 Третья added 3 0" } << 3 << 0;

        QTest::newRow("chapter removed") << Chapters { twoChapters()[0] }
                                         << QStringList { "ch-2 Вторая removed 0 2" } << 0 << 2;

        Chapters nameless = twoChapters();
        // With no id in the JSON, the listing has only the file name to go by, which gives "ch-9";
        // the missing title is shown as "Без названия".
        nameless << Json { { "blocks", Json::array({ paragraph("b9", "Без имени.") }) } };
        QTest::newRow("chapter without id or title")
                << nameless << QStringList { "ch-9 Без названия added 2 0" } << 2 << 0;
    }

    void measuresWhatEachSnapshotChanged()
    {
        QFETCH(Chapters, after);
        QFETCH(QStringList, changes);
        QFETCH(int, added);
        QFETCH(int, removed);
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        // Both old files go first, so that the folder ends up with exactly the row's chapters.
        // Otherwise the "chapter removed" row would still find ch-2 on disk and commit no removal.
        folder.removeFile("content/documents/ch-1.json");
        folder.removeFile("content/documents/ch-2.json");
        for (int i = 0; i < after.size(); ++i) {
            // The row's nameless chapter needs a file name from somewhere; "ch-9" is the id its
            // expected line carries.
            const QString id = after[i].contains("id")
                    ? QString::fromStdString(after[i]["id"].get<std::string>())
                    : QStringLiteral("ch-9");
            folder.writeJson("content/documents/" + id + ".json", after[i]);
        }
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Правка")));

        const QList<GitSnapshot> snapshots = await(engine.listSnapshots(folder.path()));
        QCOMPARE(snapshots.size(), 2);
        QCOMPARE(snapshots[0].message(), QStringLiteral("Правка"));
        QCOMPARE(describe(snapshots[0]), changes);
        QCOMPARE(snapshots[0].wordsAdded(), added);
        QCOMPARE(snapshots[0].wordsRemoved(), removed);
        // Holds for every row because describe() gives one line per changed chapter. The
        // formatting row expects 0 here even though a commit was made.
        QCOMPARE(snapshots[0].documentsChanged(), changes.size());
        QCOMPARE(snapshots[0].versionName(), std::optional<QString>());
        QCOMPARE(snapshots[1].versionName(), std::optional<QString>("1"));
    }

    void anUndecodableChapterCountsAsAbsent()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        // Broken JSON is committed like any other content. The first edit therefore reads as the
        // chapter's removal (0 added, 2 removed), and restoring the same text reads as its
        // addition (2 added, 0 removed).
        folder.writeFile("content/documents/ch-2.json", "{ broken");
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Сломано")));
        folder.writeChapter(twoChapters()[1]);
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Починено")));

        const QList<GitSnapshot> snapshots = await(engine.listSnapshots(folder.path()));
        QCOMPARE(describe(snapshots[0]), QStringList { "ch-2 Вторая added 2 0" });
        QCOMPARE(describe(snapshots[1]), QStringList { "ch-2 Вторая removed 0 2" });
    }

    void theCacheSparesMeasuredSnapshots()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        const QList<GitSnapshot> first = await(engine.listSnapshots(folder.path()));
        Json cache = cacheOf(folder);
        QVERIFY(cache["schemaVersion"] == Json(1));
        QVERIFY(cache["newestSha"] == Json(folder.headId().toStdString()));
        QCOMPARE(cache["snapshots"].size(), size_t(1));
        // The file is the bare compact JSON text, with no newline at its end.
        QVERIFY(!folder.readFile("meta/history-cache.json").endsWith('\n'));

        // A listing takes cached records as they are: a marked record shows that it was reused.
        cache["snapshots"][0]["message"] = "из кэша";
        const QByteArray marked = json::toCompactText(cache);
        folder.writeFile("meta/history-cache.json", marked);
        const QList<GitSnapshot> second = await(engine.listSnapshots(folder.path()));
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0].message(), QStringLiteral("из кэша"));
        // Apart from the marked message the record was left alone, so its chapter changes must
        // come back from the cache just as they were first measured.
        QCOMPARE(describe(second[0]), describe(first[0]));
        // The cached record has no field for a version; the name is found again from the tags at
        // each listing.
        QCOMPARE(second[0].versionName(), std::optional<QString>("1"));
        // With no new commit, the listing leaves the file's bytes as they were, the marked message
        // included.
        QCOMPARE(folder.readFile("meta/history-cache.json"), marked);

        folder.writeChapter(chapter("ch-2", "Вторая", { paragraph("b3", "Вечер настал снова.") }));
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Ещё")));
        const QList<GitSnapshot> third = await(engine.listSnapshots(folder.path()));
        QCOMPARE(third.size(), 2);
        QCOMPARE(third[0].message(), QStringLiteral("Ещё"));
        // "Вечер настал снова." keeps both old words and adds one, hence 1 added and 0 removed
        // against the parent.
        QCOMPARE(describe(third[0]), QStringList { "ch-2 Вторая modified 1 0" });
        // Measuring the new snapshot did not refresh the older one: its marked record was carried
        // over, and the rewritten cache now holds both.
        QCOMPARE(third[1].message(), QStringLiteral("из кэша"));
        cache = cacheOf(folder);
        QVERIFY(cache["newestSha"] == Json(folder.headId().toStdString()));
        QCOMPARE(cache["snapshots"].size(), size_t(2));
    }

    // The outline reads the commits alone: new snapshots come with their moment, message and
    // version but no counts, the cached ones whole, and it leaves the cache to the listing that
    // measures; that listing then counts exactly what one walk would.
    void anOutlineNeedsNoMeasuring()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        const QList<GitSnapshot> first = await(engine.listSnapshots(folder.path()));
        folder.writeChapter(chapter("ch-2", "Вторая", { paragraph("b3", "Вечер настал снова.") }));
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Ещё")));
        // The tag goes on the current head, so the newest snapshot already has a version name
        // while it is still uncounted. That lets the outline show a name without counts.
        await(engine.createVersion(folder.path(), ProjectVersion("version-1", "Черновик")));
        // Taken after the second commit, when the cache still knows only the first snapshot. The
        // comparison further down shows that the outline did not write to it.
        const QByteArray cache = folder.readFile("meta/history-cache.json");

        const QList<GitSnapshot> outline = await(engine.listSnapshotOutline(folder.path()));
        QCOMPARE(outline.size(), 2);
        QCOMPARE(outline[0].id(), folder.headId());
        QCOMPARE(outline[0].message(), QStringLiteral("Ещё"));
        QCOMPARE(outline[0].versionName(), std::optional<QString>("Черновик"));
        QVERIFY(!outline[0].measured());
        // An uncounted snapshot reports 0 words just like one that changed nothing. Callers have
        // to ask measured() to tell the two apart.
        QCOMPARE(outline[0].wordsAdded(), 0);
        QVERIFY(outline[0].documentChanges().isEmpty());
        QCOMPARE(outline[1], first[0]);
        QCOMPARE(folder.readFile("meta/history-cache.json"), cache);

        const QList<GitSnapshot> listed = await(engine.listSnapshots(folder.path()));
        QVERIFY(listed[0].measured());
        QCOMPARE(describe(listed[0]), QStringList { "ch-2 Вторая modified 1 0" });
        QCOMPARE(listed[0].wordsAdded(), 1);
        QCOMPARE(listed[0].occurredAt(), outline[0].occurredAt());
        QCOMPARE(listed[0].versionName(), std::optional<QString>("Черновик"));
        QCOMPARE(cacheOf(folder)["snapshots"].size(), size_t(2));
        // Measured now, the outline has it whole.
        QCOMPARE(await(engine.listSnapshotOutline(folder.path())), listed);
    }

    // A long history is measured in runs side by side; each run starts inside the history, so
    // a run's first snapshot must still be counted against its own parent.
    void aLongHistoryCountsEverySnapshotAgainstItsParent()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        static const QStringList kWords { "дождь", "шёл", "над", "рекой", "всю", "ночь" };
        // Starts with the same paragraphs as the committed book, since each step rewrites a whole
        // chapter. Were these missing, the first edit of each chapter would also count the old
        // words as removed.
        QList<QList<Json>> paragraphs {
            { paragraph("b1", "Утро было тихим."), paragraph("b2", "Пели птицы.") },
            { paragraph("b3", "Вечер настал.") } };
        QStringList expected;
        for (int i = 0; i < 120; ++i) {
            const int target = i % 2;
            // Lengths run from 1 to 5 words. For i = 7 the target is 1 and the count 3, so ch-2
            // gains "дождь шёл над" and the expected line is "Правка 7: ch-2 Вторая modified 3 0".
            const int words = i % 5 + 1;
            const QString text = QStringList(kWords.mid(0, words)).join(u' ');
            paragraphs[target].append(paragraph(QStringLiteral("n%1").arg(i), text));
            QList<Json> blocks = paragraphs[target];
            folder.writeChapter(chapter(target == 0 ? "ch-1" : "ch-2",
                                        target == 0 ? "Первая" : "Вторая", blocks));
            QVERIFY(await(engine.commitSnapshot(folder.path(), QStringLiteral("Правка %1").arg(i))));
            // Prepended because listings are newest first; the finished list then lines up with
            // the listing index by index. Edits only append, so the removed count stays 0.
            expected.prepend(QStringLiteral("Правка %1: %2 %3 modified %4 0")
                                 .arg(i)
                                 .arg(target == 0 ? "ch-1" : "ch-2",
                                      target == 0 ? "Первая" : "Вторая")
                                 .arg(words));
        }
        // Two listings asked for at once (the statistics' and the panel's) share one measuring
        // and hear the same.
        QFuture<QList<GitSnapshot>> other = engine.listSnapshots(folder.path());
        const QList<GitSnapshot> listed = await(engine.listSnapshots(folder.path()));
        QCOMPARE(await(other), listed);
        QCOMPARE(listed.size(), 121);
        QStringList actual;
        // Stops before index 120, the creation snapshot. That one changes two chapters and is
        // checked separately below; each of the other 120 changes exactly one, so its totals must
        // equal that chapter's counts.
        for (int i = 0; i < 120; ++i) {
            QCOMPARE(describe(listed[i]).size(), 1);
            QCOMPARE(listed[i].wordsAdded(), listed[i].documentChanges()[0].wordsAdded());
            actual.append(listed[i].message() + QStringLiteral(": ") + describe(listed[i])[0]);
        }
        QCOMPARE(actual, expected);
        QCOMPARE(describe(listed.last()),
                 QStringList({ "ch-1 Первая added 5 0", "ch-2 Вторая added 2 0" }));
    }

    void aSnapshotOfManyChaptersCountsEachOne_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("broken");
        QTest::newRow("a dozen") << 12 << 5;
        // More chapters than are decoded at once: the counts run on across the windows, and a
        // broken chapter at the edge of one is still counted as gone.
        QTest::newRow("a long book") << 150 << 63;
    }

    // A snapshot that writes many chapters at once (the first one of a book) has them decoded
    // side by side; each still counts its own words, and an undecodable one counts as absent.
    void aSnapshotOfManyChaptersCountsEachOne()
    {
        QFETCH(int, count);
        QFETCH(int, broken);
        HistoryFolder folder;
        static const QStringList kWords { "тихо", "падал", "снег", "на", "старые", "крыши",
                                          "спящего", "города", "и", "никто", "не", "видел" };
        // Chapter i takes the first i % 12 + 1 words, so neighbouring chapters differ in length
        // and a count given to the wrong chapter would show. Chapter 5 has 6 words, chapter 13 has
        // 2, and chapter 63 has 4.
        const auto wordsOf = [](int i) { return kWords.mid(0, i % kWords.size() + 1); };
        // The number is padded to three digits so that sorting as text equals sorting by number.
        // `created` is compared without being sorted itself and depends on this: "ch-2" would
        // otherwise sort after "ch-10".
        const auto idOf
            = [](int i) { return QStringLiteral("ch-%1").arg(i, 3, 10, QLatin1Char('0')); };
        QList<Json> chapters;
        QStringList created;
        QStringList edited;
        int wordsCreated = 0;
        for (int i = 0; i < count; ++i) {
            const QString id = idOf(i);
            chapters.append(chapter(id, QStringLiteral("Глава %1").arg(i),
                { paragraph(id + "-b", wordsOf(i).join(u' ')) }));
            created.append(
                QStringLiteral("%1 Глава %2 added %3 0").arg(id).arg(i).arg(wordsOf(i).size()));
            wordsCreated += int(wordsOf(i).size());
            // The broken chapter gets no "modified" line; it is reported as removed, by a line
            // appended after the loop. That puts it out of order, which is why `edited` is sorted
            // before the comparison.
            if (i != broken)
                edited.append(QStringLiteral("%1 Глава %2 modified 1 0").arg(id).arg(i));
        }
        folder.writeBook("Сад", chapters);
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        for (int i = 0; i < count; ++i) {
            if (i == broken)
                continue;
            const QString id = idOf(i);
            folder.writeChapter(chapter(id, QStringLiteral("Глава %1").arg(i),
                { paragraph(id + "-b", wordsOf(i).join(u' ')), paragraph(id + "-c", "ещё") }));
        }
        // Replaces the chapter committed in the first snapshot with text that does not parse, so
        // all of its words count as removed: 6 for chapter 5, 4 for chapter 63.
        folder.writeFile(
            QStringLiteral("content/documents/%1.json").arg(idOf(broken)), "{ не JSON");
        edited.append(QStringLiteral("%1 Глава %2 removed 0 %3")
                          .arg(idOf(broken))
                          .arg(broken)
                          .arg(wordsOf(broken).size()));
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Всё сразу")));

        const QList<GitSnapshot> listed = await(engine.listSnapshots(folder.path()));
        QCOMPARE(listed.size(), 2);
        // Both sides are put into text order, so the test does not depend on the order in which
        // the engine lists chapters within a snapshot.
        QStringList createdSorted = describe(listed[1]);
        createdSorted.sort();
        QCOMPARE(createdSorted, created);
        QCOMPARE(listed[1].wordsAdded(), wordsCreated);
        QStringList editedSorted = describe(listed[0]);
        editedSorted.sort();
        edited.sort();
        QCOMPARE(editedSorted, edited);
        // One "ещё" in each chapter but the broken one, whose words are all gone.
        QCOMPARE(listed[0].wordsAdded(), count - 1);
        QCOMPARE(listed[0].wordsRemoved(), int(wordsOf(broken).size()));
        // The versions of a long book's chapters were decoded side by side, never the whole
        // book's at once (twice its chapters, for the snapshot that changed them all).
        QVERIFY(history::mostChapterVersionsDecodedAtOnce() > 8);
        if (count > 100)
            QVERIFY(history::mostChapterVersionsDecodedAtOnce() < count);
    }

    // The cache is read back by later listings of any build: its keys, their order and the time
    // form are fixed.
    void theCacheFileHasItsFixedForm()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        const QList<GitSnapshot> snapshots = await(engine.listSnapshots(folder.path()));
        const QByteArray text = folder.readFile("meta/history-cache.json");
        const Json cache = cacheOf(folder);
        // Writing the parsed value out again must give identical bytes, which pins both the
        // compact form and the key order.
        QCOMPARE(text, json::toCompactText(cache));
        // Collects the keys in the object's own order, not sorted, so the comparisons below fail
        // on a reordering as well as on a missing or extra key.
        const auto keysOf = [](const Json &object) {
            QStringList keys;
            for (auto it = object.begin(); it != object.end(); ++it)
                keys << QString::fromStdString(it.key());
            return keys;
        };
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas in the list would split it into several macro arguments.
        QCOMPARE(keysOf(cache), (QStringList { "schemaVersion", "newestSha", "snapshots" }));
        const Json &record = cache["snapshots"][0];
        QCOMPARE(keysOf(record),
                 (QStringList { "id", "occurredAt", "message", "wordsAdded", "wordsRemoved",
                                "documentsChanged", "documentChanges" }));
        QCOMPARE(keysOf(record["documentChanges"][0]),
                 (QStringList { "documentId", "title", "kind", "wordsAdded", "wordsRemoved" }));
        const QString occurredAt = QString::fromStdString(record["occurredAt"].get<std::string>());
        // The milliseconds are always written, and always as 000, because commit times carry whole
        // seconds; the final Z fixes the time as UTC.
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.000Z$")
                         .match(occurredAt)
                         .hasMatch(),
                 qPrintable(occurredAt));
        QCOMPARE(occurredAt, snapshots[0].occurredAt().toIsoString());
        QVERIFY(record["message"] == Json("Create project: Сад"));
    }

    void aBrokenOrForeignCacheIsRebuilt_data()
    {
        QTest::addColumn<QByteArray>("cache");
        // A null array means that no file is written at all, which the test tells by isNull(). An
        // empty but non-null array would create an empty file instead.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not json") << QByteArray("{\"schemaVersion\":1,");
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("schema 2") << QByteArray(R"({"schemaVersion":2,"newestSha":"x","snapshots":[]})");
        QTest::newRow("newest not text") << QByteArray(R"({"schemaVersion":1,"newestSha":1,"snapshots":[]})");
        QTest::newRow("snapshots not a list") << QByteArray(R"({"schemaVersion":1,"newestSha":"x","snapshots":{}})");
        // The document is well formed, but its one record belongs to no commit of this book. The
        // listing must drop it and not show "чужой" as a snapshot.
        QTest::newRow("stale record") << QByteArray(
                R"({"schemaVersion":1,"newestSha":"x","snapshots":[{"id":"0000000000000000000000000000000000000000","message":"чужой"}]})");
    }

    void aBrokenOrForeignCacheIsRebuilt()
    {
        QFETCH(QByteArray, cache);
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        if (!cache.isNull())
            folder.writeFile("meta/history-cache.json", cache);

        const QList<GitSnapshot> snapshots = await(engine.listSnapshots(folder.path()));
        QCOMPARE(snapshots.size(), 1);
        QCOMPARE(snapshots[0].message(), QStringLiteral("Create project: Сад"));
        const Json rebuilt = cacheOf(folder);
        QVERIFY(rebuilt["schemaVersion"] == Json(1));
        QCOMPARE(rebuilt["snapshots"].size(), size_t(1));
        QVERIFY(rebuilt["snapshots"][0]["id"] == Json(folder.headId().toStdString()));
        QCOMPARE(rebuilt["snapshots"][0]["documentChanges"].size(), size_t(2));
    }

    // A book opened again comes into a new working folder without a cache: the user's copy of
    // the records spares counting its history again, and a damaged copy only costs the counting.
    void aBookOpenedAgainTakesItsCountsFromTheUsersCopy_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("as kept") << QByteArray();
        QTest::newRow("not json") << QByteArray("{\"schemaVersion\":1,");
        // The layout version is the accepted one, but the records were counted under another
        // countingVersion. Such a copy is not used, since its counts need not agree with those
        // made now.
        QTest::newRow("counted another way")
            << QByteArray(R"({"schemaVersion":1,"countingVersion":999,"snapshots":[]})");
    }
    void aBookOpenedAgainTakesItsCountsFromTheUsersCopy()
    {
        QFETCH(QByteArray, damage);
        ReopenedBook book;
        QVERIFY(book.committed);
        QVERIFY(!book.keptPath.isEmpty());
        HistoryFolder &folder = book.folder;
        if (!damage.isNull())
            folder.writeFile(book.keptPath, damage);
        // Read before the outline, so the comparison at the end covers both calls: with an intact
        // copy neither of them may decode a single chapter version.
        const qsizetype decoded = history::chapterVersionsDecoded();
        const QList<GitSnapshot> outline = history::readHistoryOutline(folder.path());
        QCOMPARE(outline.size(), 2);
        const bool counted = outline[0].measured() && outline[1].measured();
        // An intact copy gives counts for both snapshots. With a damaged one, `counted` must be
        // false, and the outline still lists both commits without failing.
        QCOMPARE(counted, damage.isNull());
        // Holds for every row: whether taken from the copy or counted again, the listing must
        // equal the one made before the book was reopened.
        QCOMPARE(await(book.engine.listSnapshots(folder.path())), book.listed);
        if (damage.isNull())
            QCOMPARE(history::chapterVersionsDecoded(), decoded);
        QCOMPARE(cacheOf(folder)["snapshots"].size(), size_t(2));
    }

    // The user's copy is a file anyone may edit: a record changed since it was kept, or put
    // under another commit, is counted again from the history, and only it.
    void anEditedRecordOfTheUsersCopyIsCountedAgain_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("another title for a chapter") << "title";
        QTest::newRow("other word counts") << "words";
        QTest::newRow("another message, checksum made anew") << "message";
        QTest::newRow("another time, checksum made anew") << "time";
        QTest::newRow("the newer record under the older commit") << "swap";
        QTest::newRow("no checksum") << "unchecked";
    }
    void anEditedRecordOfTheUsersCopyIsCountedAgain()
    {
        QFETCH(QString, edit);
        ReopenedBook book;
        QVERIFY(book.committed);
        QVERIFY(!book.keptPath.isEmpty());
        HistoryFolder &folder = book.folder;
        const QList<GitSnapshot> &listed = book.listed;
        Json keptFile = json::parse(folder.readFile(book.keptPath)).value();
        Json &records = keptFile["snapshots"];
        QCOMPARE(records.size(), size_t(2));
        // A record whose checksum is made anew, as someone who knew how would.
        const auto rechecked = [&records](size_t at) {
            // Works on a copy without its checksum, as the digest covers the rest of the record.
            // It is taken over the compact text, so the order of the keys matters as well as their
            // values.
            Json record = records[at];
            record.erase("checksum");
            const auto digest = [](const Json &unchecked) {
                return ContentDigest()
                    .add(QByteArrayView("morvane-history-record"))
                    .add(qint64(1))
                    .add(json::toCompactText(unchecked))
                    .result()
                    .toHex()
                    .toStdString();
            };
            records[at]["checksum"] = digest(record);
        };
        // Index of the record that must be rejected; 0 is the newest. Every edit but "swap"
        // touches that one, and 1 - edited then names the record that must still be accepted.
        int edited = 0;
        if (edit == "title") {
            records[0]["documentChanges"][0]["title"] = "Чужая глава";
        } else if (edit == "words") {
            records[0]["wordsAdded"] = 999;
        } else if (edit == "message") {
            // The checksum is valid again here, so it cannot be what gives the edit away. The
            // message, like the time in the next branch, can still be held against the commit
            // itself.
            records[0]["message"] = "Чужая правка";
            rechecked(0);
        } else if (edit == "time") {
            records[0]["occurredAt"] = "2001-01-01T00:00:00.000Z";
            rechecked(0);
        } else if (edit == "swap") {
            // The newer record is given the older commit's id and a matching checksum, so both of
            // those agree. Its message and time are still the newer commit's, and the record must
            // not be accepted for the older one.
            records[1] = records[0];
            records[1]["id"] = listed[1].id().toStdString();
            rechecked(1);
            edited = 1;
        } else {
            records[0].erase("checksum");
        }
        folder.writeFile(book.keptPath, json::toCompactText(keptFile));

        const QList<GitSnapshot> outline = history::readHistoryOutline(folder.path());
        QCOMPARE(outline.size(), 2);
        QVERIFY(!outline[edited].measured());
        QVERIFY(outline[1 - edited].measured());
        // The edited record is replaced by a fresh count and the other is reused, so the listing
        // equals the original and nothing of the edit shows through.
        QCOMPARE(await(book.engine.listSnapshots(folder.path())), listed);
    }

    // A chapter version counted for one snapshot is not counted again for the next, which
    // changes it: git names it by its content.
    void aChapterVersionIsCountedOnce()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        await(engine.listSnapshots(folder.path()));
        for (int edit = 0; edit < 3; ++edit) {
            folder.writeChapter(chapter("ch-1", "Первая",
                { paragraph("b1", QStringLiteral("Утро было тихим %1 раз.").arg(edit)) }));
            QVERIFY(await(engine.commitSnapshot(folder.path(), QStringLiteral("Правка %1").arg(edit))));
            // Read after the commit and right before the listing, so the difference covers the
            // listing alone. It must be 1: the new version of ch-1 is decoded, while the parent's
            // was already counted in an earlier listing.
            const qsizetype decoded = history::chapterVersionsDecoded();
            const QList<GitSnapshot> listed = await(engine.listSnapshots(folder.path()));
            // The first edit drops "Пели птицы" and adds "0" and "раз", giving 2 and 2. Later
            // edits only change the number, giving 1 and 1, so digits count as words.
            QCOMPARE(describe(listed[0]), QStringList { edit == 0 ? "ch-1 Первая modified 2 2"
                                                                  : "ch-1 Первая modified 1 1" });
            QCOMPARE(history::chapterVersionsDecoded() - decoded, 1);
        }
    }

    void aCacheThatCannotBeWrittenDoesNotFailTheListing()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        // A plain file takes the name of the cache's directory, so meta/history-cache.json cannot
        // be created. The listing must still succeed and leave this file untouched.
        folder.writeFile("meta", "не папка");
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        QCOMPARE(await(engine.listSnapshots(folder.path())).size(), 1);
        QCOMPARE(folder.readFile("meta"), QByteArray("не папка"));
    }

    // A snapshot whose tree is lost cannot be counted: the listing fails with the library's
    // reason instead of waiting for ever, and the folder's next operation still runs.
    void aSnapshotThatCannotBeCountedFailsTheListing()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        await(engine.listSnapshots(folder.path()));
        folder.writeChapter(chapter("ch-2", "Вторая", { paragraph("b3", "Вечер настал снова.") }));
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Ещё")));
        const QString tree = folder.treeOf(folder.headId());
        // Git keeps a loose object in a directory named by the first two digits of its id, in a
        // file named by the rest. Only the tree goes; the commit that points to it stays readable.
        folder.removeFile(".git/objects/" + tree.left(2) + "/" + tree.mid(2));

        const QString failure
            = listingFailureOf([&] { await(engine.listSnapshots(folder.path())); });
        QVERIFY2(failure.startsWith("libgit2: "), qPrintable(failure));
        // The outline needs the commits but not their trees, so it still finds both snapshots.
        // That it finishes also shows that the failed listing does not hold up later work on the
        // folder.
        QCOMPARE(await(engine.listSnapshotOutline(folder.path())).size(), 2);
    }

    void versionsReadBackFromTheirTags()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        // Commits first and tags afterwards, so each tag lands on a snapshot of its own. The text
        // serves as both chapter content and commit message. A failed QVERIFY leaves only this
        // lambda, and the tag is then not made.
        const auto commitAndTag = [&](const QString &text, const std::function<void()> &tag) {
            folder.writeChapter(chapter("ch-2", "Вторая", { paragraph("b3", text) }));
            QVERIFY(await(engine.commitSnapshot(folder.path(), text)));
            tag();
        };
        commitAndTag("Один.", [&] {
            await(engine.createVersion(folder.path(),
                                       ProjectVersion("version-1", "Черновик", "Первый проход")));
        });
        commitAndTag("Два.", [&] {
            // A version without a label gets a tag without a message, as the tagMessage check
            // below confirms. Its displayed name then falls back to the tag's own name,
            // "version-2".
            await(engine.createVersion(folder.path(), ProjectVersion("version-2", QString())));
        });
        commitAndTag("Три.", [&] { folder.tagHeadWithMessage("plain", "  Просто текст \n"); });
        // Valid JSON but without morvaneVersion, so it is taken for ordinary text: the entire
        // message becomes the version's name.
        commitAndTag("Четыре.", [&] { folder.tagHeadWithMessage("foreign", R"({"label":"x"})"); });
        commitAndTag("Пять.", [&] { folder.tagHeadWithMessage("broken", "{\"morvaneVersion\":1,"); });
        commitAndTag("Шесть.", [&] {
            // Here the marker is present but the label is a number, not text. The name falls back
            // to the tag's name, as it does for the cut-off JSON of "broken".
            folder.tagHeadWithMessage("numeric", R"({"morvaneVersion":1,"label":5})");
        });
        commitAndTag("Семь.", [&] {
            await(engine.createVersion(folder.path(),
                                       ProjectVersion("version-7", "Итог", std::nullopt, "book")));
        });

        // Fixes the stored form: compact JSON in this key order, with no scope key when no scope
        // was given.
        QCOMPARE(folder.tagMessage("version-1"),
                 std::optional<QByteArray>(
                         R"({"morvaneVersion":1,"label":"Черновик","comment":"Первый проход"})"));
        QCOMPARE(folder.tagMessage("version-2"), std::optional<QByteArray>());

        const QList<GitSnapshot> snapshots = await(engine.listSnapshots(folder.path()));
        QCOMPARE(snapshots.size(), 8);
        struct Expected
        {
            std::optional<QString> name, comment, scope;
        };
        // Newest first, so this runs against the order of the tagging above and ends with the "1"
        // made at creation. The plain tag's name comes without the spaces and newline around its
        // message.
        const QList<Expected> expected {
            { "Итог", std::nullopt, "book" },
            { "numeric", std::nullopt, std::nullopt },
            { "broken", std::nullopt, std::nullopt },
            { R"({"label":"x"})", std::nullopt, std::nullopt },
            { "Просто текст", std::nullopt, std::nullopt },
            { "version-2", std::nullopt, std::nullopt },
            { "Черновик", "Первый проход", std::nullopt },
            { "1", std::nullopt, std::nullopt },
        };
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(snapshots[i].versionName(), expected[i].name);
            QCOMPARE(snapshots[i].versionComment(), expected[i].comment);
            QCOMPARE(snapshots[i].versionScope(), expected[i].scope);
        }
    }

    void refusesVersionNamesGitDoesNotAccept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("space") << "моя версия";
        QTest::newRow("empty") << "";
        QTest::newRow("double dot") << "a..b";
        QTest::newRow("lock suffix") << "v.lock";
        QTest::newRow("control character") << "v\x01";
        QTest::newRow("revision syntax") << "v~1";
    }

    void refusesVersionNamesGitDoesNotAccept()
    {
        QFETCH(QString, name);
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        int gateAsked = 0;
        LibGit2Service engine([&](const QString &) {
            ++gateAsked;
            return QtFuture::makeReadyFuture();
        });
        await(engine.initializeRepository(folder.path(), "Сад"));
        // Cleared after the repository is created, so that only calls made on behalf of
        // createVersion are counted.
        gateAsked = 0;
        const QString failure = listingFailureOf(
                [&] { await(engine.createVersion(folder.path(), ProjectVersion(name, "Метка"))); });
        QCOMPARE(failure, QStringLiteral("Некорректное имя версии: ") + name);
        // An invalid name is refused before the gate is consulted at all, and the check on the tag
        // names shows that the repository gained no tag.
        QCOMPARE(gateAsked, 0);
        QCOMPARE(folder.tagNames(), QStringList { "1" });
    }

    void neverReplacesAnExistingVersion()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", twoChapters());
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        await(engine.createVersion(folder.path(), ProjectVersion("version-5", "Первая")));
        const QString tagged = *folder.tagTarget("version-5");
        // Moves the head away from the tagged commit. Without a new commit, a replaced tag would
        // point to the same target and the last comparison could not notice it.
        folder.writeChapter(chapter("ch-2", "Вторая", { paragraph("b3", "Другое.") }));
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Другое")));

        // Both kinds of tag are tried, with a message and, for the null label, without one;
        // neither may overwrite a tag that exists.
        for (const QString &label : { QStringLiteral("Вторая"), QString() }) {
            const QString failure = listingFailureOf([&] {
                await(engine.createVersion(folder.path(), ProjectVersion("version-5", label)));
            });
            QVERIFY2(failure.startsWith("libgit2: "), qPrintable(failure));
        }
        QCOMPARE(folder.tagTarget("version-5"), std::optional<QString>(tagged));
    }
};

// The generated moc code is included below because the Q_OBJECT class is defined in a source file,
// not in a header. Qt Test finds the private slots through that meta-object.
MORVANE_TEST(TestSnapshotListing)
#include "tst_snapshot_listing.moc"
