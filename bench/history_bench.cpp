// The history engine on a whole novel: 200 chapters, 500,000 words, 1,000 snapshots. Measures a
// commit after one chapter changed (against one `git commit -q -a` on a copy of the same
// folder, in the same run), the working changes after one chapter changed, and the snapshot
// listing cold (no history cache) and warm.
#include "core/model/project_json.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "support/median_millis.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

using namespace morvane;

namespace {

using Clock = std::chrono::steady_clock;

// With the two constants below this gives the book its size: 200 chapters × 25 paragraphs × 100
// words = 500,000 words.
constexpr int kChapters = 200;
constexpr int kParagraphsPerChapter = 25;
constexpr int kWordsPerParagraph = 100;
constexpr int kSnapshots = 1000;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Blocks the calling thread until the future is done, so a timing around it covers the whole
// asynchronous operation. A `QFuture<void>` has no result to take, hence the compile-time branch.
template<typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// The generated book in a temporary folder, with its repository and the engine that works on it.
// The edit counts decide what text a chapter gets, so every rewrite has to go through
// `editChapter` to produce something new.
class Book
{
public:
    Book()
    {
        m_folder = QDir(m_root.path()).filePath(QStringLiteral("book"));
        QDir().mkpath(m_folder);
        writeFile(QStringLiteral("manifest.json"), json::toProjectText(Json { { "title", "Роман" } }));
        Json order = Json::array();
        for (int c = 0; c < kChapters; ++c) {
            order.push_back(chapterId(c).toStdString());
            writeChapter(m_folder, c);
        }
        // The ids listed here must match the file names `writeChapter` uses, since both come from
        // `chapterId`.
        writeFile(QStringLiteral("content/order.json"),
                  json::toProjectText(Json { { "schemaVersion", 1 }, { "documents", order } }));
        writeFile(QStringLiteral("assets/cover.png"), QByteArray(200000, 'x'));
        await(m_engine.initializeRepository(m_folder, QStringLiteral("Роман")));
        // Starts at 1, so 999 commits follow the initialization. Each one changes a single
        // chapter, going round the book: chapter 1 is edited at s = 1, 201, 401, 601 and 801,
        // chapter 0 only at 200, 400, 600 and 800.
        for (int s = 1; s < kSnapshots; ++s) {
            editChapter(m_folder, s % kChapters);
            await(m_engine.commitSnapshot(m_folder, QStringLiteral("Правка %1").arg(s)));
        }
    }

    const QString &folder() const { return m_folder; }
    LibGit2Service &engine() { return m_engine; }
    QString rootPath() const { return m_root.path(); }

    // Rewrites one paragraph of a chapter with new words.
    void editChapter(const QString &folder, int chapter)
    {
        // The count belongs to the chapter, not to the folder: editing the same chapter in two
        // folders in a row gives them different texts, both new to their folder.
        ++m_edits[chapter];
        writeChapter(folder, chapter);
    }

private:
    static QString chapterId(int c) { return QStringLiteral("chapter-%1").arg(c); }

    QString paragraphText(int chapter, int paragraph) const
    {
        static const QStringList vocabulary = QStringLiteral(
                "сад дом утро вечер дождь ветер река лес поле дорога окно свет тень голос "
                "память письмо мать отец брат сестра друг город улица мост берег небо солнце "
                "луна звезда песня слово тишина шаг взгляд рука сердце время год зима весна "
                "лето осень снег трава птица море корабль остров гора долина огонь").split(u' ');
        // Only the first paragraph depends on the edit count; the other 24 come out the same on
        // every rewrite, so an edit changes one paragraph of the file.
        const int edits = paragraph == 0 ? m_edits.value(chapter) : 0;
        // Seeding from the position and the edit count makes the text repeatable from run to run.
        // Chapter 2, paragraph 3 has the seed 2 × 1000 + 3 × 7 = 2021; the first paragraph of
        // chapter 2 after one edit has 2000 + 100003 = 102003.
        std::mt19937 random(unsigned(chapter * 1000 + paragraph * 7 + edits * 100003));
        QString text;
        for (int w = 0; w < kWordsPerParagraph; ++w) {
            text += vocabulary.at(int(random() % vocabulary.size()));
            // A full stop follows every twelfth word, so 100 words make eight sentences and four
            // words left over, whose last space is trimmed below.
            text += w % 12 == 11 ? QStringLiteral(". ") : QStringLiteral(" ");
        }
        return text.trimmed();
    }

    void writeChapter(const QString &folder, int c) const
    {
        Json blocks = Json::array();
        for (int p = 0; p < kParagraphsPerChapter; ++p) {
            // Block ids depend only on chapter and paragraph, so an edited paragraph keeps its id
            // and only its text differs.
            blocks.push_back(Json {
                    { "id", QStringLiteral("b-%1-%2").arg(c).arg(p).toStdString() },
                    { "type", "paragraph" },
                    { "metadata", Json::object() },
                    { "content", Json::array({ Json { { "text", paragraphText(c, p).toStdString() },
                                                      { "marks", Json::array() },
                                                      { "metadata", Json::object() } } }) } });
        }
        const Json chapter { { "schemaVersion", 1 }, { "id", chapterId(c).toStdString() },
                             { "type", "chapter" },  { "title", QStringLiteral("Глава %1").arg(c + 1).toStdString() },
                             { "blocks", blocks },   { "annotations", Json::array() } };
        const QString path = QDir(folder).filePath(QStringLiteral("content/documents/%1.json").arg(chapterId(c)));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(json::toProjectText(chapter));
    }

