// The whole-book find and the manuscript statistics on a 500,000-word novel (40 chapters of
// inflected Russian prose, paragraphs of five sentences). Each figure is set against the floor
// measured in the same run:
// - a search for a common word and for a rare one against scanning the already lower-cased block
//   texts with QStringView::indexOf and counting the hits, the least any literal search over the
//   book does; the goal is under 50 ms;
// - the statistics of the book against one pass over every block's text that classifies each
//   character, the least any count of words and characters does; the goal is under 50 ms;
// - the refresh of the index after one keystroke in a chapter against finding the changed
//   paragraph among the chapter's blocks and lowering it again, which any index that is not
//   told where the keystroke fell does; the goal is under 1 ms;
// - the same keystroke with a query open, which searches the book again, against that and one
//   scan of the lower-cased book.
#include "core/text/code_points.h"
#include "features/search/infrastructure/in_memory_book_search_index.h"
#include "features/statistics/domain/manuscript_statistics.h"
#include "support/russian_prose.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <vector>

using namespace morvane;

namespace {

// One sentence of chapter 31 names a place that appears nowhere else.
const QString kRareWord = QStringLiteral("Заозерье");

const QList<MorvaneDocument> &novel()
{
    static const QList<MorvaneDocument> chapters = [] {
        QRandomGenerator random(7);
        QList<MorvaneDocument> book;
        for (int c = 0; c < 40; ++c) {
            QList<MorvaneBlock> blocks;
            int words = 0;
            while (words < 12500) {
                QString paragraph;
                for (int s = 0; s < 5; ++s) {
                    const QString &sentence = novelSentences().at(random.bounded(novelSentences().size()));
                    paragraph += (s ? QStringLiteral(" ") : QString()) + sentence;
                    words += int(sentence.count(u' ')) + 1;
                }
                if (c == 30 && blocks.size() == 100)
                    paragraph += QStringLiteral(" Дорога вела в ") + kRareWord + u'.';
                blocks.append(MorvaneBlock::plain(QStringLiteral("b%1").arg(blocks.size()),
                    MorvaneBlockType::paragraph, paragraph));
            }
            book.append(MorvaneDocument(QStringLiteral("ch%1").arg(c + 1),
                QStringLiteral("Глава %1").arg(c + 1), blocks));
        }
        return book;
    }();
    return chapters;
}

// Every block's text in lower case, kept as the index keeps it.
const QList<QString> &loweredBlocks()
{
    static const QList<QString> lowered = [] {
        QList<QString> texts;
        for (const MorvaneDocument &chapter : novel()) {
            for (const MorvaneBlock &block : chapter.blocks())
                texts.append(lowerKeepingPositions(block.text()));
        }
        return texts;
    }();
    return lowered;
}

qsizetype scanLowered(const QString &needle)
{
    qsizetype found = 0;
    for (const QString &text : loweredBlocks()) {
        for (qsizetype i = text.indexOf(needle); i >= 0; i = text.indexOf(needle, i + needle.size()))
            ++found;
    }
    return found;
}

template <typename Run> double medianMillis(int repetitions, Run &&run)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + qsizetype(times.size() / 2), times.end());
    return times[times.size() / 2];
}

const InMemoryBookSearchIndex &index()
{
    static const InMemoryBookSearchIndex built = [] {
        InMemoryBookSearchIndex made;
        made.replaceAll(novel());
        return made;
    }();
    return built;
}

void searchFor(benchmark::State &state, const QString &query)
{
    const InMemoryBookSearchIndex &book = index();
    const QString needle = lowerKeepingPositions(query);
    loweredBlocks();
    qint64 total = 0;
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        ours = medianMillis(7, [&] { total = book.search(query, 500).total; });
        floor = medianMillis(7, [&] { benchmark::DoNotOptimize(scanLowered(needle)); });
        state.SetIterationTime(ours / 1e3);
    }
    state.counters["matches"] = double(total);
    state.counters["ours_ms"] = ours;
    state.counters["scan_lowered_ms"] = floor;
    state.counters["vs_scan_lowered_ratio"] = ours / floor;
    state.counters["vs_goal_ratio"] = ours / 50.0;
}

