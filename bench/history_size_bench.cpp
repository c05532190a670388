// The history a project file holds while an author saves versions through the program as the
// author does (chapters written, then the changes fixed, every fiftieth a named version), with
// the book closed and opened again midway, as the program closes and opens it.
//
// The rival, in the same run: git's own gc of exactly the objects the file holds (its history
// section unpacked), sealed into a history section the same way, so that both figures count
// git's small files alike. The ratio is ours over git's:
// - after each close (the book left for the launcher, its working folder removed);
// - at the saves while the book is open: after every version the file's history is read; git's
//   gc runs at every tenth or so, and each save is set against the last gc before it (git's pack
//   only grows with the history, so this bounds the ratio at every save from above).
// Each book is made and measured in a process of its own; the order alternates by round. With
// MORVANE_HISTORY_SIZE_TRACE set, each gc'd save is printed with the loose and packed objects.
#include "support/median_millis.h"
#include "support/novel_book.h"

#include "core/model/document_json_codec.h"
#include "features/history/infrastructure/history_consolidation.h"
#include "features/project/infrastructure/history_section.h"
#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_file_parts.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/working_folder_closing.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace morvane;
using namespace morvane::bench;

namespace {

struct Case
{
    QString name;
    int chapters;
    // Versions before the close and the reopening, and in all.
    int reopenAfter;
    int versions;
    std::vector<QJsonObject> runs;
};

double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const ProjectKey &key()
{
    static const ProjectKey projectKey = PrototypeProjectKeyProvider().projectKey();
    return projectKey;
}

// The history section of the project file, as it lies.
QByteArray historyOfFile(const QString &file)
{
    const std::optional<MrvFileParts::History> stored = MrvFileParts::readHistory(file);
    if (!stored)
        qFatal("В файле нет истории");
    return stored->section;
}

// The history section git's gc makes of the objects the project file holds.
qint64 gitGcSection(const QString &file)
{
    const std::optional<MrvFileParts::History> stored = MrvFileParts::readHistory(file);
    QTemporaryDir rival;
    ProjectWorkspace(rival.path())
        .restoreFrom(MrvContainerCodec().openHistorySection(stored->header, stored->section, key()));
    QProcess gc;
    gc.setWorkingDirectory(rival.path());
    gc.start(QStringLiteral("git"), { QStringLiteral("gc"), QStringLiteral("--quiet") });
    if (!gc.waitForFinished(-1) || gc.exitCode() != 0)
        qFatal("git gc не отработал: %s", gc.readAllStandardError().constData());
    return HistorySection::seal(ProjectWorkspace(rival.path()), key(), {}).size();
}

// Leaves the book as the program does when the author goes back to the launcher: the folder goes
// once everything started on it has ended. Answers the seconds that took.
double closeBook(const ProjectSession &session)
{
    QElapsedTimer clock;
    clock.start();
    QObject context;
    await(closeWorkingFolder(session.workspacePath(), &context));
    return double(clock.elapsed()) / 1e3;
}

QJsonObject runCase(int chapters, int reopenAfter, int versions)
{
    QTemporaryDir folder;
    std::mt19937 random(20261217);
    QList<MorvaneDocument> book;
    for (int i = 0; i < chapters; ++i)
        book.append(makeChapter(i, random));
    const QString file = folder.filePath(QStringLiteral("Роман.mrv"));
    ProjectSession session = createNovel(file, book);
    auto repository = createDefaultProjectRepository();
    await(repository->fixateChanges(session, QStringLiteral("Рукопись")));

    // The last gc, its ratio, and the worst ratio any save's history can have had.
    const int gcEvery = std::max(1, versions / 50);
    double lastGc = double(gitGcSection(file));
    double worstSampled = double(historyOfFile(file).size()) / lastGc;
    double worstBound = worstSampled;
    QJsonObject result;

    QElapsedTimer clock;
    clock.start();
    const double processorBefore = processorSeconds();
    double closing = 0;
    const bool trace = qEnvironmentVariableIsSet("MORVANE_HISTORY_SIZE_TRACE");
    for (int version = 1; version < versions + 1; ++version) {
        if (version == reopenAfter + 1) {
            closing = std::max(closing, closeBook(session));
            result.insert("first_close_ours_kib", double(historyOfFile(file).size()) / 1024);
            result.insert("first_close_gc_kib", double(gitGcSection(file)) / 1024);
            LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
            session = await(opener.open(file));
            await(WorkspaceHistoryRestore::whenReady(session.workspacePath()));
        }
        const ProjectWorkspace workspace(session.workspacePath());
        const int touched = 1 + int(random() % 10 == 0) + int(random() % 20 == 0);
        for (int t = 0; t < touched; ++t) {
            MorvaneDocument &chapter = book[int(random() % book.size())];
            chapter = editedChapter(chapter, version, random);
            workspace.writeJson(
                ProjectWorkspace::documentPath(chapter.id()), DocumentJsonCodec::encode(chapter));
        }
        const QString message = QStringLiteral("Правка %1").arg(version);
        if (version % 50 == 0) {
            await(repository->fixateAndCreateVersion(session, message,
                ProjectVersion(QStringLiteral("version-%1").arg(version),
                    QStringLiteral("Черновик %1").arg(version / 50))));
        } else if (!await(repository->fixateChanges(session, message))) {
            qFatal("Правка %d не зафиксирована", version);
        }
        const double ours = double(historyOfFile(file).size());
        if (version % gcEvery == 0) {
            lastGc = double(gitGcSection(file));
            worstSampled = std::max(worstSampled, ours / lastGc);
            if (trace) {
                const history::LooseObjects loose
                    = history::looseObjectsOf(session.workspacePath());
                std::fprintf(stderr,
                    "TRACE version %d: ours %.0f KiB, gc %.0f KiB (%.2fx); now %lld loose objects "
                    "of %.0f KiB, packed %.0f KiB\n",
                    version, ours / 1024, lastGc / 1024, ours / lastGc, qlonglong(loose.count),
                    double(loose.bytes) / 1024,
                    double(history::packedBytesOf(session.workspacePath())) / 1024);
            }
        }
        worstBound = std::max(worstBound, ours / lastGc);
    }
    closing = std::max(closing, closeBook(session));
    const double savingSeconds = double(clock.elapsed()) / 1e3;
    const double processor = processorSeconds() - processorBefore;

    result.insert("last_close_ours_kib", double(historyOfFile(file).size()) / 1024);
    result.insert("last_close_gc_kib", double(gitGcSection(file)) / 1024);
    result.insert("open_worst_sampled", worstSampled);
    result.insert("open_worst_bound", worstBound);
    result.insert("closing_s", closing);
    result.insert("saving_s", savingSeconds);
    result.insert("processor_s", processor);
    return result;
}

QJsonObject runChild(const QString &program, const Case &c)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program,
        { QStringLiteral("--case=%1:%2:%3").arg(c.chapters).arg(c.reopenAfter).arg(c.versions) });
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("Замер %s не удался", qPrintable(c.name));
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("RESULT "))
            return QJsonDocument::fromJson(line.mid(7)).object();
    }
    qFatal("Замер %s ничего не сообщил", qPrintable(c.name));
}

