// The history a project file holds after an author's versions, saved through the program as the
// author saves them (chapters written, then the changes fixed, every fiftieth a named version),
// measured once the last save and the work it left for later have ended, without closing.
//
// The rival, in the same run: git's own gc on a copy of the same ".git", sealed into a history
// section the same way, so that both figures count git's small files alike. The ratio is ours over
// git's. Each book is made and measured in a process of its own; the order alternates by round.
#include "support/median_millis.h"
#include "support/novel_book.h"

#include "core/model/document_json_codec.h"
#include "features/history/infrastructure/history_consolidation.h"
#include "features/project/infrastructure/history_section.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/mrv_file_parts.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"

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

// The history section git's gc leaves of a copy of `folder`'s ".git".
qint64 gitGcSection(const QString &folder, const ProjectKey &key)
{
    QTemporaryDir rival;
    QProcess::execute(QStringLiteral("cp"),
        { QStringLiteral("-a"), QDir(folder).filePath(QStringLiteral(".git")), rival.path() });
    QProcess gc;
    gc.setWorkingDirectory(rival.path());
    gc.start(QStringLiteral("git"), { QStringLiteral("gc"), QStringLiteral("--quiet") });
    if (!gc.waitForFinished(-1) || gc.exitCode() != 0)
        qFatal("git gc не отработал: %s", gc.readAllStandardError().constData());
    return HistorySection::seal(ProjectWorkspace(rival.path()), key, {}).size();
}

QJsonObject runCase(int chapters, int versions)
{
    QTemporaryDir folder;
    std::mt19937 random(20261217);
    QList<MorvaneDocument> book;
    for (int i = 0; i < chapters; ++i)
        book.append(makeChapter(i, random));
    const QString file = folder.filePath(QStringLiteral("Роман.mrv"));
    const ProjectSession session = createNovel(file, book);
    const ProjectWorkspace workspace(session.workspacePath());
    auto repository = createDefaultProjectRepository();
    await(repository->fixateChanges(session, QStringLiteral("Рукопись")));

    QElapsedTimer clock;
    clock.start();
    const double processorBefore = processorSeconds();
    for (int version = 1; version < versions; ++version) {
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
    }
    const double savingSeconds = double(clock.elapsed()) / 1e3;
    // What the saves left for later (the gathering and the packing after it) ends here.
    await(ProjectWriteQueue::of(session.workspacePath()).whenSettled());
    const double processor = processorSeconds() - processorBefore;

    const ProjectKey key = PrototypeProjectKeyProvider().projectKey();
    const std::optional<MrvFileParts::History> stored = MrvFileParts::readHistory(file);
    const history::LooseObjects loose = history::looseObjectsOf(session.workspacePath());
    const QJsonObject result { { "ours_kib", double(stored->section.size()) / 1024 },
        { "git_gc_kib", double(gitGcSection(session.workspacePath(), key)) / 1024 },
        { "loose_left", double(loose.count) }, { "saving_s", savingSeconds },
        { "processor_s", processor } };
    closeFolder(session.workspacePath());
    return result;
}

QJsonObject runChild(const QString &program, const Case &c)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, { QStringLiteral("--case=%1:%2").arg(c.chapters).arg(c.versions) });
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
        const QJsonObject result = runCase(
            argument.mid(7).section(u':', 0, 0).toInt(), argument.section(u':', 1, 1).toInt());
        std::printf(
            "RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
        return 0;
    }
    QCoreApplication application(argc, argv);
    std::vector<Case> cases { { QStringLiteral("200_versions/80_chapters"), 80, 200, {} },
        { QStringLiteral("1000_versions/200_chapters"), 200, 1000, {} } };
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
    std::printf("%-28s %10s %10s %12s %10s %10s %12s\n", "case", "ours_KiB", "git_gc_KiB",
        "vs_git_gc", "loose_left", "saving_s", "processor_s");
    for (const Case &c : cases) {
        std::printf("%-28s %10.0f %10.0f %11.2fx %10.0f %10.1f %12.1f\n", qPrintable(c.name),
            medianOf(c.runs, "ours_kib"), medianOf(c.runs, "git_gc_kib"),
            medianOf(c.runs, "ours_kib") / medianOf(c.runs, "git_gc_kib"),
            medianOf(c.runs, "loose_left"), medianOf(c.runs, "saving_s"),
            medianOf(c.runs, "processor_s"));
    }
    std::printf("(medians of %d runs; ours: the history section of the project file after the "
                "last version save; git_gc: the same objects after git gc, sealed alike; "
                "processor_s: the process's processor time from the first version to the end "
                "of the work the last one left)\n",
        rounds);
    return 0;
}
