/*
 * Builds the chapter rows and the texts of the structure navigation. navigationOutline first
 * settles which chapter is open, then lets that chapter's own page count override the given one,
 * and only then builds the pagination from which the rows take their first pages. The other
 * functions stand alone: a built-in chapter list, formatters for counts, page numbers and titles,
 * and the index arithmetic of a chapter drop.
 */
#include "features/workspace/domain/navigation_outline.h"

#include "core/text/russian_plural.h"

namespace morvane {

QList<NavigationChapter> builtInNavigationChapters()
{
    return {
        { QStringLiteral("cover"), QStringLiteral("Обложка") },
        { QStringLiteral("foreword"), QStringLiteral("Предисловие") },
        { QStringLiteral("beginning"), QStringLiteral("За тихой дверью") },
        { QStringLiteral("garden"), QStringLiteral("Сад после дождя") },
        { QStringLiteral("letter"), QStringLiteral("Непрочитанное письмо") },
        { QStringLiteral("tea-party"), QStringLiteral("Чаепитие") },
        { QStringLiteral("return"), QStringLiteral("Возвращение") },
        { QStringLiteral("epilogue"), QStringLiteral("Эпилог") },
    };
}

NavigationOutline navigationOutline(const QList<NavigationChapter> &chapters,
    const std::optional<QString> &openChapterId, const QHash<QString, int> &pageCounts,
    int openPageCount, const QHash<QString, WorkingChangeKind> &changeKinds,
    const QSet<QString> &estimated)
{
    NavigationOutline outline;
    QStringList order;
    order.reserve(chapters.size());
    bool openIsInBook = false;
    for (const NavigationChapter &chapter : chapters) {
        order.append(chapter.id);
        openIsInBook = openIsInBook || (openChapterId && chapter.id == *openChapterId);
    }
    // An open chapter that is not in the book falls back to the first one; for an empty book
    // value(0) gives an empty string, which the next step turns into none.
    if (openChapterId)
        outline.openChapterId = openIsInBook ? *openChapterId : order.value(0);
    if (outline.openChapterId && outline.openChapterId->isEmpty())
        outline.openChapterId.reset();

    QHash<QString, int> counts = pageCounts;
    QSet<QString> guessed = estimated;
    // Has to precede the pagination, because the count shifts the chapters after it: with counts 3
    // and 5 and the first chapter open at 4 pages, the second starts at page 5 instead of 4.
    if (openPageCount > 0 && outline.openChapterId) {
        counts.insert(*outline.openChapterId, openPageCount);
        guessed.remove(*outline.openChapterId);
    }
    outline.pagination = BookPagination(order, counts, std::move(guessed));

    outline.entries.reserve(chapters.size());
    for (int i = 0; i < chapters.size(); ++i) {
        const NavigationChapter &chapter = chapters[i];
        ChapterEntry entry;
        entry.id = chapter.id;
        entry.title = chapter.title;
        entry.number = i + 1;
        entry.firstBookPage = outline.pagination.firstPageOf(chapter.id);
        entry.firstPageCounted = outline.pagination.firstPageIsCounted(chapter.id);
        // A chapter with a guessed count, or with none, still takes its place in the pagination
        // (one page when it has none), but its row gets no page count.
        if (const auto found = counts.constFind(chapter.id);
            found != counts.cend() && outline.pagination.isCounted(chapter.id))
            entry.pageCount = *found;
        entry.open = outline.openChapterId && chapter.id == *outline.openChapterId;
        entry.unreadable = chapter.unreadable;
        if (const auto kind = changeKinds.constFind(chapter.id); kind != changeKinds.cend())
            entry.changeKind = *kind;
        outline.entries.append(entry);
    }
    return outline;
}

QString compactNumber(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    const double thousands = double(count) / 1000.0;
    // One decimal below ten thousand, then whole thousands, rounded rather than cut: 1960 gives
    // "2.0 тыс." and 12700 gives "13 тыс.".
    return QString::number(thousands, 'f', thousands < 10 ? 1 : 0) + QStringLiteral(" тыс.");
}

QString pagesWord(qint64 count)
{
    return russianPlural(
        count, QStringLiteral("страница"), QStringLiteral("страницы"), QStringLiteral("страниц"));
}

QString bookPageText(int page, bool counted)
{
    return counted ? QString::number(page) : QStringLiteral("≈") + QString::number(page);
}

QStringList navigationMetrics(qint64 words, int chapters, int totalPages, bool totalCounted)
{
    // "1 глав" and "3 слов" are not Russian: counts below a thousand take their own form, and
    // "тыс." is always followed by "слов".
    const QString wordsWord = words < 1000
        ? russianPlural(words, QStringLiteral("слово"), QStringLiteral("слова"), QStringLiteral("слов"))
        : QStringLiteral("слов");
    return {
        compactNumber(words) + QLatin1Char(' ') + wordsWord,
        QString::number(chapters) + QLatin1Char(' ')
            + russianPlural(chapters, QStringLiteral("глава"), QStringLiteral("главы"),
                            QStringLiteral("глав")),
        bookPageText(totalPages, totalCounted) + QLatin1Char(' ') + pagesWord(totalPages),
    };
}

QString navigationPageTitle(
    const NavigationPageTitles &titles, int index, int firstBookPage, bool counted)
{
    // A page absent from the map yields an empty string, and so is treated like a title of spaces
    // alone.
    const QString own = titles.value(index).trimmed();
    // The index is 0-based, so index 2 in a chapter starting at book page 12 is named by page 14.
    return own.isEmpty() ? QStringLiteral("Страница ") + bookPageText(firstBookPage + index, counted)
                         : own;
}

int chapterDropTarget(int from, int insertion)
{
    // Taking the chapter out shifts the insertion points after it down by one: from 1, dropping at
    // 3 lands at 2, while dropping at 1 or 2 leaves it where it was.
    return insertion > from ? insertion - 1 : insertion;
}

} // namespace morvane
