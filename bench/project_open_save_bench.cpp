// Opening a 500,000-word book to the moment its first chapter is usable, one autosave of an
// edited chapter (chapter write, packing, durable write), each with and without a 40 MB history,
// and one named version saved on a book with 1,000 real snapshots. Beside each, in the same run, its floor or its
// plain rival: for opening, the same book without history opened in turns with it, and decoding
// the content section alone; for an autosave, what a save of
// one changed chapter cannot avoid (deflating and sealing that chapter, and the durable write of
// a file as large as the project file, which a save rewrites whole); for a version save, the git
// command line doing the same on a copy of the same history.
#include "core/base/local_time_zone.h"
#include "core/base/memory_reuse.h"
#include "core/io/atomic_file.h"
#include "core/model/document_json_codec.h"
#include "features/project/application/project_autosave.h"
#include "features/history/application/project_history_service.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/infrastructure/local_project_creation_coordinator.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include "support/median_millis.h"
#include "support/novel_book.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>

using namespace morvane;
using namespace morvane::bench;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The program saves a chapter at the earliest this long after it was opened (the autosave waits
// for the author to pause): by then the files the opening wrote are old enough for a save to
// take them from the last packing instead of reading them again.
void awaitFirstAutosave()
{
    QEventLoop loop;
    QTimer::singleShot(ProjectAutosave::kDebounce, &loop, &QEventLoop::quit);
    loop.exec();
}

// The book with a 40 MB history and without one, opened in turns so that both meet the same
// machine; beside them the floor of the first: decoding the content section alone.
void BM_OpenToFirstChapter(benchmark::State &state)
{
    Book &book = bookWith(40);
    const QString withoutHistory = bookWith(0).file;
    const ProjectKey key = PrototypeProjectKeyProvider().projectKey();
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    std::vector<double> ours;
    std::vector<double> without;
    std::vector<double> floor;
    for (auto _ : state) {
        const auto start = Clock::now();
        const ProjectSession session = await(opener.open(book.file));
        ours.push_back(secondsSince(start));
        state.SetIterationTime(ours.back());
        benchmark::DoNotOptimize(session.entryDocument().blocks().size());
        closeFolder(session.workspacePath());

        const auto plainStart = Clock::now();
        const ProjectSession plain = await(opener.open(withoutHistory));
        without.push_back(secondsSince(plainStart));
        closeFolder(plain.workspacePath());

        // The floor reads what the content needs, as opening does: the file up to the end of
        // the content section.
        const auto floorStart = Clock::now();
        QFile file(book.file);
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.read(MrvContainerCodec::kSectionTableEnd);
        bytes += file.read(MrvContainerCodec::contentExtent(bytes, file.size()) - bytes.size());
        benchmark::DoNotOptimize(MrvContainerCodec().decodeContent(bytes, key).size());
        floor.push_back(secondsSince(floorStart));
    }
    state.counters["without_history_ms"] = median(without) * 1e3;
    state.counters["vs_without_history_ratio"] = median(ours) / median(without);
    state.counters["floor_ms"] = median(floor) * 1e3;
    state.counters["vs_decode_content_ratio"] = median(ours) / median(floor);
}
BENCHMARK(BM_OpenToFirstChapter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// range(0): the history in megabytes; range(1): 0 when every save is of the same chapter, as
// while the author writes in it, 1 when each save is of another one, read in the order of the
// book, which puts the changed entry early in the archive every time.
void BM_AutosaveOneChapter(benchmark::State &state)
{
    Book &book = bookWith(int(state.range(0)));
    const bool anotherEachTime = state.range(1) != 0;
    const ProjectKey key = PrototypeProjectKeyProvider().projectKey();
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession session = await(opener.open(book.file));
    await(WorkspaceHistoryRestore::whenReady(session.workspacePath()));
    auto repository = createDefaultProjectRepository();
    std::vector<MorvaneDocument> chapters { session.entryDocument() };
    if (anotherEachTime) {
        for (int index = 1; index < kChapters; ++index) {
            chapters.push_back(await(repository->readChapter(
                session, QStringLiteral("c%1").arg(index, 3, 10, QLatin1Char('0')))));
        }
    }
    awaitFirstAutosave();
    const ProjectWorkspace workspace(session.workspacePath());
    const QString floorFile = book.folder.filePath(QStringLiteral("floor.mrv"));

    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> writeFloor;
    std::shared_ptr<KeptFile> lastFloorFile;
    const QByteArray sameSize(QFileInfo(book.file).size(), 'x');
    int edit = 0;
    for (auto _ : state) {
        MorvaneDocument &chapter = chapters.at(size_t(edit) % chapters.size());
        QList<MorvaneBlock> blocks = chapter.blocks();
        blocks.first() = MorvaneBlock::plain(blocks.first().id(), MorvaneBlockType::paragraph,
                                             blocks.first().text() + QStringLiteral(" правка%1").arg(++edit));
        chapter = chapter.withBlocks(blocks);
        const auto start = Clock::now();
        await(repository->save(session, chapter));
        ours.push_back(secondsSince(start));
        state.SetIterationTime(ours.back());
        // The save frees the file it replaced on a job of its own, which an author's next save,
        // seconds later, never meets: it is let finish before anything else is timed.
        await(ProjectWriteQueue::of(session.workspacePath()).whenSettled());

        // The chapter as the save writes it, deflated and sealed alone.
        const auto floorStart = Clock::now();
        const QByteArray chapterText = DocumentJsonCodec::encodeText(chapter);
        benchmark::DoNotOptimize(MrvContainerCodec().sealSection(
            { { ProjectWorkspace::documentPath(chapter.id()), chapterText } },
            MrvContainerCodec::Section::content, key));
        floor.push_back(secondsSince(floorStart));

        // Freeing the file a write replaces is no part of making the new one durable: the save
        // keeps its last file open and frees the one it replaced after its timing, and so does
        // the floor.
        const auto writeStart = Clock::now();
        std::shared_ptr<KeptFile> written = writeFileAtomicallyKeepingOpen(floorFile, { sameSize });
        writeFloor.push_back(secondsSince(writeStart));
        lastFloorFile = std::move(written);
    }
    closeFolder(session.workspacePath());
    state.counters["save_ms"] = median(ours) * 1e3;
    state.counters["seal_chapter_ms"] = median(floor) * 1e3;
    state.counters["file_write_ms"] = median(writeFloor) * 1e3;
    state.counters["vs_seal_chapter_and_file_write_ratio"]
        = median(ours) / (median(floor) + median(writeFloor));
}
BENCHMARK(BM_AutosaveOneChapter)
    ->Args({ 0, 0 })
    ->Args({ 0, 1 })
    ->Args({ 40, 0 })
    ->Args({ 40, 1 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    // The durable writes on both sides vary by a few milliseconds from one to the next: enough of
    // them that the medians, not the disk, decide the ratio.
    ->Iterations(61);

// A named version saved after an edit, as the author saves one: the edit fixed into the history,
// the version tagged on it and the file packed, on the novel with a history of 1,000 real
// snapshots. Its rival, in the same run on a copy of the same working folder with the same
// edit: the git command line staging, committing and tagging (packing the file has no
// counterpart there, so the ratio is what packing and the program's checks add to git's work).
void BM_VersionSave(benchmark::State &state)
{
    HistoryBook &book = bookWithSnapshots(int(state.range(0)));
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession session = await(opener.open(book.file));
    await(WorkspaceHistoryRestore::whenReady(session.workspacePath()));
    awaitFirstAutosave();
    auto repository = createDefaultProjectRepository();
    ProjectHistoryService history(session, *repository);
    QTemporaryDir rivalParent;
    const QString rival = rivalParent.filePath(QStringLiteral("git"));
    if (QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-a"), session.workspacePath(), rival }) != 0)
        state.SkipWithError("the working folder could not be copied");
    const auto git = [&rival](const QStringList &arguments) {
        QProcess process;
        process.setWorkingDirectory(rival);
        process.start(QStringLiteral("git"), QStringList { QStringLiteral("-c"), QStringLiteral("gc.auto=0"),
                                                           QStringLiteral("-c"), QStringLiteral("user.name=Morvane"),
                                                           QStringLiteral("-c"), QStringLiteral("user.email=morvane@localhost") }
                                                 + arguments);
        return process.waitForFinished(-1) && process.exitCode() == 0;
    };
    MorvaneDocument chapter = session.entryDocument();
    std::vector<double> ours;
    std::vector<double> theirs;
    int edit = 0;
    for (auto _ : state) {
        ++edit;
        QList<MorvaneBlock> blocks = chapter.blocks();
        blocks.first() = MorvaneBlock::plain(blocks.first().id(), MorvaneBlockType::paragraph,
            blocks.first().text() + QStringLiteral(" и вернулась к письму %1").arg(edit));
        chapter = chapter.withBlocks(blocks);
        await(repository->save(session, chapter));
        await(ProjectWriteQueue::of(session.workspacePath()).whenSettled());
        const QString name = QStringLiteral("Черновик для редактора %1").arg(edit);
        const auto start = Clock::now();
        await(history.saveVersion(name, QString()));
        ours.push_back(secondsSince(start));
        state.SetIterationTime(ours.back());
        await(ProjectWriteQueue::of(session.workspacePath()).whenSettled());

        const QString chapterPath = ProjectWorkspace::documentPath(chapter.id());
        QFile::remove(rival + u'/' + chapterPath);
        QFile::copy(session.workspacePath() + u'/' + chapterPath, rival + u'/' + chapterPath);
        const auto rivalStart = Clock::now();
        if (!git({ QStringLiteral("add"), QStringLiteral("-A") })
            || !git({ QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), name })
            || !git({ QStringLiteral("tag"), QStringLiteral("-a"),
                      QStringLiteral("rival-%1").arg(edit), QStringLiteral("-m"), name }))
            state.SkipWithError("git could not save the version");
        theirs.push_back(secondsSince(rivalStart));
    }
    closeFolder(session.workspacePath());
    state.counters["snapshots"] = book.snapshots;
    state.counters["git_cli_ms"] = median(theirs) * 1e3;
    state.counters["vs_git_cli_ratio"] = median(ours) / median(theirs);
    state.counters["vs_goal_300ms_ratio"] = median(ours) / 0.3;
}
BENCHMARK(BM_VersionSave)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char **argv)
{
    // As the program itself does.
    keepLargeBuffersForReuse();
    pinLocalTimeZone();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
