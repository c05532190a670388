// The agent's view of a 500,000-word novel before a run. Each figure is set against the floor
// measured in the same run:
// - building the context (the book does not fit, so the open chapter is cut to its share and
//   passages are searched for the request) against one count of the book's code points, which
//   any budget check of the whole book must do, plus the search floor below for the request's
//   words; the goal is under 50 ms;
// - one agent search against lower-casing every chapter (Latin and Russian letters by arithmetic,
//   as the search itself does) and finding each query word in it, the least a search without an
//   index does; the goal is under 20 ms.
#include "features/ai/application/book_context_builder.h"
#include "features/ai/domain/book_search.h"
#include "support/russian_prose.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <vector>

using namespace morvane;

namespace {

// 40 chapters of 12,500 words, paragraphs of five sentences joined by blank lines.
const QList<BookContextChapter> &novel()
{
    static const QList<BookContextChapter> chapters = [] {
        QRandomGenerator random(7);
        QList<BookContextChapter> book;
        for (int c = 0; c < 40; ++c) {
            QString text;
            int words = 0;
            int inParagraph = 0;
            while (words < 12500) {
                const QString &sentence = novelSentences().at(random.bounded(novelSentences().size()));
                text += sentence;
                words += int(sentence.count(u' ')) + 1;
                text += ++inParagraph % 5 == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
            }
            book.append(BookContextChapter { QStringLiteral("ch%1").arg(c + 1),
                QStringLiteral("Глава %1").arg(c + 1), text });
        }
        return book;
    }();
    return chapters;
}

qsizetype lowerAndFind(const QList<BookContextChapter> &book, const QStringList &terms)
{
    qsizetype found = 0;
    for (const BookContextChapter &chapter : book) {
        QString lowered(chapter.text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < chapter.text.size(); ++i) {
            const char16_t u = chapter.text[i].unicode();
            lowered[i] = QChar(char16_t((u >= 0x410 && u <= 0x42F) || (u >= u'A' && u <= u'Z') ? u + 0x20 : u));
        }
        for (const QString &term : terms) {
            for (qsizetype i = lowered.indexOf(term); i >= 0; i = lowered.indexOf(term, i + 1))
                ++found;
        }
    }
    return found;
}

template<typename Run>
double medianMillis(int repetitions, Run &&run)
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

void BM_BuildContext(benchmark::State &state)
{
    const QList<BookContextChapter> &book = novel();
    const BookContextBuilder builder({}, QStringLiteral("Навык."));
    BookContextRequest request;
    request.text = QStringLiteral("Где лежало письмо от брата?");
    request.contextWindow = 128000;
    request.memoryContext = QStringLiteral("Память о книге: героиню зовут Марина.");
    request.liveOpenChapter = book[20];
    qsizetype length = 0;
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        ours = medianMillis(7, [&] { length = builder.plan(request, book).bookContext().size(); });
        floor = medianMillis(7, [&] {
            qint64 tokens = 0;
            for (const BookContextChapter &chapter : book)
                tokens += ConservativeTokenEstimator::estimate(chapter.text);
            benchmark::DoNotOptimize(tokens);
            benchmark::DoNotOptimize(lowerAndFind(book, bookSearchTerms(request.text)));
        });
        state.SetIterationTime(ours / 1e3);
    }
    benchmark::DoNotOptimize(length);
    state.counters["ours_ms"] = ours;
    state.counters["count_and_scan_ms"] = floor;
    state.counters["vs_count_and_scan_ratio"] = ours / floor;
    state.counters["vs_goal_ratio"] = ours / 50.0;
}
BENCHMARK(BM_BuildContext)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Search(benchmark::State &state)
{
    const QList<BookContextChapter> &book = novel();
    const QString query = QStringLiteral("письмо брата");
    qsizetype hits = 0;
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        ours = medianMillis(7, [&] { hits = searchBookChapters(book, query, 8).size(); });
        floor = medianMillis(7, [&] { benchmark::DoNotOptimize(lowerAndFind(book, bookSearchTerms(query))); });
        state.SetIterationTime(ours / 1e3);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["ours_ms"] = ours;
    state.counters["lower_and_find_ms"] = floor;
    state.counters["vs_lower_and_find_ratio"] = ours / floor;
    state.counters["vs_goal_ratio"] = ours / 20.0;
}
BENCHMARK(BM_Search)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
