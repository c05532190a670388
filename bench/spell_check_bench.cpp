// Spell checking on the real Russian dictionary: the typing path (one paragraph, interactive
// mode, with the book's known words), a whole chapter in interactive mode against a plain loop of
// Hunspell checks over the same words, and the full-document mode with suggestions, which only
// ever runs on a worker.
#include "features/text_analysis/application/project_dictionary.h"
#include "features/text_analysis/application/text_analysis_coordinator.h"
#include "features/text_analysis/domain/composite_known_words.h"
#include "features/text_analysis/domain/in_memory_diagnostic_store.h"
#include "features/text_analysis/domain/russian_suggestion_ranker.h"
#include "features/text_analysis/infrastructure/bundled_russian_dictionary.h"
#include "features/text_analysis/infrastructure/hunspell.h"
#include "features/text_analysis/infrastructure/hunspell_spell_engine.h"
#include "features/text_analysis/infrastructure/workspace_dictionary_store.h"
#include "morvane_spell/morvane_spell.h"
#include "support/median_millis.h"
#include "support/russian_prose.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <random>

using namespace morvane;

namespace {

// The thread's own processor time: the ratios must not move when other programs take the
// processors away in the middle of a run.
struct Clock
{
    static double now()
    {
        timespec time {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
    }
};

double secondsSince(double start)
{
    return Clock::now() - start;
}

struct Fixture
{
    QTemporaryDir support;
    SpellEngineConfig config;
    QStringList words; // correct lower-case word forms of real prose
    std::mt19937 random { 20261213 };
    std::optional<Hunspell> checker;

    Fixture()
    {
        config = BundledRussianDictionary(BundledRussianDictionary::defaultAssetFolder(), [this] {
            return support.path();
        }).prepare();
        checker.emplace(Hunspell::open(config.affPath, config.dicPath));
        // Word forms as a book has them: dictionary headwords check several times faster than
        // the inflected forms that make up real text.
        words = inflectedProseWords();
    }

    QString word() { return words.at(random() % words.size()); }

    // Two inner letters swapped, and never by chance another word of the dictionary.
    QString misspelt()
    {
        for (;;) {
            QString text = word();
            if (text.size() < 4)
                continue;
            std::swap(text[1], text[2]);
            if (!checker->check(text))
                return text;
        }
    }

