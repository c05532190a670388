#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/domain/composite_known_words.h"
#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"
#include "support/file_bytes.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

// A store whose reads and writes finish when the test says so.
class ManualStore : public ProjectDictionaryStore
{
public:
    struct State
    {
        std::shared_ptr<QPromise<QStringList>> load;
        QList<QStringList> saves;
        QList<std::shared_ptr<QPromise<void>>> pendingSaves;
    };

    explicit ManualStore(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }

    QFuture<QStringList> load() const override
    {
        m_state->load = std::make_shared<QPromise<QStringList>>();
        m_state->load->start();
        return m_state->load->future();
    }
    QFuture<void> save(const QStringList &words) const override
    {
        m_state->saves.append(words);
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        m_state->pendingSaves.append(promise);
        return promise->future();
    }

private:
    std::shared_ptr<State> m_state;
};

void finishLoad(ManualStore::State &state, const QStringList &words)
{
    state.load->addResult(words);
    state.load->finish();
}

void finishSave(ManualStore::State &state)
{
    state.pendingSaves.takeFirst()->finish();
}

class FixedWords : public KnownWords
{
public:
    explicit FixedWords(QSet<QString> words)
        : m_words(std::move(words))
    { }
    bool contains(const QString &word) const override { return m_words.contains(word); }
    void set(QSet<QString> words)
    {
        m_words = std::move(words);
        emit changed();
    }

private:
    QSet<QString> m_words;
};

} // namespace

class TestProjectDictionary : public QObject
{
    Q_OBJECT

private slots:
    void acceptsEveryFormOfAnAddedWord()
    {
        QTemporaryDir dir;
        int persisted = 0;
        ProjectDictionary dictionary(createWorkspaceDictionaryStore(dir.path()), [&] {
            ++persisted;
            return QtFuture::makeReadyFuture();
        });
        QSignalSpy changed(&dictionary, &KnownWords::changed);
        QFuture<void> loaded = dictionary.load();
        QTRY_VERIFY(loaded.isFinished());
        QVERIFY(dictionary.isLoaded());

        QFuture<bool> added = dictionary.add("Карамазов");
        for (const char *form :
            { "карамазов", "карамазова", "карамазову", "карамазовом", "карамазове" })
            QVERIFY2(dictionary.contains(form), qPrintable(form));
        QVERIFY(!dictionary.contains("Карамазов")); // callers ask in lower case
        QTRY_VERIFY(added.isFinished());
        QCOMPARE(added.result(), true);
        QCOMPARE(persisted, 1);

        QCOMPARE(dictionary.add("Карамазова").result(), false); // already known as a form
        QCOMPARE(dictionary.add("  ёж  ").isFinished(), false);
        QCOMPARE(dictionary.add(" \u00A0").result(), false);
        QCOMPARE(dictionary.add("").result(), false);
        QTRY_COMPARE(persisted, 2);
        QCOMPARE(dictionary.words(), QStringList({ "Карамазов", "ёж" }));
        QCOMPARE(changed.count(), 3); // load and two added words
        QCOMPARE(WorkspaceDictionaryStore::readFile(dir.filePath("content/dictionary.json")),
            QStringList({ "Карамазов", "ёж" }));
    }

    void loadTrimsAndKeepsDuplicates()
    {
        QTemporaryDir dir;
        QVERIFY(test::writeFileBytes(dir.filePath("content/dictionary.json"),
            R"({"schemaVersion": 1, "words": [" Анна ", "", "  ", "Анна", "кот"]})"));
        ProjectDictionary dictionary(createWorkspaceDictionaryStore(dir.path()));
        QSignalSpy changed(&dictionary, &KnownWords::changed);
        QVERIFY(!dictionary.contains("анне"));
        QFuture<void> loaded = dictionary.load();
        QTRY_VERIFY(loaded.isFinished());
        QCOMPARE(dictionary.words(), QStringList({ "Анна", "Анна", "кот" }));
        QVERIFY(dictionary.contains("анне"));
        QVERIFY(dictionary.contains("кота"));
        QCOMPARE(changed.count(), 1);
    }

    // The stored list must survive a file this version cannot read: it stays as it is, and a
    // new word is known for the session but never written over it.
    void unreadableFileIsNeverOverwritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("content/dictionary.json");
        const QByteArray foreign = R"({"schemaVersion": 2, "words": ["Карамазов"]})";
        QVERIFY(test::writeFileBytes(path, foreign));
        int persisted = 0;
        ProjectDictionary dictionary(createWorkspaceDictionaryStore(dir.path()), [&] {
            ++persisted;
            return QtFuture::makeReadyFuture();
        });
        QFuture<void> loaded = dictionary.load();
        QTRY_VERIFY(loaded.isFinished());
        QVERIFY_THROWS_EXCEPTION(ProjectDictionaryException, loaded.waitForFinished());
        QVERIFY(!dictionary.isLoaded());

