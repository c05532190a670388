/*
 * Exercises the list of pending proposals that BookEdits keeps in memory and WorkspaceEditsStore
 * keeps in a file. A change shows in the list at once, while its future finishes only after the
 * file is written, and no write happens before the load. Each test uses its own temporary folder
 * and compares the file's bytes with a fresh encoding of the expected list.
 */
#include "features/edits/application/book_edits.h"
#include "support/file_bytes.h"
#include "support/test_registry.h"
#include "support/future_wait.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// Everything but the id is fixed, so two calls with the same id give equal values and a rebuilt
// list encodes to the same bytes as the stored one.
BookEdit edit(const QString &id)
{
    return BookEdit(id, "ch", BookEditKind::replace, "было", "стало", "",
        UtcTime::fromMicroseconds(1765620245123000));
}

QStringList idsOf(const QList<BookEdit> &edits)
{
    QStringList ids;
    for (const BookEdit &edit : edits)
        ids.append(edit.id());
    return ids;
}

// Gives an empty string on success and the message of a MorvaneException on failure. A timeout has
// its own text, so it can't pass for success.
QString failureOf(QFuture<void> future)
{
    // Writes start from the event loop, so it runs while waiting.
    if (!morvane::test::waitUntil([&future] { return future.isFinished(); }))
        return QStringLiteral("<not finished>");
    try {
        // On a finished future this doesn't wait, but it rethrows the stored exception.
        future.waitForFinished();
        return QString();
    } catch (const MorvaneException &error) {
        return error.message();
    }
}

} // namespace

class TestBookEdits : public QObject
{
    Q_OBJECT

private slots:
    // Every change notifies at once and rewrites the whole file, also a removal of nothing.
    void changesAreSavedWhole()
    {
        QTemporaryDir folder;
        WorkspaceEditsStore store(folder.path());
        BookEdits edits(store);
        QSignalSpy changed(&edits, &BookEdits::changed);
        edits.load();
        QTRY_VERIFY(edits.isLoaded());

        QFuture<void> first = edits.add(edit("edit-1"));
        // One signal came from the load and one from this add, which notifies before the event
        // loop runs again.
        QCOMPARE(changed.size(), 2);
        edits.add(edit("edit-2"));
        QFuture<void> removal = edits.remove(QStringLiteral("edit-1"));
        QCOMPARE(idsOf(edits.edits()), QStringList({ "edit-2" }));
        QCOMPARE(edits.byId(QStringLiteral("edit-2")), edit("edit-2"));
        QCOMPARE(edits.byId(QStringLiteral("edit-1")), std::nullopt);
        QTRY_VERIFY(removal.isFinished());
        QCOMPARE(failureOf(removal), QString());
        QCOMPARE(readFileBytes(store.filePath()), WorkspaceEditsStore::encode({ edit("edit-2") }));

        // Overwrites the file behind the list's back: if removing an unknown id skipped the write,
        // "{}" would still be there below.
        QVERIFY(writeFileBytes(store.filePath(), "{}"));
        QFuture<void> nothing = edits.remove(QStringLiteral("edit-9"));
        QTRY_VERIFY(nothing.isFinished());
        QCOMPARE(readFileBytes(store.filePath()), WorkspaceEditsStore::encode({ edit("edit-2") }));
    }

    void loadReadsTheFile()
    {
        QTemporaryDir folder;
        WorkspaceEditsStore store(folder.path());
        QVERIFY(writeFileBytes(
            store.filePath(), WorkspaceEditsStore::encode({ edit("edit-1"), edit("edit-2") })));
        BookEdits edits(store);
        edits.load();
        QTRY_VERIFY(edits.isLoaded());
        QCOMPARE(idsOf(edits.edits()), QStringList({ "edit-1", "edit-2" }));
    }

    // A change made before the file was read waits for it and joins what it holds.
    void changeBeforeTheLoadJoinsTheStoredProposals()
    {
        QTemporaryDir folder;
        WorkspaceEditsStore store(folder.path());
        QVERIFY(writeFileBytes(store.filePath(), WorkspaceEditsStore::encode({ edit("edit-1") })));
        BookEdits edits(store);
        QSignalSpy changed(&edits, &BookEdits::changed);
        QFuture<void> added = edits.add(edit("edit-2"));
        QCOMPARE(idsOf(edits.edits()), QStringList({ "edit-2" }));
        QCOMPARE(changed.size(), 1);
        // Runs the event loop long enough for a premature write to show; such a write would
        // replace the stored edit-1 with edit-2 alone.
        QTest::qWait(20);
        QVERIFY(!added.isFinished());
        QCOMPARE(readFileBytes(store.filePath()), WorkspaceEditsStore::encode({ edit("edit-1") }));

        edits.load();
        QCOMPARE(failureOf(added), QString());
        // The stored proposals come first and the early addition after them; joining them costs
        // one more notification.
        QCOMPARE(idsOf(edits.edits()), QStringList({ "edit-1", "edit-2" }));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(readFileBytes(store.filePath()),
            WorkspaceEditsStore::encode({ edit("edit-1"), edit("edit-2") }));
    }

    void disposedRefusesChanges()
    {
        QTemporaryDir folder;
        BookEdits edits(WorkspaceEditsStore(folder.path()));
        edits.load();
        QTRY_VERIFY(edits.isLoaded());
        edits.dispose();
        QCOMPARE(failureOf(edits.add(edit("edit-1"))), QStringLiteral("Правки книги уже закрыты."));
        // The refused change must not create the file either.
        QCOMPARE(readFileBytes(folder.filePath("content/edits.json")), QByteArray("<missing>"));
    }
};

MORVANE_TEST(TestBookEdits)
#include "tst_book_edits.moc"
