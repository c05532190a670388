// Opening a 500,000-word novel of 200 chapters to the revealed workspace: the project file opened,
// the screen built, every chapter read and paginated, the open chapter laid out and the cover
// lifted; with no history and with a 40 MB one (the reveal must not wait for the history).
// Beside it, in the same run, the floor of what the reveal cannot do without: opening the file and
// paginating every chapter's text with the page editor's own measurement (on the same worker pool,
// chapters side by side), and nothing else.
#include "core/model/document_json_codec.h"
#include "features/workspace/application/book_page_plans.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "support/median_millis.h"
#include "support/novel_book.h"
#include "support/widget_bench_main.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace morvane;
using namespace morvane::bench;

namespace {

void BM_OpenToRevealedWorkspace(benchmark::State &state)
{
    Book &book = bookWith(int(state.range(0)));
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    auto repository = createDefaultProjectRepository();
    std::vector<double> ours;
    std::vector<double> floor;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const ProjectSession session = await(opener.open(book.file));
        WorkspaceScreenInputs inputs;
        inputs.session = session;
        inputs.repository = repository.get();
        auto screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1440, 860);
        screen->show();
        while (!screen->isRevealed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ours.push_back(double(timer.nsecsElapsed()) / 1e9);
        state.SetIterationTime(ours.back());
        screen.reset();
        closeFolder(session.workspacePath());

        timer.restart();
        const ProjectSession again = await(opener.open(book.file));
        const ProjectWorkspace workspace(again.workspacePath());
        // The same planning on the same worker pool as the workspace, with nothing else around.
        QList<std::pair<QString, MorvaneDocument>> chapters;
        for (const QString &id : workspace.readOrder())
            chapters.append({id, *workspace.readDocument(id)});
        int pages = 0;
        for (const int count : await(planBookPages(chapters, again.documentAppearance(),
                                                   again.pageSetup().geometry()))
                                   .counts) {
            pages += count;
        }
        benchmark::DoNotOptimize(pages);
        floor.push_back(double(timer.nsecsElapsed()) / 1e9);
        closeFolder(again.workspacePath());
    }
    state.counters["floor_ms"] = median(floor) * 1e3;
    state.counters["vs_open_and_paginate_ratio"] = median(ours) / median(floor);
}
BENCHMARK(BM_OpenToRevealedWorkspace)
    ->Arg(0)
    ->Arg(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return morvane::bench::runWidgetBenchmarks(argc, argv);
}
