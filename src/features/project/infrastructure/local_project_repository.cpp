/*
 * Carries out the reads and changes of an open book in its working folder and brings the project
 * file up to date after them. A change typically checks its request at once, takes a turn in the
 * folder's ProjectWriteQueue for its file writes and commits, and then packs the folder into the
 * project file. Changes that replace or delete existing chapters on request first commit a safety
 * snapshot in that same turn. Operations that commit also start a gathering of the history's
 * objects, which runs on after they have ended. The queue is shared by everything that works on
 * the folder, while m_gathering remembers the gatherings under way.
 */
#include "features/project/infrastructure/local_project_repository.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "core/io/atomic_file.h"
#include "core/io/safe_path.h"
#include "core/model/document_json_codec.h"
#include "core/model/project_json.h"
#include "core/text/utc_time.h"
#include "features/history/application/git_service.h"
#include "features/history/infrastructure/libgit2_service.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/domain/history_entry_from_snapshot.h"
#include "features/project/domain/project_messages.h"
#include "features/project/domain/project_save_exception.h"
#include "features/project/domain/working_changes_order.h"
#include "features/project/infrastructure/future_steps.h"
#include "features/project/infrastructure/kept_working_folders.h"
#include "features/project/infrastructure/mrv_project_store.h"
#include "features/project/infrastructure/project_cover_files.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_file_locks.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/prototype_project_key_provider.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace morvane {
namespace {

// Relative to the working folder, since restoreBook looks the order up inside an old snapshot,
// where no absolute path exists.
const QString kOrderPath = QStringLiteral("content/order.json");

// An id the book's order does not name.
// Said to the author, through the agent too: the id is no name of theirs.
ProjectSaveException chapterNotFound()
{
    return ProjectSaveException(chapterNotInBook());
}

// An operation on a folder that is gone ends here with a message naming it. Some callers, such as
// readHistory, want only this check and drop the workspace it returns.
ProjectWorkspace workspaceAt(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        throw ProjectSaveException(QStringLiteral("Рабочая папка проекта недоступна: ") + folder);
    return ProjectWorkspace(folder);
}

MorvaneDocument readExistingChapter(const ProjectWorkspace &workspace, const QString &chapterId)
{
    return workspace.readChapter(chapterId);
}

// Lets a branch that already has its answer return the same type as one that must wait.
template<typename T>
QFuture<T> ready(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

QFuture<void> readyVoid()
{
    return QtFuture::makeReadyFuture();
}

// Counts the operation on its folder until it ends, so that closing the folder waits for it even
// between its queued writes.
template<typename T>
QFuture<T> tracked(const ProjectSession &session, QFuture<T> operation)
{
    // The void future shares its state with the operation, so tracking neither delays the caller's
    // result nor swallows a failure.
    ProjectWriteQueue::of(session.workspacePath()).track(QFuture<void>(operation));
    return operation;
}

BookOutline outlineOf(const ProjectWorkspace &workspace)
{
    return workspace.readOutline();
}

// The ids of an order that can be file names; the others are never opened.
QStringList usableIds(QStringList order)
{
    // The list is the function's own copy and the remaining ids keep their order, but their
    // positions shift: when the second of three ids is unusable, the third moves from index 2 to
    // index 1. An index found in this result must not be used on the full order.
    order.removeIf([](const QString &id) { return !isSafeFileIdentifier(id); });
    return order;
}

BookOutline withoutChapter(const BookOutline &outline, const QString &id)
{
    // Works on a copy, so the caller's outline stays as it was. An id that is not listed gives
    // back the same chapters.
    QList<ChapterRef> chapters = outline.chapters();
    chapters.removeIf([&id](const ChapterRef &chapter) { return chapter.id() == id; });
    return BookOutline(chapters);
}

// "Страховка: перед удалением главы «Пролог»". The author reads it in the history: a chapter
// whose title is not known is not named, never by its id.
QString safetyMessage(const QString &before, const QString &title)
{
    // The placeholder for an untitled chapter counts as no title. "удалением главы" with a blank
    // title gives "Страховка: перед удалением главы", without empty quotes at the end.
    if (title.trimmed().isEmpty() || title == untitledChapterTitle())
        return QStringLiteral("Страховка: перед %1").arg(before);
    return QStringLiteral("Страховка: перед %1 «%2»").arg(before, title);
}

// The chapter's title as its text has it, else as the book lists it.
QString knownTitle(const std::optional<MorvaneDocument> &chapter,
                   const std::optional<BookOutline> &outline, const QString &chapterId)
{
    if (chapter && !chapter->title().isEmpty())
        return chapter->title();
    // Index -1 covers both a missing outline and a chapter it does not list. The empty title that
    // results makes safetyMessage leave the name out.
    const qsizetype index = outline ? outline->indexOf(chapterId) : -1;
    return index >= 0 ? outline->chapters().at(index).title() : QString();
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
    return workspaceAt(session.workspacePath());
}

// Seals the working folder into the session's file. The empty fourth argument says that no chapter
// is to be written along with this packing: its callers have put their files into the folder by
// other means, while save can pass a chapter there.
QFuture<void> LocalProjectRepository::pack(
    const ProjectSession &session, const MrvZipArchive::Deflating &deflating)
{
    return m_store->saveWorkspaceToUserSelectedFile(ProjectWorkspace(session.workspacePath()),
        session.filePath(), m_keys->projectKey(), std::nullopt, deflating);
}

// For operations that have just added to the history. The returned future ends with the packing
// and does not wait for the gathering, which is only started here, so the author is not kept
// waiting for housekeeping.
Delivered<void> LocalProjectRepository::packAfterCommit(const ProjectSession &session)
{
    return deliveredTo(this, pack(session)).andThen([this, session] {
        gatherHistoryLater(session);
    });
}

// Asks the history to gather its objects and gets back a function that removes what the gathering
// made superfluous. That function runs in the write order, and a second packing follows it. The
// folder has an entry in m_gathering for as long as this goes on, and the entry's flag says
// whether another round was asked for meanwhile.
void LocalProjectRepository::gatherHistoryLater(const ProjectSession &session)
{
    const QString folder = session.workspacePath();
    // One gathering of a folder at a time. One asked for meanwhile runs after it, on the history
    // as it is then: the one under way may have found too little to gather, and the commits since
    // may have made it enough.
    if (const auto running = m_gathering.find(folder); running != m_gathering.end()) {
        *running = true;
        // The round under way sees the flag when it ends and starts the next one itself.
        return;
    }
    // Entered before the work is started, so that a call arriving from now on finds the entry.
    // False means that no further round has been asked for yet.
    m_gathering.insert(folder, false);
    const Delivered<void> gathered
        = deliveredTo(this, m_history->gatherObjects(folder))
              .andThen([=, this](const std::function<void()> &removal) -> QFuture<void> {
                  // An empty function means there is nothing to remove, and so no reason to pack
                  // the file a second time.
                  if (!removal)
                      return readyVoid();
                  // In the write order: a packing of the file never reads ".git" while
                  // objects go from it, and the next one seals the gathered history.
                  const QFuture<void> removed = ProjectWriteQueue::of(folder).enqueue(
                      QStringLiteral("morvane-history-prune"), removal);
                  // The file is packed again only after the removal has ended, since the aim is to
                  // seal the history in its gathered form.
                  return deliveredTo(this, removed).andThen([=, this] {
                      // A book closed and at once opened again is its new folder's to write:
                      // this packing would only put back the same text with its history packed.
                      if (!ProjectFileLocks::isNewestHolder(session.filePath(), folder))
                          return readyVoid();
                      return pack(session);
                  });
              })
              .ifFailed([](const std::exception &e) {
                  // The history stays as it was, loose, and the next commit tries again.
                  qCWarning(lcHistory).noquote()
                      << "История не упакована: " + QString::fromUtf8(e.what());
              });
    // Tracked to the end of what follows it, so that the folder is not settled between the two.
    tracked(session, gathered.andThen([=, this] {
        // take reads the flag and removes the entry in one go. The entry must be gone before the
        // next call, which would otherwise find it, set the flag and start nothing. If three
        // commits come close together, the first starts a round, the second and third both set the
        // flag, and one further round serves them both.
        if (m_gathering.take(folder))
            gatherHistoryLater(session);
    }).future());
}

// Queues a step whose turn lasts until the future it returns has ended, so that a commit and the
// rewrite after it can share one turn. A step must not wait for other work that it puts into the
// same queue: that work would start only after the step itself had ended.
QFuture<void> LocalProjectRepository::inWriteOrder(const QString &folder,
                                                   std::function<QFuture<void>()> step)
{
    return ProjectWriteQueue::of(folder).enqueueStarted(
        [self = QPointer<LocalProjectRepository>(this), step = std::move(step)] {
            // The steps hold a bare `this`, so one may run only while the repository exists. If it
            // has been destroyed before the turn comes, the turn fails with a message and the step
            // is not run.
            if (!self)
                throw ProjectSaveException(QStringLiteral("Проект уже закрыт."));
            return step();
        });
}

// For writes that are done when the function returns. The turn ends with that return, so the
// function must leave nothing running behind it.
QFuture<void> LocalProjectRepository::writeInOrder(const QString &folder,
                                                   std::function<void()> write)
{
    return inWriteOrder(folder, [write = std::move(write)] {
        write();
        return readyVoid();
    });
}

// Converting to a void future drops what the commit reports, because the callers go on in the same
// way whether or not there was anything to commit. A failure does survive the conversion, and it
// keeps them from rewriting text that no snapshot holds.
QFuture<void> LocalProjectRepository::commitIfChanged(const QString &folder,
                                                      const QString &message)
{
    return QFuture<void>(m_history->commitSnapshot(folder, message));
}

// Reads and decodes on the calling thread, so the returned future is already finished.
// readChapterInBackground does the same work on a worker.
QFuture<MorvaneDocument> LocalProjectRepository::readChapter(const ProjectSession &session,
                                                             const QString &chapterId)
{
    return tracked(session,
        attemptStep([&] { return ready(readExistingChapter(workspaceOf(session), chapterId)); }));
}

// The reader is put together on the calling thread, which touches no file, and is then run on the
// low-priority pool. The operation is tracked, so closing the folder waits for a read that is
// still under way.
QFuture<MorvaneDocument> LocalProjectRepository::readChapterInBackground(
    const ProjectSession &session, const QString &chapterId)
{
    return tracked(session, attemptStep([&] {
        return runLowPriorityWorker(
            QStringLiteral("morvane-chapter-read"), chapterReader(session, chapterId));
    }));
}

// The returned function holds its own copies of the folder path and the id, and neither the
// session nor the repository. It can therefore run on another thread and outlive both. A missing
// folder is reported when the function runs, not when it is made.
std::function<MorvaneDocument()> LocalProjectRepository::chapterReader(
    const ProjectSession &session, const QString &chapterId)
{
    // The folder is looked at by the worker too: the window thread touches no file.
    return [folder = session.workspacePath(), chapterId] {
        return readExistingChapter(workspaceAt(folder), chapterId);
    };
}

QFuture<ChapterFile> LocalProjectRepository::readChapterFileInBackground(
    const ProjectSession &session, const QString &chapterId)
{
    return tracked(session, attemptStep([&] {
        return runLowPriorityWorker(
            QStringLiteral("morvane-chapter-read"), chapterFileReader(session, chapterId));
    }));
}

// Unlike chapterReader, this hands ofBytes the file's bytes together with the function that
// decodes them.
std::function<ChapterFile()> LocalProjectRepository::chapterFileReader(
    const ProjectSession &session, const QString &chapterId)
{
    return [folder = session.workspacePath(), chapterId] {
        return ChapterFile::ofBytes(chapterId, workspaceAt(folder).readChapterFile(chapterId),
            &ProjectWorkspace::decodeChapterFile);
    };
}

// Writes the chapter and seals the book, in one of two ways. While the history is still being
// restored, the chapter is written on its own and the packing follows when it can. Otherwise the
// store gets the chapter along with the packing and does both. In either case the returned future
// ends only when the packing has.
QFuture<void> LocalProjectRepository::save(const ProjectSession &session,
                                           const MorvaneDocument &chapter)
{
    return tracked(session, attemptStep([&] {
        const ProjectWorkspace workspace = workspaceOf(session);
        if (!WorkspaceHistoryRestore::whenReady(workspace.root()).isFinished()) {
            // Packings wait for the history restore, the chapter's file does not: until the
            // folder is packed it holds the text.
            const QFuture<void> written = workspace.writeDocument(chapter);
            // Asked for right after the write and not in the continuation, which merely waits for
            // the write and then hands on this future.
            const QFuture<void> packed = pack(session);
            return thenStep(written, this, [packed] { return packed; });
        }
        // One turn in the write order: the packing writes the chapter beside its sealing.
        const QString relative = ProjectWorkspace::documentPath(chapter.id());
        return m_store->saveWorkspaceToUserSelectedFile(workspace, session.filePath(),
            m_keys->projectKey(),
            MrvProjectStore::ChapterWrite { relative, workspace.absolutePath(relative), chapter });
    }));
}

QFuture<BookOutline> LocalProjectRepository::readOutline(const ProjectSession &session)
{
    // Every chapter file of the book is opened for its title: a worker's job on a long novel.
    return attemptStep([&] {
        // The workspace is made here, on the calling thread, so a missing folder is reported
        // without starting a worker. The worker then owns its copy.
        return runWorker(QStringLiteral("morvane-outline-read"),
            [workspace = workspaceOf(session)] { return outlineOf(workspace); });
    });
}

// Adds a chapter at the end of the book, first storing the open chapter's text if one is given,
// and packs the result. An id that the book already lists has its file rewritten and keeps its
// place.
QFuture<BookOutline> LocalProjectRepository::addChapter(
    const ProjectSession &session, const MorvaneDocument &chapter,
    const std::optional<MorvaneDocument> &currentDocument,
    const std::optional<BookOutline> &currentOutline, std::shared_ptr<WorkProgress> progress)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        QFuture<void> first = currentDocument ? workspace.writeDocument(*currentDocument)
                                              : readyVoid();
        const QFuture<void> added = writeInOrder(session.workspacePath(), [=] {
            // Rethrows a failed write of the open chapter, and then neither the new file nor the
            // order is touched. The copy is needed because a captured future is const here and
            // waitForFinished is not a const member.
            QFuture<void>(first).waitForFinished();
            // The file comes before the order: if this write fails, the book does not list a
            // chapter that has no text.
            workspace.writeChapter(chapter, progress.get());
            QStringList order = workspace.readOrder();
            // Guards against listing an id twice. With the order a, b, adding b leaves it as it
            // is, and adding c makes it a, b, c.
            if (!order.contains(chapter.id())) {
                order.append(chapter.id());
                workspace.writeOrder(order);
            }
        });
        // The packing's share of the progress moves as the chapter is deflated into the file.
        const auto packing = progress
            ? std::make_shared<WorkProgressPart>(progress, chapter.characterCount())
            : nullptr;
        // The closure shares ownership of the progress part, which so lives as long as the packing
        // may still report to it. Without a progress an empty function is passed.
        const MrvZipArchive::Deflating deflating = packing
            ? MrvZipArchive::Deflating(
                [packing](qint64 done, qint64 whole) { packing->reached(done, whole); })
            : MrvZipArchive::Deflating();
        return thenStep(added, this, [=, this] {
            return deliveredTo(this, pack(session, deflating)).andThen([=] {
                if (packing)
                    packing->ended();
                // Without an outline from the caller the titles must be read from the chapter
                // files. With one, the new entry is added to a copy, and a long book is spared
                // that reading.
                if (!currentOutline)
                    return outlineOf(workspace);
                if (currentOutline->contains(chapter.id()))
                    return *currentOutline;
                QList<ChapterRef> chapters = currentOutline->chapters();
                chapters.append(ChapterRef(chapter.id(), chapter.title()));
                return BookOutline(chapters);
            });
        });
    }));
}

