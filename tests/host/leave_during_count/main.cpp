// A small program for tst_program_end. "prepare <folder>" writes a book there with a history of
// 30 snapshots; "leave <folder>" asks for that history's count and leaves the application as soon
// as the count is under way, then ends as the program ends. It prints "left during the count"
// when the count was still running as it left, and "nothing outlived the application" when, as
// the application goes, the count has ended and no worker of the history runs.
// "quit <folder>" starts to quit as the program does once the count is under way, its workers
// asked to stop before the last save, and leaves the application only when the count has ended:
// it prints "the count stopped as the quit began" when the count ended, unfinished, with no
// worker of the history left running, before the program's end waited for anything.
#include "core/base/worker_pools.h"
#include "core/model/document_json_codec.h"
#include "core/model/project_json.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/history/infrastructure/snapshot_history_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace morvane;

namespace {

constexpr int kSnapshots = 30;
constexpr int kChapters = 4;
constexpr int kParagraphs = 400;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Every chapter changes from one snapshot to the next, so that each one is counted anew.
void writeBook(const QString &folder, int snapshot)
{
    const QString sentence = QStringLiteral(
        "Утром %1 она снова перечитала письмо, и слова, написанные чужой рукой, показались ей "
        "теперь тише и ближе, чем вчера.");
    Json order = Json::array();
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
        const QString id = QStringLiteral("c%1").arg(chapter);
        QList<MorvaneBlock> blocks;
        for (int paragraph = 0; paragraph < kParagraphs; ++paragraph) {
            blocks.append(MorvaneBlock::plain(QStringLiteral("%1-p%2").arg(id).arg(paragraph),
                MorvaneBlockType::paragraph, sentence.arg(snapshot + paragraph)));
        }
        writeFile(folder + QStringLiteral("/content/documents/") + id + QStringLiteral(".json"),
            DocumentJsonCodec::encodeText(
                MorvaneDocument(id, QStringLiteral("Глава ") + id, blocks)));
        order.push_back(id.toStdString());
    }
    writeFile(folder + QStringLiteral("/content/order.json"),
        json::toProjectText(Json { { "schemaVersion", 1 }, { "documents", order } }));
    writeFile(folder + QStringLiteral("/manifest.json"),
        json::toProjectText(Json {
            { "format", "morvane-project" }, { "schemaVersion", 1 }, { "title", "Письмо" } }));
}

void prepare(const QString &folder)
{
    LibGit2Service engine;
    writeBook(folder, 0);
    engine.initializeRepository(folder, QStringLiteral("Письмо")).waitForFinished();
    for (int snapshot = 1; snapshot < kSnapshots; ++snapshot) {
        writeBook(folder, snapshot);
        engine.commitSnapshot(folder, QStringLiteral("Правка")).waitForFinished();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    morvane::keepCryptoThroughExit();
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3)
        qFatal("usage: leave_during_count prepare|leave|quit <folder>");
    const QString folder = arguments.at(2);
    if (arguments.at(1) == QLatin1String("prepare")) {
        prepare(folder);
        return 0;
    }

    LibGit2Service engine;
    const QFuture<QList<GitSnapshot>> listing = engine.listSnapshots(folder);
    QTimer watch;
    if (arguments.at(1) == QLatin1String("quit")) {
        QObject::connect(&watch, &QTimer::timeout, &application, [&] {
            if (!workersClosing()) {
                if (history::historyCountingPool().activeThreadCount() > 0)
                    askWorkersToStop();
                return;
            }
            if (!listing.isFinished() || history::historyCountingPool().activeThreadCount() > 0)
                return;
            bool counted = true;
            try {
                QFuture<QList<GitSnapshot>>(listing).waitForFinished();
            } catch (...) {
                counted = false;
            }
            if (!counted)
                std::puts("the count stopped as the quit began");
            std::fflush(stdout);
            application.quit();
        });
        watch.start(1);
        const int code = application.exec();
        stopAllWorkers();
        return code;
    }
    QObject::connect(&watch, &QTimer::timeout, &application, [&] {
        if (history::historyCountingPool().activeThreadCount() == 0 && !listing.isFinished())
            return;
        if (!listing.isFinished())
            std::puts("left during the count");
        std::fflush(stdout);
        application.quit();
    });
    watch.start(1);
    const int code = application.exec();
    stopAllWorkers();
    if (listing.isFinished() && history::historyCountingPool().activeThreadCount() == 0)
        std::puts("nothing outlived the application");
    std::fflush(stdout);
    return code;
}
