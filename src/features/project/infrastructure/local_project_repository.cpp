#include "features/project/infrastructure/local_project_repository.h"

#include "core/io/atomic_file.h"
#include "core/io/safe_path.h"
#include "core/model/document_json_codec.h"
#include "core/model/project_json.h"
#include "core/text/utc_time.h"
#include "features/history/application/git_service.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/domain/history_entry_from_snapshot.h"
#include "features/project/domain/project_save_exception.h"
#include "features/project/domain/working_changes_order.h"
#include "features/project/infrastructure/future_steps.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_cover_files.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

namespace morvane {
namespace {

const QString kOrderPath = QStringLiteral("content/order.json");

ProjectSaveException chapterNotFound(const QString &id)
{
    return ProjectSaveException(QStringLiteral("Глава %1 не найдена.").arg(id));
}

template<typename T>
QFuture<T> ready(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

QFuture<void> readyVoid()
{
    return QtFuture::makeReadyFuture();
}

// The chapters of the order whose files exist, with their titles.
BookOutline outlineOf(const ProjectWorkspace &workspace)
{
    QList<ChapterRef> chapters;
    for (const QString &id : workspace.readOrder()) {
        if (const std::optional<MorvaneDocument> chapter = workspace.readDocument(id))
            chapters.append(ChapterRef(id, chapter->title()));
    }
    return BookOutline(chapters);
}

BookOutline withoutChapter(const BookOutline &outline, const QString &id)
{
    QList<ChapterRef> chapters = outline.chapters();
    chapters.removeIf([&id](const ChapterRef &chapter) { return chapter.id() == id; });
    return BookOutline(chapters);
}

QString titleOr(const std::optional<MorvaneDocument> &chapter, const QString &id)
{
    return chapter && !chapter->title().isEmpty() ? chapter->title() : id;
}

} // namespace

LocalProjectRepository::LocalProjectRepository(std::unique_ptr<MrvProjectStore> store,
                                               std::unique_ptr<GitService> history,
                                               std::unique_ptr<PrototypeProjectKeyProvider> keys,
                                               QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_history(std::move(history))
    , m_keys(std::move(keys))
{
}

LocalProjectRepository::~LocalProjectRepository() = default;

ProjectWorkspace LocalProjectRepository::workspaceOf(const ProjectSession &session) const
{
    if (!QFileInfo(session.workspacePath()).isDir())
        throw ProjectSaveException(QStringLiteral("Рабочая папка проекта недоступна: ")
                                   + session.workspacePath());
    return ProjectWorkspace(session.workspacePath());
}

QFuture<void> LocalProjectRepository::pack(const ProjectSession &session)
{
    return m_store->saveWorkspaceToUserSelectedFile(ProjectWorkspace(session.workspacePath()),
                                                    session.filePath(), m_keys->projectKey());
}

QFuture<void> LocalProjectRepository::writeHistory(
    const QString &folder, std::function<QFuture<void>(GitService &)> write)
{
    return ProjectWriteQueue::of(folder).enqueueStarted(
        [self = QPointer<LocalProjectRepository>(this), write = std::move(write)] {
            if (!self)
                throw ProjectSaveException(QStringLiteral("Проект уже закрыт."));
            return write(*self->m_history);
        });
}

QFuture<void> LocalProjectRepository::safetyFixation(const ProjectSession &session,
                                                     const QString &message)
{
    const QString folder = session.workspacePath();
    return thenStep(m_history->hasChanges(folder), this, [this, folder, message](bool changed) {
        if (!changed)
            return readyVoid();
        return writeHistory(folder, [folder, message](GitService &history) {
            return history.commitSnapshot(folder, message).then([](bool) {});
        });
    });
}

QFuture<MorvaneDocument> LocalProjectRepository::readChapter(const ProjectSession &session,
                                                             const QString &chapterId)
{
    return attemptStep([&] {
        const std::optional<MorvaneDocument> chapter = workspaceOf(session).readDocument(chapterId);
        if (!chapter)
            throw chapterNotFound(chapterId);
        return ready(*chapter);
    });
}

QFuture<void> LocalProjectRepository::save(const ProjectSession &session,
                                           const MorvaneDocument &chapter)
{
    return attemptStep([&] {
        return thenStep(workspaceOf(session).writeDocument(chapter), this,
                        [this, session] { return pack(session); });
    });
}

QFuture<BookOutline> LocalProjectRepository::readOutline(const ProjectSession &session)
{
    return attemptStep([&] { return ready(outlineOf(workspaceOf(session))); });
}

QFuture<BookOutline> LocalProjectRepository::addChapter(
    const ProjectSession &session, const MorvaneDocument &chapter,
    const std::optional<MorvaneDocument> &currentDocument,
    const std::optional<BookOutline> &currentOutline)
{
    return attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        QFuture<void> first = currentDocument ? workspace.writeDocument(*currentDocument)
                                              : readyVoid();
        return thenStep(first, this, [=, this] {
            workspace.writeJson(workspace.documentPath(chapter.id()),
                                DocumentJsonCodec::encode(chapter));
            QStringList order = workspace.readOrder();
            if (!order.contains(chapter.id())) {
                order.append(chapter.id());
                workspace.writeOrder(order);
            }
            return pack(session).then(this, [=] {
                if (!currentOutline)
                    return outlineOf(workspace);
                if (currentOutline->contains(chapter.id()))
                    return *currentOutline;
                QList<ChapterRef> chapters = currentOutline->chapters();
                chapters.append(ChapterRef(chapter.id(), chapter.title()));
                return BookOutline(chapters);
            });
        });
    });
}

QFuture<BookOutline> LocalProjectRepository::deleteChapter(
    const ProjectSession &session, const QString &chapterId,
    const std::optional<MorvaneDocument> &currentDocument,
    const std::optional<BookOutline> &currentOutline)
{
    return attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        const QStringList order = workspace.readOrder();
        const qsizetype position = order.indexOf(chapterId);
        if (position < 0)
            throw chapterNotFound(chapterId);
        if (order.size() == 1)
            throw ProjectSaveException(QStringLiteral("Нельзя удалить последнюю главу проекта."));

        // The open chapter's live text goes into the safety snapshot.
        const bool writeLive = currentDocument && currentDocument->id() == chapterId;
        const std::optional<MorvaneDocument> chapter
            = writeLive ? currentDocument : workspace.readDocument(chapterId);
        const QString message = QStringLiteral("Страховка: перед удалением главы «%1»")
                                    .arg(titleOr(chapter, chapterId));
        QFuture<void> written = writeLive ? workspace.writeDocument(*currentDocument) : readyVoid();
        QFuture<void> secured = thenStep(written, this, [=, this] {
            return safetyFixation(session, message);
        });
        return thenStep(secured, this, [=, this] {
            QStringList remaining = order;
            remaining.removeAll(chapterId);
            workspace.writeOrder(remaining);
            const QString file = QDir(workspace.root()).filePath(workspace.documentPath(chapterId));
            if (QFileInfo::exists(file))
                QFile::remove(file);
            const std::optional<Json> manifest = workspace.readJson(QStringLiteral("manifest.json"));
            if (manifest && json::stringOr(*manifest, "entryDocumentId") == chapterId) {
                const QString entry = remaining.at(std::min(position, remaining.size() - 1));
                workspace.updateManifest({{"entryDocumentId", json::toStd(entry)}});
            }
            return pack(session).then(this, [=] {
                return currentOutline ? withoutChapter(*currentOutline, chapterId)
                                      : outlineOf(workspace);
            });
        });
    });
}