// Commits a safety snapshot, takes the chapter out of the order, removes its file and, if the book
// opened at it, chooses another entry chapter. All of that is one turn in the write order, and the
// packing comes after it.
QFuture<BookOutline> LocalProjectRepository::deleteChapter(
    const ProjectSession &session, const QString &chapterId,
    const std::optional<MorvaneDocument> &currentDocument,
    const std::optional<BookOutline> &currentOutline)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        // Two lists are kept on purpose. The full one is written back without the chapter, so
        // entries that cannot be file names stay listed, and the usable one serves for positions
        // and counting. If the full order is a, x, b with x unusable, deleting a gives position 0,
        // writes x, b and leaves b as the only candidate for the entry.
        const QStringList stored = workspace.readOrder();
        const QStringList order = usableIds(stored);
        const qsizetype position = order.indexOf(chapterId);
        if (position < 0)
            throw chapterNotFound();
        // Only usable chapters count, so one good chapter beside an unusable entry cannot be
        // deleted either. This also ensures that `remaining` below is never empty.
        if (order.size() == 1)
            throw ProjectSaveException(QStringLiteral("Нельзя удалить последнюю главу проекта."));

        // The open chapter's live text goes into the safety snapshot.
        const bool writeLive = currentDocument && currentDocument->id() == chapterId;
        // A chapter that cannot be read goes all the same, under the title the book lists.
        const std::optional<MorvaneDocument> chapter
            = writeLive ? currentDocument : workspace.readDocumentIfReadable(chapterId);
        const QString message = safetyMessage(QStringLiteral("удалением главы"),
                                              knownTitle(chapter, currentOutline, chapterId));
        const QFuture<void> written
            = writeLive ? workspace.writeDocument(*currentDocument) : readyVoid();
        // After the live text is written, and before anything asked for later.
        const QFuture<void> deleted = inWriteOrder(session.workspacePath(), [=, this] {
            // Without the live text in the folder, the safety snapshot would miss it.
            QFuture<void>(written).waitForFinished();
            // The order and the file are changed only after this commit has succeeded, since the
            // snapshot is where the deleted chapter can be brought back from.
            return thenStep(commitIfChanged(session.workspacePath(), message), this, [=] {
                QStringList kept = stored;
                kept.removeAll(chapterId);
                // The order goes first, so that the book does not list a chapter whose file has
                // already been removed.
                workspace.writeOrder(kept);
                QStringList remaining = order;
                remaining.removeAll(chapterId);
                const QString file
                    = QDir(workspace.root()).filePath(workspace.documentPath(chapterId));
                if (QFileInfo::exists(file))
                    QFile::remove(file);
                const std::optional<Json> manifest
                    = workspace.readJson(QStringLiteral("manifest.json"));
                if (manifest && json::stringOr(*manifest, "entryDocumentId") == chapterId) {
                    // The chapter that followed the deleted one becomes the entry, or the new last
                    // one if none followed. With a, b, c, deleting b (position 1) leaves a, c and
                    // index 1 gives c. Deleting c (position 2) leaves a, b, and min(2, 1) gives b.
                    const QString entry = remaining.at(std::min(position, remaining.size() - 1));
                    workspace.updateManifest({{"entryDocumentId", json::toStd(entry)}});
                }
                return readyVoid();
            });
        });
        return thenStep(deleted, this, [=, this] {
            return packAfterCommit(session).andThen([=] {
                return currentOutline ? withoutChapter(*currentOutline, chapterId)
                                      : outlineOf(workspace);
            });
        });
    }));
}

