/*
 * Runs the spell engine against a small fixture dictionary and the bundled Russian one, from text
 * through tokenizer and checker to ranked suggestions. The learning tests hand the engine a
 * function table that calls the real library but notes what it was asked to add, so they can
 * compare the exact order of attempts. That log is one global, reset before each test. An engine
 * must be initialized before use; the bundled dictionary is prepared once and reused.
 */
#include "features/text_analysis/domain/russian_suggestion_ranker.h"
#include "features/text_analysis/domain/russian_word_tokenizer.h"
#include "features/text_analysis/infrastructure/bundled_russian_dictionary.h"
#include "features/text_analysis/infrastructure/hunspell_spell_engine.h"
#include "spell_fixture.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace morvane;

namespace {

QList<WordToken> tokens(const QString &text)
{
    return RussianWordTokenizer::shared().tokenize(text);
}

// "слово: подсказка, подсказка" per issue.
QStringList describe(const QList<SpellIssue> &issues)
{
    QStringList lines;
    for (const SpellIssue &issue : issues)
        lines.append(issue.token().text() + u':' + u' ' + issue.suggestions().join(u", "));
    return lines;
}

// Real library underneath, and a log of what the engine asked it to learn.
struct LearnLog
{
    // Holds "add word" for a plain addition and "word~model" for an attempt to inflect like a
    // model, in call order.
    QStringList calls;
    QStringList acceptedModels; // addWithAffix succeeds only with these
};
// Global because the lambdas in the table below capture nothing and could not reach it otherwise.
LearnLog learnLog;

const MorvaneSpellFunctions &recordingFunctions()
{
    static const MorvaneSpellFunctions functions = [] {
        MorvaneSpellFunctions f = MorvaneSpellFunctions::native();
        f.add = [](MorvaneHunspell *checker, const char *word) {
            learnLog.calls.append(QStringLiteral("add ") + QString::fromUtf8(word));
            return morvane_spell_add(checker, word);
        };
        f.addWithAffix = [](MorvaneHunspell *checker, const char *word, const char *model) {
            const QString modelText = QString::fromUtf8(model);
            // Logged before the refusal below, so a model outside acceptedModels leaves a trace
            // too. The refusal returns 1, which the engine takes as a failure and moves on to its
            // next candidate.
            learnLog.calls.append(QString::fromUtf8(word) + u'~' + modelText);
            if (!learnLog.acceptedModels.contains(modelText))
                return 1;
            return morvane_spell_add_with_affix(checker, word, model);
        };
        return f;
    }();
    return functions;
}

} // namespace

class TestHunspellSpellEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_support;
    // Filled once by initTestCase and only read afterwards. The folder handed to prepare() is a
    // member as well, so it outlives the engines that the tests create.
    SpellEngineConfig m_russian;

