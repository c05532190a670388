// Page planning of a long chapter and the book's page numbering: both run on every layout pass
// of the manuscript, so they must stay far below a frame and close to the bare cost of building
// their maps.
#include "features/editor/domain/page_breaks.h"
#include "features/workspace/domain/book_pagination.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

using namespace morvane;

namespace {

// A4 with 20 mm margins, in pixels.
const PageGeometry kGeometry(793.7, 1122.5, 75.6, 75.6, 75.6, 75.6, 28);

// Paragraph heights of a novel: mostly a few lines, now and then a long one, a scene break that
// starts a page, and rarely a block taller than a page.
QList<BlockExtent> chapterExtents(int blockCount)
{
    QList<BlockExtent> extents;
    extents.reserve(blockCount);
    for (int i = 0; i < blockCount; ++i) {
        const double height = i % 997 == 0 ? 2400.0 : 24.0 * (1 + (i * 7) % 9);
        extents.append(BlockExtent(QStringLiteral("chapter-paragraph-%1").arg(i), height,
            i % 211 == 0));
    }
    return extents;
}

double medianMicros(std::vector<qint64> &nanos)
{
    std::nth_element(nanos.begin(), nanos.begin() + qsizetype(nanos.size() / 2), nanos.end());
    return double(nanos[nanos.size() / 2]) / 1000.0;
}

template<typename Work>
double medianOf(int runs, Work work)
{
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        work();
        nanos.push_back(timer.nsecsElapsed());
    }
    return medianMicros(nanos);
}

void BM_PlanChapterFromHeights(benchmark::State &state)
{
    const QList<BlockExtent> extents = chapterExtents(int(state.range(0)));
    double planMicros = 0;
    for (auto _ : state) {
        planMicros = medianOf(50, [&] {
            const PageLayoutPlan plan = PageBreaks::plan(extents, kGeometry);
            benchmark::DoNotOptimize(plan.blockIdsByPage());
        });
    }
    // The floor: one hash entry per block, which any plan keyed by block id must build.
    const double floorMicros = medianOf(50, [&] {
        QHash<QString, int> pages;
        pages.reserve(extents.size());
        for (const BlockExtent &extent : extents)
            pages.insert(extent.id(), int(extent.height()));
        benchmark::DoNotOptimize(pages);
    });
    state.counters["plan_median_us"] = planMicros;
    state.counters["hash_floor_us"] = floorMicros;
    state.counters["plan_vs_hash_floor_ratio"] = planMicros / floorMicros;
    // Against one frame at 60 Hz: far below 1.
    state.counters["plan_vs_frame_ratio"] = planMicros / 16667.0;
}

void BM_BookPaginationLookups(benchmark::State &state)
{
    const int chapterCount = int(state.range(0));
    QStringList order;
    QHash<QString, int> counts;
    for (int i = 0; i < chapterCount; ++i) {
        order.append(QStringLiteral("chapter-%1").arg(i));
        if (i % 5 != 0)
            counts.insert(order.constLast(), 3 + i % 17);
    }
    double lookupsMicros = 0;
    for (auto _ : state) {
        // What the navigation asks on a layout pass: every chapter's first page and every book
        // page's chapter.
        lookupsMicros = medianOf(20, [&] {
            const BookPagination pagination(order, counts);
            int sum = 0;
            for (const QString &id : std::as_const(order))
                sum += pagination.firstPageOf(id);
            for (int page = 1; page <= pagination.totalPages(); page += 7)
                sum += pagination.locate(page)->page;
            benchmark::DoNotOptimize(sum);
        });
    }
    // The floor: one walk over the chapter order reading each count.
    const double floorMicros = medianOf(20, [&] {
        int sum = 0;
        for (const QString &id : std::as_const(order))
            sum += counts.value(id, 1);
        benchmark::DoNotOptimize(sum);
    });
    state.counters["lookups_median_us"] = lookupsMicros;
    state.counters["walk_floor_us"] = floorMicros;
    state.counters["lookups_vs_walk_floor_ratio"] = lookupsMicros / floorMicros;
}

} // namespace

BENCHMARK(BM_PlanChapterFromHeights)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookPaginationLookups)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
