// The history's counting after a book is opened: the 3,000,000-word book (1,200 chapters), its
// history the manuscript fixed once, opened and its history listed as the versions panel and the
// statistics list it. The first opening counts every chapter; an opening of the same unchanged
// book after it finds the counts kept for the user. Processor time of the whole process from the
// history's restore to the listing, each opening in a process of its own, the order alternating.
#include "support/median_millis.h"
#include "support/novel_book.h"

#include "features/project/infrastructure/local_project_opener.h"
#include "features/project/infrastructure/local_project_repository.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace morvane;
using namespace morvane::bench;

namespace {

constexpr int kLongBookChapters = 1200;

double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QJsonObject runCase(const QString &file)
{
    LocalProjectOpener opener(std::make_unique<PrototypeProjectKeyProvider>());
    const ProjectSession session = await(opener.open(file));
    await(WorkspaceHistoryRestore::whenReady(session.workspacePath()));
    auto repository = createDefaultProjectRepository();
    QElapsedTimer clock;
    clock.start();
    const double before = processorSeconds();
    const qsizetype entries = await(repository->readHistory(session)).size();
    const QJsonObject result { { "processor_ms", (processorSeconds() - before) * 1e3 },
        { "wall_ms", double(clock.elapsed()) }, { "entries", double(entries) } };
    closeFolder(session.workspacePath());
    return result;
}

QJsonObject runChild(const QString &program, const QString &file, const QString &cache)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    child.setProcessEnvironment(environment);
    child.start(program, { QStringLiteral("--file=") + file });
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        qFatal("Замер открытия не удался");
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("RESULT "))
            return QJsonDocument::fromJson(line.mid(7)).object();
    }
    qFatal("Замер открытия ничего не сообщил");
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
    QCoreApplication application(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1String("--file="))) {
            const QJsonObject result = runCase(argument.mid(7));
            std::printf(
                "RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
            return 0;
        }
    }
    std::fprintf(stderr, "Книга: %d глав\n", kLongBookChapters);
    const Book book(0, kLongBookChapters);
    QTemporaryDir cache;
    const QString program = QCoreApplication::applicationFilePath();
    const int rounds = std::max(3, qEnvironmentVariableIntValue("MORVANE_REOPEN_BENCH_ROUNDS"));
    std::vector<QJsonObject> first;
    std::vector<QJsonObject> again;
    for (int round = 0; round < rounds; ++round) {
        // A first opening has no counts kept; one after it has them. Which runs first alternates
        // with a first opening made beforehand where the later one comes first.
        QDir(cache.path()).removeRecursively();
        QDir().mkpath(cache.path());
        if (round % 2 == 0) {
            first.push_back(runChild(program, book.file, cache.path()));
            again.push_back(runChild(program, book.file, cache.path()));
        } else {
            runChild(program, book.file, cache.path());
            again.push_back(runChild(program, book.file, cache.path()));
            QDir(cache.path()).removeRecursively();
            QDir().mkpath(cache.path());
            first.push_back(runChild(program, book.file, cache.path()));
        }
    }
    std::printf("%-24s %14s %10s %8s %14s\n", "case", "processor_ms", "wall_ms", "entries",
        "vs_first_open");
    const double floor = medianOf(first, "processor_ms");
    for (const auto &[name, runs] : { std::pair { "3000k_words/first_open", &first },
             std::pair { "3000k_words/reopened", &again } }) {
        std::printf("%-24s %14.0f %10.0f %8.0f %13.3fx\n", name, medianOf(*runs, "processor_ms"),
            medianOf(*runs, "wall_ms"), medianOf(*runs, "entries"),
            medianOf(*runs, "processor_ms") / floor);
    }
    std::printf("(medians of %d openings each; processor_ms: the process's processor time to list "
                "the history once it is restored)\n",
        rounds);
    return 0;
}