QFuture<BookOutline> LocalProjectRepository::reorderChapters(const ProjectSession &session,
                                                             const QStringList &order)
{
    return attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        const QStringList stored = workspace.readOrder();
        const QSet<QString> distinct(order.cbegin(), order.cend());
        const bool complete = order.size() == stored.size() && distinct.size() == order.size()
            && std::all_of(stored.cbegin(), stored.cend(),
                           [&distinct](const QString &id) { return distinct.contains(id); });
        if (!complete)
            throw ProjectSaveException(
                QStringLiteral("Новый порядок должен содержать все главы проекта."));
        if (order == stored)
            return ready(outlineOf(workspace));
        workspace.writeOrder(order);
        return pack(session).then(this, [workspace] { return outlineOf(workspace); });
    });
}

QFuture<void> LocalProjectRepository::saveChapterTransfer(const ProjectSession &session,
                                                          const MorvaneDocument &source,
                                                          const MorvaneDocument &target)
{
    return attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        if (source.id() == target.id())
            throw ProjectSaveException(
                QStringLiteral("Исходная и целевая главы должны отличаться."));
        const QStringList order = workspace.readOrder();
        if (!order.contains(source.id()) || !order.contains(target.id()))
            throw ProjectSaveException(
                QStringLiteral("Одна из глав переноса отсутствует в проекте."));
        workspace.writeJson(workspace.documentPath(source.id()), DocumentJsonCodec::encode(source));
        workspace.writeJson(workspace.documentPath(target.id()), DocumentJsonCodec::encode(target));
        return pack(session);
    });
}