QFuture<BookOutline> LocalProjectRepository::reorderChapters(const ProjectSession &session,
                                                             const QStringList &order)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        const QStringList everything = workspace.readOrder();
        const QStringList stored = usableIds(everything);
        const QSet<QString> distinct(order.cbegin(), order.cend());
        // With distinct stored ids, only a rearrangement of them passes. For a, b, c the request
        // a, b fails on its length, a, b, b on its repeated id, and a, b, x because c is missing.
        const bool complete = order.size() == stored.size() && distinct.size() == order.size()
            && std::all_of(stored.cbegin(), stored.cend(),
                           [&distinct](const QString &id) { return distinct.contains(id); });
        if (!complete)
            throw ProjectSaveException(
                QStringLiteral("Новый порядок должен содержать все главы проекта."));
        // An unchanged order costs neither a write nor a packing.
        if (order == stored)
            return ready(outlineOf(workspace));
        // Chapters that are never opened stay listed, after the others.
        const QFuture<void> written = writeInOrder(session.workspacePath(), [=] {
            workspace.writeOrder(order + workspace.unusableChapterIds());
        });
        return thenStep(written, this, [=, this] {
            return deliveredTo(this, pack(session)).andThen([workspace] {
                return outlineOf(workspace);
            });
        });
    }));
}

