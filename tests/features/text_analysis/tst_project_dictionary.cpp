/*
 * Tests the project dictionary over a real store in a temporary folder, and the composite that
 * joins several word sources. A word goes in as typed, counts as known in its case forms at once,
 * and is written to content/dictionary.json afterwards, so the tests tell the immediate answer
 * from the future that reports the write. Lookups are made in lower case. Sources announce a
 * change through one shared signal, which the tests count.
 */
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

// A word source with settable content that matches exactly and knows no case forms, so анны is
// found only if listed.
class FixedWords : public KnownWords
{
public:
    explicit FixedWords(QSet<QString> words)
        : m_words(std::move(words))
    { }
    bool contains(const QString &word) const override { return m_words.contains(word); }
    void set(QSet<QString> words)
    {
        // Stored before the signal goes out, so a listener that asks back at once gets the new
        // words.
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
        // Checked before waiting on the future: the word must count while its write is still under
        // way.
        for (const char *form :
            { "карамазов", "карамазова", "карамазову", "карамазовом", "карамазове" })
            QVERIFY2(dictionary.contains(form), qPrintable(form));
        QVERIFY(!dictionary.contains("Карамазов")); // callers ask in lower case
        QTRY_VERIFY(added.isFinished());
        QCOMPARE(added.result(), true);
        QCOMPARE(persisted, 1);

        // result() blocks without running the event loop, so a refusal has to come back as an
        // already finished future.
        QCOMPARE(dictionary.add("Карамазова").result(), false); // already known as a form
        QCOMPARE(dictionary.add("  ёж  ").isFinished(), false);
        // A no-break space counts as blank, like an ordinary one.
        QCOMPARE(dictionary.add(" \u00A0").result(), false);
        QCOMPARE(dictionary.add("").result(), false);
        // add was called five times but took only two words, so the callback ran twice.
        QTRY_COMPARE(persisted, 2);
        QCOMPARE(dictionary.words(), QStringList({ "Карамазов", "ёж" }));
        QCOMPARE(changed.count(), 3); // load and two added words
        QCOMPARE(test::readFileBytes(dir.filePath("content/dictionary.json")),
            WorkspaceDictionaryStore::write({ "Карамазов", "ёж" }));
    }

    void loadTrimsAndKeepsDuplicates()
    {
        QTemporaryDir dir;
        // Blank entries vanish and the padded name is trimmed, but the two equal names both stay:
        // five stored entries give three words.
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

    void wordsAddedWhileReadingJoinTheStoredList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("content/dictionary.json");
        QVERIFY(
            test::writeFileBytes(path, R"({"schemaVersion": 1, "words": ["Анна", "Карамазов"]})"));
        ProjectDictionary dictionary(createWorkspaceDictionaryStore(dir.path()));
        QFuture<void> loaded = dictionary.load();
        QFuture<bool> early = dictionary.add("Смердяков");
        // The stored list is not read yet, so this cannot be refused on the spot. Once reading
        // ends, Анне turns out to be a form of Анна, and only Смердяков is appended, after the
        // stored words.
        QFuture<bool> alreadyStored = dictionary.add("Анне");
        QVERIFY(dictionary.contains("смердякову"));
        QTRY_VERIFY(early.isFinished() && alreadyStored.isFinished());
        QCOMPARE(early.result(), true);
        QCOMPARE(dictionary.words(), QStringList({ "Анна", "Карамазов", "Смердяков" }));
        QCOMPARE(test::readFileBytes(path),
            WorkspaceDictionaryStore::write({ "Анна", "Карамазов", "Смердяков" }));
    }

    void failedWriteFailsTheAddButKeepsTheWord()
    {
        QTemporaryDir dir;
        // With a plain file named content, the folder for dictionary.json cannot be made, which
        // forces the write to fail.
        QVERIFY(test::writeFileBytes(dir.filePath("content"), "a file where the folder should be"));
        ProjectDictionary dictionary(createWorkspaceDictionaryStore(dir.path()));
        QFuture<void> loaded = dictionary.load();
        QTRY_VERIFY(loaded.isFinished());
        QFuture<bool> added = dictionary.add("Смердяков");
        QTRY_VERIFY(added.isFinished());
        QVERIFY_THROWS_EXCEPTION(FileWriteException, added.waitForFinished());
        // The failure surfaces through the future only. In memory the word stays known, so adding
        // it again is refused as a duplicate.
        QVERIFY(dictionary.contains("смердяков"));
        QCOMPARE(dictionary.add("Смердяков").result(), false);
    }

    void compositeAsksEverySourceAndPassesChangesOn()
    {
        FixedWords characters({ "анна", "анны" });
        QTemporaryDir dir;
        QVERIFY(test::writeFileBytes(dir.filePath("content/dictionary.json"),
            WorkspaceDictionaryStore::write({ "Карамазов" })));
        ProjectDictionary dictionary(createWorkspaceDictionaryStore(dir.path()));
        dictionary.load();
        QTRY_VERIFY(dictionary.isLoaded());

        CompositeKnownWords known({ &characters, &dictionary });
        QSignalSpy changed(&known, &KnownWords::changed);
        QVERIFY(known.contains("анны"));
        QVERIFY(known.contains("карамазову"));
        QVERIFY(!known.contains("смердяков"));

        characters.set({ "алёша" });
        QCOMPARE(changed.count(), 1);
        QFuture<bool> added = dictionary.add("Смердяков");
        // Counted before the write is waited for: the composite passes the change on at once.
        QCOMPARE(changed.count(), 2);
        QVERIFY(known.contains("смердякова"));
        // The composite asks its sources anew, so a word that set() dropped is gone here too.
        QVERIFY(!known.contains("анны"));

        // The composite never outlives its sources in the workspace, but a source that goes
        // first must not take it down.
        auto *shortLived = new FixedWords({ "дмитрий" });
        CompositeKnownWords withGone({ shortLived, &dictionary });
        QVERIFY(withGone.contains("дмитрий"));
        delete shortLived;
        QVERIFY(!withGone.contains("дмитрий"));
        QVERIFY(withGone.contains("карамазову"));
        // Lets the write end before the dictionary and the temporary folder go out of scope.
        QTRY_VERIFY(added.isFinished());
    }
};

MORVANE_TEST(TestProjectDictionary)
#include "tst_project_dictionary.moc"
