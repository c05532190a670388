/*
 * Filters the working changes for deleted and for unreadable chapters, and flattens changed pages
 * and deleted chapters into list rows.
 */
#include "features/workspace/domain/page_change.h"

#include "features/project/domain/chapter_unreadable.h"

#include <optional>

namespace morvane {

QList<WorkingChange> deletedChapters(const QList<WorkingChange> &changes)
{
    QList<WorkingChange> deleted;
    for (const WorkingChange &change : changes) {
        if (change.kind() == WorkingChangeKind::deleted && change.documentId()
            && !change.isUnreadable())
            deleted.append(change);
    }
    return deleted;
}

QStringList unreadableChapterNotices(const QList<WorkingChange> &changes)
{
    QStringList notices;
    for (const WorkingChange &change : changes) {
        if (change.isUnreadable())
            notices.append(chapterUnreadableText(change.title(), *change.unreadableReason()));
    }
    return notices;
}

QList<WorkingChangeRow> workingChangeRows(
    const QList<PageChange> &pages, const QList<WorkingChange> &deleted)
{
    QList<WorkingChangeRow> rows;
    std::optional<QString> chapter;
    for (const PageChange &page : pages) {
        // Compares only with the previous page's chapter, so pages of A, A, B, A give the headings
        // A, B, A; one heading per chapter needs its pages passed in together.
        if (!chapter || *chapter != page.chapterId) {
            rows.append({ WorkingChangeRow::Kind::heading, page.chapterTitle, {} });
            chapter = page.chapterId;
        }
        rows.append({ WorkingChangeRow::Kind::page, QString(), page });
    }
    for (const WorkingChange &change : deleted)
        rows.append({ WorkingChangeRow::Kind::deletedChapter, change.title(), {} });
    return rows;
}

} // namespace morvane
