/*
 * Pins down the texts a RecentProject shows and the folder derived from its path. The date tests
 * pass both the opening time and "now", so the expected wording doesn't depend on when they run;
 * one further test uses the machine's own zone. The path tests are plain string cases mixing Unix
 * and Windows separators, and none of their files need to exist. Each data function fills the
 * table that the test of the same name reads row by row.
 */
#include "features/project/domain/recent_project.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTimeZone>

using namespace morvane;

namespace {

// A fixed offset of 10800 seconds, so the expected hours depend neither on the machine's zone nor
// on an installed time zone database.
const QTimeZone kMoscow(3 * 3600);

// Only the opening time matters to the label tests; the other fields are fillers.
RecentProject openedAt(const QDateTime &when)
{
    return RecentProject(QStringLiteral("p"), QStringLiteral("Книга"), QString(),
        QStringLiteral("/tmp/p.mrv"), UtcTime::fromDateTime(when));
}

RecentProject atPath(const QString &path)
{
    return RecentProject(QStringLiteral("p"), QStringLiteral("Книга"), QString(), path, {});
}

} // namespace

class TestRecentProject : public QObject
{
    Q_OBJECT

private slots:
    void openedAtLabel_data()
    {
        QTest::addColumn<QDateTime>("opened");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");

        const auto moscow = [](int y, int m, int d, int h, int min) {
            return QDateTime(QDate(y, m, d), QTime(h, min), kMoscow);
        };
        QTest::newRow("today, minutes padded")
            << moscow(2026, 5, 3, 9, 5) << moscow(2026, 5, 3, 18, 0) << "сегодня, 9:05";
        // Twenty minutes apart, yet "yesterday": calendar dates are compared, not elapsed hours.
        QTest::newRow("yesterday just before midnight")
            << moscow(2026, 5, 2, 23, 50) << moscow(2026, 5, 3, 0, 10) << "вчера, 23:50";
        // An opening time ahead of the clock gets today's wording with its own time, 14:30, though
        // its date is a day later.
        QTest::newRow("in the future reads as today")
            << moscow(2026, 5, 4, 14, 30) << moscow(2026, 5, 3, 12, 0) << "сегодня, 14:30";
        QTest::newRow("two days ago: date only")
            << moscow(2026, 5, 1, 12, 0) << moscow(2026, 5, 3, 12, 0) << "1 мая";
        QTest::newRow("eight days ago, same year")
            << moscow(2026, 4, 25, 8, 0) << moscow(2026, 5, 3, 12, 0) << "25 апр";
        // Only five days apart, but the calendar year differs, so the year is added.
        QTest::newRow("another year adds the year")
            << moscow(2024, 12, 28, 8, 0) << moscow(2026, 1, 2, 12, 0) << "28 дек 2024";
        // The check for yesterday comes before the one for another year; otherwise 31 December
        // seen on 1 January would show a date with its year.
        QTest::newRow("last year yesterday still reads as yesterday")
            << moscow(2025, 12, 31, 22, 0) << moscow(2026, 1, 1, 1, 0) << "вчера, 22:00";
        // 22:30 UTC is already the next day in Moscow: the calendar is the viewer's.
        QTest::newRow("day counted in the viewer's zone")
            << QDateTime(QDate(2026, 5, 2), QTime(22, 30), QTimeZone::utc())
            << moscow(2026, 5, 3, 10, 0) << "сегодня, 1:30";
    }

    void openedAtLabel()
    {
        QFETCH(QDateTime, opened);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        QCOMPARE(openedAt(opened).openedAtLabel(now), expected);
    }

    void openedAtLabelInLocalTime()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // The same instant as `now`, so the two can't fall on different sides of midnight.
        const QDateTime earlier = now;
        // The hour is left unpadded while the minute is filled to two digits with a zero, as in
        // 9:05.
        QCOMPARE(openedAt(earlier).openedAtLabel(now),
            QStringLiteral("сегодня, %1:%2")
                .arg(earlier.time().hour())
                .arg(earlier.time().minute(), 2, 10, QLatin1Char('0')));
    }

    void folderLabel_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mac home") << "/Users/anna/Books/novel.mrv"
                                  << "~/Books";
        QTest::newRow("linux home") << "/home/anna/Books/novel.mrv"
                                    << "~/Books";
        QTest::newRow("directly in home") << "/home/anna/novel.mrv"
                                          << "~";
        // The Windows separator is kept in the shortened label.
        QTest::newRow("windows home") << "C:\\Users\\anna\\Books\\novel.mrv"
                                      << "~\\Books";
        QTest::newRow("outside home") << "/Volumes/Disk/novel.mrv"
                                      << "/Volumes/Disk";
        // The home prefix counts only at the beginning of the path, so this one is shown in full
        // without its file name.
        QTest::newRow("home only at the start") << "/srv/home/anna/x.mrv"
                                                << "/srv/home/anna";
        QTest::newRow("letter case matters") << "/HOME/anna/x.mrv"
                                             << "/HOME/anna";
        QTest::newRow("bare name") << "novel.mrv"
                                   << "novel.mrv";
        // Cutting at the separator would leave an empty label, so the whole path is shown instead.
        // The folder lookup below gives nothing for the same path.
        QTest::newRow("only a leading separator") << "/novel.mrv"
                                                  << "/novel.mrv";
    }

    void folderLabel()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(atPath(path).folderLabel(), expected);
    }

    void containingFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty: nothing to open
        QTest::newRow("nested") << "/home/anna/Books/novel.mrv"
                                << "/home/anna/Books";
        QTest::newRow("windows") << "D:\\Книги\\роман.mrv"
                                 << "D:\\Книги";
        QTest::newRow("bare name") << "novel.mrv"
                                   << "";
        QTest::newRow("root only") << "/novel.mrv"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void containingFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // No folder is compared as an empty string, which lets the table hold plain strings.
        QCOMPARE(containingFolderOf(path).value_or(QString()), expected);
    }
};

MORVANE_TEST(TestRecentProject)
#include "tst_recent_project.moc"
