/*
 * Checks how the project's word list is parsed from JSON, refused when unreadable, and written
 * back to disk. The parsing tests hand bytes straight to the static read(), while the others
 * create a store over a temporary folder, wait for load() and look at the value or the file. Words
 * are kept as they come: order and duplicates survive both reading and writing.
 */
#include "features/project/application/project_file_store.h"
#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;
using morvane::test::settle;

class TestWorkspaceDictionaryStore : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs this function with the test of the same name without "_data" and runs that test
    // once per row. Column names and types must match the QFETCH lines there.
    void readsTheWordList_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("words in order")
            << QByteArray(R"({"schemaVersion": 1, "words": ["Карамазов", "ёж", "ёж"]})")
            << QStringList { "Карамазов", "ёж", "ёж" };
        // An entry that is not a string is dropped without failing the file, so a number, a null
        // and a nested list leave only the two words around them.
        QTest::newRow("other entries are skipped")
            << QByteArray(R"({"schemaVersion": 1, "words": ["кот", 7, null, ["x"], "пёс"]})")
            << QStringList { "кот", "пёс" };
        // JSON has one number type, so 1.0 must count as version 1.
        QTest::newRow("whole real version")
            << QByteArray(R"({"schemaVersion": 1.0, "words": []})") << QStringList {};
        QTest::newRow("unknown keys")
            << QByteArray(R"({"words": ["а"], "x": 1, "schemaVersion": 1})") << QStringList { "а" };
    }
    void readsTheWordList()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, words);
        QCOMPARE(WorkspaceDictionaryStore::read(file), words);
    }

    void refusesFilesItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another version") << QByteArray(R"({"schemaVersion": 2, "words": ["кот"]})")
                                         << "версия 2 не поддерживается.";
        QTest::newRow("no version") << QByteArray(R"({"words": ["кот"]})") << "у файла нет версии.";
        // A version of the wrong type is treated like a missing one, unlike the number 2 above,
        // which is named in the message.
        QTest::newRow("version as text")
            << QByteArray(R"({"schemaVersion": "1", "words": []})") << "у файла нет версии.";
        // The text breaks off before the closing bracket and brace.
        QTest::newRow("malformed JSON")
            << QByteArray(R"({"schemaVersion": 1, "words": ["кот")") << "файл повреждён";
        QTest::newRow("not an object") << QByteArray(R"(["кот"])") << "в файле нет объекта.";
        QTest::newRow("empty file") << QByteArray() << "файл повреждён";
        QTest::newRow("words missing")
            << QByteArray(R"({"schemaVersion": 1})") << "в файле нет списка «words».";
        QTest::newRow("words not a list") << QByteArray(R"({"schemaVersion": 1, "words": "кот"})")
                                          << "в файле нет списка «words».";
    }
    void refusesFilesItCannotRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        try {
            WorkspaceDictionaryStore::read(file);
            // Reached only when read() accepts the file. An exception of another type is not
            // caught here and fails the test as well.
            QFAIL("no failure");
        } catch (const ProjectFileUnreadable &error) {
            // Only the beginning is compared, so a message may go on after the expected words, and
            // the full text is printed on failure.
            QVERIFY2(error.message().startsWith(reason), qPrintable(error.message()));
        }
    }

    void missingFileIsAnEmptyList()
    {
        QTemporaryDir dir;
        // Without a project folder there is no store at all, so callers have to be ready for a
        // null pointer.
        QVERIFY(!createWorkspaceDictionaryStore(QString()));
        auto store = createWorkspaceDictionaryStore(dir.path());
        QCOMPARE(store->filePath(), dir.filePath("content/dictionary.json"));
        // The temporary folder is new and holds no dictionary, and loading must still succeed
        // instead of reporting an unreadable file.
        QVERIFY(settle(store->load()));
        QCOMPARE(store->value(), QStringList {});
    }

    void savesTheWholeListAsGiven()
    {
        QTemporaryDir dir;
        auto store = createWorkspaceDictionaryStore(dir.path());
        QVERIFY(settle(store->load()));
        // The callback receives the current list and returns the one that replaces it.
        QVERIFY(settle(store->change([](QStringList) {
            return QStringList { "Карамазов", "ёж", "ёж", "Абв" };
        })));
        // The bytes are compared exactly: version first, two-space indents, Cyrillic unescaped and
        // a newline at the end. The repeated "ёж" and the unsorted "Абв" show that nothing is
        // merged or sorted.
        QCOMPARE(test::readFileBytes(store->filePath()),
            QByteArray("{\n  \"schemaVersion\": 1,\n  \"words\": [\n    \"Карамазов\",\n"
                       "    \"ёж\",\n    \"ёж\",\n    \"Абв\"\n  ]\n}\n"));
        // Hidden files are listed too, so a temporary file left behind by the save would be
        // noticed.
        QCOMPARE(QDir(dir.filePath("content")).entryList(QDir::Files | QDir::Hidden),
            QStringList { "dictionary.json" });
    }
};

MORVANE_TEST(TestWorkspaceDictionaryStore)
#include "tst_workspace_dictionary_store.moc"
