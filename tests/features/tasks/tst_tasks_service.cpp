/*
 * Exercises the workspace task list from its JSON form up to the service that edits it. The first
 * two cases call the store's encode and decode directly; the rest go through a Workspace, which
 * lays a task list over a temporary folder, loads it and then builds the service on it. Edits are
 * awaited before their results are read back from the service, from the file's bytes, or from
 * both. Time comes from a clock the test sets by hand, so ids, stamps and sort order can be
 * compared exactly.
 */
#include "features/tasks/application/book_tasks.h"
#include "features/tasks/application/tasks_service.h"
#include "support/file_bytes.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace morvane;
using namespace morvane::test;

namespace {

using P = BookTaskPriority;
using S = BookTaskStatus;

const char *const kFile = "content/tasks.json";

// Waits through settle(), then hands out the stored value. For a void future the return is
// discarded at compile time, so one helper serves both kinds.
template <typename T> T settled(QFuture<T> future)
{
    settle(future);
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

QStringList titlesOf(const QList<BookTask> &tasks)
{
    QStringList titles;
    for (const BookTask &task : tasks)
        titles.append(task.title());
    return titles;
}

// The service is built on *tasks and is declared after it, so it is destroyed first. Its clock
// lambda captures this, so a Workspace has to stay at the address where it was built.
struct Workspace
{
    QTemporaryDir folder;
    std::unique_ptr<BookTasks> tasks;
    // 12:00 UTC on 10 March 2026.
    qint64 clock = 1773144000000000;
    std::unique_ptr<WorkspaceTasksService> service;

    // A null array, the default, leaves the folder without a tasks file, while an empty but
    // non-null one would write an empty file. The file has to be in place before load() reads it.
    explicit Workspace(const QByteArray &stored = {})
    {
        if (!stored.isNull())
            writeFileBytes(folder.filePath(kFile), stored);
        tasks = std::make_unique<BookTasks>(WorkspaceTasksStore(folder.path()));
        settled(tasks->load());
        // The clock is read through this at each call, so changing w.clock in a test moves the
        // time for the edits that follow.
        service = std::make_unique<WorkspaceTasksService>(
            *tasks, IdSources { [this] { return clock; }, {} });
    }
    QByteArray file() const { return readFileBytes(folder.filePath(kFile)); }
    BookTask create(const QString &title, P priority = P::normal,
        std::optional<QDate> due = std::nullopt)
    {
        return settled(service->createTask(
            title, priority, due ? std::optional(dueDateOf(*due)) : std::nullopt));
    }
};

} // namespace

class TestTasksService : public QObject
{
    Q_OBJECT

private slots:
    void fileKeepsKeysInOrderAndLeavesOutWhatIsNotSet()
    {
        const QList<BookTask> tasks = {
            BookTask("task-1-0", "Переписать пролог", P::high, S::done,
                dueDateOf(QDate(2026, 3, 1)), UtcTime::fromMicroseconds(1773144000123456),
                UtcTime::fromMicroseconds(1773144000000000)),
            BookTask("task-1-1", "Проверить имена", P::normal, S::open, std::nullopt,
                UtcTime::fromMicroseconds(1773144000000000), std::nullopt),
        };
        // Compared byte for byte, so the indent, the unescaped Cyrillic and the final newline all
        // count. A whole second is written as .000Z, while 1773144000123456 keeps its microseconds
        // as .123456Z. The second task has no due date and no completion time, and both keys are
        // absent rather than null.
        const QByteArray expected = R"({
  "schemaVersion": 1,
  "tasks": [
    {
      "id": "task-1-0",
      "title": "Переписать пролог",
      "priority": "high",
      "status": "done",
      "dueDate": "2026-03-01T00:00:00.000Z",
      "createdAt": "2026-03-10T12:00:00.123456Z",
      "completedAt": "2026-03-10T12:00:00.000Z"
    },
    {
      "id": "task-1-1",
      "title": "Проверить имена",
      "priority": "normal",
      "status": "open",
      "createdAt": "2026-03-10T12:00:00.000Z"
    }
  ]
}
)";
        QCOMPARE(WorkspaceTasksStore::encode(tasks), expected);
        QCOMPARE(WorkspaceTasksStore::decode(expected), tasks);
    }

    // One bad field costs only that field, while an entry without a usable title costs the entry.
    // In "a" the unknown priority and status become normal and open, and the unreadable dates are
    // left unset. "b" has a number for its title and the third entry is an array, so both are
    // dropped. The schema version 9 doesn't stop the reading.
    void readsWhatItCan()
    {
        const QByteArray file = R"({"schemaVersion": 9, "tasks": [
            {"id": "a", "title": "Неизвестные имена", "priority": "urgent", "status": "paused",
             "dueDate": "скоро", "createdAt": 5},
            {"id": "b", "title": 3},
            [],
            {"id": "c", "title": "Архив", "status": "archived", "completedAt": "2026-03-01T10:00:00Z"}
        ]})";
        const QList<BookTask> tasks = WorkspaceTasksStore::decode(file);
        QCOMPARE(tasks,
            QList<BookTask>({ BookTask("a", "Неизвестные имена", P::normal, S::open, std::nullopt,
                                  UtcTime(), std::nullopt),
                BookTask("c", "Архив", P::normal, S::archived, std::nullopt, UtcTime(),
                    UtcTime::fromMicroseconds(1772359200000000)) }));
    }

    void aDamagedFileIsKeptAside()
    {
        // Valid JSON, but "tasks" is an object where a list is expected, so nothing loads. The
        // original bytes must turn up unchanged in the .bak file once a new task has been saved.
        const QByteArray damaged = R"({"tasks": {"id": "task-1"}})";
        Workspace w(damaged);
        QVERIFY(w.service->listTasks(true).isEmpty());
        w.create("Новая");
        QCOMPARE(w.file(), WorkspaceTasksStore::encode(w.tasks->tasks()));
        QCOMPARE(readFileBytes(w.folder.filePath(QString(kFile) + ".bak")), damaged);
        QVERIFY(!createWorkspaceTasksStore(QString()));
    }

    // An id joins the clock's microseconds with a counter. Both tasks are created at the same
    // instant, so only the trailing 0 and 1 keep them apart.
    void createdTasksAreOpenWithCountedIds()
    {
        Workspace w;
        QSignalSpy changed(w.service.get(), &WorkspaceTasksService::changed);
        const BookTask first = w.create("Первая", P::high, QDate(2026, 3, 12));
        const BookTask second = w.create("Вторая");
        QCOMPARE(first.id(), QStringLiteral("task-1773144000000000-0"));
        QCOMPARE(second.id(), QStringLiteral("task-1773144000000000-1"));
        QCOMPARE(first.status(), S::open);
        QCOMPARE(first.createdAt(), UtcTime::fromMicroseconds(w.clock));
        QCOMPARE(first.dueDay(), QDate(2026, 3, 12));
        QVERIFY(!first.completedAt());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(w.file(), WorkspaceTasksStore::encode({ first, second }));
    }

    // Open tasks come before done ones, and archived ones are listed, last, only on request. Among
    // open tasks the earlier due day wins, then the higher priority, then the earlier creation; no
    // due day sorts after any. So "Вчера" leads despite its low priority, and "Без срока" closes
    // the open group despite its high one.
    void listingGroupsByStatusThenUrgency()
    {
        Workspace w;
        const QDate today(2026, 3, 10);
        const QString done = w.create("Сделанная, просроченная", P::high, today.addDays(-3)).id();
        w.create("Без срока", P::high);
        w.clock += 1;
        w.create("Сегодня, обычная", P::normal, today);
        const QString archived = w.create("В архиве", P::high, today.addDays(-9)).id();
        w.create("Вчера", P::low, today.addDays(-1));
        // Goes from one microsecond after the start to one before it, so the next task is the
        // older one although it is created later. Order of insertion alone would put the two
        // ordinary tasks for today the other way round.
        w.clock -= 2;
        w.create("Сегодня, обычная, старше", P::normal, today);
        w.create("Сегодня, высокая", P::high, today);
        QVERIFY(settled(w.service->setStatus(done, S::done)));
        QVERIFY(settled(w.service->setStatus(archived, S::archived)));
        QCOMPARE(titlesOf(w.service->listTasks()),
            QStringList({ "Вчера", "Сегодня, высокая", "Сегодня, обычная, старше",
                "Сегодня, обычная", "Без срока", "Сделанная, просроченная" }));
        QCOMPARE(titlesOf(w.service->listTasks(true)).constLast(), QStringLiteral("В архиве"));
    }

    // Done stamps the time, open clears it, archived keeps it; a cleared due day goes even when
    // one is given with it.
    void statusAndUpdates()
    {
        Workspace w;
        const QString id = w.create("Глава 3", P::normal, QDate(2026, 3, 20)).id();
        QVERIFY(settled(w.service->setStatus(id, S::done)));
        const UtcTime doneAt = UtcTime::fromMicroseconds(w.clock);
        QCOMPARE(w.service->getTask(id)->completedAt(), doneAt);
        // Moves time on so that a new stamp made on archiving would differ from doneAt.
        w.clock += 1000;
        QVERIFY(settled(w.service->setStatus(id, S::archived)));
        QCOMPARE(w.service->getTask(id)->completedAt(), doneAt);
        QVERIFY(settled(w.service->setStatus(id, S::open)));
        QVERIFY(!w.service->getTask(id)->completedAt());
        QVERIFY(!w.file().contains("completedAt"));

        // Arguments left as nullopt keep their old values: only the priority changes here.
        QVERIFY(settled(w.service->updateTask(id, std::nullopt, P::low, std::nullopt)));
        QCOMPARE(w.service->getTask(id)->title(), QStringLiteral("Глава 3"));
        QCOMPARE(w.service->getTask(id)->dueDay(), QDate(2026, 3, 20));
        QVERIFY(settled(w.service->updateTask(
            id, QString("Глава 4"), std::nullopt, dueDateOf(QDate(2026, 4, 1)), true)));
        const BookTask updated = *w.service->getTask(id);
        QCOMPARE(updated.title(), QStringLiteral("Глава 4"));
        QCOMPARE(updated.priority(), P::low);
        QVERIFY(!updated.dueDate());
        QCOMPARE(w.file(), WorkspaceTasksStore::encode({ updated }));

        // Replaces the file behind the service's back, so a write by any of the three refused
        // calls would show. The later delete of a real task writes the list held in memory, not
        // what the file says.
        QVERIFY(writeFileBytes(w.folder.filePath(kFile), "{}"));
        QVERIFY(!settled(w.service->setStatus("task-0", S::done)));
        QVERIFY(!settled(w.service->updateTask("task-0", QString("x"), std::nullopt, std::nullopt)));
        QVERIFY(!settled(w.service->deleteTask("task-0")));
        QCOMPARE(w.file(), QByteArray("{}"));
        QVERIFY(settled(w.service->deleteTask(id)));
        QCOMPARE(w.file(), WorkspaceTasksStore::encode({}));
    }
};

MORVANE_TEST(TestTasksService)
#include "tst_tasks_service.moc"
