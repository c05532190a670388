/*
 * Checks the manuscript figures against numbers worked out by hand. Chapters are counted one by
 * one and summed into a book, publishing measures are then derived from the book's totals, and
 * history entries are grouped into writing days for a chosen period. The day grouping depends on
 * the process time zone, which its test sets before building any local time. The last test watches
 * the controller's signal, so that choosing a period is announced only when it differs from the
 * current one.
 */
#include "features/history/domain/project_history.h"
#include "features/statistics/application/statistics_controller.h"
#include "features/statistics/domain/manuscript_statistics.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace morvane;

namespace {

using T = MorvaneBlockType;

// The moment may be in local time: it is turned into a UtcTime here, so the code under test has to
// convert back to find the calendar day. The other fields keep their defaults.
ProjectHistoryEntry entryAt(const QDateTime &moment, int added, int removed)
{
    ProjectHistoryEntry::Fields fields;
    fields.occurredAt = UtcTime::fromDateTime(moment);
    fields.wordsAdded = added;
    fields.wordsRemoved = removed;
    return ProjectHistoryEntry(fields);
}

} // namespace

class TestManuscriptStatistics : public QObject
{
    Q_OBJECT

private slots:
    // Counted by hand: label "Глава 1" (2 words, 7 characters), heading "Туман" (1, 5), paragraph
    // "Кто-то пришёл в 1912 году, а\u00a0потом — ушёл." (9 words: "Кто", "то", "пришёл", "в",
    // "1912", "году", "а", "потом", "ушёл"; 42 characters, 8 of them white space), a quote "«Нет.»"
    // (1, 6) and an empty paragraph.
    void countsAHandCountedChapter()
    {
        const MorvaneDocument chapter("c1", "Первая",
            { MorvaneBlock::plain("l", T::chapterLabel, "Глава 1"),
                MorvaneBlock::plain("h", T::heading, "Туман"),
                MorvaneBlock::plain("p", T::paragraph,
                    QStringLiteral("Кто-то пришёл в 1912 году, а\u00a0потом — ушёл.")),
                MorvaneBlock::plain("q", T::blockquote, "«Нет.»"),
                MorvaneBlock::plain("e", T::paragraph, "") });
        const ChapterStatistics counted = ChapterStatistics::fromDocument(chapter);
        QCOMPARE(counted.words, 13);
        // The final 4 stands for the breaks between the five blocks, one fewer than the blocks,
        // which gives 64 in all. The empty block adds no text but still brings a break.
        QCOMPARE(counted.characters, 7 + 5 + 42 + 6 + 0 + 4);
        // Block breaks are left out here as white space is: 6 + 5 + 34 + 6 = 51, where 34 is the
        // paragraph's 42 less its 8 spaces.
        QCOMPARE(counted.charactersWithoutSpaces, 6 + 5 + 34 + 6);
        QCOMPARE(counted.paragraphs, 2);
        QCOMPARE(counted.headings, 1);

        const MorvaneDocument small("c2", "Вторая",
            { MorvaneBlock::plain("a", T::paragraph, "кот"), MorvaneBlock::plain("b", T::paragraph, "дом") });
        const ManuscriptStatistics book = ManuscriptStatistics::fromDocuments({ chapter, small });
        QCOMPARE(book.chapters.at(1).words, 2);
        // Two words of three letters plus one break make 7; without the break it is 6.
        QCOMPARE(book.chapters.at(1).characters, 7);
        QCOMPARE(book.chapters.at(1).charactersWithoutSpaces, 6);
        QCOMPARE(book.words, 15);
        // Chapters are added up with no extra break between them: 64 + 7 = 71, so the second
        // chapter's share below is 7 / 71.
        QCOMPARE(book.characters, counted.characters + 7);
        QCOMPARE(book.paragraphs, 4);
        QCOMPARE(book.shareOf(book.chapters.at(1)), 7.0 / double(book.characters));

        const ManuscriptStatistics empty = ManuscriptStatistics::fromDocuments({});
        QCOMPARE(empty.words, 0);
        QVERIFY(empty.chapters.isEmpty());
        // With no characters in the book the share is 0.0 rather than a division by zero.
        QCOMPARE(empty.shareOf(counted), 0.0);
        QCOMPARE(empty.readingMinutes(), 0);
    }

