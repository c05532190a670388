#include "features/project/infrastructure/local_project_opener.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "core/io/safe_path.h"
#include "core/model/project_json.h"
#include "features/project/domain/project_save_exception.h"
#include "features/project/infrastructure/project_cover_files.h"
#include "features/project/infrastructure/project_file_locks.h"
#include "features/project/infrastructure/project_open_workers.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"

#include <QFileInfo>
#include <QMap>

namespace morvane {
namespace {

using Timings = QMap<QString, qint64>;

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

QFuture<ProjectSession> LocalProjectOpener::open(const QString &projectFilePath)
{
    std::optional<ProjectKey> key;
    try {
        key = m_keys->projectKey();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<ProjectSession>(std::current_exception());
    }
    struct Opened
    {
        // Made by the worker; empty when none could be.
        QString folder;
        std::exception_ptr failure;
        std::optional<ProjectSession> session;
        MrvZipArchive::Built content;
        bool historyPacked = false;
    };
    // The working folder is made and the file held in the worker that unpacks the book, and the
    // folder's manifest, outline and first chapter are read there too: each of them waits for
    // the disk (the folder's mark and the lock are flushed), and a long chapter to decode would
    // hold the window. Only the hand-over to the project's write queue, which lives on this
    // thread, comes back here, and so does the removal of the folder after a failure: it reaches
    // that queue and the history-restore registry, which belong to this thread.
    return deliveredTo(this,
        runWorker(QStringLiteral("morvane-project-open"),
            [projectFilePath, keyBytes = key->rawBytes()] {
                Opened opened;
                try {
                    opened.folder = ProjectWorkspace::createOpenFolder();
                    ProjectFileLocks::take(projectFilePath, opened.folder);
                    ProjectOpenWorkers::Unpacked unpacked
                        = ProjectOpenWorkers::unpackContentInPlace(
                            projectFilePath, opened.folder, ProjectKey(keyBytes));
                    const Timings &timings = unpacked.timing;
                    logContentTimings(QFileInfo(projectFilePath).fileName(), timings);
                    opened.session = sessionFromWorkingFolder(projectFilePath, opened.folder);
                    opened.content = std::move(unpacked.content);
                    opened.historyPacked
                        = timings.value(QStringLiteral("formatVersion")) == 2;
                } catch (...) {
                    opened.failure = std::current_exception();
                }
                return opened;
            }))
        .andThen([this, projectFilePath, key](Opened opened) {
            try {
                if (opened.failure)
                    std::rethrow_exception(opened.failure);
                // The first save then changes the archive the file holds where it lies, as every
                // later one does, instead of deflating the whole book again.
                if (!opened.content.sources.isEmpty()) {
                    SealedContent sealed;
                    sealed.archive = std::move(opened.content);
                    ProjectWriteQueue::of(opened.folder).setSealedContent(sealed);
                }
                // Started once the session stands, so that a failed open never leaves a worker
                // writing into the folder it removes.
                if (opened.historyPacked)
                    restoreHistoryInBackground(this, projectFilePath, opened.folder, *key);
                return *opened.session;
            } catch (...) {
                if (!opened.folder.isEmpty())
                    ProjectWorkspace::removeFolder(opened.folder);
                throw;
            }
        });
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
    QString entryId;
    if (stored && order.contains(*stored))
        entryId = *stored;
    else if (!order.isEmpty())
        entryId = order.first();
    else if (stored)
        entryId = *stored;
    else
        throw ProjectSaveException(QStringLiteral("В проекте нет ни одной главы."));
    const std::optional<MorvaneDocument> entry = workspace.readDocument(entryId);
    if (!entry)
        throw ProjectSaveException(QStringLiteral("Глава %1 не найдена.").arg(entryId));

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