QFuture<void> LocalProjectRepository::saveSettings(const ProjectSession &session,
                                                   const QString &title, const QString &author,
                                                   const PageSetup &pageSetup,
                                                   const DocumentAppearance &appearance,
                                                   const ProjectCoverChange &coverChange)
{
    return attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        const std::optional<Json> manifest = workspace.readJson(QStringLiteral("manifest.json"));
        std::optional<ProjectCover> cover;
        if (manifest && manifest->contains("cover"))
            cover = ProjectCover::fromJson(manifest->at("cover"));

        switch (coverChange.kind()) {
        case ProjectCoverChangeKind::replace:
            if (coverChange.coverPng() && coverChange.thumbnailPng()) {
                const QString root = workspace.root();
                writeFileAtomically(requirePathInsideRoot(root, QString::fromUtf16(kCoverPath)),
                                    *coverChange.coverPng());
                writeFileAtomically(
                    requirePathInsideRoot(root, QString::fromUtf16(kCoverThumbnailPath)),
                    *coverChange.thumbnailPng());
                cover = ProjectCover(QString::fromUtf16(kCoverPath),
                                     QString::fromUtf16(kCoverThumbnailPath));
            }
            break;
        case ProjectCoverChangeKind::remove:
            if (cover) {
                removeOwnCoverFile(workspace.root(), cover->path());
                removeOwnCoverFile(workspace.root(), cover->thumbnailPath());
            }
            cover.reset();
            break;
        case ProjectCoverChangeKind::unchanged:
            break;
        }

        Json changes = Json::object();
        changes["title"] = json::toStd(title);
        changes["author"] = json::toStd(author);
        changes["page"] = pageSetup.toJson();
        changes["appearance"] = appearance.toJson();
        changes["cover"] = cover ? cover->toJson() : Json(nullptr);
        workspace.updateManifest(changes);
        return pack(session);
    });
}

QFuture<std::optional<MorvaneDocument>>
LocalProjectRepository::readChapterAt(const ProjectSession &session, const QString &snapshotId,
                                      const QString &chapterId)
{
    return attemptStep([&] {
        workspaceOf(session);
        return m_history->readDocumentAt(session.workspacePath(), chapterId, snapshotId);
    });
}

QFuture<MorvaneDocument> LocalProjectRepository::restoreChapter(const ProjectSession &session,
                                                                const QString &snapshotId,
                                                                const QString &chapterId)
{
    return attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        return thenStep(
            readChapterAt(session, snapshotId, chapterId), this,
            [=, this](const std::optional<MorvaneDocument> &restored) {
                if (!restored)
                    throw ProjectSaveException(
                        QStringLiteral("В выбранном снимке этой главы ещё не было."));
                // The author was promised that the current text stays in the history.
                const std::optional<MorvaneDocument> current = workspace.readDocument(chapterId);
                const QString message
                    = QStringLiteral("Страховка: перед восстановлением главы «%1»")
                          .arg(titleOr(current ? current : restored, chapterId));
                return thenStep(safetyFixation(session, message), this, [=, this] {
                    return save(session, *restored).then([restored] { return *restored; });
                });
            });
    });
}

QFuture<BookOutline> LocalProjectRepository::restoreBook(const ProjectSession &session,
                                                         const QString &snapshotId)
{
    return attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        const QString folder = session.workspacePath();
        return thenStep(
            m_history->readFileAt(folder, snapshotId, kOrderPath), this,
            [=, this](const std::optional<QString> &orderText) {
                const std::optional<Json> stored
                    = orderText ? json::parse(orderText->toUtf8()) : std::nullopt;
                if (!stored || !stored->is_object() || !stored->contains("documents")
                    || !stored->at("documents").is_array())
                    throw ProjectSaveException(
                        QStringLiteral("В выбранном снимке нет структуры книги."));
                // Ids come from the project's history: only those that can be file names count.
                QStringList ids;
                for (const Json &element : stored->at("documents")) {
                    if (!element.is_string())
                        continue;
                    const QString id = json::toQString(element.get<std::string>());
                    if (isSafeFileIdentifier(id) && !ids.contains(id))
                        ids.append(id);
                }
                const QString message = QStringLiteral("Страховка: перед восстановлением книги из снимка");
                return thenStep(safetyFixation(session, message), this, [=, this] {
                    QList<QFuture<std::optional<MorvaneDocument>>> reads;
                    for (const QString &id : ids)
                        reads.append(m_history->readDocumentAt(folder, id, snapshotId));
                    return thenStep(
                        QtFuture::whenAll(reads.begin(), reads.end()), this,
                        [=, this](const QList<QFuture<std::optional<MorvaneDocument>>> &done) {
                            return writeRestoredBook(session, workspace, done);
                        });
                });
            });
    });
}