    void publishingMeasures_data()
    {
        // The column types must equal the types streamed into each row and those returned by the
        // tested methods, hence the qint64 casts on plain numbers.
        QTest::addColumn<qint64>("characters");
        QTest::addColumn<qint64>("words");
        QTest::addColumn<QString>("sheets");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<double>("progress");
        QTest::addColumn<qint64>("remaining");
        // The rows fit 40000 characters to a sheet, 1800 to a page, 220 words to a minute and a
        // goal of 720000. Here 80000 / 1800 = 44.4 gives 44 pages, while the 221st word already
        // starts a second minute.
        QTest::newRow("two sheets") << qint64(80000) << qint64(221) << "2.00" << qint64(44)
                                    << qint64(2) << 80000.0 / 720000.0 << qint64(640000);
        // 2700 / 1800 = 1.5 goes up to 2 pages, and 0.0675 sheets is shown as 0.07.
        QTest::newRow("a half page rounds up") << qint64(2700) << qint64(220) << "0.07" << qint64(2)
                                               << qint64(1) << 2700.0 / 720000.0 << qint64(717300);
        // Beyond the goal, progress stops at 1.0 and the remainder at 0 instead of going negative.
        QTest::newRow("past the goal") << qint64(800000) << qint64(1) << "20.00" << qint64(444)
                                       << qint64(1) << 1.0 << qint64(0);
    }
    void publishingMeasures()
    {
        QFETCH(qint64, characters);
        QFETCH(qint64, words);
        ManuscriptStatistics statistics;
        statistics.characters = characters;
        statistics.words = words;
        QTEST(statistics.authorSheets(), "sheets");
        QTEST(statistics.typescriptPages(), "pages");
        QTEST(statistics.readingMinutes(), "minutes");
        QTEST(statistics.goalProgress(), "progress");
        QTEST(statistics.charactersRemaining(), "remaining");
    }

    // Calendar days in local time, also over the night the clocks go forward.
    void writingDaysCountCalendarDays()
    {
        // The zone has to be in place before the first QDateTime below is made; tzset makes the C
        // library read the changed variable.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const QDate today(2026, 3, 31);
        const auto local = [](QDate day, int hour) { return QDateTime(day, QTime(hour, 30)); };
        const QList<ProjectHistoryEntry> entries = {
            entryAt(local(QDate(2026, 3, 24), 23), 100, 1), // seven days ago: outside the week
            entryAt(local(QDate(2026, 3, 25), 0), 10, 2), // six days ago, right after midnight
            entryAt(local(QDate(2026, 3, 29), 3), 5, 0), // after the clocks went forward
            entryAt(local(QDate(2026, 3, 29), 22), 7, 4),
            entryAt(local(today, 9), 1, 1),
            entryAt(local(QDate(2026, 3, 2), 0), 1000, 0), // the 30th calendar day back
            entryAt(local(QDate(2026, 3, 1), 23), 5000, 0), // the 31st
        };
        // Turns each day into one line of text, so that a failed comparison shows dates and sums
        // together.
        const auto summary = [&](StatisticsPeriod period) {
            QStringList days;
            for (const WritingDay &day : writingDaysFromHistory(entries, period, today))
                days.append(QStringLiteral("%1 +%2 -%3").arg(day.day.toString(Qt::ISODate))
                                .arg(day.wordsAdded)
                                .arg(day.wordsRemoved));
            return days;
        };
        // The week includes today, so it runs from 25 to 31 March. The two entries of 29 March
        // merge into +12 -4, and days without entries are left out.
        QCOMPARE(summary(StatisticsPeriod::sevenDays),
            QStringList({ "2026-03-25 +10 -2", "2026-03-29 +12 -4", "2026-03-31 +1 -1" }));
        QCOMPARE(summary(StatisticsPeriod::today), QStringList({ "2026-03-31 +1 -1" }));
        // The 30 days begin on 2 March. That entry comes late in the input yet first in the
        // result, so days run from oldest to newest.
        QCOMPARE(summary(StatisticsPeriod::thirtyDays).constFirst(), QStringLiteral("2026-03-02 +1000 -0"));
        // Seven entries fall on six different days.
        QCOMPARE(summary(StatisticsPeriod::all).size(), 6);
    }

    void selectingThePeriodNotifiesOnChange()
    {
        StatisticsController controller;
        QSignalSpy changed(&controller, &StatisticsController::changed);
        // The controller starts with this period, so choosing it again must stay silent.
        controller.selectPeriod(StatisticsPeriod::all);
        QCOMPARE(changed.size(), 0);
        controller.selectPeriod(StatisticsPeriod::sevenDays);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(controller.period(), StatisticsPeriod::sevenDays);
    }
};

MORVANE_TEST(TestManuscriptStatistics)
#include "tst_manuscript_statistics.moc"
