#include "features/history/infrastructure/working_changes_reader.h"

#include "core/io/system_error_text.h"
#include "core/text/after_colon.h"
#include "features/history/domain/chapter_digest.h"
#include "features/history/infrastructure/git_workspace_repository.h"
#include "features/history/infrastructure/history_tracking_policy.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace morvane::history {
namespace {

std::optional<QByteArray> workingFileBytes(const QString &folder, const QString &path)
{
    QFile file(QDir(folder).filePath(path));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw GitEngineException(QStringLiteral("Не удалось прочитать файл проекта %1: %2")
                                         .arg(path, russianFileError(file)));
    return file.readAll();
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

std::optional<ChapterDigest> digestOf(const QString &path, const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        return digestChapter(*bytes);
    } catch (const ChapterTextException &error) {
        throw ChapterTextException(afterColon(path, error.message()));
    }
}

bool isChapterFile(const QString &path)
{
    return path.startsWith(kChapterDocumentsFolder) && path.endsWith(u".json");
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
    return WorkingChange(kind, named ? named->title : fileId,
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
        const std::optional<QByteArray> after = workingFileBytes(folder, path);
        if (before == after)
            continue;
        if (after)
            requireUtf8(path, *after);
        const WorkingChangeKind kind = !before ? WorkingChangeKind::added
                : !after                       ? WorkingChangeKind::deleted
                                               : WorkingChangeKind::modified;
        if (!isChapterFile(path)) {
            const std::optional<QString> notAChapter;
            changes.emplace_back(kind, path.section(u'/', -1), notAChapter);
            continue;
        }
        if (auto change = chapterChange(path, kind, digestOf(path, before), digestOf(path, after)))
            changes.append(*change);
    }
    return changes;
}

} // namespace morvane::history