// Stores the two chapters between which text was moved and packs them together. Both must already
// be listed in the book, because nothing here changes the order.
QFuture<void> LocalProjectRepository::saveChapterTransfer(const ProjectSession &session,
                                                          const MorvaneDocument &source,
                                                          const MorvaneDocument &target)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        // Given one chapter twice, the second write would replace the first, and one side of the
        // move would be lost.
        if (source.id() == target.id())
            throw ProjectSaveException(
                QStringLiteral("Исходная и целевая главы должны отличаться."));
        const QStringList order = workspace.readOrder();
        if (!order.contains(source.id()) || !order.contains(target.id()))
            throw ProjectSaveException(
                QStringLiteral("Одна из глав переноса отсутствует в проекте."));
        // Both files are written in one turn. Work coming between them could see the moved text in
        // both chapters or in neither.
        const QFuture<void> written = writeInOrder(session.workspacePath(), [=] {
            workspace.writeChapter(source);
            workspace.writeChapter(target);
        });
        return thenStep(written, this, [=, this] { return pack(session); });
    }));
}

QFuture<void> LocalProjectRepository::saveSettings(const ProjectSession &session,
                                                   const QString &title, const QString &author,
                                                   const PageSetup &pageSetup,
                                                   const DocumentAppearance &appearance,
                                                   const ProjectCoverChange &coverChange)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        // The closure copies the settings and the cover change, since its turn may come after the
        // caller's own values are gone.
        const QFuture<void> written = writeInOrder(session.workspacePath(), [=] {
            writeSettings(workspace, title, author, pageSetup, appearance, coverChange);
        });
        return thenStep(written, this, [=, this] { return pack(session); });
    }));
}

