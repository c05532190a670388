// Keystrokes, Enter and undos in the middle of a long chapter, bare and with autosave attached as
// the book session attaches it: the cost per operation must stay in microseconds and must not
// grow with the chapter.
#include "core/model/morvane_document.h"
#include "features/editor/application/morvane_editor_controller.h"
#include "features/project/application/document_editor_chapter.h"
#include "features/project/application/project_autosave.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace morvane;
namespace {

constexpr int kOperations = 10000;
// Keystrokes go round these many neighbouring blocks, so that each is its own undo step and no
// paragraph grows beyond a few hundred letters.
constexpr int kTypedBlocks = 20;

MorvaneDocument chapterOf(int blockCount)
{
    const QString text = QStringLiteral(
        "Стол стоял под старой липой, там, где сад уже начинал переходить в лес. На белой "
        "скатерти дрожали солнечные пятна, а чашки были расставлены так тщательно, словно "
        "гостей ожидали задолго до их появления.");
    QList<MorvaneBlock> blocks;
    blocks.reserve(blockCount);
    for (int i = 0; i < blockCount; ++i) {
        blocks.append(
            MorvaneBlock(QStringLiteral("paragraph-%1").arg(i), MorvaneBlockType::paragraph,
                { MorvaneTextRun(text.left(40), { QStringLiteral("bold") }),
                    MorvaneTextRun(text.mid(40)) }));
    }
    return MorvaneDocument(QStringLiteral("chapter"), QStringLiteral("Глава"), blocks);
}

// One kind of operation timed one by one: the median says what a usual one costs, the mean (all
// their time over their count) also carries what some of them pay for all, such as a table made
// anew every so many operations, which the median hides.
struct Timing
{
    double median = 0;
    double mean = 0;
};

Timing timingOf(std::vector<qint64> &nanos)
{
    const qint64 total = std::accumulate(nanos.cbegin(), nanos.cend(), qint64(0));
    std::nth_element(nanos.begin(), nanos.begin() + qsizetype(nanos.size() / 2), nanos.end());
    return { double(nanos[nanos.size() / 2]) / 1000.0,
        double(total) / 1000.0 / double(nanos.size()) };
}

// Autosave on the controller as the book session wires it. Its quiet period is long enough that
// no save starts while measuring: what is measured is what each change costs it.
struct AttachedAutosave
{
    DocumentEditorChapter chapter;
    ProjectAutosave autosave;

