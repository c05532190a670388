/*
 * Checks that the dictionary and the proposals file recover in the same way from a file that
 * cannot be read. Each table row writes damaged bytes, loads the store over them, and expects one
 * notice and a backup with exactly those bytes. One addition must then succeed and leave a file
 * with that entry alone. BookStore hides which of the two stores is being driven, so one test body
 * serves both.
 */
#include "features/edits/application/book_edits.h"
#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using namespace morvane::test;

namespace {

// One of the book's stores as the workspace creates it, driven the same way whatever it keeps.
class BookStore
{
public:
    // The stores are held and destroyed through pointers to this base, which needs the destructor
    // to be virtual.
    virtual ~BookStore() = default;
    virtual const ProjectFileStore &fileStore() const = 0;
    virtual QFuture<void> load() = 0;
    virtual QFuture<void> addOne() = 0;
    // The file after one addition to an empty store.
    virtual QByteArray fileWithOne() const = 0;
};

class Dictionary : public BookStore
{
public:
    explicit Dictionary(const QString &folder)
        : m_dictionary(createWorkspaceDictionaryStore(folder))
    { }
    const ProjectFileStore &fileStore() const override { return m_dictionary.fileStore(); }
    QFuture<void> load() override { return m_dictionary.load(); }
    // QFuture<void> can be built from a future of another type; the value is dropped and the
    // outcome kept.
    QFuture<void> addOne() override { return QFuture<void>(m_dictionary.add("Смердяков")); }
    QByteArray fileWithOne() const override
    {
        // The expected bytes come from the store's own writer, so the test does not repeat the
        // file format.
        return WorkspaceDictionaryStore::write({ "Смердяков" });
    }

private:
    ProjectDictionary m_dictionary;
};

BookEdit proposal()
{
    // The id and the time are fixed, so the proposal that is added and the one encoded for
    // comparison give the same bytes.
    return BookEdit("edit-1", "ch", BookEditKind::replace, "было", "стало", "",
        UtcTime::fromMicroseconds(1765620245123000));
}

class Edits : public BookStore
{
public:
    explicit Edits(const QString &folder)
        : m_edits(WorkspaceEditsStore(folder))
    { }
    const ProjectFileStore &fileStore() const override { return m_edits.fileStore(); }
    QFuture<void> load() override { return m_edits.load(); }
    QFuture<void> addOne() override { return m_edits.add(proposal()); }
    QByteArray fileWithOne() const override { return WorkspaceEditsStore::encode({ proposal() }); }

private:
    BookEdits m_edits;
};

std::unique_ptr<BookStore> storeOf(const QString &kind, const QString &folder)
{
    // Any kind other than "dictionary" gives the proposals store, so a third kind in the table
    // would need its own branch here.
    if (kind == u"dictionary")
        return std::make_unique<Dictionary>(folder);
    return std::make_unique<Edits>(folder);
}

} // namespace

class TestBookFileStores : public QObject
{
    Q_OBJECT

private slots:
    // Whatever makes a file unreadable, its bytes are kept aside, the author is told once, and
    // the book goes on: the next addition works and is written.
    void damagedFileIsKeptAsideAndWorkGoesOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<bool>("backupThere");
        const struct
        {
            const char *kind;
            const char *file;
            const char *list;
        } stores[]
            = { { "dictionary", "dictionary.json", "words" }, { "edits", "edits.json", "edits" } };
        for (const auto &store : stores) {
            // An opening shared by the rows, such as {"schemaVersion": 1, "words": for the
            // dictionary. Each row completes it in its own way, or breaks it off.
            const QByteArray head = QByteArray("{\"schemaVersion\": 1, \"") + store.list + "\": ";
            QTest::addRow("%s: not JSON", store.kind) << store.kind << head + "[" << false;
            // The proposals file is read whatever version it names.
            if (store.kind != QByteArrayView("edits")) {
                // The copy is changed, not head itself. The version holds the only 1 in head, and
                // "[]}" completes valid JSON, so the version number is all that is wrong here.
                QTest::addRow("%s: other version", store.kind)
                    << store.kind << QByteArray(head).replace("1", "2") + "[]}" << false;
            }
            QTest::addRow("%s: list of the wrong type", store.kind)
                << store.kind << head + "\"x\"}" << false;
            QTest::addRow("%s: top level of the wrong type", store.kind)
                << store.kind << QByteArray("[{\"schemaVersion\": 1}]") << false;
            // These two bytes are not valid UTF-8, and the earlier backup makes the test look for
            // a second backup name.
            QTest::addRow("%s: second damage, a backup there", store.kind)
                << store.kind << QByteArray("\xff\xfe") << true;
        }
    }
    void damagedFileIsKeptAsideAndWorkGoesOn()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, damaged);
        QFETCH(bool, backupThere);
        // Declared before the store, so the store is destroyed first and the folder is removed
        // after it.
        QTemporaryDir folder;
        const QString name
            = kind == u"dictionary" ? "content/dictionary.json" : "content/edits.json";
        const QByteArray older = "the first damaged file";
        if (backupThere)
            QVERIFY(writeFileBytes(folder.filePath(name + ".bak"), older));
        QVERIFY(writeFileBytes(folder.filePath(name), damaged));
        // An earlier backup is not overwritten: with content/edits.json.bak taken, the new one is
        // content/edits.json.1.bak.
        const QString backup = name + (backupThere ? ".1.bak" : ".bak");

        const auto store = storeOf(kind, folder.path());
        // The spy has to be connected before load(), which is when the file is set aside and the
        // notice sent.
        QSignalSpy notices(&store->fileStore(), &ProjectFileStore::setAside);
        QVERIFY(settle(store->load()));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(),
            QStringLiteral("Не удалось прочитать «%1»: файл отложен как «%2», начат новый.")
                .arg(name, backup));
        QCOMPARE(readFileBytes(folder.filePath(backup)), damaged);
        if (backupThere)
            QCOMPARE(readFileBytes(folder.filePath(name + ".bak")), older);

        QFuture<void> added = store->addOne();
        QVERIFY(settle(added));
        QCOMPARE(failureMessage(added), QString());
        // A file equal to a store with one entry shows that nothing from the damaged file was
        // carried over.
        QCOMPARE(readFileBytes(folder.filePath(name)), store->fileWithOne());
        // Still one notice: the addition and its write must not report the old damage again.
        QCOMPARE(notices.size(), 1);
    }
};

MORVANE_TEST(TestBookFileStores)
#include "tst_book_file_stores.moc"
