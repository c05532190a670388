// A small program for app/tst_book_close_memory, made as the program is (its allocator set
// before any thread, the real opener, the workspace with every service of a book).
// "write <file> <chapters>" writes a novel of that many chapters of 2,500 words there.
// "cycle <file> <cycles>" opens it from the shelf and closes it that many times. Once the launcher
// has first settled, and after each close once the book's screen is gone, its working folder
// closed, its memory given back after the launcher's quiet and no worker runs, it prints the
// process's resident memory: "before <MiB>", then "after close <n> <MiB>", and at the end
// "peak <MiB>"; and the time from the shelf's open to the book revealed, "open <n> <ms>".
#include "app/morvane_app.h"
#include "core/base/background.h"
#include "core/base/memory_reuse.h"
#include "core/base/worker_pools.h"
#include "core/model/morvane_document.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/memory_current_project_store.h"
#include "features/project/infrastructure/memory_recent_projects_repository.h"
#include "features/project/presentation/default_project_flows.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "support/novel_book.h"
#include "support/process_memory.h"
#include "support/sealed_book.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QThreadPool>

#include <cstdio>
#include <functional>
#include <random>

using namespace morvane;

namespace {

constexpr int kParagraphs = 25;
constexpr int kWords = 100;

// Prose of a fixed seed: the same book on every run.
QList<MorvaneDocument> novel(int chapters)
{
    static const QStringList words = QStringLiteral(
        "утро дом окно письмо сад дорога ветер река свет тень голос рука сердце память "
        "город поле лес зима весна вечер ночь день сон дождь снег берег море небо")
                                         .split(u' ');
    std::mt19937 random(104);
    QList<MorvaneDocument> book;
    for (int chapter = 0; chapter < chapters; ++chapter) {
        const QString id = QStringLiteral("c%1").arg(chapter);
        QList<MorvaneBlock> blocks;
        for (int paragraph = 0; paragraph < kParagraphs; ++paragraph) {
            QStringList text;
            for (int word = 0; word < kWords; ++word)
                text.append(words.at(int(random() % words.size())));
            blocks.append(MorvaneBlock::plain(QStringLiteral("%1-p%2").arg(id).arg(paragraph),
                MorvaneBlockType::paragraph, text.join(u' ') + u'.'));
        }
        book.append(MorvaneDocument(id, QStringLiteral("Глава %1").arg(chapter + 1), blocks));
    }
    return book;
}

bool workersIdle()
{
    return workerPool()->activeThreadCount() == 0 && lowPriorityPool()->activeThreadCount() == 0
        && QThreadPool::globalInstance()->activeThreadCount() == 0;
}

// Turns the event loop until `done` holds, and then until no worker runs across a whole turn in
// which every posted event was handled: work chained from worker to window and back has ended.
void settle(const std::function<bool()> &done)
{
    int quietTurns = 0;
    while (!done() || quietTurns < 3) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quietTurns = done() && workersIdle() ? quietTurns + 1 : 0;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    keepCryptoThroughExit();
    keepLargeBuffersForReuse();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: book_close_memory write <file> <chapters> | cycle <file> <cycles>\n");
        return 2;
    }
    const QString file = arguments.at(2);
    const int count = arguments.at(3).toInt();
    if (arguments.at(1) == QLatin1String("write")) {
        QFile out(file);
        return out.open(QIODevice::WriteOnly)
                && out.write(test::sealedBook(
                       QStringLiteral("memory-book"), QStringLiteral("Роман"), novel(count)))
                    > 0
            ? 0
            : 2;
    }
    const int cycles = count;
    {
        QMainWindow window;
        MemoryRecentProjectsRepository recent { { RecentProject(QStringLiteral("memory-book"),
            QStringLiteral("Роман"), QStringLiteral("Анна"), file,
            UtcTime::fromMicroseconds(1'700'000'000'000'000), {}, file) } };
        MemoryCurrentProjectStore current;
        const std::unique_ptr<LocalProjectOpenCoordinator> opener
            = createDefaultProjectOpener(&window);
        const std::unique_ptr<LocalProjectRepository> repository
            = createDefaultProjectRepository();
        MorvaneAppInputs inputs;
        inputs.recentProjects = &recent;
        inputs.currentProjectStore = &current;
        inputs.opener = opener.get();
        inputs.repository = repository.get();
        MorvaneApp app(window, std::move(inputs));
        window.show();
        settle([&] { return app.router().currentPath() == kLauncherRoute; });
        std::printf("before %.1f\n", residentMiB("VmRSS:"));
        std::fflush(stdout);
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            QElapsedTimer opening;
            opening.start();
            const std::optional<ProjectSession> session
                = bench::await(app.openRecentProject(app.recentProjects().projects().first()));
            if (!session)
                return 1;
            app.router().go(kWorkspaceRoute, *session);
            const QPointer<WorkspaceScreen> screen
                = qobject_cast<WorkspaceScreen *>(app.router().currentPage());
            while (!screen || !screen->isRevealed())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            std::printf("open %d %lld ms\n", cycle, opening.elapsed());
            settle([&] { return screen && screen->isRevealed(); });
            const QString workingFolder = session->workspacePath();
            bool givenBack = false;
            const QMetaObject::Connection settled = QObject::connect(&app.memoryGiveBack(),
                &IdleMemoryGiveBack::settled, [&](bool given) { givenBack = given; });
            (void)app.commands().closeProject();
            settle([&] {
                return !screen && app.router().currentPath() == kLauncherRoute
                    && !QDir(workingFolder).exists() && givenBack;
            });
            QObject::disconnect(settled);
            std::printf("after close %d %.1f\n", cycle, residentMiB("VmRSS:"));
            std::fflush(stdout);
        }
        std::printf("peak %.1f\n", residentMiB("VmHWM:"));
    }
    stopAllWorkers();
    return 0;
}
