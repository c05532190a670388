/*
 * Checks that a book's memory survives on disk: facts are remembered and forgotten through one
 * instance, then read back from content/memory.json by another or compared as raw bytes. The tests
 * that use a book load it first and change it afterwards, since loading is where odd entries are
 * dropped and a damaged file is set aside.
 */
#include "features/memory/application/book_memory.h"
#include "features/memory/infrastructure/workspace_memory_store_io.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/project_book_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

QString memoryFile(const QTemporaryDir &folder)
{
    return folder.filePath(QStringLiteral("content/memory.json"));
}

// QFile does not create missing folders, so the path to the file is made first.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The members are initialized in the order they are declared: memory is built from store and so
// must come after it. Its callback holds this, so the object has to stay where it was built.
struct Memory
{
    explicit Memory(const QString &folder)
        : store(createWorkspaceMemoryStore(folder))
        , memory(store, [this] {
            // Counts the saves reported to the callback and answers with a finished future, so
            // nothing has to be waited for.
            ++persisted;
            return QtFuture::makeReadyFuture();
        })
    { }
    std::shared_ptr<WorkspaceMemoryStore> store;
    int persisted = 0;
    BookMemory memory;
};

} // namespace

class TestBookMemory : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip()
    {
        QTemporaryDir folder;
        {
            Memory book(folder.path());
            resultOf(book.memory.load());
            QCOMPARE(book.memory.asContext(), QString());
            QSignalSpy changed(&book.memory, &BookMemory::changed);
            // The spaces around the text are there to be given in, while the checks that follow
            // look at the id, whose ending counts up from 0 within this instance.
            const MemoryEntry first = resultOf(book.memory.remember(QStringLiteral(" Автор — Андрей ")));
            const MemoryEntry second = resultOf(book.memory.remember(QStringLiteral("Героиню зовут Вера")));
            QVERIFY(first.id.startsWith(QStringLiteral("memory-")) && first.id.endsWith(QStringLiteral("-0")));
            QVERIFY(second.id.endsWith(QStringLiteral("-1")));
            QVERIFY(first.id != second.id);
            QCOMPARE(changed.size(), 2);
            QCOMPARE(book.persisted, 2);
            QVERIFY(resultOf(book.memory.forget(first.id)));
            QVERIFY(!resultOf(book.memory.forget(QStringLiteral("memory-нет"))));
            // Two facts and one successful forget make three. Forgetting an unknown id returns
            // false and must not count as a save.
            QCOMPARE(book.persisted, 3);
            QCOMPARE(book.memory.asContext(),
                QStringLiteral("Память о книге (записана вами ранее):\n- [") + second.id
                    + QStringLiteral("] Героиню зовут Вера"));
        }
        const QByteArray written = readFile(memoryFile(folder));
        QVERIFY(written.startsWith("{\n  \"schemaVersion\": 1,\n  \"memories\": [\n"));
        QVERIFY(written.endsWith("}\n"));

        // A fresh instance over the same folder can know the remaining fact only from the file.
        Memory again(folder.path());
        resultOf(again.memory.load());
        QCOMPARE(again.memory.entries().size(), 1);
        QCOMPARE(again.memory.entries()[0].text, QStringLiteral("Героиню зовут Вера"));
    }

    void toleratesEntries()
    {
        QTemporaryDir folder;
        // Of the four entries, the one without text and the bare number are dropped, leaving m1
        // and m3. The schema version 7 does not stop the file from being read.
        writeFile(memoryFile(folder), R"({"schemaVersion":7,"memories":[
            {"id":"m1","text":"без даты"},
            {"id":"m2"},
            5,
            {"id":"m3","text":"с датой","createdAt":"2026-03-01T10:00:00Z"}]})");
        Memory book(folder.path());
        resultOf(book.memory.load());
        QCOMPARE(book.memory.entries().size(), 2);
        QCOMPARE(book.memory.entries()[0].createdAt, UtcTime());
        QCOMPARE(book.memory.entries()[1].createdAt, *UtcTime::parseIso(u"2026-03-01T10:00:00Z"));
        resultOf(book.memory.remember(QStringLiteral("новое")));
        // m1 had no date and was given the default time, which the next save writes out as the
        // start of 1970.
        QVERIFY(readFile(memoryFile(folder)).contains("\"createdAt\": \"1970-01-01T00:00:00.000Z\""));
    }

    // A damaged file is set aside whole and a new change starts from nothing.
    void damagedFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The three rows fail at different depths: the text does not parse, parses to a list, or
        // is an object whose memories are not a list.
        QTest::newRow("not json") << QByteArray("{\"memories\": [");
        QTest::newRow("not an object") << QByteArray("[1, 2]");
        QTest::newRow("no list") << QByteArray("{\"memories\": {}}");
    }
    void damagedFileIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir folder;
        writeFile(memoryFile(folder), bytes);
        Memory book(folder.path());
        // The spy must be connected before load, which is when the signal is sent.
        QSignalSpy setAside(&book.store->fileStore(), &ProjectFileStore::setAside);
        resultOf(book.memory.load());
        QCOMPARE(book.memory.entries().size(), 0);
        QCOMPARE(setAside.size(), 1);
        QCOMPARE(readFile(memoryFile(folder) + QStringLiteral(".bak")), bytes);
        resultOf(book.memory.remember(QStringLiteral("новое")));
        // Saving afterwards must leave the copy as it was, since it is all that remains of the
        // damaged data.
        QCOMPARE(readFile(memoryFile(folder) + QStringLiteral(".bak")), bytes);
        QVERIFY(readFile(memoryFile(folder)).contains("новое"));
    }

    void noFolderNoStore()
    {
        QVERIFY(!createWorkspaceMemoryStore(QString()));
    }
};

MORVANE_TEST(TestBookMemory)
#include "tst_book_memory.moc"
