// The word diff and the chapter comparison on Russian prose. Each figure is set against the
// floor measured in the same run:
// - `compare` at its worst case (500 × 500 tokens, the longest common subsequence) against the
//   textbook table filled by comparing the token strings themselves;
// - `compare` on chapters of 5,000 and 50,000 words with few and many edits, past the table's
//   bound, against cutting both texts into tokens, which any word diff must do;
// - `between` on a 5,000-block chapter with 50 rewritten blocks against the least any comparison
//   does: one equality test per block pair and the word diff of the 50 changed blocks. The goal
//   is under 20 ms.
#include "features/history/domain/literary_diff.h"
#include "features/history/domain/manuscript_edits.h"
#include "support/median_millis.h"
#include "support/russian_prose.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

using namespace morvane;

namespace {

QString prose(QRandomGenerator &random, int tokens)
{
    QString text;
    int count = 0;
    while (count < tokens) {
        const QString &sentence = novelSentences().at(random.bounded(novelSentences().size()));
        for (QStringView word : LiteraryDiff::tokens(sentence)) {
            if (count++ == tokens)
                break;
            text += word.trimmed();
            text += u' ';
        }
    }
    return text;
}

// The table of the longest common subsequence as written in a textbook: token strings compared
// in every cell.
int textbookSubsequence(const QString &older, const QString &newer)
{
    const QList<QStringView> a = LiteraryDiff::tokens(older);
    const QList<QStringView> b = LiteraryDiff::tokens(newer);
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    std::vector<int> table(size_t((n + 1) * (m + 1)), 0);
    for (qsizetype i = n; i-- > 0;) {
        for (qsizetype j = m; j-- > 0;) {
            table[i * (m + 1) + j] = a[i] == b[j]
                ? table[(i + 1) * (m + 1) + j + 1] + 1
                : std::max(table[(i + 1) * (m + 1) + j], table[i * (m + 1) + j + 1]);
        }
    }
    return table[0];
}

void BM_CompareWorstCase(benchmark::State &state)
{
    QRandomGenerator random(7);
    const QString older = prose(random, 500);
    const QString newer = prose(random, 500);
    int sink = 0;
    double ours = 0;
    for (auto _ : state) {
        ours = medianMillis(15, [&] {
            sink += LiteraryDiff::compare(older, {}, newer).wordsAdded();
        });
        state.SetIterationTime(ours / 1e3);
    }
    const double textbook = medianMillis(15, [&] { sink += textbookSubsequence(older, newer); });
    benchmark::DoNotOptimize(sink);
    state.counters["ours_ms"] = ours;
    state.counters["textbook_table_ms"] = textbook;
    state.counters["vs_textbook_table_ratio"] = ours / textbook;
}
BENCHMARK(BM_CompareWorstCase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A chapter of `words` words and the same chapter with `edits` one-word replacements spread
// evenly over it; with `edits` 0, another chapter of as many words (rewritten throughout).
std::pair<QString, QString> editedChapter(int words, int edits)
{
    QRandomGenerator random(11);
    const QString older = prose(random, words);
    if (edits == 0)
        return { older, prose(random, words) };
    QList<QStringView> tokens = LiteraryDiff::tokens(older);
    QString newer;
    newer.reserve(older.size() + edits * 16);
    const qsizetype step = tokens.size() / (edits + 1);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (i > 0 && i % step == 0 && i / step <= edits)
            newer += QStringLiteral("внезапно ");
        else
            newer += tokens.at(i);
    }
    return { older, newer };
}

// Past the table's bound: git's diff aligns the words of a long chapter, against cutting both
// texts into tokens, which any word diff must do first.
void BM_CompareLongChapter(benchmark::State &state)
{
    const int words = int(state.range(0));
    const int edits = int(state.range(1));
    const auto [older, newer] = editedChapter(words, edits);
    int sink = 0;
    double ours = 0;
    int added = 0;
    for (auto _ : state) {
        ours = medianMillis(7, [&] {
            added = LiteraryDiff::compare(older, {}, newer).wordsAdded();
            sink += added;
        });
        state.SetIterationTime(ours / 1e3);
    }
    const double tokenizing = medianMillis(7, [&] {
        sink += int(LiteraryDiff::tokens(older).size() + LiteraryDiff::tokens(newer).size());
    });
    benchmark::DoNotOptimize(sink);
    state.counters["words_added"] = added;
    state.counters["ours_ms"] = ours;
    state.counters["tokenizing_ms"] = tokenizing;
    state.counters["vs_tokenizing_ratio"] = ours / tokenizing;
}
BENCHMARK(BM_CompareLongChapter)
    ->Args({ 5000, 2 })
    ->Args({ 5000, 250 })
    ->Args({ 50000, 2 })
    ->Args({ 50000, 2500 })
    ->Args({ 50000, 0 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_BetweenLongChapter(benchmark::State &state)
{
    constexpr int kBlocks = 5000;
    constexpr int kChanged = 50;
    QRandomGenerator random(13);
    QList<MorvaneBlock> olderBlocks;
    for (int i = 0; i < kBlocks; ++i) {
        olderBlocks.append(MorvaneBlock::plain(QStringLiteral("block-%1").arg(i),
                                               MorvaneBlockType::paragraph,
                                               prose(random, random.bounded(30, 150))));
    }
    // Separately built values, as two chapters read from two files are.
    QList<MorvaneBlock> newerBlocks;
    for (int i = 0; i < kBlocks; ++i) {
        const MorvaneBlock &old = olderBlocks.at(i);
        QString text = QString(old.text().constData(), old.text().size());
        if (i % (kBlocks / kChanged) == 7) {
            const qsizetype at = text.indexOf(u' ', text.size() / 2);
            text.insert(at, QStringLiteral(" совсем иначе"));
        }
        newerBlocks.append(MorvaneBlock::plain(old.id(), old.type(), text));
    }
    const MorvaneDocument older(QStringLiteral("chapter"), QStringLiteral("Глава"), olderBlocks);
    const MorvaneDocument newer(QStringLiteral("chapter"), QStringLiteral("Глава"), newerBlocks);

    int sink = 0;
    double ours = 0;
    for (auto _ : state) {
        ours = medianMillis(15, [&] {
            sink += ManuscriptEdits::between(older, newer).changedBlockCount();
        });
        state.SetIterationTime(ours / 1e3);
    }
    const double floor = medianMillis(15, [&] {
        for (qsizetype i = 0; i < kBlocks; ++i) {
            if (olderBlocks.at(i).text() != newerBlocks.at(i).text()) {
                sink += LiteraryDiff::compare(olderBlocks.at(i).text(), {},
                                              newerBlocks.at(i).text())
                            .wordsAdded();
            }
        }
    });
    benchmark::DoNotOptimize(sink);
    state.counters["ours_ms"] = ours;
    state.counters["floor_ms"] = floor;
    state.counters["vs_floor_ratio"] = ours / floor;
    state.counters["vs_goal_ratio"] = ours / 20.0;
}
BENCHMARK(BM_BetweenLongChapter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
