// What the structure navigation shows, computed from the workspace's inputs alone: the chapter
// rows with their numbers, first book pages and page counts, the book's metrics, page titles and
// where a dragged chapter lands.
#pragma once

#include "features/project/domain/working_change.h"
#include "features/workspace/domain/book_pagination.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane {

struct NavigationChapter
{
    QString id;
    QString title;
    // Its file cannot be read: it keeps its place, and has no pages to show.
    bool unreadable = false;
    bool operator==(const NavigationChapter &) const = default;
};

// One row of the chapter list.
struct ChapterEntry
{
    QString id;
    QString title;
    // 1-based position in the book.
    int number = 0;
    int firstBookPage = 1;
    // None when the chapter's page count is not known yet.
    std::optional<int> pageCount;
    bool open = false;
    std::optional<WorkingChangeKind> changeKind;
    bool unreadable = false;
    bool operator==(const ChapterEntry &) const = default;
};

struct NavigationOutline
{
    QList<ChapterEntry> entries;
    // The chapter shown as open: the given one when it is in the book, else the first one; none
    // without a given open chapter.
    std::optional<QString> openChapterId;
    BookPagination pagination;
};

// The chapters a navigation shows when it is given none.
QList<NavigationChapter> builtInNavigationChapters();

// `openPageCount` above 0 replaces the page count of the open chapter (the editor knows it before
// the book's measurement does).
NavigationOutline navigationOutline(const QList<NavigationChapter> &chapters,
    const std::optional<QString> &openChapterId, const QHash<QString, int> &pageCounts,
    int openPageCount, const QHash<QString, WorkingChangeKind> &changeKinds);

// A word count as the metrics line shows it: 999, "1.5 тыс.", "12 тыс.".
QString compactNumber(qint64 count);
// "страница", "страницы" or "страниц" for the count.
QString pagesWord(qint64 count);
// "1 523 слов"-style items of the metrics line: words, chapters, pages.
QStringList navigationMetrics(qint64 words, int chapters, int totalPages);

// The titles of the open chapter's pages that have one, by 0-based page: a chapter of thousands
// of pages has few.
using NavigationPageTitles = QMap<int, QString>;

// The title of the open chapter's page at 0-based `index`: its own, trimmed, or "Страница " and
// its book page.
QString navigationPageTitle(const NavigationPageTitles &titles, int index, int firstBookPage);

// Where a chapter dragged from `from` lands when dropped at the list's insertion point
// `insertion` (0 … count): its index in the final order.
int chapterDropTarget(int from, int insertion);

} // namespace morvane
