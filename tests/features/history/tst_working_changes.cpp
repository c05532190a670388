/*
 * Checks what the libgit2 history engine reports as changed in a book folder since the last
 * fixation, down to single blocks, and how it reads a chapter back from a snapshot. The tests
 * write a book, let initializeRepository fix that state as the baseline, alter files on disk and
 * then wait on workingChanges or readDocumentAt. That order matters: an edit made before the
 * repository exists would become part of the baseline and not show as a change. Damage to a
 * chapter is expected to come back as a reason on its own entry, while an unreadable file of
 * another kind makes the whole call fail.
 */
#include "core/model/document_json_codec.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/error_text.h"
#include "history_fixture.h"
#include "support/test_registry.h"

#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

using Edit = std::function<void(const HistoryFolder &)>;
using Changes = QList<WorkingChange>;

// The baseline most expectations here are written against, so its ids and texts must match theirs.
// Block b3 has a plain run and an italic one, whose plain text joins to "Шёл дождь".
Json firstChapter()
{
    return chapter("ch-1", "Первая",
                   { paragraph("b1", "Утро было тихим."), paragraph("b2", "Пели птицы."),
                     paragraph("b3", { { "Шёл ", {} }, { "дождь", { "italic" } } }) });
}

// The before-JSON of a block is compared as a string, so an expected value has to go through the
// same compact serialization; another spacing would fail the comparison.
QString compact(const Json &value)
{
    return QString::fromUtf8(json::toCompactText(value));
}

// Turns a failure into its message so that a test can compare it. An exception of another type is
// not caught and goes up to the test runner. The text returned when nothing is thrown starts with
// "<no", which callers rely on to tell the two outcomes apart.
QString changesFailureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const MorvaneException &error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

// Qt Test calls a slot ending in _data first, then runs the slot of the same name once for each
// row it made. A column's name and type must match the QFETCH that reads it.
class TestWorkingChanges : public QObject
{
    Q_OBJECT

private slots:
    // The arguments of an expected WorkingChange are kind, title, document id, added block ids,
    // changed block ids, plain texts before, JSON before and block order before. Those left out
    // are compared as empty.
    void changesDownToTheBlock_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Changes>("expected");
        // The order of the baseline blocks. It is expected for a readable chapter the baseline
        // already had, whatever the edit did to its blocks.
        const QStringList order { "b1", "b2", "b3" };

        QTest::newRow("nothing") << Edit([](const HistoryFolder &) {}) << Changes();

        // A chapter with no earlier version has nothing to show from before, so its blocks are
        // listed as added and the before-texts, before-JSON and before-order stay empty.
        QTest::newRow("new chapter") << Edit([](const HistoryFolder &f) {
            f.writeChapter(chapter("ch-2", "Вторая", { paragraph("n1", "Раз."), paragraph("n2", "Два.") }));
        }) << Changes { WorkingChange(WorkingChangeKind::added, "Вторая", "ch-2", { "n1", "n2" }) };

        // A deleted chapter gives the plain text of its three blocks, with b3's runs joined, and
        // their order. No block counts as changed and no before-JSON is given.
        QTest::newRow("deleted chapter") << Edit([](const HistoryFolder &f) {
            f.removeFile("content/documents/ch-1.json");
        }) << Changes { WorkingChange(WorkingChangeKind::deleted, "Первая", "ch-1", {}, {},
                                      { { "b1", "Утро было тихим." }, { "b2", "Пели птицы." },
                                        { "b3", "Шёл дождь" } },
                                      {}, order) };

