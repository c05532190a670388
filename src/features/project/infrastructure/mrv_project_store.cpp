#include "features/project/infrastructure/mrv_project_store.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/log.h"
#include "core/base/shared_outcome.h"
#include "core/io/atomic_file.h"
#include "core/model/document_json_codec.h"
#include "features/project/infrastructure/history_folder_fingerprint.h"
#include "features/project/infrastructure/history_section.h"
#include "features/project/infrastructure/mrv_file_parts.h"
#include "features/project/infrastructure/project_file_guard.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace morvane {
namespace {

std::exception_ptr failureOf(QFuture<void> future)
{
    try {
        future.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The history section the project file holds now, as it lies: while the folder's history could
// not be restored and nothing was packed since, that is the section read at opening.
SealedHistory historyOfFile(const QString &projectFile, const ProjectKey &key)
{
    std::optional<MrvFileParts::History> stored;
    try {
        stored = MrvFileParts::readHistory(projectFile);
    } catch (const std::exception &e) {
        throw MorvaneException(QStringLiteral(
            "Проект не сохранён: историю версий из файла не удалось ни восстановить, ни перенести "
            "в новый файл (%1), а без неё файл потерял бы историю.")
                                   .arg(QString::fromUtf8(e.what())));
    }
    if (!stored) {
        throw MorvaneException(QStringLiteral(
            "Проект не сохранён: история версий не восстановилась из файла, а без неё файл "
            "потерял бы историю."));
    }
    SealedHistory history { stored->section, {}, SealedHistory::digestOf(key), {} };
    if (!MrvContainerCodec::canCarryHistoryFrom(stored->header))
        history.fileHeader = stored->header;
    return history;
}

void forward(QFuture<void> from, const std::shared_ptr<SharedOutcome> &to, QObject *context)
{
    deliveredTo(context, from).andThen([to](QFuture<void> result) {
        to->settle(failureOf(result));
    });
}

} // namespace

MrvProjectStore::MrvProjectStore(MrvContainerCodec codec)
    : m_codec(codec)
{ }

MrvProjectStore::SealedFolder MrvProjectStore::packFolder(const PackRequest &request,
    const std::optional<ChapterWrite> &chapter, const MrvZipArchive::Deflating &deflating)
{
    PackRequest watched = request;
    // The first packing of a folder starts the watch before it reads anything; it walks the
    // folder, and those after it read only what the watch saw change.
    if (!watched.previousContent.changes)
        watched.previousContent.changes = FolderChanges::watch(request.folder);
    // The content archive most likely begins as the last one did: its encryption starts before
    // anything else, so that it is done by the time the new archive is.
    // When the chapter written is not the last entry, the entries after it move up in its place.
    std::unique_ptr<MrvSectionCipher::Ahead> ahead;
    if (!request.carryPrevious && !request.previousContent.archive.sources.isEmpty()) {
        QSet<QString> changing;
        if (chapter)
            changing.insert(chapter->relative);
        ahead = MrvContainerCodec::sealAhead(request.previousContent.archive.archive, changing,
            MrvContainerCodec::Section::content, ProjectKey(request.keyBytes));
    }
    // Temporary files that packings of the project file left when they were killed: a packing
    // of this process that fails removes its own, so they are looked for once, before this
    // process writes the file first (each is as large as the project).
    if (!request.previousContent.file)
        removeStaleAtomicWriteLeftovers(request.projectFile);
    // What is encrypted ahead goes into the new file while the archive is still being changed.
    // A folder that went is not made again (guardProjectFileBeforeReplacing says so below).
    const auto file = std::make_shared<AtomicFileWriter>(request.projectFile, false);
    if (ahead)
        ahead->writeInto(file, MrvContainerCodec::kSectionTableEnd);
    QList<MorvaneProjectBundle::Entry> written;
    if (chapter)
        written.append({ chapter->relative, DocumentJsonCodec::encodeText(chapter->document) });
    // The chapter's file is written beside the sealing and the writing of the project file; only
    // the replacement of the project file waits for it.
    QFuture<void> chapterWritten;
    if (chapter) {
        chapterWritten = runWorker(QStringLiteral("morvane-document-save"),
            [path = chapter->absolute, text = written.first().bytes,
                title = chapter->document.title()] {
                QDir().mkpath(QFileInfo(path).absolutePath());
                ProjectWorkspace::writeDocumentText(path, text, title);
            });
    }
    try {
        SealedFolder sealed = sealFolder(watched, written, ahead.get(), deflating);
        guardProjectFileBeforeReplacing(request.projectFile, request.previousContent.file.get());
        // The content section is in the file as far as it was encrypted ahead and kept.
        const qsizetype inFile = ahead ? ahead->sectionBytesInFile() : 0;
        file->write(0, sealed.sectionTable);
        const qint64 contentAt = sealed.sectionTable.size();
        file->write(contentAt + inFile, QByteArrayView(sealed.contentSection).sliced(inFile));
        const qint64 historyAt = contentAt + sealed.contentSection.size();
        file->write(historyAt, sealed.history.section);
        const qint64 at = historyAt + sealed.history.section.size();
        AtomicWriteHooks hooks;
        // A chapter that could not be written fails the save before the file gets its text.
        hooks.beforeRename = [&chapterWritten](const QString &) {
            chapterWritten.waitForFinished();
        };
        sealed.content.file = file->commit(at, hooks);
        sealed.replaced = request.previousContent.file;
        return sealed;
    } catch (...) {
        // Nothing writes into the folder any more once this packing has ended.
        failureOf(chapterWritten);
        // What this packing was told changed is in no file: the next one reads the whole folder.
        if (watched.previousContent.changes)
            watched.previousContent.changes->forgetLastLook();
        // The folder now holds text the project file lacks, and chapters are written into it
        // without waiting for the disk: it is made durable before it is kept as the only copy.
        syncFileSystemOf(request.folder);
        throw;
    }
}

MrvProjectStore::SealedFolder MrvProjectStore::sealFolder(const PackRequest &request,
    const QList<MorvaneProjectBundle::Entry> &written, MrvSectionCipher::Ahead *ahead,
    const MrvZipArchive::Deflating &deflating)
{
    const MrvContainerCodec codec;
    const ProjectKey key(request.keyBytes);
    const ProjectWorkspace workspace(request.folder);

    SealedHistory history = request.previous;
    if (request.carryPrevious && history.isEmpty())
        history = historyOfFile(request.projectFile, key);
    // A carried section bound to another program's header takes the whole file under it.
    const QByteArray fileHeader = request.carryPrevious ? history.fileHeader : QByteArray();

    const SealedContent &previous = request.previousContent;
    const FolderChanges::Seen seen
        = previous.changes ? previous.changes->take() : FolderChanges::Seen {};
    // Unchanged since the last packing looked, which carried or sealed it from a whole reading.
    const bool historyAsSealed = !seen.historyChanged
        && request.previous.matches(request.previous.folderFingerprint, key);
    const bool walkHistory = !request.carryPrevious && !historyAsSealed;

    // ".git" is walked beside the reading of the content: neither waits on the other's calls.
    QFuture<QByteArray> walked;
    if (walkHistory) {
        walked = runWorker(QStringLiteral("morvane-history-walk"),
            [folder = request.folder] { return HistoryFolderFingerprint::of(folder); });
    }

    SealedContent sealedContent { {}, FileStamps::startReading(), previous.changes, {} };
    MorvaneProjectBundle content;
    QSet<QString> toRead = seen.files;
    for (const MorvaneProjectBundle::Entry &entry : written)
        toRead.remove(entry.path);
    if (seen.contentKnown && !previous.archive.sources.isEmpty()) {
        content = workspace.toContentBundle(previous.archive.sources, toRead);
        // The stamps of the files not read again are still those of the files as they were read.
        sealedContent.stamps = previous.stamps;
        for (const QString &path : seen.files)
            sealedContent.stamps.forget(path);
    } else {
        content = workspace.toContentBundle(
            [&](const QString &relative, const FileStamp &stamp) -> std::optional<QByteArray> {
                sealedContent.stamps.record(relative, stamp);
                if (!previous.stamps.stillAsRead(relative, stamp))
                    return std::nullopt;
                return previous.archive.sources.bytesAt(relative);
            });
    }
    if (!written.isEmpty()) {
        content = MorvaneProjectBundle(content.entries() + written);
        for (const MorvaneProjectBundle::Entry &entry : written)
            sealedContent.stamps.forget(entry.path);
    }
    MrvContainerCodec::validateForWriting(content);
    const QByteArray contentSection
        = codec.sealSection(content.entries(), MrvContainerCodec::Section::content, key, fileHeader,
            previous.archive, sealedContent.archive, ahead, deflating);

    if (walkHistory) {
        const QByteArray before = walked.result();
        if (!request.previous.matches(before, key)) {
            // Its files are listed only now that they are needed: most packings carry the
            // history over, and listing thousands of objects costs more than the walk itself.
            QStringList files;
            HistoryFolderFingerprint::of(request.folder, &files);
            QByteArray section = HistorySection::seal(workspace, key, request.previous, files);
            // Changed while it was read (a commit running beside us): seal what was read, and
            // let the next packing seal it again.
            const QByteArray after = HistoryFolderFingerprint::of(request.folder);
            history = { std::move(section), before == after ? before : QByteArray(),
                SealedHistory::digestOf(key), {} };
        }
    }
    return { MrvContainerCodec::sectionTable(contentSection.size(), fileHeader), contentSection,
        history, sealedContent, {} };
}

QFuture<void> MrvProjectStore::saveWorkspaceToUserSelectedFile(const ProjectWorkspace &workspace,
    const QString &projectFile, const ProjectKey &key, const std::optional<ChapterWrite> &chapter,
    const MrvZipArchive::Deflating &deflating) const
{
    ProjectWriteQueue *queue = &ProjectWriteQueue::of(workspace.root());
    const QString file = QFileInfo(projectFile).absoluteFilePath();
    const QString target = file + u'\n' + QString::fromLatin1(SealedHistory::digestOf(key).toHex());
    // A packing that writes a chapter, or tells how far it has gone, has a turn of its own; a
    // later one without may join it.
    if (std::shared_ptr<SharedOutcome> joined = queue->joinablePack(target);
        joined && !chapter && !deflating)
        return joined->copy();

    auto packed = std::make_shared<SharedOutcome>();
    queue->setJoinablePack(target, packed);
    const QString folder = workspace.root();
    const auto enqueue = [=](QFuture<void> gate) {
        const std::exception_ptr restoreFailure = failureOf(gate);
        const QFuture<void> done = queue->enqueuePacking(file, [=]() -> QFuture<void> {
            // From here on the folder is being read: a later request needs a packing of its own.
            queue->clearJoinablePack(target);
            PackRequest request { folder, file, key.rawBytes(), queue->sealedHistory(), false,
                queue->sealedContent() };
            if (restoreFailure) {
                // Without a section kept from opening, the worker reads the one the file holds.
                qCWarning(lcProject).noquote()
                    << "Сохранение без восстановленной истории: в файл записана прежняя история";
                request.previous = queue->pinnedHistory();
                request.carryPrevious = true;
            }
            QElapsedTimer clock;
            clock.start();
            return deliveredTo(queue,
                runWorker(QStringLiteral("morvane-project-pack"),
                    [request, chapter, deflating] {
                        return packFolder(request, chapter, deflating);
                    }))
                .andThen([queue, restoreFailure, file, clock](const SealedFolder &sealed) {
                    if (!restoreFailure)
                        queue->setSealedHistory(sealed.history);
                    else
                        queue->setPinnedHistory(sealed.history);
                    queue->setSealedContent(sealed.content);
                    queue->freeReplacedFile(sealed.replaced);
                    // Writing the line out costs a tenth of a millisecond, which neither the window
                    // thread nor the caller waiting for the save has to spend.
                    queue->afterReport([line = "Проект сохранён в " + QFileInfo(file).fileName()
                                               + " за " + QString::number(clock.elapsed())
                                               + " мс"] { qCInfo(lcProject).noquote() << line; });
                });
        });
        forward(done, packed, queue);
    };
    // Most packings find the history long restored: they take their place in the write order at
    // once, behind what was asked for before them, instead of a turn of the event loop later.
    QFuture<void> gate = WorkspaceHistoryRestore::whenReady(folder);
    if (gate.isFinished())
        enqueue(gate);
    else
        deliveredTo(queue, gate).andThen(enqueue);
    return packed->copy();
}

QFuture<void> MrvProjectStore::saveToUserSelectedFile(
    const MorvaneProjectBundle &bundle, const QString &projectFile, const ProjectKey &key) const
{
    return runWorker(QStringLiteral("morvane-mrv-encode"),
        [codec = m_codec, bundle, projectFile, key] {
            writeFileAtomically(projectFile, codec.encodeInPlace(bundle, key));
        });
}

} // namespace morvane
