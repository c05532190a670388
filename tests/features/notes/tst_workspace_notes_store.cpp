/*
 * Pins down the format of the notes file and the way the list is loaded and saved. Encoding is
 * compared byte for byte, decoding is fed partly and wholly unreadable input, and the list is then
 * run against a temporary folder with a damaged file, no file, a burst of changes and a change
 * after disposal. Changes show in memory at once while their writes finish later through futures,
 * so a test waits for those futures before it reads the file.
 */
#include "features/notes/application/book_notes.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

const char *const kFile = "content/notes.json";

// One line per note, as id, chapter, text, snippet and time. A note without a chapter prints a
// placeholder, which sets it apart from a note whose chapter id is empty.
QStringList describe(const QList<BookNote> &notes)
{
    QStringList lines;
    for (const BookNote &note : notes) {
        lines.append(QStringList { note.id(), note.chapterId().value_or("<личная>"), note.text(),
                         note.snippet(), note.createdAt().toIsoString() }
                .join(u'|'));
    }
    return lines;
}

} // namespace

class TestWorkspaceNotesStore : public QObject
{
    Q_OBJECT

private slots:
    void writesEveryKeyInOrder()
    {
        // The two times differ in their fraction: 123456 microseconds are written with six digits,
        // while a whole second is written with three zeros. The null snippet is written as an
        // empty string and still compares equal after decoding, because Qt treats null and empty
        // strings as equal.
        const QList<BookNote> notes = {
            BookNote("note-1", QString("ch-1"), "Проверить даты", "В тот год",
                UtcTime::fromMicroseconds(1741165620123456)),
            BookNote("note-2", std::nullopt, "Ссылка на архив", QString(),
                UtcTime::fromMicroseconds(1741165620000000)),
        };
        const QByteArray expected = R"({
  "schemaVersion": 2,
  "notes": [
    {
      "id": "note-1",
      "chapterId": "ch-1",
      "text": "Проверить даты",
      "snippet": "В тот год",
      "createdAt": "2025-03-05T09:07:00.123456Z"
    },
    {
      "id": "note-2",
      "chapterId": null,
      "text": "Ссылка на архив",
      "snippet": "",
      "createdAt": "2025-03-05T09:07:00.000Z"
    }
  ]
}
)";
        QCOMPARE(WorkspaceNotesStore::encode(notes), expected);
        QCOMPARE(WorkspaceNotesStore::decode(expected), notes);
    }

    // Entries that cannot be read are skipped, the others keep their place; fields that can be
    // done without fall back.
    void readsWhatItCan()
    {
        // A version number above the one written today does not stop the reading. Entry a is
        // skipped for its numeric chapter and is not turned into a personal note; the bare string,
        // the entry without an id and d, which has no text, are skipped too.
        const QByteArray file = R"({"schemaVersion": 7, "notes": [
            {"id": "a", "chapterId": 5, "text": "число вместо главы"},
            "строка",
            {"id": "b", "text": "без главы и фрагмента", "createdAt": "вчера"},
            {"id": "c", "chapterId": "ch", "text": "к тексту", "snippet": 3,
             "createdAt": "2025-03-05T12:07:00+03:00"},
            {"chapterId": null, "text": "без id"},
            {"id": "d", "chapterId": null}
        ]})";
        // In b the missing chapter makes the note personal and the unreadable date falls back to
        // 1970. In c the numeric snippet becomes empty, and 12:07 at +03:00 is turned into 09:07
        // UTC.
        QCOMPARE(describe(WorkspaceNotesStore::decode(file)),
            QStringList({ "b|<личная>|без главы и фрагмента||1970-01-01T00:00:00.000Z",
                "c|ch|к тексту||2025-03-05T09:07:00.000Z" }));
    }

    // A file that cannot be read is kept aside with a Russian notice, the book starts without
    // notes, and the next change writes a new file without touching the backup.
    void aDamagedFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        // This row breaks off inside a string. The other three are valid JSON of the wrong shape,
        // and a missing list counts as damage, not as a book without notes.
        QTest::newRow("not JSON") << QByteArray("{\"schemaVersion\": 2, \"notes\": [{\"id\": \"no");
        QTest::newRow("a list at the top") << QByteArray(R"([{"id": "note-1"}])");
        QTest::newRow("notes as an object") << QByteArray(R"({"notes": {"id": "note-1"}})");
        QTest::newRow("no notes") << QByteArray(R"({"schemaVersion": 2})");
    }
    void aDamagedFileIsKeptAside()
    {
        QFETCH(QByteArray, damaged);
        QTemporaryDir folder;
        QVERIFY(writeFileBytes(folder.filePath(kFile), damaged));
        BookNotes notes(WorkspaceNotesStore(folder.path()));
        // Connected before load, because the notice is sent while loading and a later spy would
        // miss it.
        QSignalSpy notices(&notes.fileStore(), &ProjectFileStore::setAside);
        settle(notes.load());
        QVERIFY(notes.isLoaded());
        QVERIFY(notes.notes().isEmpty());
        QCOMPARE(notices.size(), 1);
        // The first index picks the signal and the second its first argument.
        QCOMPARE(notices.at(0).at(0).toString(),
            QStringLiteral("Не удалось прочитать «content/notes.json»: файл отложен как "
                           "«content/notes.json.bak», начат новый."));

        const BookNote note("note-2", std::nullopt, "Новая", QString(), UtcTime());
        QFuture<void> added = notes.add(note);
        QVERIFY(settle(added));
        // A settled future may still have failed, so the error text is checked separately; it is
        // empty when the write went through.
        QCOMPARE(failureMessage(added), QString());
        QCOMPARE(readFileBytes(folder.filePath(kFile)), WorkspaceNotesStore::encode({ note }));
        // Checked after the new file was written, to show that the later save left the backup byte
        // for byte as it was.
        QCOMPARE(readFileBytes(folder.filePath(QString(kFile) + ".bak")), damaged);
    }

    void missingFileAndFolder()
    {
        // Without a folder there is no store at all, so callers have to check the result before
        // using it.
        QVERIFY(!createWorkspaceNotesStore(QString()));
        QTemporaryDir folder;
        const auto store = createWorkspaceNotesStore(folder.path());
        QCOMPARE(store->filePath(), folder.filePath(kFile));
        BookNotes notes(*store);
        QSignalSpy changed(&notes, &BookNotes::changed);
        settle(notes.load());
        QVERIFY(notes.isLoaded());
        QVERIFY(notes.notes().isEmpty());
        // Loading a book that has no file yet succeeds with an empty list, tells listeners once
        // and creates nothing on disk.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(readFileBytes(folder.filePath(kFile)), QByteArray("<missing>"));
    }

    // Listeners hear of each change at once; the file ends as the last state, whatever the
    // order in which the writes were started.
    void aBurstOfChangesEndsAsTheLastState()
    {
        QTemporaryDir folder;
        BookNotes notes(WorkspaceNotesStore(folder.path()));
        settle(notes.load());
        QSignalSpy changed(&notes, &BookNotes::changed);
        QList<QFuture<void>> writes;
        for (int i = 0; i < 30; ++i) {
            writes.append(notes.add(BookNote(QStringLiteral("note-%1").arg(i), QString("ch"),
                QStringLiteral("Заметка %1").arg(i), "фрагмент", UtcTime::fromMicroseconds(i))));
            // Integer division picks an earlier note or, for 0, the one just added: i = 3 removes
            // note-1 and i = 9 removes note-4.
            if (i % 3 == 0)
                writes.append(notes.remove(QStringLiteral("note-%1").arg(i / 2)));
            // At i = 0 this edits note-0 just after its removal, and the count below still expects
            // a signal for it.
            if (i % 4 == 0)
                writes.append(notes.updateText(QStringLiteral("note-%1").arg(i), "Правка"));
        }
        // 30 additions, 10 removals and 8 edits make 48. The comparison comes before any waiting,
        // so it proves that the signals are sent during the calls and not when the writes finish.
        QCOMPARE(changed.size(), writes.size());
        for (const QFuture<void> &write : std::as_const(writes))
            QVERIFY(settle(write));
        QCOMPARE(readFileBytes(folder.filePath(kFile)), WorkspaceNotesStore::encode(notes.notes()));
        // note-8 is edited at i = 8 and no later step removes it, so the edit has to survive;
        // note-1 went at i = 3.
        QCOMPARE(notes.byId("note-8")->text(), QStringLiteral("Правка"));
        QVERIFY(!notes.byId("note-1"));
        // Lets the folder's queue run empty before the temporary folder is deleted at the end of
        // the test.
        QVERIFY(settle(ProjectWriteQueue::of(folder.path()).whenIdle()));
    }

    void afterDisposeNothingIsWritten()
    {
        QTemporaryDir folder;
        BookNotes notes(WorkspaceNotesStore(folder.path()));
        settle(notes.load());
        notes.dispose();
        QFuture<void> refused = notes.add(BookNote("note-1", std::nullopt, "Поздно", "", UtcTime()));
        // The refused change returns a future that finishes with an error, so a late caller gets a
        // message and is not left waiting.
        QVERIFY(settle(refused));
        QCOMPARE(failureMessage(refused), QStringLiteral("Заметки книги уже закрыты."));
        QCOMPARE(readFileBytes(folder.filePath(kFile)), QByteArray("<missing>"));
    }
};

MORVANE_TEST(TestWorkspaceNotesStore)
#include "tst_workspace_notes_store.moc"