        // Here b1 is reworded, b2 dropped, b3 kept and b4 new. A removed block has no set of its
        // own: b2 is known by having a before-text without being among the changed ids.
        // Before-JSON is given for the changed b1 alone.
        QTest::newRow("changed, removed and added blocks") << Edit([](const HistoryFolder &f) {
            f.writeChapter(chapter("ch-1", "Первая",
                                   { paragraph("b1", "Утро было шумным."), paragraph("b3", { { "Шёл ", {} }, { "дождь", { "italic" } } }),
                                     paragraph("b4", "Новый абзац.") }));
        }) << Changes { WorkingChange(WorkingChangeKind::modified, "Первая", "ch-1", { "b4" }, { "b1" },
                                      { { "b1", "Утро было тихим." }, { "b2", "Пели птицы." } },
                                      { { "b1", compact(paragraph("b1", "Утро было тихим.")) } }, order) };

        // The runs "Утро" and " было тихим." join to the same plain text as before, so the
        // comparison has to look at marks as well as at text to put b1 among the changed blocks.
        QTest::newRow("a bold word is a change") << Edit([](const HistoryFolder &f) {
            f.writeChapter(chapter("ch-1", "Первая",
                                   { paragraph("b1", { { "Утро", { "bold" } }, { " было тихим.", {} } }),
                                     paragraph("b2", "Пели птицы."), paragraph("b3", { { "Шёл ", {} }, { "дождь", { "italic" } } }) }));
        }) << Changes { WorkingChange(WorkingChangeKind::modified, "Первая", "ch-1", {}, { "b1" },
                                      { { "b1", "Утро было тихим." } },
                                      { { "b1", compact(paragraph("b1", "Утро было тихим.")) } }, order) };

        // Anchors, the split of equally marked runs and block metadata do not show.
        QTest::newRow("anchors, run split and metadata only") << Edit([](const HistoryFolder &f) {
            // With the note and edit marks left out, b1's two runs are equally unmarked and join
            // to "Утро было тихим.", and the second run of b3 is plain italic again. Both then
            // equal the baseline, so the chapter is not listed at all.
            f.writeChapter(chapter("ch-1", "Первая",
                                   { paragraph("b1", { { "Утро было ", { "note:n1" } }, { "тихим.", { "edit:e1" } } },
                                               Json { { "textAlign", "center" }, { "pageBreakBefore", true } }),
                                     paragraph("b2", "Пели птицы."), paragraph("b3", { { "Шёл ", {} }, { "дождь", { "italic", "note:n2" } } }) }));
        }) << Changes();

        // The entry carries the new title from the working file, not the fixed one. The block sets
        // are empty, so the kind alone says that something changed.
        QTest::newRow("title only") << Edit([](const HistoryFolder &f) {
            Json renamed = firstChapter();
            renamed["title"] = "Начало";
            f.writeChapter(renamed);
        }) << Changes { WorkingChange(WorkingChangeKind::modified, "Начало", "ch-1", {}, {}, {}, {}, order) };

        QTest::newRow("blocks reordered") << Edit([](const HistoryFolder &f) {
            Json reordered = firstChapter();
            // The file now holds b3, b2, b1, yet the expected order is still b1, b2, b3, since it
            // describes the state before the edit. Moving a block does not put it among the
            // changed ones.
            std::swap(reordered["blocks"][0], reordered["blocks"][2]);
            f.writeChapter(reordered);
        }) << Changes { WorkingChange(WorkingChangeKind::modified, "Первая", "ch-1", {}, {}, {}, {}, order) };

        // Files that are not chapters have no document id and are titled by the file name without
        // its folder. The file under ui is expected to be missing from the list. The rows are
        // compared by position, so the sequence order.json, manifest.json, idea.md is part of the
        // expectation.
        QTest::newRow("settings and order files") << Edit([](const HistoryFolder &f) {
            f.writeFile("manifest.json", R"({"title":"Сад 2"})");
            f.writeFile("content/order.json", R"({"schemaVersion":1,"documents":[]})");
            f.writeFile("content/notes/idea.md", "мысль");
            f.writeFile("ui/panel.json", "{}");
        }) << Changes { WorkingChange(WorkingChangeKind::modified, "order.json", std::nullopt),
                        WorkingChange(WorkingChangeKind::modified, "manifest.json", std::nullopt),
                        WorkingChange(WorkingChangeKind::added, "idea.md", std::nullopt) };

