/*
 * Turns chapter texts into counts, sums them into the figures of a book and sorts history entries
 * into writing days. A book can be built from documents or from chapters counted elsewhere; both
 * ways end in fromChapters, so the totals are summed in one place. The derived measures are
 * computed from those totals on each call and keep no state.
 */
#include "features/statistics/domain/manuscript_statistics.h"

#include "core/text/code_points.h"
#include "core/text/white_space.h"
#include "features/history/domain/project_history.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <optional>

namespace morvane {

ChapterStatistics ChapterStatistics::fromDocument(const MorvaneDocument &document)
{
    ChapterStatistics statistics;
    statistics.id = document.id();
    statistics.title = document.title();
    const QList<MorvaneBlock> &blocks = document.blocks();
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const MorvaneBlock &block = blocks.at(i);
        const QString text = block.text();
        // Words never run across blocks: the line break between them parts them.
        statistics.words += wordCount(text);
        // The extra one is the line break before each later block: "ab" and "cde" give 2 + 4 = 6,
        // the length of the joined text. The size is in UTF-16 units.
        statistics.characters += text.size() + (i > 0 ? 1 : 0);
        for (QChar c : text)
            statistics.charactersWithoutSpaces += isWhiteSpace(c.unicode()) ? 0 : 1;
        if (block.type() == MorvaneBlockType::paragraph)
            ++statistics.paragraphs;
        else if (block.type() == MorvaneBlockType::heading)
            ++statistics.headings;
    }
    return statistics;
}

ManuscriptStatistics ManuscriptStatistics::fromDocuments(const QList<MorvaneDocument> &documents)
{
    QList<ChapterStatistics> chapters;
    chapters.reserve(documents.size());
    for (const MorvaneDocument &document : documents)
        chapters.append(ChapterStatistics::fromDocument(document));
    return fromChapters(std::move(chapters));
}

ManuscriptStatistics ManuscriptStatistics::fromChapters(QList<ChapterStatistics> chapters)
{
    ManuscriptStatistics statistics;
    for (const ChapterStatistics &chapter : chapters) {
        statistics.words += chapter.words;
        statistics.characters += chapter.characters;
        statistics.charactersWithoutSpaces += chapter.charactersWithoutSpaces;
        statistics.paragraphs += chapter.paragraphs;
        statistics.headings += chapter.headings;
    }
    // Moved only after the loop above has finished reading the list.
    statistics.chapters = std::move(chapters);
    return statistics;
}

QString ManuscriptStatistics::authorSheets() const
{
    return QString::number(double(characters) / 40000.0, 'f', 2);
}

qint64 ManuscriptStatistics::typescriptPages() const
{
    // 2,700 characters are 1.5 pages and show as 2.
    return qint64(std::round(double(characters) / 1800.0));
}

qint64 ManuscriptStatistics::readingMinutes() const
{
    // Adding 219 before the integer division rounds up: 0 words give 0 minutes, 1 to 220 give 1,
    // and 221 give 2.
    return (words + 219) / 220;
}

double ManuscriptStatistics::goalProgress() const
{
    return std::clamp(double(characters) / double(kGoalCharacters), 0.0, 1.0);
}

qint64 ManuscriptStatistics::charactersRemaining() const
{
    // Past the goal the difference is negative, and the clamp holds it at zero.
    return std::clamp(kGoalCharacters - characters, qint64(0), kGoalCharacters);
}

double ManuscriptStatistics::shareOf(const ChapterStatistics &chapter) const
{
    return characters > 0 ? double(chapter.characters) / double(characters) : 0.0;
}

QString groupedCount(qint64 count)
{
    const QString digits = QString::number(count);
    const qsizetype first = digits.startsWith(u'-') ? 1 : 0;
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const qsizetype left = digits.size() - i;
        // A space goes in where the digits left form whole groups: "1234567" gets one with 6 and
        // with 3 left. Comparing with first keeps "-123" from becoming "- 123".
        if (i > first && left % 3 == 0)
            grouped.append(u' ');
        grouped.append(digits.at(i));
    }
    return grouped;
}

QList<WritingDay> writingDaysFromHistory(
    const QList<ProjectHistoryEntry> &entries, StatisticsPeriod period, QDate today)
{
    std::optional<QDate> start;
    switch (period) {
    case StatisticsPeriod::thirtyDays:
        // Today is itself one of the thirty days, hence 29 back; the seven-day period goes back 6
        // for the same reason.
        start = today.addDays(-29);
        break;
    case StatisticsPeriod::sevenDays:
        start = today.addDays(-6);
        break;
    case StatisticsPeriod::today:
        start = today;
        break;
    case StatisticsPeriod::all:
        break;
    }
    // QMap keeps its keys sorted, so values() returns the days in ascending order.
    QMap<QDate, WritingDay> days;
    for (const ProjectHistoryEntry &entry : entries) {
        // Grouped by the local date, so an entry made shortly after midnight belongs to the new
        // day even where UTC still has the old one.
        const QDate day = entry.occurredAt().toDateTime().toLocalTime().date();
        if (start && day < *start)
            continue;
        WritingDay &total = days[day];
        total.day = day;
        total.wordsAdded += entry.wordsAdded();
        total.wordsRemoved += entry.wordsRemoved();
    }
    return days.values();
}

} // namespace morvane
