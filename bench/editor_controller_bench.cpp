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
    {
    }
};

struct Medians
{
    double insert;
    double undo;
    double enter;
};

// Letters typed in the middle of the chapter, then every step undone; then Enter pressed in the
// middle of a paragraph and undone, so that the chapter keeps its length.
Medians typeEnterAndUndo(int blockCount, bool withAutosave)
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
    inserts.reserve(kOperations);
    undos.reserve(kOperations);
    enters.reserve(kOperations);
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
    for (int i = 0; i < kOperations; ++i) {
        const QString &id = ids.at(i % kTypedBlocks);
        timer.start();
        controller.splitBlock(id, 60);
        enters.push_back(timer.nsecsElapsed());
        controller.undo();
    }
    if (controller.blockCount() != blockCount)
        qFatal("every Enter should have been undone");
    if (withAutosave && autosave->autosave.status() != SaveStatus::pending)
        qFatal("autosave should be waiting for its quiet period");
    benchmark::DoNotOptimize(controller.document());
    return { medianMicros(inserts), medianMicros(undos), medianMicros(enters) };
}

void report(benchmark::State &state, const Medians &medians, const Medians &shortChapter)
{
    state.counters["insert_median_us"] = medians.insert;
    state.counters["undo_median_us"] = medians.undo;
    state.counters["enter_median_us"] = medians.enter;
    // Against the 50-block chapter measured in this run: about 1 when length does not matter.
    state.counters["insert_vs_50_blocks_ratio"] = medians.insert / shortChapter.insert;
    state.counters["undo_vs_50_blocks_ratio"] = medians.undo / shortChapter.undo;
    state.counters["enter_vs_50_blocks_ratio"] = medians.enter / shortChapter.enter;
    // Against the goal of 20 microseconds per operation: below 1 meets it.
    state.counters["insert_vs_goal_ratio"] = medians.insert / 20.0;
    state.counters["enter_vs_goal_ratio"] = medians.enter / 20.0;
}

void BM_TypeEnterAndUndoInTheMiddle(benchmark::State &state)
{
    const int blockCount = int(state.range(0));
    typeEnterAndUndo(50, false); // warm-up: the allocator's first growth is not the editor's cost
    Medians medians {};
    for (auto _ : state)
        medians = typeEnterAndUndo(blockCount, false);
    report(state, medians, typeEnterAndUndo(50, false));
}

void BM_TypeEnterAndUndoWithAutosave(benchmark::State &state)
{
    const int blockCount = int(state.range(0));
    typeEnterAndUndo(50, true);
    Medians medians {};
    for (auto _ : state)
        medians = typeEnterAndUndo(blockCount, true);
    report(state, medians, typeEnterAndUndo(50, true));
    // What autosave adds per keystroke, against the bare controller measured now.
    const Medians bare = typeEnterAndUndo(blockCount, false);
    state.counters["insert_vs_bare_ratio"] = medians.insert / bare.insert;
    state.counters["enter_vs_bare_ratio"] = medians.enter / bare.enter;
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