    explicit AttachedAutosave(MorvaneEditorController &controller)
        : chapter(controller)
        , autosave(
              chapter, [](const MorvaneDocument &) { return QtFuture::makeReadyFuture(); },
              std::nullopt, std::chrono::hours(1))
    { }
};

struct Timings
{
    Timing insert;
    Timing undo;
    Timing enter;
    Timing enterUndo;
};

// Letters typed in the middle of the chapter, then every step undone; then Enter pressed in the
// middle of a paragraph and undone, so that the chapter keeps its length.
Timings typeEnterAndUndo(int blockCount, bool withAutosave)
{
    MorvaneEditorController controller(chapterOf(blockCount));
    std::unique_ptr<AttachedAutosave> autosave;
    if (withAutosave)
        autosave = std::make_unique<AttachedAutosave>(controller);
    QStringList ids;
    for (int i = 0; i < kTypedBlocks; ++i)
        ids.append(controller.blockAt((blockCount - kTypedBlocks) / 2 + i).id());
    std::vector<qint64> inserts;
    std::vector<qint64> undos;
    std::vector<qint64> enters;
    std::vector<qint64> enterUndos;
    inserts.reserve(kOperations);
    undos.reserve(kOperations);
    enters.reserve(kOperations);
    enterUndos.reserve(kOperations);
    QElapsedTimer timer;
    for (int i = 0; i < kOperations; ++i) {
        const QString &id = ids.at(i % kTypedBlocks);
        const QString &text = controller.blockAt(controller.indexOfBlock(id)).text();
        const int caret = int(text.size() / 2);
        const QString newText = text.left(caret) + QChar(u'ж') + text.mid(caret);
        timer.start();
        controller.replaceText(id, newText, caret + 1, caret + 1);
        inserts.push_back(timer.nsecsElapsed());
    }
    if (controller.undoCount() != kOperations)
        qFatal("every keystroke should be its own step");
    for (int i = 0; i < kOperations; ++i) {
        timer.start();
        controller.undo();
        undos.push_back(timer.nsecsElapsed());
    }
    // The first change after the undos drops all they put on the redo list, some milliseconds
    // that are the undos' and the same in any chapter: paid here, outside the timing, they are
    // not spread over the Enters, where they would make a longer chapter look no dearer.
    controller.splitBlock(ids.constFirst(), 60);
    controller.undo();
    for (int i = 0; i < kOperations; ++i) {
        const QString &id = ids.at(i % kTypedBlocks);
        timer.start();
        controller.splitBlock(id, 60);
        enters.push_back(timer.nsecsElapsed());
        timer.start();
        controller.undo();
        enterUndos.push_back(timer.nsecsElapsed());
    }
    if (controller.blockCount() != blockCount)
        qFatal("every Enter should have been undone");
    if (withAutosave && autosave->autosave.status() != SaveStatus::pending)
        qFatal("autosave should be waiting for its quiet period");
    benchmark::DoNotOptimize(controller.document());
    return { timingOf(inserts), timingOf(undos), timingOf(enters), timingOf(enterUndos) };
}

// The floor of what the length of the chapter adds to an Enter and its undo: one block put into
// the middle of the chapter's list and taken out again, the blocks after it moved each time.
double blockMoveFloorMicros(int blockCount)
{
    QList<MorvaneBlock> blocks = chapterOf(blockCount).blocks();
    const MorvaneBlock inserted = blocks.at(blockCount / 2);
    std::vector<qint64> nanos;
    nanos.reserve(kOperations);
    QElapsedTimer timer;
    for (int i = 0; i < kOperations; ++i) {
        timer.start();
        blocks.insert(blockCount / 2, inserted);
        blocks.remove(blockCount / 2 + 1);
        nanos.push_back(timer.nsecsElapsed());
    }
    benchmark::DoNotOptimize(blocks);
    return timingOf(nanos).median;
}

void reportOne(benchmark::State &state, const std::string &name, const Timing &timing,
    const Timing &shortChapter)
{
    state.counters[name + "_median_us"] = timing.median;
    state.counters[name + "_mean_us"] = timing.mean;
    // Against the 50-block chapter measured in this run: about 1 when length does not matter.
    state.counters[name + "_vs_50_blocks_ratio"] = timing.median / shortChapter.median;
    state.counters[name + "_mean_vs_50_blocks_ratio"] = timing.mean / shortChapter.mean;
    // Against the goal of 20 microseconds per operation, by the worse of median and mean: below 1
    // meets it.
    state.counters[name + "_vs_goal_ratio"] = std::max(timing.median, timing.mean) / 20.0;
}

void report(benchmark::State &state, const Timings &timings, const Timings &shortChapter)
{
    reportOne(state, "insert", timings.insert, shortChapter.insert);
    reportOne(state, "undo", timings.undo, shortChapter.undo);
    reportOne(state, "enter", timings.enter, shortChapter.enter);
    reportOne(state, "enter_undo", timings.enterUndo, shortChapter.enterUndo);
}

void BM_TypeEnterAndUndoInTheMiddle(benchmark::State &state)
{
    const int blockCount = int(state.range(0));
    // Warm-up on a chapter of the same length: the first growth of the heap to that size (pages
    // the system hands over on first touch, which cost more than the edits they come with) is
    // paid once per process, not per keystroke, and would otherwise fall on the longer chapter.
    typeEnterAndUndo(blockCount, false);
    Timings timings {};
    for (auto _ : state)
        timings = typeEnterAndUndo(blockCount, false);
    report(state, timings, typeEnterAndUndo(50, false));
    // What of the difference from the short chapter in Enter and its undo is the move of the
    // blocks after the caret.
    state.counters["block_move_floor_median_us"] = blockMoveFloorMicros(blockCount);
    state.counters["block_move_floor_minus_50_blocks_us"]
        = blockMoveFloorMicros(blockCount) - blockMoveFloorMicros(50);
}

void BM_TypeEnterAndUndoWithAutosave(benchmark::State &state)
{
    const int blockCount = int(state.range(0));
    typeEnterAndUndo(blockCount, true);
    Timings timings {};
    for (auto _ : state)
        timings = typeEnterAndUndo(blockCount, true);
    report(state, timings, typeEnterAndUndo(50, true));
    // What autosave adds per keystroke, against the bare controller measured now.
    const Timings bare = typeEnterAndUndo(blockCount, false);
    state.counters["insert_vs_bare_ratio"] = timings.insert.median / bare.insert.median;
    state.counters["enter_vs_bare_ratio"] = timings.enter.median / bare.enter.median;
}

} // namespace

BENCHMARK(BM_TypeEnterAndUndoInTheMiddle)
    ->Arg(50)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TypeEnterAndUndoWithAutosave)
    ->Arg(50)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Autosave's quiet-period timer needs an event dispatcher.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
