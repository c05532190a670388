#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"
#include "support/file_bytes.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

class TestWorkspaceDictionaryStore : public QObject
{
    Q_OBJECT

private slots:
    void readsTheWordList_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("words in order")
            << QByteArray(R"({"schemaVersion": 1, "words": ["Карамазов", "ёж", "ёж"]})")
            << QStringList { "Карамазов", "ёж", "ёж" };
        QTest::newRow("other entries are skipped")
            << QByteArray(R"({"schemaVersion": 1, "words": ["кот", 7, null, ["x"], "пёс"]})")
            << QStringList { "кот", "пёс" };
        QTest::newRow("whole real version")
            << QByteArray(R"({"schemaVersion": 1.0, "words": []})") << QStringList {};
        QTest::newRow("unknown keys")
            << QByteArray(R"({"words": ["а"], "x": 1, "schemaVersion": 1})") << QStringList { "а" };
    }
    void readsTheWordList()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, words);
        QTemporaryDir dir;
        const auto store = createWorkspaceDictionaryStore(dir.path());
        QVERIFY(test::writeFileBytes(store->filePath(), file));
        QCOMPARE(WorkspaceDictionaryStore::readFile(store->filePath()), words);
    }

    void refusesFilesItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another version") << QByteArray(R"({"schemaVersion": 2, "words": ["кот"]})")
                                         << "версия словаря 2 не поддерживается.";
        QTest::newRow("no version") << QByteArray(R"({"words": ["кот"]})") << "у файла нет версии.";
        QTest::newRow("version as text")
            << QByteArray(R"({"schemaVersion": "1", "words": []})") << "у файла нет версии.";
        QTest::newRow("malformed JSON")
            << QByteArray(R"({"schemaVersion": 1, "words": ["кот")") << "файл повреждён.";
        QTest::newRow("not an object") << QByteArray(R"(["кот"])") << "файл повреждён.";
        QTest::newRow("empty file") << QByteArray() << "файл повреждён.";
        QTest::newRow("words missing")
            << QByteArray(R"({"schemaVersion": 1})") << "в файле нет списка слов.";
        QTest::newRow("words not a list")
            << QByteArray(R"({"schemaVersion": 1, "words": "кот"})") << "в файле нет списка слов.";
    }
    void refusesFilesItCannotRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("content/dictionary.json");
        QVERIFY(test::writeFileBytes(path, file));
        try {
            WorkspaceDictionaryStore::readFile(path);
            QFAIL("no failure");
        } catch (const ProjectDictionaryException &error) {
            QCOMPARE(error.message(),
                "Не удалось прочитать словарь проекта (content/dictionary.json): " + reason);
        }
        QCOMPARE(test::readFileBytes(path), file);
    }

    void missingFileIsAnEmptyList()
    {
        QTemporaryDir dir;
        auto store = createWorkspaceDictionaryStore(dir.path());
        QFuture<QStringList> loaded = store->load();
        QCOMPARE(loaded.result(), QStringList {});
        QVERIFY(!createWorkspaceDictionaryStore(QString()));
    }

    void savesTheWholeListAsGiven()
    {
        QTemporaryDir dir;
        auto store = createWorkspaceDictionaryStore(dir.path());
        QCOMPARE(store->filePath(), dir.filePath("content/dictionary.json"));
        store->save({ "Карамазов", "ёж", "ёж", "Абв" }).waitForFinished();
        QCOMPARE(test::readFileBytes(store->filePath()),
            QByteArray("{\n  \"schemaVersion\": 1,\n  \"words\": [\n    \"Карамазов\",\n"
                       "    \"ёж\",\n    \"ёж\",\n    \"Абв\"\n  ]\n}\n"));
        store->save({}).waitForFinished();
        QCOMPARE(store->load().result(), QStringList {});
        QCOMPARE(QDir(dir.filePath("content")).entryList(QDir::Files | QDir::Hidden),
            QStringList { "dictionary.json" });
    }

    void saveFailureReachesTheCaller()
    {
        QTemporaryDir dir;
        QVERIFY(test::writeFileBytes(dir.filePath("content"), "a file where the folder should be"));
        auto store = createWorkspaceDictionaryStore(dir.path());
        QVERIFY_THROWS_EXCEPTION(FileWriteException, store->save({ "кот" }).waitForFinished());
    }
};

MORVANE_TEST(TestWorkspaceDictionaryStore)
#include "tst_workspace_dictionary_store.moc"