private slots:
    void initTestCase()
    {
        m_russian
            = BundledRussianDictionary(BundledRussianDictionary::defaultAssetFolder(), [this] {
                  return m_support.path();
              }).prepare();
    }
    // Qt Test calls this before each test function and data row. It empties acceptedModels too, so
    // a test that expects an inflected addition has to fill it.
    void init() { learnLog = LearnLog(); }

    void everythingNeedsAChecker()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        auto expectFailure = [&](auto call) {
            try {
                call();
                QFAIL("no failure");
            } catch (const std::logic_error &error) {
                QCOMPARE(QString::fromUtf8(error.what()),
                    QStringLiteral("HunspellSpellEngine has not been initialized"));
            }
        };
        expectFailure([&] { engine.checkWords(tokens("кот"), {}); });
        engine.initialize(test::fixtureDictionary());
        QVERIFY(engine.checkWords(tokens("кот"), {}).isEmpty());
        engine.dispose();
        // The second dispose() has nothing left to release and must pass quietly; afterwards the
        // engine fails just like one that was never initialized.
        engine.dispose();
        expectFailure([&] { engine.checkWords(tokens("кот"), {}); });
        expectFailure([&] { engine.suggest("кот"); });
        expectFailure([&] { engine.addToProjectDictionary("кот"); });
        expectFailure([&] { engine.removeWord("кот"); });
    }

    void failedInitializeLeavesNoChecker()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(test::fixtureDictionary());
        // A failed second initialize must not fall back to the fixture dictionary loaded just
        // before.
        QVERIFY_THROWS_EXCEPTION(
            HunspellException, engine.initialize({ "/nowhere/ru.aff", "/nowhere/ru.dic" }));
        QVERIFY(!engine.isInitialized());
    }

    void checksCyrillicAndMixedWordsOnly()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(test::fixtureDictionary());
        const QString text = QStringLiteral("Кот пирвет hello Wi-Fi КОТ котт Wi-Fi-сеть");
        // hello and Wi-Fi are purely Latin and passed over, while Wi-Fi-сеть mixes alphabets and
        // is checked. The empty context asks for no suggestions.
        QCOMPARE(describe(engine.checkWords(tokens(text), {})),
            QStringList({ "пирвет: ", "котт: ", "Wi-Fi-сеть: " }));
        // кот comes last because dropping a letter costs 1.12 in the ranker, more than replacing
        // the last т.
        QCOMPARE(describe(engine.checkWords(tokens(text), SpellContext { true, 5 })),
            QStringList({ "пирвет: привет", "котт: коте, кота, коту, коты, кот", "Wi-Fi-сеть: " }));
        // The limit cuts the list after ranking, so these are the first two of the five above.
        QCOMPARE(describe(engine.checkWords(tokens("котт"), SpellContext { true, 2 })),
            QStringList({ "котт: коте, кота" }));
        QVERIFY(engine.checkWords(tokens("The quick brown fox"), {}).isEmpty());
        QCOMPARE(engine.suggest("котт"), QStringList({ "коте", "кота", "коту", "коты", "кот" }));
    }

    void checksTheRussianDictionary()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(m_russian);
        const QList<SpellIssue> issues
            = engine.checkWords(tokens("Превед, медвед! Привет, ёжик и ежик; Кот пришёл домой."),
                SpellContext { true, 5 });
        QCOMPARE(issues.size(), 2);
        QCOMPARE(issues.at(0).token().text(), QStringLiteral("Превед"));
        // медоед replaces one letter of медвед, while the other four add one, which the ranker
        // counts as dearer.
        QCOMPARE(issues.at(1).suggestions(),
            QStringList({ "медоед", "медведи", "медведе", "медведь", "медведя" }));
    }

    // Typographic hyphens and apostrophes are checked as "-" and "'", and stress marks neither
    // split a word nor make it wrong; the word keeps its text and range as written.
    void checksWordsAsWrittenTypographically_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("issues");
        QTest::newRow("non-breaking hyphen") << "из\u2011за, всё\u2011таки" << QStringList();
        QTest::newRow("hyphen") << "кто\u2010то сказал по\u2010русски" << QStringList();
        QTest::newRow("plain hyphen, the same") << "кто-то сказал по-русски" << QStringList();
        QTest::newRow("stress marks") << "замо\u0301к до\u0301ма, за\u0300мок" << QStringList();
        // The first word takes 7 units, 0-7. The second starts after the space at 8 and, with its
        // combining mark counted, also takes 7, giving 8-15. Suggestions come back with a plain
        // hyphen and without the mark.
        QTest::newRow("a wrong word stays whole, marks and all")
            << "Кто\u2011тто замо\u0301кк"
            << QStringList { "Кто\u2011тто@0-7: Кто-тот", "замо\u0301кк@8-15: замолк" };
    }
    void checksWordsAsWrittenTypographically()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, issues);
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(m_russian);
        QStringList found;
        for (const SpellIssue &issue : engine.checkWords(tokens(text), SpellContext { true, 1 })) {
            found.append(QStringLiteral("%1@%2-%3: %4")
                             .arg(issue.token().text())
                             .arg(issue.token().range().start())
                             .arg(issue.token().range().end())
                             .arg(issue.suggestions().join(u", ")));
        }
        QCOMPARE(found, issues);
    }

    void learntWordAcceptsEveryApostrophe()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared());
        engine.initialize(m_russian);
        const QString text = QStringLiteral("д'Артаньян д\u2019Артаньян д\u02BCАртаньян");
        // The same name with the ASCII apostrophe, U+2019 and U+02BC. Learning the U+2019 spelling
        // alone has to clear the other two as well.
        QCOMPARE(engine.checkWords(tokens(text), {}).size(), 3);
        QVERIFY(engine.addToProjectDictionary(QStringLiteral("д\u2019Артаньян")));
        QCOMPARE(describe(engine.checkWords(tokens(text), {})), QStringList());
    }

    void learnsWithTheInflectionsOfAKnownTail()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared(), recordingFunctions());
        engine.initialize(test::fixtureDictionary());
        // Only кот is accepted as a model. The engine drops one letter at a time from the front
        // and stops at the first tail that works, so five attempts are logged. The blanks around
        // the word are trimmed before that.
        learnLog.acceptedModels = { "кот" };
        QVERIFY(engine.addToProjectDictionary("  Суперкот "));
        QCOMPARE(learnLog.calls,
            QStringList({ "Суперкот~уперкот", "Суперкот~перкот", "Суперкот~еркот", "Суперкот~ркот",
                "Суперкот~кот" }));
        // Learnt as written: a capitalised word is a name to the checker.
        QVERIFY(engine.checkWords(tokens("Суперкотом Суперкоту СУПЕРКОТА"), {}).isEmpty());
        QCOMPARE(engine.checkWords(tokens("суперкота"), {}).size(), 1);
        QVERIFY(!engine.addToProjectDictionary("Суперкот"));
    }

    void fallsBackToTheEndingModels()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared(), recordingFunctions());
        engine.initialize(test::fixtureDictionary());
        // Tails are tried down to three letters, here сть. After that come model words chosen by
        // ending, and хитрость gets скорость.
        learnLog.acceptedModels = { "скорость" };
        QVERIFY(engine.addToProjectDictionary("хитрость"));
        QCOMPARE(learnLog.calls,
            QStringList({ "хитрость~итрость", "хитрость~трость", "хитрость~рость", "хитрость~ость",
                "хитрость~сть", "хитрость~скорость" }));
        QVERIFY(engine.checkWords(tokens("хитрости хитростью"), {}).isEmpty());

        // A failed row does not stop the search: "ка" then "а" both match.
        learnLog = LearnLog();
        // The reset emptied acceptedModels, so both ending models are refused and the word is
        // added plainly. The mid(2) below skips the tails ирка and рка.
        engine.addToProjectDictionary("бирка");
        QCOMPARE(learnLog.calls.mid(2), QStringList({ "бирка~сказка", "бирка~вода", "add бирка" }));
    }

    void learnsPlainlyWhenNoModelFits_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("Latin") << "iPhone" << QStringList { "add iPhone" };
        QTest::newRow("hyphenated") << "Wi-Fi" << QStringList { "add Wi-Fi" };
        // Dropping a letter from ёж would leave one, fewer than the three a tail needs; бзщ in the
        // next row would leave two.
        QTest::newRow("two letters") << "ёж" << QStringList { "add ёж" };
        QTest::newRow("no tail and no ending") << "бзщ" << QStringList { "add бзщ" };
    }
    void learnsPlainlyWhenNoModelFits()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, calls);
        HunspellSpellEngine engine(RussianSuggestionRanker::shared(), recordingFunctions());
        engine.initialize(test::fixtureDictionary());
        QVERIFY(engine.addToProjectDictionary(word));
        QCOMPARE(learnLog.calls, calls);
        QVERIFY(engine.checkWords(tokens(word), {}).isEmpty());
        QVERIFY(!engine.addToProjectDictionary(word));
        // Surrounding blanks are trimmed here as well. That the word can be added again shows the
        // checker forgot it.
        engine.removeWord(u' ' + word + u' ');
        QVERIFY(engine.addToProjectDictionary(word));
    }

    void knownAndBlankWordsAreNotLearnt()
    {
        HunspellSpellEngine engine(RussianSuggestionRanker::shared(), recordingFunctions());
        engine.initialize(test::fixtureDictionary());
        // An inflected, capitalised form of a fixture word counts as known. Both refusals come
        // before the library is asked to add anything.
        QVERIFY(!engine.addToProjectDictionary("Кота"));
        QVERIFY(!engine.addToProjectDictionary("   "));
        QCOMPARE(learnLog.calls, QStringList {});
    }
};

// The .moc file has to be included here because the class with Q_OBJECT is defined in a source
// file, not a header.
MORVANE_TEST(TestHunspellSpellEngine)
#include "tst_hunspell_spell_engine.moc"