// Works out which cover the manifest should name afterwards, touching the image files where
// needed, and then writes all settings in a single manifest update. It runs inside the turn that
// saveSettings takes.
void LocalProjectRepository::writeSettings(const ProjectWorkspace &workspace,
                                           const QString &title, const QString &author,
                                           const PageSetup &pageSetup,
                                           const DocumentAppearance &appearance,
                                           const ProjectCoverChange &coverChange)
{
    const std::optional<Json> manifest = workspace.readJson(QStringLiteral("manifest.json"));
    // Starts as the cover the manifest names now, so an unchanged cover needs no work in the
    // switch and is written back as it was.
    std::optional<ProjectCover> cover;
    if (manifest && manifest->contains("cover"))
        cover = ProjectCover::fromJson(manifest->at("cover"));

    switch (coverChange.kind()) {
    case ProjectCoverChangeKind::replace:
        // Both images are needed. If either is missing, the change is passed over and the present
        // cover stays.
        if (coverChange.coverPng() && coverChange.thumbnailPng()) {
            const QString root = workspace.root();
            // The images are stored before the manifest is updated below. If one of these writes
            // fails, the manifest is not touched.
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
    // A removed cover is passed as an explicit null. The update carries only the keys to change,
    // so leaving this one out would keep the old cover in the manifest.
    changes["cover"] = cover ? cover->toJson() : Json(nullptr);
    workspace.updateManifest(changes);
}

QFuture<std::optional<MorvaneDocument>>
LocalProjectRepository::readChapterAt(const ProjectSession &session, const QString &snapshotId,
                                      const QString &chapterId)
{
    return tracked(session, attemptStep([&] {
        // Called only for its check that the folder is there; the workspace it returns is not
        // needed.
        workspaceOf(session);
        return m_history->readDocumentAt(session.workspacePath(), chapterId, snapshotId);
    }));
}

// Brings one chapter back as a snapshot holds it. The old text is read first. Then a single turn
// checks that the chapter is still listed, commits its present text and overwrites the file, and
// the packing follows.
QFuture<MorvaneDocument> LocalProjectRepository::restoreChapter(const ProjectSession &session,
                                                                const QString &snapshotId,
                                                                const QString &chapterId)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        // Read outside the write order: the content of a snapshot does not change, so other writes
        // need not wait for it.
        return thenStep(
            readChapterAt(session, snapshotId, chapterId), this,
            [=, this](const std::optional<MorvaneDocument> &restored) {
                if (!restored)
                    throw ProjectSaveException(
                        QStringLiteral("В выбранном снимке этой главы ещё не было."));
                const QString folder = session.workspacePath();
                const QString path = ProjectWorkspace::documentPath(chapterId);
                // At its turn, so that the snapshot holds every save asked for before it; it
                // commits this chapter alone, and the others keep their uncommitted changes.
                const QFuture<void> written = inWriteOrder(folder, [=, this] {
                    // Checked at its turn: a chapter deleted meanwhile would come back as a file
                    // that no order names, yet every packing carries.
                    if (!workspace.readOrder().contains(chapterId))
                        throw ProjectSaveException(chapterNotInBook());
                    // The author was promised that the current text stays in the history.
                    // One that cannot be read is restored all the same: that mends it.
                    const std::optional<MorvaneDocument> current
                        = workspace.readDocumentIfReadable(chapterId);
                    // The name comes from the present text if it can be read, and otherwise from
                    // the restored one, so a damaged chapter can still be named in the history.
                    const QString message = safetyMessage(
                        QStringLiteral("восстановлением главы"),
                        knownTitle(current ? current : restored, std::nullopt, chapterId));
                    // The file is overwritten only after the commit has succeeded, whatever its
                    // bool says: a chapter with no uncommitted changes is restored just the same.
                    // The worker writes the file directly because this step already holds the turn
                    // in the queue.
                    return thenStep(m_history->commitPaths(folder, message, {path}), this,
                                    [file = workspace.absolutePath(path), restored](bool) {
                                        return runWorker(QStringLiteral("morvane-document-save"),
                                                         [file, restored] {
                                                             ProjectWorkspace::writeDocumentFile(
                                                                 file, *restored);
                                                         });
                                    });
                });
                return thenStep(written, this, [=, this] {
                    return packAfterCommit(session).andThen([restored] { return *restored; });
                });
            });
    }));
}

