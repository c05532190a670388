// One changed page of the book since the last fixation, as the workspace lists it, and the rows
// of the changes list: page rows under a heading for each run of one chapter, then the chapters
// that were deleted, and the chapters that cannot be read.
#pragma once

#include "features/project/domain/working_change.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace morvane {

struct PageChange
{
    QString chapterId;
    QString chapterTitle;
    // 1-based in the whole book.
    int bookPage = 1;
    // 0-based within the chapter.
    int pageIndex = 0;
    // Empty when the page has none.
    QString title;
    WorkingChangeKind kind = WorkingChangeKind::modified;
    bool operator==(const PageChange &) const = default;
};

struct WorkingChangeRow
{
    enum class Kind { heading, page, deletedChapter };
    Kind kind = Kind::page;
    // The chapter title for headings and deleted chapters.
    QString text;
    PageChange page;
    bool operator==(const WorkingChangeRow &) const = default;
};

// The deleted chapters among the working changes: kind deleted with a document id, in order; a
// chapter the book still lists but cannot read is none of them.
QList<WorkingChange> deletedChapters(const QList<WorkingChange> &changes);

// One line for each chapter whose text cannot be read, in order: "Главу «Пролог» не удалось
// прочитать: …", by its title where one is known.
QStringList unreadableChapterNotices(const QList<WorkingChange> &changes);

QList<WorkingChangeRow> workingChangeRows(
    const QList<PageChange> &pages, const QList<WorkingChange> &deleted);

} // namespace morvane