    // `count` words in sentences; `misspelt` and `names` of them spread evenly.
    QString paragraph(int count, int misspeltCount, int names)
    {
        QStringList parts;
        for (int i = 0; i < count; ++i) {
            QString text = word();
            if (misspeltCount > 0 && i % (count / misspeltCount) == 1)
                text = misspelt();
            else if (names > 0 && i % (count / names) == 2)
                text = QStringLiteral("Карамазову");
            if (i % 12 == 0)
                text[0] = text[0].toUpper();
            parts.append(i % 12 == 11 ? text + u'.' : text);
        }
        return parts.join(u' ');
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// The book's dictionary and a second source, as the workspace combines them.
struct BookWords
{
    QTemporaryDir project;
    ProjectDictionary dictionary { createWorkspaceDictionaryStore(project.path()) };
    CompositeKnownWords composite { { &dictionary } };

    BookWords()
    {
        QFuture<void> loaded = dictionary.load();
        while (!loaded.isFinished())
            QCoreApplication::processEvents();
        for (const char *word :
            { "Карамазов", "Смердяков", "Алёша", "Грушенька", "Скотопригоньевск" })
            dictionary.add(QString::fromUtf8(word));
    }
};

// The checker the engine opened last: the raw figure is measured on that very checker, since two
// checkers of one dictionary differ by several per cent in speed.
MorvaneHunspell *lastOpened = nullptr;

const MorvaneSpellFunctions &recordingFunctions()
{
    static const MorvaneSpellFunctions functions = [] {
        MorvaneSpellFunctions table = MorvaneSpellFunctions::native();
        table.create = [](const char *aff, const char *dic) {
            return lastOpened = morvane_spell_create(aff, dic);
        };
        return table;
    }();
    return functions;
}

// A warm engine behind a coordinator, and its bare checker for the raw figure.
struct Checking
{
    HunspellSpellEngine engine { RussianSuggestionRanker::shared(), recordingFunctions() };
    InMemoryDiagnosticStore store;
    TextAnalysisCoordinator coordinator;
    MorvaneHunspell *raw;

    explicit Checking(const KnownWords *knownWords)
        : coordinator(engine, store, knownWords)
    {
        engine.initialize(fixture().config);
        raw = lastOpened;
    }
};

QList<QByteArray> utf8Tokens(const QString &text)
{
    QList<QByteArray> tokens;
    for (const WordToken &token : RussianWordTokenizer::shared().tokenize(text))
        tokens.append(token.text().toUtf8());
    return tokens;
}

int rawCheck(MorvaneHunspell *checker, const QList<QByteArray> &tokens)
{
    int misspelt = 0;
    for (const QByteArray &token : tokens)
        misspelt += morvane_spell_check(checker, token.constData()) == 1 ? 0 : 1;
    return misspelt;
}

void BM_TypingPathParagraph(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString text = f.paragraph(200, 5, 5);
    BookWords book;
    Checking checking(&book.composite);
    TextAnalysisCoordinator &coordinator = checking.coordinator;
    MorvaneHunspell *raw = checking.raw;
    const QList<QByteArray> tokens = utf8Tokens(text);
    coordinator.analyzeBlock({ "c", "b", 0, text }); // warm

    std::vector<double> ours, plain;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(coordinator.analyzeBlock({ "c", "b", 1, text }));
        ours.push_back(secondsSince(start));
        state.SetIterationTime(ours.back());
        start = Clock::now();
        benchmark::DoNotOptimize(rawCheck(raw, tokens));
        plain.push_back(secondsSince(start));
    }
    state.counters["words"] = tokens.size();
    state.counters["median_us"] = median(ours) * 1e6;
    state.counters["raw_median_us"] = median(plain) * 1e6;
    state.counters["vs_raw_hunspell_ratio"] = median(ours) / median(plain);
}
BENCHMARK(BM_TypingPathParagraph)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_ChapterInteractive(benchmark::State &state)
{
    Fixture &f = fixture();
    QStringList blocks;
    for (int i = 0; i < 1000; ++i)
        blocks.append(f.paragraph(100, 1, 1));
    BookWords book;
    Checking checking(&book.composite);
    TextAnalysisCoordinator &coordinator = checking.coordinator;
    MorvaneHunspell *raw = checking.raw;
    QList<QList<QByteArray>> tokens;
    QStringList blockIds;
    qsizetype wordCount = 0;
    for (const QString &block : blocks) {
        tokens.append(utf8Tokens(block));
        blockIds.append(QStringLiteral("block-%1").arg(blockIds.size()));
        wordCount += tokens.back().size();
    }

    double oursTotal = 0;
    double plainTotal = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const QList<QByteArray> &block : tokens)
            benchmark::DoNotOptimize(rawCheck(raw, block));
        plainTotal += secondsSince(start);
        start = Clock::now();
        for (qsizetype i = 0; i < blocks.size(); ++i)
            benchmark::DoNotOptimize(coordinator.analyzeBlock({ "c", blockIds[i], 1, blocks[i] }));
        const double ours = secondsSince(start);
        state.SetIterationTime(ours);
        oursTotal += ours;
    }
    state.counters["words"] = wordCount;
    state.counters["raw_ms"] = plainTotal / state.iterations() * 1e3;
    state.counters["vs_raw_hunspell_ratio"] = oursTotal / plainTotal;
}
BENCHMARK(BM_ChapterInteractive)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FullDocumentFiftyMisspelt(benchmark::State &state)
{
    Fixture &f = fixture();
    QStringList blocks;
    for (int i = 0; i < 50; ++i)
        blocks.append(f.paragraph(100, 1, 0));
    Checking checking(nullptr);
    qsizetype findings = 0;
    for (auto _ : state) {
        findings = 0;
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            findings += checking.coordinator
                            .analyzeBlock({ "c", QString::number(i), 1, blocks[i] },
                                AnalysisMode::fullDocument)
                            .diagnostics.size();
        }
    }
    state.counters["findings"] = findings;
    state.counters["s_per_finding"] = benchmark::Counter(double(findings) * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullDocumentFiftyMisspelt)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
