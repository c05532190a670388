#include "features/history/infrastructure/working_changes_reader.h"

#include "core/io/safe_path.h"
#include "core/io/system_error_text.h"
#include "features/history/domain/chapter_digest.h"
#include "features/history/infrastructure/git_workspace_repository.h"
#include "features/history/infrastructure/history_tracking_policy.h"
#include "features/project/domain/chapter_unreadable.h"
#include "features/project/infrastructure/project_workspace.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace morvane::history {
namespace {

bool isChapterFile(const QString &path)
{
    return path.startsWith(kChapterDocumentsFolder) && path.endsWith(u".json");
}

// A file of the working folder as it is now: none when it is gone; for a chapter that cannot be
// opened, why, in the author's words (the chapter alone fails, as its damage would).
struct WorkingFile
{
    std::optional<QByteArray> bytes;
    std::optional<QString> notOpened;
};

WorkingFile workingFile(const QString &folder, const QString &path)
{
    QFile file(QDir(folder).filePath(path));
    // Opened first: a file being replaced by a rename is, for a moment, reported as gone.
    if (!file.open(QIODevice::ReadOnly) && !file.exists())
        return {};
    if (!file.isOpen()) {
        if (isChapterFile(path)) {
            return { std::nullopt,
                chapterUnreadableReason(
                    ChapterUnreadableException::Cause::notOpened, russianFileError(file)) };
        }
        throw GitEngineException(QStringLiteral("Не удалось прочитать файл проекта %1: %2")
                                         .arg(path, russianFileError(file)));
    }
    return { file.readAll(), std::nullopt };
}

void requireUtf8(const QString &path, const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    if (decoder.hasError())
        throw GitEngineException(
                QStringLiteral("Файл проекта %1 не в кодировке UTF-8.").arg(path));
}

// None as well for a text that is no chapter: a chapter that cannot be read fails here alone,
// and the others are still listed.
std::optional<ChapterDigest> digestIfReadable(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        return digestChapter(*bytes);
    } catch (const ChapterTextException &) {
        return std::nullopt;
    }
}

// Why the chapter's text cannot be read, as every reading of that chapter tells the author,
// never in a parser's words.
QString unreadableReason(const QString &path, const QByteArray &bytes)
{
    try {
        ProjectWorkspace::decodeChapterFile(chapterIdOfPath(path), bytes);
    } catch (const ChapterUnreadableException &unreadable) {
        return unreadable.reason();
    } catch (const UnsafePathException &) {
    }
    return chapterUnreadableReason(ChapterUnreadableException::Cause::notAChapter);
}

std::optional<WorkingChange> chapterChange(const QString &path, WorkingChangeKind kind,
                                           const std::optional<ChapterDigest> &before,
                                           const std::optional<ChapterDigest> &after)
{
    const OrderedTexts noTexts;
    const OrderedTexts &beforePrints = before ? before->blockFingerprints : noTexts;
    const OrderedTexts &afterPrints = after ? after->blockFingerprints : noTexts;
    QSet<QString> added;
    QSet<QString> changed;
    QSet<QString> removed;
    for (const QString &id : afterPrints.ids) {
        if (!beforePrints.contains(id))
            added.insert(id);
        else if (beforePrints.value(id) != afterPrints.value(id))
            changed.insert(id);
    }
    for (const QString &id : beforePrints.ids) {
        if (!afterPrints.contains(id))
            removed.insert(id);
    }
    const QString beforeTitle = before ? before->title : QString();
    const QString afterTitle = after ? after->title : QString();
    const QList<QString> beforeOrder = before ? before->blockTexts.ids : QList<QString>();
    const QList<QString> afterOrder = after ? after->blockTexts.ids : QList<QString>();
    // Anchor marks, run splitting and block metadata do not show as a change.
    if (kind == WorkingChangeKind::modified && added.isEmpty() && changed.isEmpty()
        && removed.isEmpty() && beforeTitle == afterTitle && beforeOrder == afterOrder)
        return std::nullopt;

    const ChapterDigest *named = after ? &*after : before ? &*before : nullptr;
    const QString fileId = chapterIdOfPath(path);
    QMap<QString, QString> beforeTexts;
    QMap<QString, QString> beforeJson;
    if (before) {
        for (const QString &id : before->blockTexts.ids) {
            if (changed.contains(id) || !afterPrints.contains(id))
                beforeTexts.insert(id, before->blockTexts.value(id));
            if (changed.contains(id))
                beforeJson.insert(id, before->blockJson.value(id));
        }
    }
    // A file name means nothing to the author: a chapter no side names is listed as untitled.
    return WorkingChange(kind, named ? named->title : untitledChapterTitle(),
                         named && named->id ? *named->id : fileId, added, changed, beforeTexts,
                         beforeJson, QStringList(beforeOrder.begin(), beforeOrder.end()));
}

} // namespace

QList<WorkingChange> readWorkingChanges(const QString &folder)
{
    updateTrackingPolicy(folder);
    const auto repository = GitWorkspaceRepository::open(folder);
    const auto head = repository.headCommit();
    libgit2::Tree headTree;
    if (head)
        headTree = libgit2::make<libgit2::Tree>(git_commit_tree, head.get());
    const QSet<QString> indexed = repository.indexPaths();

    QStringList candidates = repository.statusPaths();
    QSet<QString> listed(candidates.begin(), candidates.end());
    for (const QString &path : editableSourcePaths(folder)) {
        if (!indexed.contains(path) && !listed.contains(path)) {
            candidates.append(path);
            listed.insert(path);
        }
    }

    QList<WorkingChange> changes;
    for (const QString &path : candidates) {
        const std::optional<QByteArray> before =
                headTree ? repository.fileBytes(headTree.get(), path) : std::nullopt;
        const WorkingFile working = workingFile(folder, path);
        const std::optional<QByteArray> &after = working.bytes;
        if (!working.notOpened && before == after)
            continue;
        const WorkingChangeKind kind = !before   ? WorkingChangeKind::added
                : !after && !working.notOpened ? WorkingChangeKind::deleted
                                               : WorkingChangeKind::modified;
        if (!isChapterFile(path)) {
            if (after)
                requireUtf8(path, *after);
            const std::optional<QString> notAChapter;
            changes.emplace_back(kind, path.section(u'/', -1), notAChapter);
            continue;
        }
        const std::optional<ChapterDigest> was = digestIfReadable(before);
        const std::optional<ChapterDigest> now = digestIfReadable(after);
        if (working.notOpened || (after && !now)) {
            // Its blocks are not known: it is listed by name, with why.
            changes.append(WorkingChange(kind, was ? was->title : untitledChapterTitle(),
                                         was && was->id ? *was->id : chapterIdOfPath(path))
                               .withUnreadableReason(working.notOpened
                                       ? *working.notOpened
                                       : unreadableReason(path, *after)));
            continue;
        }
        // A fixation that cannot be read is compared as no text: every block reads as new.
        if (auto change = chapterChange(path, kind, was, now))
            changes.append(*change);
    }
    return changes;
}

} // namespace morvane::history
