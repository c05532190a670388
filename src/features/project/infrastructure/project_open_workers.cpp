/*
 * Brings a project file into a working folder, the content and the version history apart. Content
 * is either unpacked whole, or decoded by openContentInPlace(), written in shares by
 * unpackPartInPlace() and joined by finishContent(), which needs the results of all shares.
 * History is restored by a worker of its own, and its outcome is handed to the folder's write
 * queue, which keeps the sealed section for later packings.
 */
#include "features/project/infrastructure/project_open_workers.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
#include "core/base/morvane_exception.h"
#include "features/history/infrastructure/git_temporaries.h"
#include "features/project/domain/error_text.h"
#include "features/project/infrastructure/history_folder_fingerprint.h"
#include "features/project/infrastructure/mrv_container_codec.h"
#include "features/project/infrastructure/mrv_file_parts.h"
#include "features/project/infrastructure/project_workspace.h"
#include "features/project/infrastructure/project_write_queue.h"
#include "features/project/infrastructure/sealed_history.h"
#include "features/project/infrastructure/workspace_history_restore.h"

#include <QElapsedTimer>
#include <QHash>

namespace morvane {
namespace {

// What the history worker hands to its continuation. A failure travels as data beside the section
// already read; thrown straight from the worker, it would leave the continuation nothing to pin.
struct HistoryOutcome
{
    qint64 elapsedMs = 0;
    SealedHistory history;
    std::exception_ptr failure;
};

} // namespace

QFuture<ProjectOpenWorkers::Unpacked> ProjectOpenWorkers::unpackContent(
    const QString &projectFile, const QString &folder, const ProjectKey &key)
{
    // The worker gets its own copy of the bytes and builds a key from them, since the caller's
    // `key` is only a reference and may be gone by the time the worker runs.
    const QByteArray keyBytes = key.rawBytes();
    return runWorker(QStringLiteral("morvane-project-open"), [projectFile, folder, keyBytes] {
        return unpackContentInPlace(projectFile, folder, ProjectKey(keyBytes));
    });
}

ProjectOpenWorkers::Unpacked ProjectOpenWorkers::unpackContentInPlace(
    const QString &projectFile, const QString &folder, const ProjectKey &key)
{
    Unpacked unpacked;
    QMap<QString, qint64> &timing = unpacked.timing;
    QElapsedTimer clock;
    clock.start();
    const MrvFileParts::Content part = MrvFileParts::readContent(projectFile);
    timing.insert(QStringLiteral("readMs"), clock.elapsed());
    timing.insert(QStringLiteral("fileBytes"), part.fileSize);
    timing.insert(QStringLiteral("formatVersion"), part.formatVersion);
    const MorvaneProjectBundle content = MrvContainerCodec().decodeContent(
        part.bytes, key,
        [&timing](const QString &stage, auto spent) {
            // The count is divided by 1000 to fit a key ending in "Ms": 2500 is stored as 2.
            timing.insert(stage + QStringLiteral("Ms"), spent.count() / 1000);
        },
        &unpacked.content);
    // Restarted so that restoreMs leaves out the reading and decoding before it.
    clock.restart();
    ProjectWorkspace(folder).restoreFrom(content);
    timing.insert(QStringLiteral("restoreMs"), clock.elapsed());
    timing.insert(QStringLiteral("files"), content.size());
    return unpacked;
}

// Answers in one of two forms. With `archive` filled, nothing has been written to the folder yet
// and the parts must follow; with `whole` set, the content is already restored and finishContent()
// returns it as it is.
ProjectOpenWorkers::Opened ProjectOpenWorkers::openContentInPlace(
    const QString &projectFile, const QString &folder, const ProjectKey &key)
{
    Opened opened;
    QMap<QString, qint64> &timing = opened.timing;
    QElapsedTimer clock;
    clock.start();
    MrvFileParts::Content part = MrvFileParts::readContent(projectFile);
    timing.insert(QStringLiteral("readMs"), clock.elapsed());
    timing.insert(QStringLiteral("fileBytes"), part.fileSize);
    timing.insert(QStringLiteral("formatVersion"), part.formatVersion);
    std::optional<QByteArray> archive = MrvContainerCodec().openContentArchive(
        std::move(part.bytes), key, [&timing](const QString &stage, auto spent) {
            timing.insert(stage + QStringLiteral("Ms"), spent.count() / 1000);
        });
    if (archive) {
        opened.archive = std::move(*archive);
        return opened;
    }
    // The bytes were moved into the codec above, so this path reads the file again from the start.
    // The timings gathered so far are then replaced by those of the whole unpacking.
    opened.whole = unpackContentInPlace(projectFile, folder, key);
    opened.timing = opened.whole->timing;
    return opened;
}

// Unzips share `part` of `parts` and writes it into the folder at once. The files also stay in the
// result, because finishContent() builds the full content from them and looks for paths that occur
// in more than one place.
ProjectOpenWorkers::Part ProjectOpenWorkers::unpackPartInPlace(
    const QByteArray &archive, int part, int parts, const QString &folder)
{
    Part unpacked;
    QElapsedTimer clock;
    clock.start();
    unpacked.files
        = MrvZipArchive::readPart(archive, part, parts, &MrvContainerCodec::requireContentPath);
    unpacked.unzipMs = clock.restart();
    ProjectWorkspace(folder).restoreFrom(MorvaneProjectBundle(unpacked.files));
    unpacked.restoreMs = clock.elapsed();
    return unpacked;
}

ProjectOpenWorkers::Unpacked ProjectOpenWorkers::finishContent(
    const Opened &opened, const QList<Part> &parts, const QString &folder)
{
    // Nothing is left to join here, and `parts` is not looked at.
    if (opened.whole)
        return *opened.whole;
    Unpacked unpacked;
    unpacked.timing = opened.timing;
    QList<QList<MorvaneProjectBundle::Entry>> files;
    qint64 unzipMs = 0;
    qint64 restoreMs = 0;
    for (const Part &part : parts) {
        files.append(part.files);
        // The slowest part counts, not the sum: parts of 40, 55 and 30 ms are recorded as 55.
        unzipMs = std::max(unzipMs, part.unzipMs);
        restoreMs = std::max(restoreMs, part.restoreMs);
    }
    const MorvaneProjectBundle content
        = MrvContainerCodec().contentOfParts(opened.archive, files, &unpacked.content);
    // A path the archive holds twice keeps its last bytes, as a whole reading keeps them; the
    // parts wrote theirs each on its own.
    QHash<QString, int> written;
    // Counted over all parts together, since one part cannot see another's files. A path found in
    // parts 0 and 2 reaches 2 and is written again below from the joined content; a path counted
    // once is already right on disk.
    for (const QList<MorvaneProjectBundle::Entry> &part : std::as_const(files)) {
        for (const MorvaneProjectBundle::Entry &file : part)
            ++written[file.path];
    }
    QList<MorvaneProjectBundle::Entry> again;
    for (const MorvaneProjectBundle::Entry &file : content.entries()) {
        if (written.value(file.path) > 1)
            again.append(file);
    }
    // This has to come after all the parts have written, or a late part could put the older bytes
    // back.
    if (!again.isEmpty())
        ProjectWorkspace(folder).restoreFrom(MorvaneProjectBundle(again));
    unpacked.timing.insert(QStringLiteral("unzipMs"), unzipMs);
    unpacked.timing.insert(QStringLiteral("restoreMs"), restoreMs);
    unpacked.timing.insert(QStringLiteral("files"), content.size());
    return unpacked;
}

QFuture<qint64> ProjectOpenWorkers::restoreHistory(
    const QString &projectFile, const QString &folder, const ProjectKey &key)
{
    const QByteArray keyBytes = key.rawBytes();
    ProjectWriteQueue *queue = &ProjectWriteQueue::of(folder);
    QFuture<qint64> restored = deliveredTo(queue,
        runWorker(QStringLiteral("morvane-project-history"), [projectFile, folder, keyBytes] {
            HistoryOutcome outcome;
            QElapsedTimer clock;
            clock.start();
            const ProjectKey key(keyBytes);
            try {
                const std::optional<MrvFileParts::History> stored
                    = MrvFileParts::readHistory(projectFile);
                // Set ahead of the restore, so that an outcome whose restore throws carries the
                // digest too.
                outcome.history.keyDigest = SealedHistory::digestOf(key);
                if (stored) {
                    // Kept before anything can fail, so that a failed restore still has it,
                    // with the header it is bound to.
                    outcome.history.section = stored->section;
                    // The header is kept only when the codec cannot carry the section over from
                    // it. An empty fileHeader therefore tells the continuation below that the
                    // section may be reused as it is.
                    if (!MrvContainerCodec::canCarryHistoryFrom(stored->header))
                        outcome.history.fileHeader = stored->header;
                    MrvContainerCodec().restoreHistorySection(
                        stored->header, stored->section, key, folder);
                }
                // A file sealed by an earlier version may hold what libgit2 was writing then.
                // Without it the section is sealed again at the next packing.
                if (history::removeGitTemporaries(folder).isEmpty())
                    outcome.history.folderFingerprint = HistoryFolderFingerprint::of(folder);
            } catch (...) {
                // Nothing leaves the worker as an exception; the continuation throws in its place
                // once the queue has been told.
                outcome.failure = std::current_exception();
            }
            outcome.elapsedMs = clock.elapsed();
            return outcome;
        })).andThen([queue](const HistoryOutcome &outcome) {
        if (outcome.failure) {
            // Pinned before the throw below, which ends this continuation.
            queue->setPinnedHistory(outcome.history);
            // Every history operation of the folder fails with this, while saving the
            // text goes on and carries the history section the file had.
            QString reason = errorText(outcome.failure);
            // The reason goes inside brackets with a full stop after them, so its own dots are
            // cut: "abc..." becomes "(abc).".
            while (reason.endsWith(u'.'))
                reason.chop(1);
            QString message
                = QStringLiteral("Историю версий этого проекта не удалось открыть (%1).")
                      .arg(reason);
            // Added only when there is a history to keep. If readHistory() itself threw, the
            // outcome still holds its default history.
            if (!outcome.history.isEmpty())
                message += QStringLiteral(
                    " Текст книги сохраняется, а история в файле остаётся прежней.");
            throw MorvaneException(message);
        }
        // A section under another header is sealed again under ours at the next packing.
        if (outcome.history.fileHeader.isEmpty())
            queue->setSealedHistory(outcome.history);
        // Measured inside the worker, so time spent waiting for this continuation to run is not in
        // it.
        return outcome.elapsedMs;
    });
    // The registry gets the same future without its number, so a failure thrown above reaches
    // those who wait on the folder's task as well as the caller.
    WorkspaceHistoryRestore::registerTask(folder, QFuture<void>(restored));
    return restored;
}

} // namespace morvane