    void writeFile(const QString &relative, const QByteArray &bytes) const
    {
        const QString path = QDir(m_folder).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

    // Declared before the engine, so it is destroyed after it: the folder is removed only once the
    // engine is gone.
    QTemporaryDir m_root;
    QString m_folder;
    // The callback does nothing and returns a finished future, so it adds no waiting to the
    // measured operations.
    LibGit2Service m_engine { [](const QString &) { return QtFuture::makeReadyFuture(); } };
    QHash<int, int> m_edits;
};

Book &book()
{
    // Built on the first call and shared by all the benchmarks. Each of them calls this before its
    // timed loop, which keeps the long construction out of the figures.
    static Book instance;
    return instance;
}

// A commit of the git command line on its own copy of the folder: the baseline. One process, as
// a user would type it, with git's automatic upkeep off so that no run pays for a repack.
double gitCommitSeconds(const QString &folder, int round)
{
    const auto start = Clock::now();
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"),
              { QStringLiteral("-c"), QStringLiteral("user.name=B"), QStringLiteral("-c"),
                QStringLiteral("user.email=b@localhost"), QStringLiteral("-c"),
                QStringLiteral("maintenance.auto=false"), QStringLiteral("-c"),
                QStringLiteral("gc.auto=0"), QStringLiteral("commit"), QStringLiteral("-q"),
                QStringLiteral("-a"), QStringLiteral("-m"), QStringLiteral("Правка %1").arg(round) });
    // No time limit; the measured time runs from before the process starts until it has exited.
    git.waitForFinished(-1);
    return secondsSince(start);
}

void BM_CommitOneChapterChanged(benchmark::State &state)
{
    Book &b = book();
    const QString copy = QDir(b.rootPath()).filePath(QStringLiteral("git-copy"));
    // Copied before any edit of this benchmark, so git starts from the same files and the same
    // history as the engine.
    QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-a"), b.folder(), copy });
    std::vector<double> ours;
    std::vector<double> git;
    int round = 0;
    for (auto _ : state) {
        // 37 has no common factor with 200, so the 30 rounds take 30 different chapters: 0, 37,
        // 74, 111, 148, 185, 22 and so on.
        const int chapter = (round * 37) % kChapters;
        b.editChapter(b.folder(), chapter);
        b.editChapter(copy, chapter);
        const auto start = Clock::now();
        const bool committed = await(b.engine().commitSnapshot(b.folder(), QStringLiteral("Правка")));
        ours.push_back(secondsSince(start));
        // Only the engine's commit counts as the iteration's time; the edits and git's commit in
        // the same round stay out of it.
        state.SetIterationTime(ours.back());
        git.push_back(gitCommitSeconds(copy, round));
        benchmark::DoNotOptimize(committed);
        ++round;
    }
    state.counters["ours_ms"] = median(ours) * 1e3;
    state.counters["git_cli_ms"] = median(git) * 1e3;
    // Below 1 means the engine's median commit is faster than git's.
    state.counters["vs_git_cli_ratio"] = median(ours) / median(git);
}
BENCHMARK(BM_CommitOneChapterChanged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_WorkingChangesOneChapterChanged(benchmark::State &state)
{
    Book &b = book();
    b.editChapter(b.folder(), 11);
    qsizetype changes = 0;
    for (auto _ : state)
        changes = await(b.engine().workingChanges(b.folder())).size();
    state.counters["changes"] = double(changes);
    // Commits the edit so that the folder has no pending change left. The library may call this
    // function several times while it looks for an iteration count, and each call must find just
    // its own one edit.
    await(b.engine().commitSnapshot(b.folder(), QStringLiteral("Правка")));
}
// Real time, because the benchmark thread only waits in `await`, and its processor time would miss
// work done on another thread.
BENCHMARK(BM_WorkingChangesOneChapterChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_ListSnapshotsCold(benchmark::State &state)
{
    Book &b = book();
    const QString cache = QDir(b.folder()).filePath(QStringLiteral("meta/history-cache.json"));
    qsizetype snapshots = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Removed before every iteration, with the clock stopped, since a listing may leave a
        // cache for the next one. A missing file is no problem: the removal just returns false.
        QFile::remove(cache);
        state.ResumeTiming();
        snapshots = await(b.engine().listSnapshots(b.folder())).size();
    }
    state.counters["snapshots"] = double(snapshots);
}
BENCHMARK(BM_ListSnapshotsCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ListSnapshotsWarm(benchmark::State &state)
{
    Book &b = book();
    // An untimed listing first, so that the loop starts warm even when this benchmark is run alone
    // or right after the cache was removed.
    await(b.engine().listSnapshots(b.folder()));
    qsizetype snapshots = 0;
    for (auto _ : state)
        snapshots = await(b.engine().listSnapshots(b.folder())).size();
    state.counters["snapshots"] = double(snapshots);
}
BENCHMARK(BM_ListSnapshotsWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

// Unfiltered, the benchmarks run in the order they are registered and on the same book, so the
// snapshot counts of the listings include what the first two benchmarks committed.
BENCHMARK_MAIN();