void BM_SearchCommonWord(benchmark::State &state)
{
    searchFor(state, QStringLiteral("дом"));
}
BENCHMARK(BM_SearchCommonWord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SearchRareWord(benchmark::State &state)
{
    searchFor(state, kRareWord);
}
BENCHMARK(BM_SearchRareWord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Statistics(benchmark::State &state)
{
    const QList<MorvaneDocument> &book = novel();
    qint64 words = 0;
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        ours = medianMillis(7, [&] { words = ManuscriptStatistics::fromDocuments(book).words; });
        floor = medianMillis(7, [&] {
            qint64 letters = 0;
            for (const MorvaneDocument &chapter : book) {
                for (const MorvaneBlock &block : chapter.blocks()) {
                    const QString text = block.text();
                    for (QChar c : text)
                        letters += c.isLetterOrNumber() ? 1 : 0;
                }
            }
            benchmark::DoNotOptimize(letters);
        });
        state.SetIterationTime(ours / 1e3);
    }
    state.counters["words"] = double(words);
    state.counters["ours_ms"] = ours;
    state.counters["one_pass_ms"] = floor;
    state.counters["vs_one_pass_ratio"] = ours / floor;
    state.counters["vs_goal_ratio"] = ours / 50.0;
}
BENCHMARK(BM_Statistics)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The open chapter as the editor hands it after a keystroke in its middle paragraph. Two
// versions take turns, so that every refresh meets a changed paragraph.
struct Keystrokes
{
    MorvaneDocument typed[2];
    QString changed[2];
};

Keystrokes keystrokes()
{
    const MorvaneDocument &chapter = novel().at(20);
    Keystrokes result;
    for (int i = 0; i < 2; ++i) {
        QList<MorvaneBlock> blocks = chapter.blocks();
        const qsizetype middle = blocks.size() / 2;
        result.changed[i] = blocks[middle].text() + (i ? u'б' : u'а');
        blocks[middle] = MorvaneBlock::plain(
            blocks[middle].id(), MorvaneBlockType::paragraph, result.changed[i]);
        result.typed[i] = MorvaneDocument(chapter.id(), chapter.title(), blocks);
    }
    return result;
}

// What any index must do after a keystroke it is not told the place of: find the changed
// paragraph among the chapter's blocks (one hash of their ids) and lower that paragraph again.
void keystrokeFloor(const MorvaneDocument &typed, const QString &changed)
{
    QSet<QString> ids;
    ids.reserve(typed.blocks().size());
    for (const MorvaneBlock &block : typed.blocks())
        ids.insert(block.id());
    benchmark::DoNotOptimize(ids);
    benchmark::DoNotOptimize(lowerKeepingPositions(changed));
}

void BM_RefreshAfterKeystroke(benchmark::State &state)
{
    InMemoryBookSearchIndex book;
    book.replaceAll(novel());
    const Keystrokes keys = keystrokes();
    int turn = 0;
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        ours = medianMillis(21, [&] { book.replaceChapter(keys.typed[++turn % 2]); });
        floor = medianMillis(21, [&] {
            ++turn;
            keystrokeFloor(keys.typed[turn % 2], keys.changed[turn % 2]);
        });
        state.SetIterationTime(ours / 1e3);
    }
    state.counters["ours_ms"] = ours;
    state.counters["find_and_lower_ms"] = floor;
    state.counters["vs_find_and_lower_ratio"] = ours / floor;
    state.counters["vs_goal_ratio"] = ours / 1.0;
}
BENCHMARK(BM_RefreshAfterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same keystroke while the author has a query open: the index takes the chapter and the
// search runs again over the whole book, as the find does after every change of the text. The
// floor finds and lowers the changed paragraph and scans the lower-cased book once.
void BM_RefreshWithOpenQuery(benchmark::State &state)
{
    InMemoryBookSearchIndex book;
    book.replaceAll(novel());
    const Keystrokes keys = keystrokes();
    const QString query = QStringLiteral("дом");
    const QString needle = lowerKeepingPositions(query);
    loweredBlocks();
    int turn = 0;
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        ours = medianMillis(7, [&] {
            book.replaceChapter(keys.typed[++turn % 2]);
            benchmark::DoNotOptimize(book.search(query, 500).total);
        });
        floor = medianMillis(7, [&] {
            ++turn;
            keystrokeFloor(keys.typed[turn % 2], keys.changed[turn % 2]);
            benchmark::DoNotOptimize(scanLowered(needle));
        });
        state.SetIterationTime(ours / 1e3);
    }
    state.counters["ours_ms"] = ours;
    state.counters["find_lower_and_scan_ms"] = floor;
    state.counters["vs_find_lower_and_scan_ratio"] = ours / floor;
    state.counters["vs_goal_ratio"] = ours / 50.0;
}
BENCHMARK(BM_RefreshWithOpenQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