        QFuture<bool> added = dictionary.add("Смердяков");
        QVERIFY(dictionary.contains("смердякова"));
        QTRY_VERIFY(added.isFinished());
        try {
            added.waitForFinished();
            QFAIL("no failure");
        } catch (const ProjectDictionaryException &error) {
            QCOMPARE(error.message(),
                "Слово «Смердяков» не сохранено в словарь проекта: Не удалось прочитать "
                "словарь проекта (content/dictionary.json): версия словаря 2 не "
                "поддерживается.");
        }
        QCOMPARE(test::readFileBytes(path), foreign);
        QCOMPARE(persisted, 0);
    }

    void wordsAddedWhileReadingJoinTheStoredList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("content/dictionary.json");
        QVERIFY(
            test::writeFileBytes(path, R"({"schemaVersion": 1, "words": ["Анна", "Карамазов"]})"));
        ProjectDictionary dictionary(createWorkspaceDictionaryStore(dir.path()));
        QFuture<void> loaded = dictionary.load();
        QFuture<bool> early = dictionary.add("Смердяков");
        QFuture<bool> alreadyStored = dictionary.add("Анне");
        QVERIFY(dictionary.contains("смердякову"));
        QTRY_VERIFY(early.isFinished() && alreadyStored.isFinished());
        QCOMPARE(early.result(), true);
        QCOMPARE(dictionary.words(), QStringList({ "Анна", "Карамазов", "Смердяков" }));
        QCOMPARE(WorkspaceDictionaryStore::readFile(path),
            QStringList({ "Анна", "Карамазов", "Смердяков" }));
    }

    void writesFollowOneAnother()
    {
        auto state = std::make_shared<ManualStore::State>();
        ProjectDictionary dictionary(std::make_unique<ManualStore>(state));
        dictionary.load();
        finishLoad(*state, { "кот" });
        QTRY_VERIFY(dictionary.isLoaded());

        QFuture<bool> first = dictionary.add("пёс");
        QFuture<bool> second = dictionary.add("ёж");
        QFuture<bool> third = dictionary.add("уж");
        QCOMPARE(state->saves, QList<QStringList>({ { "кот", "пёс" } }));
        finishSave(*state);
        QTRY_COMPARE(state->saves.size(), 2);
        QVERIFY(first.isFinished() && !second.isFinished());
        // The words added meanwhile go out together in the next write.
        QCOMPARE(state->saves.at(1), QStringList({ "кот", "пёс", "ёж", "уж" }));
        finishSave(*state);
        QTRY_VERIFY(second.isFinished() && third.isFinished());
        QCOMPARE(third.result(), true);
    }

    void failedWriteFailsTheAddButKeepsTheWord()
    {
        QTemporaryDir dir;
        QVERIFY(test::writeFileBytes(dir.filePath("content"), "a file where the folder should be"));
        ProjectDictionary dictionary(createWorkspaceDictionaryStore(dir.path()));
        QFuture<void> loaded = dictionary.load();
        QTRY_VERIFY(loaded.isFinished());
        QFuture<bool> added = dictionary.add("Смердяков");
        QTRY_VERIFY(added.isFinished());
        QVERIFY_THROWS_EXCEPTION(FileWriteException, added.waitForFinished());
        QVERIFY(dictionary.contains("смердяков"));
        QCOMPARE(dictionary.add("Смердяков").result(), false);
    }

    void destroyedWhileReadingIsLeftAlone()
    {
        auto state = std::make_shared<ManualStore::State>();
        auto dictionary = std::make_unique<ProjectDictionary>(std::make_unique<ManualStore>(state));
        QFuture<void> loaded = dictionary->load();
        QFuture<bool> added = dictionary->add("кот");
        dictionary.reset();
        finishLoad(*state, { "пёс" });
        QTRY_VERIFY(loaded.isFinished());
        QVERIFY(loaded.isCanceled());
        QVERIFY(added.isCanceled());
        QVERIFY(state->saves.isEmpty());
    }

    void compositeAsksEverySourceAndPassesChangesOn()
    {
        FixedWords characters({ "анна", "анны" });
        auto state = std::make_shared<ManualStore::State>();
        ProjectDictionary dictionary(std::make_unique<ManualStore>(state));
        dictionary.load();
        finishLoad(*state, { "Карамазов" });
        QTRY_VERIFY(dictionary.isLoaded());

        CompositeKnownWords known({ &characters, &dictionary });
        QSignalSpy changed(&known, &KnownWords::changed);
        QVERIFY(known.contains("анны"));
        QVERIFY(known.contains("карамазову"));
        QVERIFY(!known.contains("смердяков"));

        characters.set({ "алёша" });
        QCOMPARE(changed.count(), 1);
        dictionary.add("Смердяков");
        QCOMPARE(changed.count(), 2);
        QVERIFY(known.contains("смердякова"));
        QVERIFY(!known.contains("анны"));

        // The composite never outlives its sources in the workspace, but a source that goes
        // first must not take it down.
        auto *shortLived = new FixedWords({ "дмитрий" });
        CompositeKnownWords withGone({ shortLived, &dictionary });
        QVERIFY(withGone.contains("дмитрий"));
        delete shortLived;
        QVERIFY(!withGone.contains("дмитрий"));
        QVERIFY(withGone.contains("карамазову"));
    }
};

MORVANE_TEST(TestProjectDictionary)
#include "tst_project_dictionary.moc"