QFuture<BookOutline>
LocalProjectRepository::writeRestoredBook(const ProjectSession &session,
                                          const ProjectWorkspace &workspace,
                                          const QList<QFuture<std::optional<MorvaneDocument>>> &reads)
{
    QList<MorvaneDocument> restored;
    for (QFuture<std::optional<MorvaneDocument>> read : reads) {
        if (const std::optional<MorvaneDocument> chapter = read.result())
            restored.append(*chapter);
    }
    if (restored.isEmpty())
        throw ProjectSaveException(QStringLiteral("В выбранном снимке нет ни одной главы."));

    QStringList restoredIds;
    for (const MorvaneDocument &chapter : restored) {
        workspace.writeJson(workspace.documentPath(chapter.id()),
                            DocumentJsonCodec::encode(chapter));
        restoredIds.append(chapter.id());
    }
    for (const QString &id : workspace.readOrder()) {
        if (restoredIds.contains(id) || !isSafeFileIdentifier(id))
            continue;
        const QString file = QDir(workspace.root()).filePath(workspace.documentPath(id));
        if (QFileInfo::exists(file))
            QFile::remove(file);
    }
    workspace.writeOrder(restoredIds);
    const std::optional<Json> manifest = workspace.readJson(QStringLiteral("manifest.json"));
    if (manifest && !restoredIds.contains(json::stringOr(*manifest, "entryDocumentId")))
        workspace.updateManifest({{"entryDocumentId", json::toStd(restoredIds.first())}});
    return pack(session).then(this, [workspace] { return outlineOf(workspace); });
}

QFuture<QList<ProjectHistoryEntry>>
LocalProjectRepository::readHistory(const ProjectSession &session)
{
    return attemptStep([&] {
        workspaceOf(session);
        return m_history->listSnapshots(session.workspacePath())
            .then([](const QList<GitSnapshot> &snapshots) {
                QList<ProjectHistoryEntry> entries;
                entries.reserve(snapshots.size());
                for (const GitSnapshot &snapshot : snapshots)
                    entries.append(historyEntryFromSnapshot(snapshot));
                return entries;
            });
    });
}

QFuture<QList<WorkingChange>> LocalProjectRepository::readWorkingChanges(const ProjectSession &session)
{
    return attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        return m_history->workingChanges(session.workspacePath())
            .then(this, [workspace](const QList<WorkingChange> &changes) {
                return sortedWorkingChanges(changes, workspace.readOrder());
            });
    });
}

QFuture<bool> LocalProjectRepository::fixateChanges(const ProjectSession &session,
                                                    const QString &message)
{
    return attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        const QString folder = session.workspacePath();
        return thenStep(m_history->hasChanges(folder), this, [=, this](bool changed) {
            if (!changed)
                return ready(false);
            workspace.updateManifest(
                {{"modifiedAt", json::toStd(UtcTime::now().toIsoString())}});
            const QFuture<void> committed
                = writeHistory(folder, [folder, message](GitService &history) {
                      return history.commitSnapshot(folder, message).then([](bool) {});
                  });
            return thenStep(committed, this, [=, this] {
                return pack(session).then([] { return true; });
            });
        });
    });
}

QFuture<void> LocalProjectRepository::createVersion(const ProjectSession &session,
                                                    const ProjectVersion &version)
{
    return attemptStep([&] {
        workspaceOf(session);
        const QString folder = session.workspacePath();
        return thenStep(m_history->hasChanges(folder), this, [=, this](bool changed) {
            if (changed)
                throw ProjectSaveException(
                    QStringLiteral("Перед созданием версии зафиксируйте изменения проекта."));
            const QFuture<void> tagged
                = writeHistory(folder, [folder, version](GitService &history) {
                      return history.createVersion(folder, version);
                  });
            return thenStep(tagged, this, [=, this] { return pack(session); });
        });
    });
}

std::unique_ptr<LocalProjectRepository> createDefaultProjectRepository()
{
    return std::make_unique<LocalProjectRepository>(
        std::make_unique<MrvProjectStore>(), std::make_unique<LibGit2Service>(),
        std::make_unique<PrototypeProjectKeyProvider>());
}

} // namespace morvane