// Returns the whole book to the chapters and order of a snapshot. The order is read and checked
// before anything changes. One turn then commits the present state, reads the old files and
// rewrites the folder.
QFuture<BookOutline> LocalProjectRepository::restoreBook(const ProjectSession &session,
                                                         const QString &snapshotId)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        const QString folder = session.workspacePath();
        return thenStep(
            m_history->readFileAt(folder, snapshotId, kOrderPath), this,
            [=, this](const std::optional<QString> &orderText) {
                const std::optional<Json> stored
                    = orderText ? json::parse(orderText->toUtf8()) : std::nullopt;
                // A snapshot without the order file, with text that is not JSON, or without a list
                // of documents is refused here, before the safety commit is made.
                if (!stored || !stored->is_object() || !stored->contains("documents")
                    || !stored->at("documents").is_array())
                    throw ProjectSaveException(
                        QStringLiteral("В выбранном снимке нет структуры книги."));
                // Ids come from the project's history: only those that can be file names count.
                QStringList ids;
                // Entries that are not strings, unusable ids and repeats are passed over. If a and
                // b are usable, the list "a", 7, "b", "a" gives a, b.
                for (const Json &element : stored->at("documents")) {
                    if (!element.is_string())
                        continue;
                    const QString id = json::toQString(element.get<std::string>());
                    if (isSafeFileIdentifier(id) && !ids.contains(id))
                        ids.append(id);
                }
                const QString message = QStringLiteral("Страховка: перед восстановлением книги из снимка");
                // The safety snapshot and the rewrite take their turn after every write asked
                // for before them, so that the snapshot holds each of those saves.
                const QFuture<void> restored = inWriteOrder(folder, [=, this] {
                    return thenStep(commitIfChanged(folder, message), this, [=, this] {
                        // Each chapter's file as the version holds it, read as a chapter or not.
                        QList<QFuture<std::optional<QByteArray>>> reads;
                        // All reads are started at once, and their results are used only when the
                        // last one has ended.
                        for (const QString &id : ids)
                            reads.append(m_history->readBytesAt(
                                folder, snapshotId, ProjectWorkspace::documentPath(id)));
                        return deliveredAllTo(this, reads)
                            .andThen([workspace, ids](
                                         const QList<QFuture<std::optional<QByteArray>>> &done) {
                                QList<StoredChapterFile> chapters;
                                // The reads were added in the order of the ids, so index i means
                                // the same chapter in both lists. result() rethrows a failed read,
                                // and as this loop ends before writeRestoredBook starts, such a
                                // failure leaves the files untouched.
                                for (qsizetype i = 0; i < ids.size(); ++i)
                                    chapters.append({ ids.at(i), done.at(i).result() });
                                writeRestoredBook(workspace, chapters);
                            });
                    });
                });
                return thenStep(restored, this, [=, this] {
                    return packAfterCommit(session).andThen(
                        [workspace] { return outlineOf(workspace); });
                });
            });
    }));
}

