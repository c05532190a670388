/*
 * Tests the book's cast together with its file on disk: loading, queued changes, saving, and what
 * happens when reading or writing fails. Each test makes its own temporary folder and a store over
 * it, loads a BookCharacters, changes it, waits for the returned futures, and then compares the
 * cast in memory with the file read back. Changes answer with a future that ends once the save has
 * finished or failed, so the file may be checked only after that wait.
 */
#include "cast_fixture.h"
#include "features/characters/application/book_characters.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

QStringList namesOf(const QList<BookCharacter> &characters)
{
    QStringList names;
    for (const BookCharacter &character : characters)
        names.append(character.name());
    return names;
}

// Decodes the file itself instead of asking a BookCharacters, so a change that stayed in memory
// cannot pass for a saved one.
QStringList storedNames(const WorkspaceCharactersStore &store)
{
    return namesOf(WorkspaceCharactersStore::decode(readFileBytes(store.filePath())).characters);
}

} // namespace

class TestBookCharacters : public QObject
{
    Q_OBJECT

private slots:
    // A damaged file is kept aside under its own name and never written over, through an edit
    // and two more openings of the book; the author hears of it once.
    void damagedFileSurvivesRestartsAndEdits()
    {
        QTemporaryDir folder;
        WorkspaceCharactersStore store(folder.path());
        // The JSON breaks off inside the first character, so it cannot be parsed.
        const QByteArray damaged = "{\"schemaVersion\": 1, \"characters\": [{\"id\": \"char-1\"";
        QVERIFY(writeFileBytes(store.filePath(), damaged));
        const QString backup = store.filePath() + QStringLiteral(".bak");
        {
            // The inner scope ends this book before the next ones open the same file, as a restart
            // would.
            BookCharacters book(store);
            // The spy must be connected before load(), because the signal is sent while loading.
            QSignalSpy notice(&book.fileStore(), &ProjectFileStore::setAside);
            QVERIFY(settle(book.load()));
            QVERIFY(book.characters().isEmpty());
            QCOMPARE(notice.size(), 1);
            QVERIFY(notice.first().first().toString().startsWith(
                QStringLiteral("Не удалось прочитать «content/characters.json»")));
            QCOMPARE(readFileBytes(backup), damaged);
            QFuture<void> added = book.add(plainCharacter("char-a", "Анна"));
            QVERIFY(settle(added));
            // A finished future may still carry an error, so an empty message is what shows the
            // save went through.
            QCOMPARE(failureMessage(added), QString());
        }
        // Both rounds read a healthy file by now, so neither may raise the notice or touch the
        // backup.
        for (const QString &name : { QStringLiteral("Борис"), QStringLiteral("Вера") }) {
            BookCharacters book(store);
            QSignalSpy notice(&book.fileStore(), &ProjectFileStore::setAside);
            QVERIFY(settle(book.load()));
            QVERIFY(settle(book.add(plainCharacter("char-" + name, name))));
            QCOMPARE(notice.size(), 0);
        }
        QCOMPARE(storedNames(store), QStringList({ "Анна", "Борис", "Вера" }));
        QCOMPARE(readFileBytes(backup), damaged);
        // The exact listing also shows that no second backup and no temporary file is left behind.
        QCOMPARE(QDir(folder.path() + "/content").entryList(QDir::Files),
            QStringList({ "characters.json", "characters.json.bak" }));
    }

    // Changes made while the stored cast is still being read wait for it and apply to it.
    void changeBeforeLoadIsKept()
    {
        QTemporaryDir folder;
        WorkspaceCharactersStore store(folder.path());
        QVERIFY(writeFileBytes(store.filePath(),
            WorkspaceCharactersStore::encode({ { plainCharacter("char-1", "Анна") }, {} })));
        BookCharacters book(store);
        // Nothing is awaited between these three calls, so the add and the rename are asked for
        // before the load has been waited for.
        QFuture<void> loaded = book.load();
        QFuture<void> added = book.add(plainCharacter("char-2", "Борис"));
        // The change is a function of the character and not a finished value, so it can be applied
        // to char-1 after that has been read from disk.
        QFuture<void> renamed = book.modify(QStringLiteral("char-1"),
            [](const BookCharacter &c) { return c.copyWith({ .name = QStringLiteral("Аня") }); });
        QVERIFY(settle(loaded) && settle(added) && settle(renamed));
        QCOMPARE(namesOf(book.characters()), QStringList({ "Аня", "Борис" }));
        QCOMPARE(storedNames(store), QStringList({ "Аня", "Борис" }));
    }

    // Saves started one after another without waiting end with the last cast on disk, and the
    // persist hook runs after the writes.
    void quickChangesLeaveTheLastCast()
    {
        QTemporaryDir folder;
        WorkspaceCharactersStore store(folder.path());
        int persisted = 0;
        // The hook counts its runs and returns a finished future, so it adds no wait of its own.
        BookCharacters book(store, [&persisted] {
            ++persisted;
            return QtFuture::makeReadyFuture();
        });
        QSignalSpy changed(&book, &BookCharacters::changed);
        QVERIFY(settle(book.load()));
        QList<QFuture<void>> saves;
        for (int i = 0; i < 20; ++i)
            saves.append(book.add(plainCharacter(
                QStringLiteral("char-%1").arg(i), QStringLiteral("Персонаж %1").arg(i))));
        saves.append(book.remove(QStringLiteral("char-0")));
        saves.append(book.addRelationship(relationship("rel-1", "char-1", "char-2")));
        saves.append(book.addRelationship(relationship("rel-2", "char-3", "char-1")));
        saves.append(book.remove(QStringLiteral("char-1")));
        // One signal comes from the load and 24 from the changes: 20 adds, 2 removals and 2
        // relationships. They are counted before any save is awaited, so memory changes at once
        // and the disk follows.
        QCOMPARE(changed.size(), 1 + 24);
        for (const QFuture<void> &save : saves)
            QVERIFY(settle(save));
        const CharacterCast stored
            = WorkspaceCharactersStore::decode(readFileBytes(store.filePath()));
        QCOMPARE(stored, book.cast());
        // 20 were added and char-0 and char-1 removed, which leaves 18.
        QCOMPARE(stored.characters.size(), 18);
        // Both relationships have char-1 at one end, so removing that character takes them along.
        QVERIFY(stored.relationships.isEmpty());
        QCOMPARE(persisted, 24);
    }

    // A failed write reaches the caller; the change stays in memory and the hook is not run.
    void failedSaveIsReported()
    {
        QTemporaryDir folder;
        // A plain file named content stands where the store needs a folder, so characters.json
        // cannot be created under it.
        QVERIFY(writeFileBytes(folder.path() + "/content", "a file where the folder should be"));
        WorkspaceCharactersStore store(folder.path());
        int persisted = 0;
        BookCharacters book(store, [&persisted] {
            ++persisted;
            return QtFuture::makeReadyFuture();
        });
        QVERIFY(settle(book.load()));
        QFuture<void> added = book.add(plainCharacter("char-1", "Анна"));
        // settle() is true for a failed save too: it tells that the future ended, not that it
        // succeeded.
        QVERIFY(settle(added));
        QVERIFY(!failureMessage(added).isEmpty());
        QCOMPARE(book.characters().size(), 1);
        QCOMPARE(persisted, 0);
    }
};

MORVANE_TEST(TestBookCharacters)
#include "tst_book_characters.moc"
