// What the structure navigation shows, computed from the workspace's inputs alone: the chapter
// rows with their numbers, first book pages and page counts, the book's metrics, page titles and
// where a dragged chapter lands.
#pragma once

#include "features/project/domain/working_change.h"
#include "features/workspace/domain/book_pagination.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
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
    // False while a chapter before it is counted by estimate: its first page is a guess then.
    bool firstPageCounted = true;
    // None when the chapter's page count is not known yet (or only estimated).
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
// the book's measurement does, and it is then no estimate). `estimated` names the chapters whose
// count is a guess until the book is measured.
NavigationOutline navigationOutline(const QList<NavigationChapter> &chapters,
    const std::optional<QString> &openChapterId, const QHash<QString, int> &pageCounts,
    int openPageCount, const QHash<QString, WorkingChangeKind> &changeKinds,
    const QSet<QString> &estimated = {});

// A word count as the metrics line shows it: 999, "1.5 тыс.", "12 тыс.".
QString compactNumber(qint64 count);
// "страница", "страницы" or "страниц" for the count.
QString pagesWord(qint64 count);
// A book page number as the author reads it: a guess (a chapter before it not measured yet) is
// marked as one, "≈1653", never shown as the page it may not be.
QString bookPageText(int page, bool counted);
// "1 523 слов"-style items of the metrics line: words, chapters, pages; a total that is a guess
// is marked as one.
QStringList navigationMetrics(qint64 words, int chapters, int totalPages, bool totalCounted = true);

// The titles of the open chapter's pages that have one, by 0-based page: a chapter of thousands
// of pages has few.
using NavigationPageTitles = QMap<int, QString>;

// The title of the open chapter's page at 0-based `index`: its own, trimmed, or "Страница " and
// its book page (bookPageText).
QString navigationPageTitle(
    const NavigationPageTitles &titles, int index, int firstBookPage, bool counted = true);

// Where a chapter dragged from `from` lands when dropped at the list's insertion point
// `insertion` (0 … count): its index in the final order.
int chapterDropTarget(int from, int insertion);

} // namespace morvane