// Puts the text of a kept folder into the open book, after a safety snapshot of what the book
// holds now. The kept folder is only read. Removing it is the business of
// KeptWorkingFolders::discard, so the text is still there if a later step fails.
QFuture<BookOutline> LocalProjectRepository::takeBackKeptText(const ProjectSession &session,
                                                              const QString &keptFolder)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        const QString folder = session.workspacePath();
        // Read before a turn is taken: a folder that holds no chapter file fails here, and no
        // safety snapshot is committed for it.
        const QFuture<QList<StoredChapterFile>> reading
            = runWorker(QStringLiteral("morvane-kept-read"),
                [keptFolder] { return KeptWorkingFolders::chaptersOf(keptFolder); });
        return thenStep(reading, this, [=, this](const QList<StoredChapterFile> &chapters) {
            const QString message
                = QStringLiteral("Страховка: перед возвращением текста из оставленной рабочей папки");
            // At its turn, so that the snapshot holds every save asked for before it.
            const QFuture<void> restored = inWriteOrder(folder, [=, this] {
                return thenStep(commitIfChanged(folder, message), this, [=] {
                    writeRestoredBook(workspace, chapters);
                    return readyVoid();
                });
            });
            return thenStep(restored, this, [=, this] {
                return packAfterCommit(session).andThen(
                    [workspace] { return outlineOf(workspace); });
            });
        });
    }));
}

// True after a packing has failed, when the working folder may hold text that the project file
// does not.
bool LocalProjectRepository::projectFileMayLag(const ProjectSession &session) const
{
    return ProjectWriteQueue::of(session.workspacePath()).lastPackingFailed();
}

// Makes the given list the chapters of the book. It deletes files, so both callers commit a safety
// snapshot first and call it within their turn. Say the order is a, b, c and the list holds b and
// d with bytes and a without: b and d are written, a keeps its file, c loses its file, and the
// order becomes b, d, a.
void LocalProjectRepository::writeRestoredBook(
    const ProjectWorkspace &workspace, const QList<StoredChapterFile> &restored)
{
    // Also makes sure the list is not empty, which restoredIds.first() at the end relies on.
    if (std::none_of(restored.cbegin(), restored.cend(),
            [](const StoredChapterFile &chapter) { return chapter.bytes.has_value(); }))
        throw ProjectSaveException(QStringLiteral("В выбранном снимке нет ни одной главы."));

    // Every chapter comes back byte for byte, one that does not read as a chapter too: it keeps
    // its place, the author sees it listed as unreadable, and its text is there to be mended.
    // A chapter listed without its file has no text to bring back; the file the book holds for
    // it now, if any, stays, since removing it would only make a chapter unreadable.
    QStringList restoredIds;
    for (const StoredChapterFile &chapter : restored) {
        restoredIds.append(chapter.id);
        if (!chapter.bytes)
            continue;
        const QString file = workspace.absolutePath(ProjectWorkspace::documentPath(chapter.id));
        // The folder for the chapter files may not exist yet, and writing a file does not create
        // it.
        QDir().mkpath(QFileInfo(file).absolutePath());
        // The title is taken from the raw bytes, because the text may not decode as a chapter.
        ProjectWorkspace::writeDocumentText(
            file, *chapter.bytes, ProjectWorkspace::titleInChapterText(*chapter.bytes));
    }
    // The order on disk is still the old one here. It must be read before writeOrder replaces it,
    // or the chapters that are to go could no longer be found.
    for (const QString &id : workspace.readOrder()) {
        // An unusable id is skipped, so it is never made into the path of a file to delete.
        if (restoredIds.contains(id) || !isSafeFileIdentifier(id))
            continue;
        const QString file = QDir(workspace.root()).filePath(workspace.documentPath(id));
        if (QFileInfo::exists(file))
            QFile::remove(file);
    }
    workspace.writeOrder(restoredIds);
    const std::optional<Json> manifest = workspace.readJson(QStringLiteral("manifest.json"));
    // The entry chapter is kept if the restored book still lists it. Otherwise the book opens at
    // its first chapter.
    if (manifest && !restoredIds.contains(json::stringOr(*manifest, "entryDocumentId")))
        workspace.updateManifest({{"entryDocumentId", json::toStd(restoredIds.first())}});
}

namespace {

// Shared by both history reads, so that their entries are made alike. The order of the snapshots
// is kept.
QList<ProjectHistoryEntry> historyEntriesOf(const QList<GitSnapshot> &snapshots)
{
    QList<ProjectHistoryEntry> entries;
    entries.reserve(snapshots.size());
    for (const GitSnapshot &snapshot : snapshots)
        entries.append(historyEntryFromSnapshot(snapshot));
    return entries;
}

} // namespace

