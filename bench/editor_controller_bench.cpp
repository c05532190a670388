// Keystrokes and undos in the middle of a long chapter: the cost per operation must stay in
// microseconds and must not grow with the chapter beyond copying the list of block handles.
#include "core/model/morvane_document.h"
#include "features/editor/application/morvane_editor_controller.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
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

double medianMicros(std::vector<qint64> &nanos)
{
    std::nth_element(nanos.begin(), nanos.begin() + qsizetype(nanos.size() / 2), nanos.end());
    return double(nanos[nanos.size() / 2]) / 1000.0;
}

struct Medians
{
    double insert;
    double undo;
};

// Letters typed in the middle of the chapter, then every step undone. With `holdDocument`, a
// listener keeps the chapter of every revision (as autosave keeps the last one it saw), so that
// each change must copy the list of block handles.
Medians typeAndUndo(int blockCount, bool holdDocument = false)
{
    MorvaneEditorController controller(chapterOf(blockCount));
    MorvaneDocument held;
    if (holdDocument) {
        QObject::connect(&controller, &MorvaneEditorController::changed, &controller,
            [&] { held = controller.document(); });
    }
    QStringList ids;
    for (int i = 0; i < kTypedBlocks; ++i)
        ids.append(controller.blockAt((blockCount - kTypedBlocks) / 2 + i).id());
    std::vector<qint64> inserts;
    std::vector<qint64> undos;
    inserts.reserve(kOperations);
    undos.reserve(kOperations);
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
    benchmark::DoNotOptimize(controller.document());
    return { medianMicros(inserts), medianMicros(undos) };
}

// The floor the cost may grow by: copying (and detaching) the list of block handles.
double handleCopyMicros(int blockCount)
{
    const QList<MorvaneBlock> blocks = chapterOf(blockCount).blocks();
    std::vector<qint64> copies;
    QElapsedTimer timer;
    for (int i = 0; i < 200; ++i) {
        timer.start();
        QList<MorvaneBlock> copy = blocks;
        copy.detach();
        benchmark::DoNotOptimize(copy.data());
        copies.push_back(timer.nsecsElapsed());
    }
    return medianMicros(copies);
}

void BM_TypeAndUndoInTheMiddle(benchmark::State &state)
{
    const int blockCount = int(state.range(0));
    typeAndUndo(50); // warm-up: the allocator's first growth is not the editor's cost
    Medians medians {};
    for (auto _ : state)
        medians = typeAndUndo(blockCount);
    const Medians shortChapter = typeAndUndo(50);
    state.counters["insert_median_us"] = medians.insert;
    state.counters["undo_median_us"] = medians.undo;
    state.counters["handle_copy_us"] = handleCopyMicros(blockCount);
    // Against the 50-block chapter measured in this run: about 1 when length does not matter.
    state.counters["insert_vs_50_blocks_ratio"] = medians.insert / shortChapter.insert;
    state.counters["undo_vs_50_blocks_ratio"] = medians.undo / shortChapter.undo;
    // Against the goal of 20 microseconds per keystroke and per undo: below 1 meets it.
    state.counters["insert_vs_goal_ratio"] = medians.insert / 20.0;
    state.counters["undo_vs_goal_ratio"] = medians.undo / 20.0;
}

void BM_TypeAndUndoWhileTheDocumentIsHeld(benchmark::State &state)
{
    const int blockCount = int(state.range(0));
    typeAndUndo(50);
    Medians medians {};
    for (auto _ : state)
        medians = typeAndUndo(blockCount, true);
    const double handleCopy = handleCopyMicros(blockCount);
    const Medians alone = typeAndUndo(blockCount);
    state.counters["insert_median_us"] = medians.insert;
    state.counters["undo_median_us"] = medians.undo;
    state.counters["handle_copy_us"] = handleCopy;
    // What holding the document adds per keystroke, against one copy of the handle list.
    state.counters["insert_extra_vs_handle_copy_ratio"]
        = (medians.insert - alone.insert) / handleCopy;
}

} // namespace

BENCHMARK(BM_TypeAndUndoWhileTheDocumentIsHeld)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TypeAndUndoInTheMiddle)
    ->Arg(50)
    ->Arg(5000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
