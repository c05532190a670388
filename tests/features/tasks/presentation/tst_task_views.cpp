// The tasks section and the task details sheet over a window: the groups and what a tick or
// archiving does, the due-day chips in calendar days, and that a blank title is never saved.
#include "features/tasks/application/book_tasks.h"
#include "features/tasks/application/tasks_service.h"
#include "features/tasks/presentation/task_card.h"
#include "features/tasks/presentation/task_details_sheet.h"
#include "features/tasks/presentation/tasks_inspector.h"
#include "support/future_wait.h"
#include "support/test_registry.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace morvane;
using namespace morvane::test;

namespace {

using P = BookTaskPriority;
using S = BookTaskStatus;

// 12:00 UTC on 10 March 2026.
constexpr qint64 kNow = 1773144000000000;
// The UTC day of kNow. Both have to move together, because the expected groups and dates are
// offsets from this day.
const QDate kToday(2026, 3, 10);

// Blocks the test until the future is done, then hands over its value. The constexpr test drops
// the return for a QFuture<void>, which has no result to give.
template <typename T> T settled(QFuture<T> future)
{
    settle(future);
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Finds the button by object name at any depth below root. A missing one marks the test as failed
// but returns from this helper only, so the caller runs on. click() needs no mouse position, but
// does nothing on a disabled button.
void click(QWidget *root, const QString &key)
{
    auto *button = root->findChild<QAbstractButton *>(key);
    QVERIFY2(button, qPrintable(key));
    button->click();
}

// A task store in a temporary folder with a service on a fixed clock. The order of the members
// matters: the folder must exist before the store takes its path, and the tasks before the service
// is built on them. Destruction runs the other way, so the folder goes last.
struct Tasks
{
    QTemporaryDir folder;
    BookTasks tasks { WorkspaceTasksStore(folder.path()) };
    WorkspaceTasksService service { tasks, IdSources { [] { return kNow; }, {} } };

    // Loading is finished here, before a test can add its first task.
    Tasks() { settled(tasks.load()); }
    // The due day is counted from kToday, so 5 means 15 March and -1 means 9 March; nullopt makes
    // a task without a due day. The returned id is what the object names of the task's buttons end
    // in.
    QString add(const QString &title, std::optional<int> dueInDays, S status = S::open,
        P priority = P::normal)
    {
        const std::optional<UtcTime> due = dueInDays
            ? std::optional(dueDateOf(kToday.addDays(*dueInDays)))
            : std::nullopt;
        const QString id = settled(service.createTask(title, priority, due)).id();
        // createTask takes no status, so any other one needs a second write, which is also waited
        // for.
        if (status != S::open)
            settled(service.setStatus(id, status));
        return id;
    }
};

// The visible rows of the section, top to bottom: "# heading" or "title | detail".
QStringList rows(QWidget &panel)
{
    QStringList shown;
    // The rows sit in the widget inside the scroll area, not in the scroll area itself.
    QWidget *list = panel.findChild<QScrollArea *>("tasks-list")->widget();
    // children() gives direct children only and also holds objects that aren't widgets, such as a
    // layout; the cast below filters those out. isHidden() looks at the widget's own state,
    // whatever its parents show.
    for (QObject *child : list->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget->isHidden())
            continue;
        if (widget->objectName() == "tasks-group-heading") {
            shown.append("# " + qobject_cast<QLabel *>(widget)->text());
            continue;
        }
        auto *detail = widget->findChild<QLabel *>("task-detail");
        // mid(8) cuts the first eight characters of the accessible name and leaves the title. If
        // the wording before the title changes length, this number must follow.
        shown.append(widget->accessibleName().mid(8) + (detail ? " | " + detail->text() : ""));
    }
    return shown;
}

} // namespace

class TestTaskViews : public QObject
{
    Q_OBJECT

private:
    // Parent of the panels and sheets under test, made anew for each test function.
    std::unique_ptr<QWidget> m_window;

private slots:
    // Qt Test calls this before each test function. The window must be really on screen, since the
    // tests ask isVisible(), which is false for any child of a window that isn't shown.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Also deletes any sheets still parented to the window, so the next test can't find them by
    // name.
    void cleanup() { m_window.reset(); }

    void datesAndLabels()
    {
        // The year is left out even when it isn't the current one.
        QCOMPARE(formatTaskDate(dueDateOf(QDate(2027, 1, 4)).toDateTime()), QStringLiteral("4 января"));
        // The date is read in UTC: at +03:00 this moment would already be 1 January.
        QCOMPARE(formatTaskDate(QDateTime(QDate(2026, 12, 31), QTime(23, 0), QTimeZone::utc())),
            QStringLiteral("31 декабря"));
        const auto task = [](int days, S status, P priority) {
            return BookTask("t", "t", priority, status, dueDateOf(kToday.addDays(days)),
                UtcTime(), std::nullopt);
        };
        // The parts are date, overdue mark and priority. Normal priority is not named, a done task
        // loses the overdue mark, and "сегодня" takes the place of the date. A task with none of
        // them yields an empty text.
        QCOMPARE(taskCellDetail(task(-1, S::open, P::high), kToday),
            QStringLiteral("9 марта · просрочено · Высокий"));
        QCOMPARE(taskCellDetail(task(-1, S::done, P::normal), kToday), QStringLiteral("9 марта"));
        QCOMPARE(taskCellDetail(task(0, S::open, P::low), kToday), QStringLiteral("сегодня · Низкий"));
        QCOMPARE(taskCellDetail(BookTask("t", "t", P::normal, S::open, std::nullopt, UtcTime(),
                                     std::nullopt),
                     kToday),
            QString());
    }