QFuture<QList<ProjectHistoryEntry>>
LocalProjectRepository::readHistory(const ProjectSession &session)
{
    return tracked(session, attemptStep([&] {
        workspaceOf(session);
        return deliveredTo(this, m_history->listSnapshots(session.workspacePath()))
            .andThen(&historyEntriesOf)
            .future();
    }));
}

QFuture<QList<ProjectHistoryEntry>>
LocalProjectRepository::readHistoryOutline(const ProjectSession &session)
{
    return tracked(session, attemptStep([&] {
        workspaceOf(session);
        // Differs from readHistory only in the list it asks the history for; the check, the
        // tracking and the conversion are the same.
        return deliveredTo(this, m_history->listSnapshotOutline(session.workspacePath()))
            .andThen(&historyEntriesOf)
            .future();
    }));
}

QFuture<QList<WorkingChange>> LocalProjectRepository::readWorkingChanges(const ProjectSession &session)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        return deliveredTo(this, m_history->workingChanges(session.workspacePath()))
            .andThen([workspace](const QList<WorkingChange> &changes) {
                // The order is read once the changes are known and used twice: to mark the
                // chapters that are missing and to sort the result.
                const QStringList order = workspace.readOrder();
                return sortedWorkingChanges(missingChaptersMarked(changes, order), order);
            })
            .future();
    }));
}

// Commits the book's uncommitted changes under the author's message and tells whether there were
// any. Without a commit the project file is not packed again.
QFuture<bool> LocalProjectRepository::fixateChanges(const ProjectSession &session,
                                                    const QString &message)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        const QString folder = session.workspacePath();
        // The check takes its turn after the writes asked for before it, so it sees them.
        auto changed = std::make_shared<bool>(false);
        // A turn in the queue yields no value, so the commit's answer travels in the shared flag.
        // It is set before the turn ends and read only afterwards.
        const QFuture<void> fixed = inWriteOrder(folder, [=, this] {
            return deliveredTo(this,
                m_history->commitChanges(folder, message,
                    [workspace] {
                        // The date is stamped from within commitChanges, and the returned path
                        // names the file that this altered. Stamped before the call, the manifest
                        // would itself count as a change each time, and the answer could not be
                        // false.
                        workspace.updateManifest(
                            { { "modifiedAt", json::toStd(UtcTime::now().toIsoString()) } });
                        return QStringList { QStringLiteral("manifest.json") };
                    }))
                .andThen([changed](bool committed) { *changed = committed; })
                .future();
        });
        return thenStep(fixed, this, [=, this]() -> QFuture<bool> {
            if (!*changed)
                return ready(false);
            return packAfterCommit(session).andThen([] { return true; });
        });
    }));
}

QFuture<void> LocalProjectRepository::createVersion(const ProjectSession &session,
                                                    const ProjectVersion &version)
{
    return tracked(session, attemptStep([&] {
        workspaceOf(session);
        const QString folder = session.workspacePath();
        const QFuture<void> tagged = inWriteOrder(folder, [=, this] {
            // The check and the tag share one turn, so no write can come between them. A tag
            // points at a commit, and uncommitted text would be missing from the version without a
            // word.
            return thenStep(m_history->hasChanges(folder), this, [=, this](bool changed) {
                if (changed)
                    throw ProjectSaveException(
                        QStringLiteral("Перед созданием версии зафиксируйте изменения проекта."));
                return m_history->createVersion(folder, version);
            });
        });
        return thenStep(tagged, this, [=, this] { return packAfterCommit(session); });
    }));
}

// Commits whatever has changed and then marks the result as a version, where createVersion would
// refuse a book with uncommitted changes.
QFuture<void> LocalProjectRepository::fixateAndCreateVersion(const ProjectSession &session,
                                                             const QString &message,
                                                             const ProjectVersion &version)
{
    return tracked(session, attemptStep([&] {
        ProjectWorkspace workspace = workspaceOf(session);
        const QString folder = session.workspacePath();
        // One turn in the write order: nothing is written between the snapshot and its tag, so
        // the tag needs no check for changes of its own, and one packing carries both.
        const QFuture<void> tagged = inWriteOrder(folder, [=, this] {
            // The commit's answer is ignored: if nothing had changed, the version is still made,
            // on the history as it stands.
            return thenStep(
                m_history->commitChanges(folder, message,
                                         [workspace] {
                                             workspace.updateManifest({{"modifiedAt",
                                                 json::toStd(UtcTime::now().toIsoString())}});
                                             return QStringList { QStringLiteral("manifest.json") };
                                         }),
                this, [=, this](bool) { return m_history->createVersion(folder, version); });
        });
        return thenStep(tagged, this, [=, this] { return packAfterCommit(session); });
    }));
}

std::unique_ptr<LocalProjectRepository> createDefaultProjectRepository()
{
    // No parent is given, because the unique_ptr is the owner and a QObject parent would delete
    // the repository as well.
    return std::make_unique<LocalProjectRepository>(
        std::make_unique<MrvProjectStore>(), std::make_unique<LibGit2Service>(),
        std::make_unique<PrototypeProjectKeyProvider>());
}

} // namespace morvane