        // A chapter whose text cannot be read has no blocks to tell: it is listed by the title
        // the last fixation knew, with why.
        QTest::newRow("chapter that is no longer an object") << Edit([](const HistoryFolder &f) {
            // This is valid JSON of the wrong shape, so it passes the parser and is refused for
            // not being an object.
            f.writeFile("content/documents/ch-1.json", "[1, 2]");
        }) << Changes { WorkingChange(WorkingChangeKind::modified, "Первая", "ch-1")
                            .withUnreadableReason(
                                "на её месте в файле книги записана не глава.") };
    }

    void changesDownToTheBlock()
    {
        QFETCH(Edit, edit);
        QFETCH(Changes, expected);
        HistoryFolder folder;
        folder.writeBook("Сад", { firstChapter() });
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        // Runs after the baseline is fixed, so what it writes or removes is exactly the difference
        // to be reported.
        edit(folder);

        const Changes changes = await(engine.workingChanges(folder.path()));
        // The sizes are compared first because QCOMPARE leaves the function on a mismatch, which
        // keeps the loop below from indexing past the end of the expected list.
        QCOMPARE(changes.size(), expected.size());
        for (int i = 0; i < changes.size(); ++i) {
            const WorkingChange &got = changes[i];
            const WorkingChange &want = expected[i];
            QCOMPARE(got.kind(), want.kind());
            QCOMPARE(got.title(), want.title());
            QCOMPARE(got.documentId(), want.documentId());
            QCOMPARE(got.addedBlockIds(), want.addedBlockIds());
            QCOMPARE(got.changedBlockIds(), want.changedBlockIds());
            QCOMPARE(got.beforeBlockTexts(), want.beforeBlockTexts());
            QCOMPARE(got.beforeBlockJson(), want.beforeBlockJson());
            QCOMPARE(got.beforeBlockOrder(), want.beforeBlockOrder());
            QCOMPARE(got.unreadableReason(), want.unreadableReason());
        }
        // The before-JSON of a block is what the chapter codec reads back as that block.
        for (const WorkingChange &change : changes) {
            // The map goes from block id to compact JSON text. Decoding the value has to give a
            // block whose own id is the key, so an entry filed under the wrong id would be caught
            // here.
            for (auto it = change.beforeBlockJson().cbegin(); it != change.beforeBlockJson().cend(); ++it) {
                const MorvaneBlock block = DocumentJsonCodec::decodeBlock(*json::parse(it.value().toUtf8()));
                QCOMPARE(block.id(), it.key());
            }
        }
        // Fixing the changes leaves nothing behind.
        await(engine.commitSnapshot(folder.path(), "Фиксация"));
        QCOMPARE(await(engine.workingChanges(folder.path())).size(), 0);
    }

    void unreadableFilesFail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The length is passed because the third byte is zero: without it the array would end
        // after two bytes. The file lies outside the chapters folder, so there is no chapter entry
        // to carry a reason and the call itself fails.
        QTest::newRow("not UTF-8") << "content/notes.txt" << QByteArray("\xff\xfe\x00z", 4)
                                   << "не в кодировке UTF-8";
    }

    void unreadableFilesFail()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        HistoryFolder folder;
        folder.writeBook("Сад", { firstChapter() });
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        folder.writeFile(path, bytes);
        // The await stands inside the action, so a failure delivered through the future is
        // rethrown where changesFailureOf can catch it.
        const QString failure = changesFailureOf([&] { await(engine.workingChanges(folder.path())); });
        QVERIFY2(failure.contains(message), qPrintable(failure));
    }

    // One chapter that cannot be read is told apart, by its title and in the author's words;
    // the others' changes are read all the same and can be fixed.
    void oneUnreadableChapterLeavesTheOthers_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<QString>("reason");
        const QString cut = QStringLiteral("её текст повреждён: запись обрывается или испорчена.");
        // The text stops in the middle of the title string. The title expected for the entry
        // therefore cannot come from these bytes and has to be taken from the last fixation.
        QTest::newRow("cut short") << QByteArray("{\"id\":\"ch-1\",\"title\":\"Перв") << cut;
        QTest::newRow("not JSON") << QByteArray("{ oops") << cut;
        // The braces and quotes are in place, but the title holds bytes that UTF-8 does not allow.
        // It is expected to give the same reason as broken JSON.
        QTest::newRow("not UTF-8") << QByteArray("{\"title\":\"\xff\xfe\"}") << cut;
        QTest::newRow("a JSON list") << QByteArray("[1, 2]")
                                     << QStringLiteral("на её месте в файле книги записана не глава.");
        // This parses and is an object with a title, so it gets further than the rows above and
        // fails on the missing block list, with a reason of its own.
        QTest::newRow("no blocks") << QByteArray("{\"id\":\"ch-1\",\"title\":\"Первая\"}")
                                   << QStringLiteral("её текст повреждён (документ без списка блоков).");
        // Run as any user, the file is made one the system refuses to open: a folder in its place.
        QTest::newRow("cannot be opened")
            << QByteArray() << QStringLiteral("её не удалось открыть: на этом месте папка, а не файл.");
    }

    void oneUnreadableChapterLeavesTheOthers()
    {
        QFETCH(QByteArray, damage);
        QFETCH(QString, reason);
        HistoryFolder folder;
        // Two chapters are needed: ch-1 takes the damage, and ch-2 gets an ordinary edit that must
        // still be reported block by block.
        folder.writeBook("Сад", {firstChapter(), chapter("ch-2", "Вторая", {paragraph("n1", "Раз.")})});
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        const QString damagedPath = folder.path() + "/content/documents/ch-1.json";
        // A default-built array is null, which sets the folder row apart from rows with bytes. The
        // file has to be removed first, as a folder cannot be made at a path where a file stands.
        if (damage.isNull()) {
            QVERIFY(QFile::remove(damagedPath));
            QVERIFY(QDir().mkpath(damagedPath));
        } else {
            folder.writeFile("content/documents/ch-1.json", damage);
        }
        folder.writeChapter(chapter("ch-2", "Вторая", {paragraph("n1", "Два.")}));

        const Changes changes = await(engine.workingChanges(folder.path()));
        QCOMPARE(changes.size(), 2);
        // The two entries may come in either order, so the damaged one is picked by its id and the
        // other by comparing addresses. Both are references into the list, which must outlive
        // them.
        const WorkingChange &damaged
            = changes.at(0).documentId() == QStringLiteral("ch-1") ? changes.at(0) : changes.at(1);
        const WorkingChange &edited = &damaged == &changes.at(0) ? changes.at(1) : changes.at(0);
        QCOMPARE(damaged.title(), QStringLiteral("Первая"));
        QCOMPARE(damaged.unreadableReason(), std::optional(reason));
        QCOMPARE(edited.documentId(), std::optional<QString>("ch-2"));
        QCOMPARE(edited.changedBlockIds(), QSet<QString>{"n1"});
        QVERIFY(!edited.isUnreadable());
        // The folder row ends here, as there are no damaged bytes to put into a snapshot.
        if (damage.isNull())
            return;
        // Fixed with the rest, the damage is in the history; the chapter still says it cannot
        // be read, while the last fixation it is compared with is no text at all.
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Фиксация")));
        // The damaged file now equals the last fixation byte for byte, so it is no longer a
        // change, though it still cannot be read.
        QCOMPARE(await(engine.workingChanges(folder.path())).size(), 0);
        folder.writeChapter(firstChapter());
        const Changes mended = await(engine.workingChanges(folder.path()));
        QCOMPARE(mended.size(), 1);
        QVERIFY(!mended.at(0).isUnreadable());
        QCOMPARE(mended.at(0).title(), QStringLiteral("Первая"));
        // The fixed version has no readable blocks to compare with, so all three blocks of the
        // restored chapter count as added, even though an earlier snapshot held the same text.
        QCOMPARE(mended.at(0).addedBlockIds(), (QSet<QString>{"b1", "b2", "b3"}));
    }

    // A chapter no version names is listed untitled, never by its file's name.
    void anUnnamedUnreadableChapterIsNotNamedByItsFile()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", {firstChapter()});
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        // This file is new and broken, so neither the working copy nor the baseline can give it a
        // title.
        folder.writeFile("content/documents/chapter-9.json", "{ oops");
        const Changes changes = await(engine.workingChanges(folder.path()));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).kind(), WorkingChangeKind::added);
        QCOMPARE(changes.at(0).title(), untitledChapterTitle());
        QVERIFY(changes.at(0).isUnreadable());
    }

    // Covers the three outcomes of readDocumentAt: a chapter, an empty optional when the snapshot
    // does not have it, and an exception when it is there but cannot be read.
    void readsAChapterAtASnapshot()
    {
        HistoryFolder folder;
        folder.writeBook("Сад", { firstChapter() });
        LibGit2Service engine;
        await(engine.initializeRepository(folder.path(), "Сад"));
        // The id has to be taken before the next commit moves the head; it is later used to ask
        // for the first version.
        const QString created = folder.headId();
        folder.writeChapter(chapter("ch-1", "Первая", { paragraph("b1", "Другое.") }));
        folder.writeChapter(chapter("ch-2", "Вторая", { paragraph("n1", "Новое.") }));
        // One file is valid JSON of the wrong shape and the next is not JSON at all, so that the
        // two can be told apart by their messages.
        folder.writeFile("content/documents/ch-3.json", "[]");
        folder.writeFile("content/documents/ch-4.json", "{ oops");
        QVERIFY(await(engine.commitSnapshot(folder.path(), "Правка")));
        const QString edited = folder.headId();

        // The working file of ch-1 has one block by now, so equality with the full baseline
        // chapter shows that the text comes from the snapshot and not from disk.
        const auto original = await(engine.readDocumentAt(folder.path(), "ch-1", created));
        QVERIFY(original.has_value());
        QCOMPARE(*original, DocumentJsonCodec::decode(firstChapter()));
        QCOMPARE(await(engine.readDocumentAt(folder.path(), "ch-1", edited))->blocks().size(), 1);
        // ch-2 was written after this snapshot. Its absence is an ordinary answer, not a failure.
        QCOMPARE(await(engine.readDocumentAt(folder.path(), "ch-2", created)),
                 std::optional<MorvaneDocument>());
        // A chapter the snapshot holds in a form that is no chapter is there and cannot be read:
        // the failure says why in the author's words, never in a parser's.
        const auto unreadable = [&](const char *id) {
            try {
                await(engine.readDocumentAt(folder.path(), id, edited));
            } catch (const ChapterUnreadableException &) {
                // The text must be made inside the handler, because std::current_exception is null
                // once it has been left.
                return errorText(std::current_exception());
            }
            return QStringLiteral("<no failure>");
        };
        QCOMPARE(unreadable("ch-3"),
            QStringLiteral(
                "Главу не удалось прочитать: на её месте в файле книги записана не глава."));
        QCOMPARE(unreadable("ch-4"),
            QStringLiteral("Главу не удалось прочитать: её текст повреждён: "
                           "запись обрывается или испорчена."));
        // A chapter id from outside never becomes a path as it is.
        QVERIFY(!changesFailureOf([&] {
                     // Joined to the chapters folder as it stands, this id would climb two levels,
                     // to the manifest at the top of the book. The call has to fail instead of
                     // reading it.
                     await(engine.readDocumentAt(folder.path(), "../../manifest", edited));
                 }).startsWith("<no"));
    }
};

// A class with Q_OBJECT declared in a .cpp file needs its generated .moc included at the end of
// that same file.
MORVANE_TEST(TestWorkingChanges)
#include "tst_working_changes.moc"