double medianOf(const std::vector<QJsonObject> &runs, const char *key)
{
    std::vector<double> values;
    for (const QJsonObject &run : runs)
        values.push_back(run.value(QLatin1String(key)).toDouble());
    return median(values);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!argument.startsWith(QLatin1String("--case=")))
            continue;
        QCoreApplication application(argc, argv);
        const QStringList numbers = argument.mid(7).split(u':');
        const QJsonObject result
            = runCase(numbers.value(0).toInt(), numbers.value(1).toInt(), numbers.value(2).toInt());
        std::printf(
            "RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
        return 0;
    }
    QCoreApplication application(argc, argv);
    std::vector<Case> cases {
        { QStringLiteral("80_chapters/200+800_versions"), 80, 200, 1000, {} },
        { QStringLiteral("200_chapters/500+500_versions"), 200, 500, 1000, {} },
    };
    const int rounds = std::max(1, qEnvironmentVariableIntValue("MORVANE_HISTORY_SIZE_ROUNDS"));
    for (int round = 0; round < rounds; ++round) {
        std::vector<Case *> order;
        for (Case &c : cases)
            order.push_back(&c);
        if (round % 2 == 1)
            std::reverse(order.begin(), order.end());
        for (Case *c : order)
            c->runs.push_back(runChild(QCoreApplication::applicationFilePath(), *c));
    }
    std::printf("%-30s %26s %26s %22s %10s %9s %11s\n", "case", "first close KiB (vs gc)",
        "last close KiB (vs gc)", "open worst vs gc", "closing_s", "saving_s", "processor_s");
    for (const Case &c : cases) {
        const auto ratio = [&c](const char *ours, const char *gc) {
            return medianOf(c.runs, ours) / medianOf(c.runs, gc);
        };
        std::printf("%-30s %8.0f / %6.0f (%5.2fx) %8.0f / %6.0f (%5.2fx) %7.2fx (%5.2fx max) "
                    "%10.1f %9.1f %11.1f\n",
            qPrintable(c.name), medianOf(c.runs, "first_close_ours_kib"),
            medianOf(c.runs, "first_close_gc_kib"),
            ratio("first_close_ours_kib", "first_close_gc_kib"),
            medianOf(c.runs, "last_close_ours_kib"), medianOf(c.runs, "last_close_gc_kib"),
            ratio("last_close_ours_kib", "last_close_gc_kib"),
            medianOf(c.runs, "open_worst_sampled"), medianOf(c.runs, "open_worst_bound"),
            medianOf(c.runs, "closing_s"), medianOf(c.runs, "saving_s"),
            medianOf(c.runs, "processor_s"));
    }
    std::printf("(medians of %d runs; ours: the history section of the project file; gc: git gc "
                "of the same objects, sealed alike; the close comes after the first number of "
                "versions and at the end, the book reopened between; open worst: the largest "
                "ratio at the saves gc was run at, and in brackets the most any save can have "
                "had; closing_s: the longest close; processor_s: the process's processor time "
                "from the first version to the last close)\n",
        rounds);
    return 0;
}
