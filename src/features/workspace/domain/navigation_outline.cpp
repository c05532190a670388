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
    int openPageCount, const QHash<QString, WorkingChangeKind> &changeKinds)
{
    NavigationOutline outline;
    QStringList order;
    order.reserve(chapters.size());
    bool openIsInBook = false;
    for (const NavigationChapter &chapter : chapters) {
        order.append(chapter.id);
        openIsInBook = openIsInBook || (openChapterId && chapter.id == *openChapterId);
    }
    if (openChapterId)
        outline.openChapterId = openIsInBook ? *openChapterId : order.value(0);
    if (outline.openChapterId && outline.openChapterId->isEmpty())
        outline.openChapterId.reset();

    QHash<QString, int> counts = pageCounts;
    if (openPageCount > 0 && outline.openChapterId)
        counts.insert(*outline.openChapterId, openPageCount);
    outline.pagination = BookPagination(order, counts);

    outline.entries.reserve(chapters.size());
    for (int i = 0; i < chapters.size(); ++i) {
        const NavigationChapter &chapter = chapters[i];
        ChapterEntry entry;
        entry.id = chapter.id;
        entry.title = chapter.title;
        entry.number = i + 1;
        entry.firstBookPage = outline.pagination.firstPageOf(chapter.id);
        if (const auto found = counts.constFind(chapter.id); found != counts.cend())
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
    return QString::number(thousands, 'f', thousands < 10 ? 1 : 0) + QStringLiteral(" тыс.");
}

QString pagesWord(qint64 count)
{
    return russianPlural(
        count, QStringLiteral("страница"), QStringLiteral("страницы"), QStringLiteral("страниц"));
}

QStringList navigationMetrics(qint64 words, int chapters, int totalPages)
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
        QString::number(totalPages) + QLatin1Char(' ') + pagesWord(totalPages),
    };
}

QString navigationPageTitle(const NavigationPageTitles &titles, int index, int firstBookPage)
{
    const QString own = titles.value(index).trimmed();
    return own.isEmpty() ? QStringLiteral("Страница ") + QString::number(firstBookPage + index) : own;
}

int chapterDropTarget(int from, int insertion)
{
    return insertion > from ? insertion - 1 : insertion;
}

} // namespace morvane
