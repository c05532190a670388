#include "features/project/infrastructure/local_project_opener.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/future_coroutine.h"
#include "core/base/log.h"
#include "core/io/safe_path.h"
#include "core/model/project_json.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/error_text.h"
#include "features/project/domain/project_save_exception.h"
#include "features/project/infrastructure/project_cover_files.h"
#include "features/project/infrastructure/project_file_locks.h"
#include "features/project/infrastructure/project_open_workers.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"

#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <algorithm>

namespace morvane {
namespace {

using Timings = QMap<QString, qint64>;

// More parts than this gain nothing: the disk and the window want their share.
constexpr int kMostUnpackingParts = 4;

// The first step of an opening: the working folder it made, and the file's content opened there, or
// why not.
struct Begun
{
    QString folder;
    std::exception_ptr failure;
    ProjectOpenWorkers::Opened opened;
};

// The last step: the content put together and the session read from the folder.
struct Finished
{
    ProjectOpenWorkers::Unpacked unpacked;
    ProjectSession session;
};

void logContentTimings(const QString &fileName, const Timings &timings)
{
    qCInfo(lcProject).noquote()
        << QStringLiteral("Открытие %1 (MRV v%2): чтение %3 мс, расшифровка %4 мс, распаковка %5 "
                          "мс, запись %6 мс (%7 файлов, %8 байт)")
               .arg(fileName)
               .arg(timings.value(QStringLiteral("formatVersion")))
               .arg(timings.value(QStringLiteral("readMs")))
               .arg(timings.value(QStringLiteral("decryptMs")))
               .arg(timings.value(QStringLiteral("unzipMs")))
               .arg(timings.value(QStringLiteral("restoreMs")))
               .arg(timings.value(QStringLiteral("files")))
               .arg(timings.value(QStringLiteral("fileBytes")));
}

void restoreHistoryInBackground(QObject *context, const QString &projectFile,
                                const QString &folder, const ProjectKey &key)
{
    const QString fileName = QFileInfo(projectFile).fileName();
    deliveredTo(context, ProjectOpenWorkers::restoreHistory(projectFile, folder, key))
        .andThen([fileName](qint64 ms) {
            qCInfo(lcProject).noquote()
                << QStringLiteral("История %1 восстановлена фоном за %2 мс")
                       .arg(fileName)
                       .arg(ms);
        });
}

} // namespace

LocalProjectOpener::LocalProjectOpener(std::unique_ptr<PrototypeProjectKeyProvider> keys,
                                       QObject *parent)
    : QObject(parent)
    , m_keys(std::move(keys))
{
}

LocalProjectOpener::~LocalProjectOpener() = default;

QFuture<ProjectSession> LocalProjectOpener::open(const QString &path)
{
    // The coroutine outlives its caller's arguments: the path is its own from here on.
    const QString projectFilePath = path;
    const ProjectKey key = m_keys->projectKey();
    const QByteArray keyBytes = key.rawBytes();
    // Made by the first worker; removed here when the opening fails, since the removal reaches the
    // project's write queue and the history-restore registry, which belong to this thread.
    QString folder;
    try {
        // 1. The working folder made and the file held, the file read and its content section
        // decrypted: each of them waits for the disk (the folder's mark and the lock are flushed),
        // which the window never does.
        // Each step's future is made before it is awaited: g++ 12 destroys a temporary of an
        // awaited expression twice, and a closure's captures with it.
        const QFuture<Begun> beginning
            = runWorker(QStringLiteral("morvane-project-open"), [projectFilePath, keyBytes] {
                  Begun begun;
                  try {
                      begun.folder = ProjectWorkspace::createOpenFolder();
                      ProjectFileLocks::take(projectFilePath, begun.folder);
                      begun.opened = ProjectOpenWorkers::openContentInPlace(
                          projectFilePath, begun.folder, ProjectKey(keyBytes));
                  } catch (...) {
                      begun.failure = std::current_exception();
                  }
                  return begun;
              });
        Begun begun = co_await awaitOn(this, beginning);
        folder = begun.folder;
        if (begun.failure)
            std::rethrow_exception(begun.failure);

        // 2. The book's files unpacked and written side by side, a part on each processor: on a
        // long novel this is most of the opening, and a processor alone left the others idle.
        // On the low-priority pool: the shared one stays free for the painting, which splits its
        // large fills over it and waits for them, and the window is served first.
        QList<QFuture<ProjectOpenWorkers::Part>> parts;
        if (!begun.opened.whole) {
            const int count = std::clamp(lowPriorityPool()->maxThreadCount(), 1, kMostUnpackingParts);
            for (int part = 0; part < count; ++part) {
                parts.append(runLowPriorityWorker(QStringLiteral("morvane-project-unpack"),
                    [archive = begun.opened.archive, part, count, folder] {
                        return ProjectOpenWorkers::unpackPartInPlace(archive, part, count, folder);
                    }));
            }
        }
        const Delivered<QList<QFuture<ProjectOpenWorkers::Part>>> allUnpacked
            = deliveredAllTo(this, parts);
        QList<QFuture<ProjectOpenWorkers::Part>> unpacked = co_await awaitOn(this, allUnpacked);
        QList<ProjectOpenWorkers::Part> done;
        for (const QFuture<ProjectOpenWorkers::Part> &part : unpacked)
            done.append(part.result()); // rethrows a part's failure

        // 3. The parts put together and checked, and the folder's manifest, outline and first
        // chapter read: a long chapter to decode would hold the window.
        const QFuture<Finished> finishing = runWorker(QStringLiteral("morvane-project-open"),
            [opened = begun.opened, done, projectFilePath, folder] {
                ProjectOpenWorkers::Unpacked content
                    = ProjectOpenWorkers::finishContent(opened, done, folder);
                logContentTimings(QFileInfo(projectFilePath).fileName(), content.timing);
                ProjectSession session = sessionFromWorkingFolder(projectFilePath, folder);
                return Finished { std::move(content), std::move(session) };
            });
        Finished finished = co_await awaitOn(this, finishing);

        // The first save then changes the archive the file holds where it lies, as every later
        // one does, instead of deflating the whole book again.
        if (!finished.unpacked.content.sources.isEmpty()) {
            SealedContent sealed;
            sealed.archive = std::move(finished.unpacked.content);
            ProjectWriteQueue::of(folder).setSealedContent(sealed);
        }
        // Started once the session stands, so that a failed open never leaves a worker writing
        // into the folder it removes.
        if (finished.unpacked.timing.value(QStringLiteral("formatVersion")) == 2)
            restoreHistoryInBackground(this, projectFilePath, folder, key);
        co_return finished.session;
    } catch (...) {
        if (!folder.isEmpty())
            ProjectWorkspace::removeFolder(folder);
        throw;
    }
}

ProjectSession LocalProjectOpener::sessionFromWorkingFolder(const QString &projectFilePath,
                                                            const QString &workingFolder)
{
    const ProjectWorkspace workspace(workingFolder);
    const std::optional<Json> manifest = workspace.readJson(QStringLiteral("manifest.json"));
    if (!manifest || !manifest->is_object())
        throw ProjectSaveException(QStringLiteral("В проекте нет manifest.json."));

    // A chapter whose id cannot be a file name is left out, and the rest of the book opens.
    QStringList order = workspace.readOrder();
    if (const QString notice = workspace.unusableChaptersNotice(); !notice.isEmpty()) {
        qCWarning(lcProject).noquote() << notice;
        order.removeIf([](const QString &id) { return !isSafeFileIdentifier(id); });
    }
    std::optional<QString> stored = json::optionalString(*manifest, "entryDocumentId");
    if (stored && !isSafeFileIdentifier(*stored))
        stored.reset();
    // The book opens at its entry chapter, or, when that one cannot be read, at the next one
    // that can (round to the start): one damaged chapter does not keep the others shut.
    QStringList candidates;
    if (stored && order.contains(*stored)) {
        const qsizetype at = order.indexOf(*stored);
        candidates = order.mid(at) + order.mid(0, at);
    } else if (!order.isEmpty()) {
        candidates = order;
    } else if (stored) {
        candidates = { *stored };
    } else {
        throw ProjectSaveException(QStringLiteral("В проекте нет ни одной главы."));
    }
    std::optional<MorvaneDocument> entry;
    QString entryId;
    std::exception_ptr firstFailure;
    for (const QString &id : std::as_const(candidates)) {
        try {
            entry = workspace.readChapter(id);
            entryId = id;
            break;
        } catch (const ChapterUnreadableException &unreadable) {
            qCWarning(lcProject).noquote() << unreadable.message();
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (!entry) {
        throw ProjectSaveException(candidates.size() == 1
                ? errorText(firstFailure)
                : QStringLiteral("Ни одну главу книги не удалось прочитать."));
    }

    const auto objectOrNull = [&manifest](const char *key) {
        return manifest->contains(key) && manifest->at(key).is_object() ? manifest->at(key)
                                                                         : Json(nullptr);
    };
    // A cover whose paths break the path rules is no cover: it is never read, nor later deleted.
    std::optional<ProjectCover> cover;
    if (manifest->contains("cover"))
        cover = ProjectCover::fromJson(manifest->at("cover"));
    if (cover && (!isSafeRelativePath(cover->path()) || !isSafeRelativePath(cover->thumbnailPath())))
        cover.reset();
    const std::optional<QByteArray> thumbnail
        = cover ? readCoverThumbnail(workingFolder, cover->thumbnailPath()) : std::nullopt;

    return ProjectSession(json::optionalString(*manifest, "projectId").value_or(entryId),
                          json::stringOr(*manifest, "title"), json::stringOr(*manifest, "author"),
                          projectFilePath, workingFolder, *entry,
                          PageSetup::fromJson(objectOrNull("page")),
                          DocumentAppearance::fromJson(objectOrNull("appearance")), cover,
                          thumbnail);
}

} // namespace morvane
