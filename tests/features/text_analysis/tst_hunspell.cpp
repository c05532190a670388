/*
 * Tests the C++ wrapper around the native Hunspell library in two ways. Some cases open the real
 * library on small dictionaries and check words, suggestions, threads and missing files. The
 * others pass in a table of fake functions whose answers are set in the global fake, which also
 * records what the wrapper hands back, so that ownership and error codes can be checked. A wrapper
 * holds one native handle from open() until it is closed, destroyed or assigned over, and that
 * handle must be released exactly once.
 */
#include "features/text_analysis/infrastructure/hunspell.h"
#include "spell_fixture.h"
#include "support/test_paths.h"
#include "support/test_registry.h"

#include <QTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace morvane;

namespace {

// A stand-in for the native library that records what the binding hands back.
struct FakeLibrary
{
    // Any non-null value will do, as the fake functions never look behind it. Null makes opening
    // fail.
    MorvaneHunspell *created = reinterpret_cast<MorvaneHunspell *>(0x1);
    int destroyed = 0;
    int32_t checkResult = 1;
    int32_t addResult = 0;
    int32_t addWithAffixResult = 0;
    int32_t removeResult = 0;
    QList<QByteArray> suggestions;
    bool suggestFails = false;
    int freed = 0;
    // No list can have this count, so -1 means that nothing has been handed back yet.
    int32_t freedCount = -1;
    QByteArray lastWord;
};

// The fake functions capture nothing, so their answers and records have to live in a global.
// init() resets it before each case.
FakeLibrary fake;

// Allocated with malloc because the fake release function uses free. The extra byte copies the
// terminating zero that QByteArray keeps behind its data.
char *copyOf(const QByteArray &bytes)
{
    char *copy = static_cast<char *>(std::malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.constData(), bytes.size() + 1);
    return copy;
}

// Filled in by position, so the order must match the fields of the struct: create, destroy, check,
// suggest, free the list, add, add with affix, remove, last error.
const MorvaneSpellFunctions fakeFunctions {
    [](const char *, const char *) { return fake.created; },
    [](MorvaneHunspell *) { ++fake.destroyed; },
    [](MorvaneHunspell *, const char *word) {
        fake.lastWord = word;
        return fake.checkResult;
    },
    [](MorvaneHunspell *, const char *, char ***list) -> int32_t {
        // A failed or empty answer leaves *list untouched, so there is nothing for the caller to
        // release. The cases below check that the wrapper doesn't try.
        if (fake.suggestFails)
            return -1;
        if (fake.suggestions.isEmpty())
            return 0;
        *list = static_cast<char **>(std::calloc(fake.suggestions.size(), sizeof(char *)));
        for (qsizetype i = 0; i < fake.suggestions.size(); ++i)
            (*list)[i] = copyOf(fake.suggestions.at(i));
        return int32_t(fake.suggestions.size());
    },
    [](MorvaneHunspell *, char ***list, int32_t count) {
        ++fake.freed;
        fake.freedCount = count;
        // Frees the strings before the array that holds their pointers. With too small a count the
        // remaining strings would leak, which is why the count is recorded.
        for (int32_t i = 0; i < count; ++i)
            std::free((*list)[i]);
        std::free(*list);
        *list = nullptr;
    },
    [](MorvaneHunspell *, const char *) { return fake.addResult; },
    [](MorvaneHunspell *, const char *, const char *) { return fake.addWithAffixResult; },
    [](MorvaneHunspell *, const char *) { return fake.removeResult; },
    []() { return "Cannot open affix file: /nowhere/ru_RU.aff"; },
};

Hunspell openFake()
{
    return Hunspell::open("a.aff", "a.dic", fakeFunctions);
}

// Turns the outcome into text, so that one comparison checks both that the call failed and with
// which message. Other exception types are not caught here.
template <typename Call> QString failureOf(Call call)
{
    try {
        call();
    } catch (const HunspellException &error) {
        return error.toString();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestHunspell : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so a null handle or an error
    // code set by one case can't reach the next.
    void init() { fake = FakeLibrary(); }

    void realLibraryChecksAndSuggestsInUtf8_data()
    {
        QTest::addColumn<SpellEngineConfig>("dictionary");
        QTest::newRow("UTF-8 dictionary") << test::fixtureDictionary();
        QTest::newRow("KOI8-R dictionary") << test::koi8Dictionary();
    }
    void realLibraryChecksAndSuggestsInUtf8()
    {
        QFETCH(SpellEngineConfig, dictionary);
        Hunspell hunspell = Hunspell::open(dictionary.affPath, dictionary.dicPath);
        QVERIFY(hunspell.check("котом"));
        QVERIFY(hunspell.check("ёжик"));
        QVERIFY(!hunspell.check("пирвет"));
        // Neither the emoji nor, below, half a surrogate pair may raise an error: such a word
        // simply counts as misspelt, with the KOI8-R dictionary too.
        QVERIFY(!hunspell.check("кот\U0001F600"));
        QVERIFY(!hunspell.check(QChar(0xD800) + QStringLiteral("кот"))); // a lone surrogate
        QCOMPARE(hunspell.suggest("пирвет"), QStringList { "привет" });
        QCOMPARE(hunspell.suggest("ежик"), QStringList { "ёжик" });
        QCOMPARE(hunspell.suggest(""), QStringList {});

        // Words outside the Basic Multilingual Plane reach the library as four UTF-8 bytes.
        if (dictionary == test::fixtureDictionary()) {
            hunspell.add("ёж\U0001F994");
            QVERIFY(hunspell.check("ёж\U0001F994"));
            QVERIFY(!hunspell.check("ёж\U0001F995"));
        }

        hunspell.add("Карамазов");
        QVERIFY(hunspell.check("Карамазов"));
        hunspell.remove("Карамазов");
        QVERIFY(!hunspell.check("Карамазов"));

        // The new word takes over the inflection of the model word: "хитростью" passes although
        // only "хитрость" was added. The second call fails because its model, "валенок", is not in
        // the dictionary.
        QVERIFY(hunspell.addWithAffix("хитрость", "скорость"));
        QVERIFY(hunspell.check("хитростью"));
        QVERIFY(!hunspell.addWithAffix("сапог", "валенок"));
    }

    // Checkers are opened and closed on several threads at once (a book's spell checking and a
    // project dictionary's, a book closing as another opens). The library shares one table
    // between the checkers of UTF-8 dictionaries and counts its users without a lock: opened and
    // closed side by side, a checker read a table already freed, or one was freed twice.
    void checkersOpenedAndClosedOnManyThreadsAtOnceStayWhole()
    {
        const SpellEngineConfig dictionary = test::fixtureDictionary();
        constexpr int kThreads = 8;
        constexpr int kRounds = 150;
        // The workers only count wrong answers. The verdict comes after all of them have been
        // joined, on the test's own thread.
        std::atomic<int> wrong = 0;
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&dictionary, &wrong] {
                for (int round = 0; round < kRounds; ++round) {
                    Hunspell hunspell = Hunspell::open(dictionary.affPath, dictionary.dicPath);
                    // One known and one unknown word, so a damaged checker is noticed whether it
                    // refuses everything or accepts everything. Eight threads with 150 rounds make
                    // 1200 checkers in all, each closed at the end of its round.
                    if (!hunspell.check("Котом") || hunspell.check("пирвет"))
                        ++wrong;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
    }

    void openingMissingFilesFails()
    {
        const QString missing = QStringLiteral(MORVANE_TEST_DATA_DIR "/spell/missing.aff");
        // The message has to name the file that is missing, and it differs for the affix file and
        // the word list.
        QCOMPARE(failureOf([&] { Hunspell::open(missing, test::fixtureDictionary().dicPath); }),
            "HunspellException: Cannot open affix file: " + missing);
        const QString missingWords = QStringLiteral(MORVANE_TEST_DATA_DIR "/spell/missing.dic");
        QCOMPARE(
            failureOf([&] { Hunspell::open(test::fixtureDictionary().affPath, missingWords); }),
            "HunspellException: Cannot open dictionary file: " + missingWords);
    }

    void failureWhenTheLibraryCannotCreate()
    {
        fake.created = nullptr;
        QCOMPARE(failureOf([] { openFake(); }),
            "HunspellException: Cannot open affix file: /nowhere/ru_RU.aff");
    }

    void closedCheckerRefusesEverything()
    {
        Hunspell hunspell = openFake();
        hunspell.close();
        // Closing again does nothing: the handle is still destroyed only once.
        hunspell.close();
        QCOMPARE(fake.destroyed, 1);
        QVERIFY(!hunspell.isOpen());
        const QString closed = QStringLiteral("HunspellException: Hunspell is closed");
        QCOMPARE(failureOf([&] { hunspell.check("кот"); }), closed);
        QCOMPARE(failureOf([&] { hunspell.suggest("кот"); }), closed);
        QCOMPARE(failureOf([&] { hunspell.add("кот"); }), closed);
        QCOMPARE(failureOf([&] { hunspell.addWithAffix("кот", "кит"); }), closed);
        QCOMPARE(failureOf([&] { hunspell.remove("кот"); }), closed);
    }

    // The first handle passes from first to second and then to third, whose own handle is
    // destroyed by the assignment, giving 1. At the end of the block only third still holds one,
    // giving 2; the two emptied wrappers must add nothing.
    void checkerIsDestroyedExactlyOnce()
    {
        {
            Hunspell first = openFake();
            Hunspell second = std::move(first);
            Hunspell third = openFake();
            third = std::move(second); // the checker third held goes now
            QCOMPARE(fake.destroyed, 1);
        }
        QCOMPARE(fake.destroyed, 2);
    }

    void onlyExactlyOneIsCorrect_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("correct");
        QTest::newRow("1") << 1 << true;
        QTest::newRow("0") << 0 << false;
        // A positive answer other than 1 is not taken for "correct", nor is it an error.
        QTest::newRow("2") << 2 << false;
    }
    void onlyExactlyOneIsCorrect()
    {
        QFETCH(int, result);
        QFETCH(bool, correct);
        fake.checkResult = result;
        QCOMPARE(openFake().check("слово"), correct);
        QCOMPARE(QString::fromUtf8(fake.lastWord), QStringLiteral("слово"));
    }

    // Unlike 0 or 2, a negative answer to a check is an error and throws. The same goes for adding
    // and removing, each with its own message.
    void negativeResultsFail()
    {
        Hunspell hunspell = openFake();
        fake.checkResult = -1;
        QCOMPARE(
            failureOf([&] { hunspell.check("кот"); }), "HunspellException: Invalid spell handle");
        fake.suggestFails = true;
        QCOMPARE(failureOf([&] { hunspell.suggest("кот"); }),
            "HunspellException: Suggestion lookup failed");
        // The failed lookup gave no list, so none may be released.
        QCOMPARE(fake.freed, 0);
        fake.addResult = -3;
        QCOMPARE(failureOf([&] { hunspell.add("кот"); }), "HunspellException: Unable to add word");
        fake.removeResult = -1;
        QCOMPARE(
            failureOf([&] { hunspell.remove("кот"); }), "HunspellException: Unable to remove word");
        // Any non-zero answer only means "not added".
        fake.addWithAffixResult = 1;
        QVERIFY(!hunspell.addWithAffix("кот", "кит"));
        fake.addWithAffixResult = -1;
        QVERIFY(!hunspell.addWithAffix("кот", "кит"));
    }

    void suggestionsAreCopiedAndHandedBack()
    {
        Hunspell hunspell = openFake();
        QCOMPARE(hunspell.suggest("ежик"), QStringList {});
        QCOMPARE(fake.freed, 0); // nothing to hand back for an empty answer

        fake.suggestions = { "ёжик", "ежики", "е жик" };
        QCOMPARE(hunspell.suggest("ежик"), QStringList({ "ёжик", "ежики", "е жик" }));
        QCOMPARE(fake.freed, 1);
        // The whole list of three goes back in one call, after its strings have been copied.
        QCOMPARE(fake.freedCount, 3);

        // A string that is not UTF-8 fails the call, and the list still goes back.
        fake.suggestions = { "ёжик", QByteArray("\xff\xfe", 2) };
        QCOMPARE(failureOf([&] { hunspell.suggest("ежик"); }),
            "HunspellException: Invalid UTF-8 from the spelling library");
        // This counts release calls over the whole case: one for the first list and one for this
        // one. The 2 below is the length of the last list, so the valid string before the broken
        // one is released as well.
        QCOMPARE(fake.freed, 2);
        QCOMPARE(fake.freedCount, 2);
    }
};

MORVANE_TEST(TestHunspell)
#include "tst_hunspell.moc"
