// The numbers of the statistics panel, counted on demand over the chapters the workspace hands
// over (the open chapter as it is being edited) and over the project history: words, characters,
// paragraphs and headings, the publishing measures derived from them, and the words written per
// calendar day. Nothing is stored.
#pragma once

#include "core/model/morvane_document.h"

#include <QDate>
#include <QList>
#include <QString>

namespace morvane {

class ProjectHistoryEntry;

// A chapter's text is its blocks' texts joined with one line break, so a block boundary counts
// as one character. A word is a maximal run of letters and digits.
class ChapterStatistics
{
public:
    static ChapterStatistics fromDocument(const MorvaneDocument &document);

    QString id;
    QString title;
    qint64 words = 0;
    qint64 characters = 0;
    qint64 charactersWithoutSpaces = 0;
    int paragraphs = 0;
    int headings = 0;

    bool operator==(const ChapterStatistics &) const = default;
};

class ManuscriptStatistics
{
public:
    static constexpr qint64 kGoalCharacters = 720000;

    static ManuscriptStatistics fromDocuments(const QList<MorvaneDocument> &documents);
    // The book of chapters counted already, in their order.
    static ManuscriptStatistics fromChapters(QList<ChapterStatistics> chapters);

    qint64 words = 0;
    qint64 characters = 0;
    qint64 charactersWithoutSpaces = 0;
    int paragraphs = 0;
    int headings = 0;
    QList<ChapterStatistics> chapters;

    // 40,000 characters to the sheet, with two decimals after a point: "2.00".
    QString authorSheets() const;
    // 1,800 characters to the page, halves rounded up.
    qint64 typescriptPages() const;
    // 220 words a minute, rounded up.
    qint64 readingMinutes() const;
    double goalProgress() const;
    qint64 charactersRemaining() const;
    // The chapter's part of the book's characters; 0 for an empty book.
    double shareOf(const ChapterStatistics &chapter) const;

    bool operator==(const ManuscriptStatistics &) const = default;
};

enum class StatisticsPeriod { all, thirtyDays, sevenDays, today };

struct WritingDay
{
    QDate day;
    qint64 wordsAdded = 0;
    qint64 wordsRemoved = 0;
    bool operator==(const WritingDay &) const = default;
};

// A count with an ordinary space before every group of three digits that ends it: "1 234 567".
QString groupedCount(qint64 count);

// One day per local calendar date that has history entries within the period (30, 7 or 1
// calendar days up to `today`, or all), ascending. Every kind of entry counts.
QList<WritingDay> writingDaysFromHistory(
    const QList<ProjectHistoryEntry> &entries, StatisticsPeriod period, QDate today);

} // namespace morvane