    void sectionGroupsAndTicks()
    {
        Tasks t;
        TasksInspector::Inputs inputs;
        inputs.tasks = &t.service;
        QStringList opened;
        inputs.onOpen = [&opened](const BookTask &task) { opened.append(task.title()); };
        // The panel is a local object with a parent. It is destroyed at the end of this function,
        // before cleanup() deletes the window, and so isn't deleted twice. The tasks, inputs and
        // list it uses are declared earlier and outlive it.
        TasksInspector panel(inputs, m_window.get());
        panel.resize(360, 700);
        panel.show();
        QVERIFY(panel.findChild<QWidget *>("tasks-empty")->isVisible());

        const QString archived = t.add("Старый план", -20, S::archived);
        // An archived task is enough to take the empty hint away, although no row is shown for it.
        QVERIFY(!panel.findChild<QWidget *>("tasks-empty")->isVisible());
        // Gives a delayed rebuild time to happen. An empty list would match at once, so retrying
        // the comparison would prove nothing.
        QTest::qWait(10);
        QCOMPARE(rows(panel), QStringList());

        const QString late = t.add("Переписать пролог", -1);
        t.add("Сверить имена", 0, S::open, P::high);
        t.add("Финал", 5);
        t.add("Название книги", std::nullopt);
        t.add("Карта города", -3, S::done);
        // The list may be rebuilt later from the event loop, so the comparison is repeated until
        // it holds or times out. The done task was due on 7 March, yet it stands under "Сделано"
        // and not among the overdue ones.
        QTRY_COMPARE(rows(panel),
            QStringList({ "# Просрочено", "Переписать пролог | 9 марта · просрочено", "# Сегодня",
                "Сверить имена | сегодня · Высокий", "# Предстоящие", "Финал | 15 марта",
                "# Без срока", "Название книги", "# Сделано", "Карта города | 7 марта" }));

        // Ticking the only overdue task empties its group, and the heading goes with it: the list
        // now starts at "Сегодня". The task keeps its date but loses the overdue mark.
        click(&panel, "task-toggle-" + late);
        QTRY_COMPARE(rows(panel).mid(0, 2), QStringList({ "# Сегодня", "Сверить имена | сегодня · Высокий" }));
        QVERIFY(rows(panel).contains("Переписать пролог | 9 марта"));
        QCOMPARE(t.service.getTask(late)->status(), S::done);

        auto *toggle = panel.findChild<QAbstractButton *>("toggle-archived-tasks");
        QCOMPARE(toggle->text(), QStringLiteral("Показать архив"));
        toggle->click();
        QCOMPARE(toggle->text(), QStringLiteral("Скрыть архив"));
        // Takes the last two rows. The lower bound of 0 keeps the start valid if the list holds
        // fewer than two rows while it is being rebuilt. Twenty days before 10 March is 18
        // February.
        QTRY_COMPARE(rows(panel).mid(qMax(0, int(rows(panel).size()) - 2)),
            QStringList({ "# Архив", "Старый план | 18 февраля" }));
        // A tick on an archived task makes it done, not open. It was the only archived one, so
        // that group disappears.
        click(&panel, "task-toggle-" + archived);
        QTRY_COMPARE(t.service.getTask(archived)->status(), S::done);
        QTRY_VERIFY(!rows(panel).contains("# Архив"));
        click(&panel, "task-archive-" + archived);
        QTRY_COMPARE(t.service.getTask(archived)->status(), S::archived);
        // Leaving the archive gives an open task, even though this one was done before it was
        // archived.
        click(&panel, "task-unarchive-" + archived);
        QTRY_COMPARE(t.service.getTask(archived)->status(), S::open);

        QWidget *cell = panel.findChild<QWidget *>("task-cell-" + late);
        // The click goes to the cell itself, near its top and halfway across, and must reach
        // onOpen before mouseClick returns, as the next line compares without waiting.
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 8));
        QCOMPARE(opened, QStringList({ "Переписать пролог" }));
        QCOMPARE(cell->findChild<QAbstractButton *>("task-toggle-" + late)->toolTip(),
            QStringLiteral("Вернуть в работу"));
    }

    // "Неделя" on 28 December is 4 January of the next year, kept as its midnight UTC.
    void newTaskSheet()
    {
        TaskDetailsSheetController controller = showTaskDetailsSheet(
            m_window.get(), std::nullopt, { 360, 40, 20 }, QDate(2026, 12, 28));
        // Taken before any click, so that the outcome of saving can be awaited below.
        QFuture<std::optional<TaskDetailsResult>> result = controller.result();
        QWidget *sheet = m_window->findChild<QWidget *>("task-details-sheet");
        QVERIFY(sheet);
        // Without a task there is nothing to delete or archive, so those buttons aren't created at
        // all.
        QVERIFY(!sheet->findChild<QWidget *>("delete-task-details"));
        QVERIFY(!sheet->findChild<QWidget *>("archive-task-details"));
        QVERIFY(sheet->findChild<QAbstractButton *>("task-details-due-none")->isChecked());
        auto *dueLabel = sheet->findChild<QLabel *>("task-details-due-label");
        // Visibility is asked relative to the sheet, so the state of the window around it doesn't
        // affect the answer.
        QVERIFY(!dueLabel->isVisibleTo(sheet));

        click(sheet, "task-details-due-week");
        QVERIFY(dueLabel->isVisibleTo(sheet));
        QCOMPARE(dueLabel->text(), QStringLiteral("Срок: 4 января"));
        QVERIFY(!sheet->findChild<QAbstractButton *>("task-details-due-none")->isChecked());
        click(sheet, "task-details-priority-high");

        // A title of white space only must leave the sheet open, with the chosen day and priority
        // kept for the second attempt.
        sheet->findChild<QPlainTextEdit *>("task-details-title")->setPlainText("  \n ");
        click(sheet, "save-task-details");
        QVERIFY(!controller.isClosed());
        sheet->findChild<QPlainTextEdit *>("task-details-title")->setPlainText(" Вычитать главу 3 ");
        click(sheet, "save-task-details");
        QVERIFY(settle(result));
        // The title comes back trimmed, and the day is 28 December plus seven days.
        QCOMPARE(result.result(),
            std::optional(TaskDetailsResult(SaveTaskDetailsResult {
                "Вычитать главу 3", P::high, dueDateOf(QDate(2027, 1, 4)) })));
    }

    // An existing task opens as it is; "Без срока" then takes its due day away for good.
    void existingTaskSheetAndItsResults()
    {
        Tasks t;
        const QString id = t.add("Сверить даты", 1, S::open, P::low);
        // A copy of the task as it was at first. It stays the same while the stored task changes,
        // and is passed to each later call.
        const BookTask task = *t.service.getTask(id);
        TaskDetailsSheetController controller
            = showTaskDetailsSheet(m_window.get(), task, { 360, 40, 20 }, kToday);
        QWidget *sheet = m_window->findChild<QWidget *>("task-details-sheet");
        QCOMPARE(sheet->findChild<QPlainTextEdit *>("task-details-title")->toPlainText(),
            QStringLiteral("Сверить даты"));
        QVERIFY(sheet->findChild<QAbstractButton *>("task-details-due-tomorrow")->isChecked());
        QCOMPARE(sheet->findChild<QLabel *>("task-details-due-label")->text(),
            QStringLiteral("Срок: 11 марта"));
        QFuture<std::optional<TaskDetailsResult>> result = controller.result();
        click(sheet, "task-details-due-none");
        click(sheet, "save-task-details");
        QVERIFY(settle(result));
        settle(applyTaskDetailsResult(t.service, task, *result.result()));
        // The saved result carries no due day, and that has to erase the stored one rather than
        // mean "unchanged".
        QVERIFY(!t.service.getTask(id)->dueDate());
        QCOMPARE(t.service.getTask(id)->priority(), P::low);

        settle(applyTaskDetailsResult(t.service, task, ArchiveTaskDetailsResult {}));
        QCOMPARE(t.service.getTask(id)->status(), S::archived);
        // A save result without a task creates a new one.
        settle(applyTaskDetailsResult(t.service, std::nullopt,
            SaveTaskDetailsResult { "Новая", P::normal, std::nullopt }));
        // The archived task and the new one: with true the list includes archived tasks.
        QCOMPARE(t.service.listTasks(true).size(), 2);
        settle(applyTaskDetailsResult(t.service, task, DeleteTaskDetailsResult {}));
        QVERIFY(!t.service.getTask(id));

        // The task is already gone from the store, but the sheet works from the value it is given
        // and doesn't need the service.
        TaskDetailsSheetController other
            = showTaskDetailsSheet(m_window.get(), task, { 360, 40, 20 }, kToday);
        QFuture<std::optional<TaskDetailsResult>> archived = other.result();
        // The first sheet may still be a child of the window, so the newest one is taken from the
        // end of the list.
        click(m_window->findChildren<QWidget *>("task-details-sheet").constLast(), "archive-task-details");
        QVERIFY(settle(archived));
        QCOMPARE(archived.result(), std::optional(TaskDetailsResult(ArchiveTaskDetailsResult {})));
    }
};

MORVANE_TEST(TestTaskViews)
#include "tst_task_views.moc"
