// The structure panel of a book of many chapters: building it, shown and painted, and bringing
// it up to date after a layout of the text (a page count and a title changed). Beside each, in the
// same run, the floor: a plain list view over a string list of the same titles at the same size,
// built and painted, or given the same one-title change. A panel whose cost grew with the book
// rather than with what is on screen would stand far above that floor.
// Then the author's action itself: a novel cut into 1,200 chapters opened to the revealed
// workspace, beside the floor of opening its file and paginating every chapter.
#include "app/morvane_book_sections.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/workspace/application/book_page_plans.h"
#include "features/workspace/presentation/workspace_navigation.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"
#include "support/median_millis.h"
#include "support/novel_book.h"
#include "support/russian_prose.h"
#include "support/widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace morvane;
using namespace morvane::bench;

namespace {

constexpr QSize kPanel(276, 860);

// Chapter titles as a novel has them: two to six inflected words, the first capitalised.
QList<NavigationChapter> novelChapters(int count)
{
    const QStringList words = inflectedProseWords();
    std::mt19937 random(20261215);
    QList<NavigationChapter> chapters;
    chapters.reserve(count);
    for (int i = 0; i < count; ++i) {
        QStringList title;
        const int length = 2 + int(random() % 5);
        for (int w = 0; w < length; ++w)
            title.append(words.at(int(random() % words.size())));
        title[0][0] = title[0][0].toUpper();
        chapters.append({ QStringLiteral("chapter-%1").arg(i), title.join(u' ') });
    }
    return chapters;
}

WorkspaceNavigationInputs bookInputs(const QList<NavigationChapter> &chapters)
{
    WorkspaceNavigationInputs inputs;
    inputs.words = 2417;
    inputs.chapters = chapters;
    inputs.openChapterId = chapters.value(chapters.size() / 2).id;
    for (int i = 0; i < chapters.size(); ++i)
        inputs.pageCounts.insert(chapters[i].id, 3 + i % 9);
    inputs.openChapterPageCount = 7;
    inputs.pageTitles = { { 0, chapters.value(chapters.size() / 2).title } };
    inputs.selectedPage = 2;
    return inputs;
}

// Every action the workspace gives, each doing nothing: which ones exist decides what a row shows.
WorkspaceNavigationActions everyAction()
{
    WorkspaceNavigationActions actions;
    actions.selectChapter = [](const QString &) {};
    actions.createChapter = [] {};
    actions.renameChapter = [](const QString &, const QString &) {};
    actions.deleteChapter = [](const QString &) {};
    actions.moveChapter = [](const QString &, int) {};
    actions.chapterHistory = [](const QString &) {};
    actions.createPage = [] {};
    actions.deletePage = [](int) {};
    actions.movePage = [](int, int) {};
    actions.movePageToChapter = [](int, const QString &) {};
    actions.pageHistory = [](int) {};
    actions.saveVersionAtPage = [](int) {};
    actions.selectPage = [](int) {};
    return actions;
}

// Shown, laid out and painted, as the window does before the author sees it.
void showAndPaint(QWidget &widget)
{
    widget.resize(kPanel);
    widget.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(widget.grab());
}

struct Floor
{
    explicit Floor(const QList<NavigationChapter> &chapters)
    {
        QStringList titles;
        titles.reserve(chapters.size());
        for (const NavigationChapter &chapter : chapters)
            titles.append(chapter.title);
        model.setStringList(titles);
        view.setModel(&model);
        view.setUniformItemSizes(true);
        showAndPaint(view);
    }

    QStringListModel model;
    QListView view;
};

void BM_BuildNavigation(benchmark::State &state)
{
    const QList<NavigationChapter> chapters = novelChapters(int(state.range(0)));
    const WorkspaceNavigationInputs inputs = bookInputs(chapters);
    std::vector<double> ours;
    std::vector<double> floor;
    for (auto _ : state) {
        ours.push_back(medianMillis(1, [&] {
            WorkspaceNavigation navigation(inputs, everyAction());
            showAndPaint(navigation);
        }));
        state.SetIterationTime(ours.back() / 1e3);
        floor.push_back(medianMillis(1, [&] { Floor plain(chapters); }));
    }
    state.counters["build_ms"] = median(ours);
    state.counters["list_view_floor_ms"] = median(floor);
    state.counters["build_vs_list_view_ratio"] = median(ours) / median(floor);
}
BENCHMARK(BM_BuildNavigation)
    ->Arg(1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_UpdateNavigation(benchmark::State &state)
{
    const QList<NavigationChapter> chapters = novelChapters(int(state.range(0)));
    WorkspaceNavigationInputs inputs = bookInputs(chapters);
    WorkspaceNavigation navigation(inputs, everyAction());
    showAndPaint(navigation);
    Floor plain(chapters);
    std::vector<double> ours;
    std::vector<double> floor;
    int round = 0;
    for (auto _ : state) {
        ++round;
        // After a layout of the open chapter: one more page, and a chapter renamed.
        inputs.openChapterPageCount = 7 + round % 2;
        (*inputs.chapters)[3].title = chapters[3].title + QString::number(round % 2);
        ours.push_back(medianMillis(1, [&] {
            navigation.setInputs(inputs);
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(navigation.grab());
        }));
        state.SetIterationTime(ours.back() / 1e3);
        floor.push_back(medianMillis(1, [&] {
            plain.model.setData(plain.model.index(3), (*inputs.chapters)[3].title);
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(plain.view.grab());
        }));
    }
    state.counters["update_ms"] = median(ours);
    state.counters["list_view_floor_ms"] = median(floor);
    state.counters["update_vs_list_view_ratio"] = median(ours) / median(floor);
}
BENCHMARK(BM_UpdateNavigation)
    ->Arg(1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_OpenBookOfManyChapters(benchmark::State &state)
{
    Book &book = bookOfChapters(int(state.range(0)));
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    auto repository = createDefaultProjectRepository();
    std::vector<double> ours;
    std::vector<double> floor;
    QObject context;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const ProjectSession session = await(opener.open(book.file));
        WorkspaceScreenInputs inputs;
        inputs.session = session;
        inputs.repository = repository.get();
        inputs.sections = morvaneBookSections();
        auto screen = std::make_unique<WorkspaceScreen>(std::move(inputs));
        screen->resize(1440, 860);
        screen->show();
        while (!screen->isRevealed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(ours.back() / 1e3);
        screen.reset();
        closeFolder(session.workspacePath());

        timer.restart();
        const ProjectSession again = await(opener.open(book.file));
        const ProjectWorkspace workspace(again.workspacePath());
        QList<std::pair<QString, MorvaneDocument>> chapters;
        for (const QString &id : workspace.readOrder())
            chapters.append({ id, *workspace.readDocument(id) });
        int pages = 0;
        for (const int count :
            await(planBookPages(chapters, again.documentAppearance(), again.pageSetup().geometry(),
                      &context))
                .counts)
            pages += count;
        benchmark::DoNotOptimize(pages);
        floor.push_back(double(timer.nsecsElapsed()) / 1e6);
        closeFolder(again.workspacePath());
    }
    state.counters["open_ms"] = median(ours);
    state.counters["open_and_paginate_floor_ms"] = median(floor);
    state.counters["open_vs_open_and_paginate_ratio"] = median(ours) / median(floor);
}
BENCHMARK(BM_OpenBookOfManyChapters)
    ->Arg(1200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return morvane::bench::runWidgetBenchmarks(argc, argv);
}
