/*
 * Checks the rules of a single task without a store or window: display order, copying with
 * changes, due days and names. Tasks come from a small helper that leaves out whatever a case
 * doesn't need. A due day is kept as midnight UTC while today is a local date, so the day tests
 * switch the process time zone through a scope object that restores it on leaving.
 */
#include "features/tasks/domain/book_task.h"
#include "support/test_registry.h"

#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>
#include <ctime>

using namespace morvane;

// Lets a list of tasks serve as a test data column. The macro has to stand outside any namespace,
// hence the full type name.
Q_DECLARE_METATYPE(QList<morvane::BookTask>)

namespace {

using P = BookTaskPriority;
using S = BookTaskStatus;

// The id doubles as the title, so the sorted ids tell which task went where. created is in
// microseconds and only has to differ where age decides the order.
BookTask task(const QString &id, std::optional<QDate> due, P priority = P::normal,
    S status = S::open, qint64 created = 0)
{
    return BookTask(id, id, priority, status,
        due ? std::optional(dueDateOf(*due)) : std::nullopt, UtcTime::fromMicroseconds(created),
        std::nullopt);
}

// Runs with the machine's time zone set to `zone`, then puts the old one back.
class TimeZoneScope
{
public:
    // Both members read the old state before the body overwrites the variable. tzset is needed
    // after each change for the C library to notice it.
    explicit TimeZoneScope(const char *zone)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneScope()
    {
        // A variable that was unset must be removed again, not set to an empty value.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

// The text must be a valid ISO time, since the parsed optional is dereferenced unchecked.
UtcTime at(const char *isoWithOffset)
{
    return *UtcTime::parseIso(QString::fromLatin1(isoWithOffset));
}

} // namespace

class TestBookTask : public QObject
{
    Q_OBJECT

private slots:
    void displayOrder_data()
    {
        QTest::addColumn<QList<BookTask>>("tasks");
        QTest::addColumn<QStringList>("order");
        const QDate today(2026, 3, 10);
        QTest::newRow("overdue before due today")
            << QList<BookTask> { task("today", today), task("yesterday", today.addDays(-1)) }
            << QStringList { "yesterday", "today" };
        // Age decides only within one priority: "high" was created last (9) and still leads,
        // "normal-old" (2) precedes "normal-new" (5), and "low" is last despite being the oldest
        // (1).
        QTest::newRow("same day: higher priority, then older")
            << QList<BookTask> { task("low", today, P::low, S::open, 1),
                   task("normal-new", today, P::normal, S::open, 5),
                   task("high", today, P::high, S::open, 9),
                   task("normal-old", today, P::normal, S::open, 2) }
            << QStringList { "high", "normal-old", "normal-new", "low" };
        // Having a due day outweighs priority: even a low task 300 days away precedes a high one
        // without a day.
        QTest::newRow("without due day last")
            << QList<BookTask> { task("none-high", std::nullopt, P::high),
                   task("far", today.addDays(300), P::low), task("next", today.addDays(1)) }
            << QStringList { "next", "far", "none-high" };
        QTest::newRow("both without due day: priority")
            << QList<BookTask> { task("a", std::nullopt, P::low), task("b", std::nullopt, P::high) }
            << QStringList { "b", "a" };
    }
    void displayOrder()
    {
        QFETCH(QList<BookTask>, tasks);
        QFETCH(QStringList, order);
        const QDate today(2026, 3, 10);
        // std::sort needs a strict order, so the three-way result must be tested with < 0; with <=
        // 0 equal tasks would each come before the other.
        std::sort(tasks.begin(), tasks.end(), [today](const BookTask &a, const BookTask &b) {
            return compareBookTasks(a, b, today) < 0;
        });
        QStringList ids;
        for (const BookTask &t : tasks)
            ids.append(t.id());
        QCOMPARE(ids, order);
    }

    void copyWithClearsWinOverValues()
    {
        const BookTask original("task-1", "Сцена", P::high, S::done, dueDateOf(QDate(2026, 3, 1)),
            UtcTime::fromMicroseconds(7), UtcTime::fromMicroseconds(9));
        // Sets a new value and the clear flag for both dates at once; the flag must win, while
        // fields not mentioned keep their values.
        BookTaskChange change;
        change.dueDate = dueDateOf(QDate(2026, 4, 1));
        change.clearDueDate = true;
        change.completedAt = UtcTime::fromMicroseconds(11);
        change.clearCompletedAt = true;
        change.title = QStringLiteral("Другая сцена");
        const BookTask copy = original.copyWith(change);
        QCOMPARE(copy, BookTask("task-1", "Другая сцена", P::high, S::done, std::nullopt,
                           UtcTime::fromMicroseconds(7), std::nullopt));
        QCOMPARE(original.copyWith({}), original);
    }

    // A due day is the date the author chose, in any zone; "today" is the local date, counted in
    // calendar days also over the night the clocks go forward.
    void dueDaysAreCalendarDays()
    {
        const BookTask march1 = task("m", QDate(2026, 3, 1));
        QCOMPARE(march1.dueDate()->toIsoString(), QStringLiteral("2026-03-01T00:00:00.000Z"));
        for (const char *zone : { "America/Los_Angeles", "Asia/Vladivostok", "UTC" }) {
            // Lives for one round of the loop, so each zone is undone before the next. In Los
            // Angeles this midnight UTC is still 28 February, so dueDay() must not convert to
            // local time.
            TimeZoneScope scope(zone);
            QCOMPARE(march1.dueDay(), QDate(2026, 3, 1));
        }

        // Stays in force to the end of the function, because localDayOf below depends on it.
        TimeZoneScope berlin("Europe/Berlin");
        // 00:30 on 30 March in Berlin is still 29 March in UTC.
        const QDate today = localDayOf(at("2026-03-30T00:30:00+02:00"));
        QCOMPARE(today, QDate(2026, 3, 30));
        QVERIFY(task("t", QDate(2026, 3, 30)).isDueToday(today));
        QVERIFY(task("y", QDate(2026, 3, 29)).isOverdue(today));
        QVERIFY(!task("t", QDate(2026, 3, 30)).isOverdue(today));
        // The day before the clocks went forward, 23:59 local, is 28 March: the 29th is not due.
        const QDate saturday = localDayOf(at("2026-03-28T23:59:00+01:00"));
        QCOMPARE(saturday, QDate(2026, 3, 28));
        QVERIFY(!task("y", QDate(2026, 3, 29)).isOverdue(saturday));
        // Being done doesn't stop a task from being due today, but a done task is never overdue.
        QVERIFY(task("done", QDate(2026, 3, 30), P::normal, S::done).isDueToday(today));
        QVERIFY(!task("done", QDate(2026, 3, 1), P::normal, S::done).isOverdue(today));
    }

    void namesRoundTrip()
    {
        QCOMPARE(bookTaskPriorityName(P::high), "high");
        QCOMPARE(bookTaskStatusName(S::archived), "archived");
        QCOMPARE(bookTaskPriorityFromName("low"), P::low);
        // Names are matched with their case, and an unknown one gives nullopt instead of a
        // default.
        QCOMPARE(bookTaskStatusFromName("Done"), std::nullopt);
    }
};

MORVANE_TEST(TestBookTask)
#include "tst_book_task.moc"
