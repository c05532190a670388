/*
 * Shows the tasks as one scrolling list of cells under group headings, with a count of open tasks
 * in the header and a button that shows or hides the archive. The constructor builds the fixed
 * widgets once, and refresh() then clears the list and fills it again from the service. A status
 * chosen on a cell is only passed to the service, whose changed signal leads back to refresh(), so
 * the panel never edits a cell in place.
 */
#include "features/tasks/presentation/tasks_inspector.h"

#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_panel_header.h"
#include "core/ui/morvane_theme.h"
#include "features/tasks/application/tasks_service.h"
#include "features/tasks/presentation/task_card.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace morvane {
namespace {

enum class Group { overdue, today, coming, undated, done, archive };

// Status decides first, so a done or archived task never counts as overdue, whatever its day. For
// an open task with today the 10th, due the 9th is overdue, the 10th is today, the 11th is coming,
// and no day is undated.
Group groupOf(const BookTask &task, QDate today)
{
    switch (task.status()) {
    case BookTaskStatus::done:
        return Group::done;
    case BookTaskStatus::archived:
        return Group::archive;
    case BookTaskStatus::open:
        break;
    }
    const std::optional<QDate> due = task.dueDay();
    if (!due)
        return Group::undated;
    if (*due < today)
        return Group::overdue;
    return *due == today ? Group::today : Group::coming;
}

QString headingOf(Group group)
{
    switch (group) {
    case Group::overdue:
        return QStringLiteral("Просрочено");
    case Group::today:
        return QStringLiteral("Сегодня");
    case Group::coming:
        return QStringLiteral("Предстоящие");
    case Group::undated:
        return QStringLiteral("Без срока");
    case Group::done:
        return QStringLiteral("Сделано");
    case Group::archive:
        break;
    }
    // Reached for the archive alone. The switch has no default label, so a compiler can warn when
    // a new group is given no heading.
    return QStringLiteral("Архив");
}

QLabel *makeHeading(Group group)
{
    auto *heading = new QLabel(headingOf(group));
    heading->setObjectName(QStringLiteral("tasks-group-heading"));
    heading->setFont(theme::interfaceFont(11.5, QFont::ExtraBold));
    heading->setContentsMargins(8, 10, 0, 2);
    theme::setTextColour(
        *heading, group == Group::overdue ? theme::kDanger : theme::kSecondaryText);
    return heading;
}

} // namespace

TasksInspector::TasksInspector(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_header(new MorvanePanelHeader(icons::kTask, QStringLiteral("Задачи"),
          QStringLiteral("Новая задача"), QStringLiteral("create-task")))
    , m_empty(new QLabel(QStringLiteral(
          "Поставьте себе первую задачу — с приоритетом и сроком, чтобы книга двигалась.")))
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
    , m_toggleArchive(new QPushButton)
{
    QVBoxLayout *column = startSectionColumn(*this, m_header, m_inputs.onCreate);

    styleSectionEmptyState(m_empty, QStringLiteral("tasks-empty"));
    column->addWidget(m_empty);

    auto *scroll = new QScrollArea;
    setUpSectionList(*scroll, m_list, QStringLiteral("tasks-list"));
    m_listLayout->setContentsMargins(8, 0, 8, 8);
    m_listLayout->setSpacing(2);
    column->addWidget(scroll, 1);

    m_toggleArchive->setObjectName(QStringLiteral("toggle-archived-tasks"));
    theme::applyButtonLook(*m_toggleArchive, theme::ButtonLook::text, 30);
    // The flag changes before refresh(), which reads it both for the button's text and for leaving
    // out the archive group.
    connect(m_toggleArchive, &QPushButton::clicked, this, [this] {
        m_showArchive = !m_showArchive;
        refresh();
    });
    auto *foot = new QHBoxLayout;
    foot->setContentsMargins(12, 4, 12, 10);
    foot->addWidget(m_toggleArchive);
    foot->addStretch(1);
    column->addLayout(foot);

    // Without a service there is nothing to follow, and refresh() below then shows the empty
    // state.
    if (m_inputs.tasks)
        connect(m_inputs.tasks, &WorkspaceTasksService::changed, this, &TasksInspector::refresh);
    refresh();
}

void TasksInspector::refresh()
{
    clearSectionList(*m_listLayout);
    const QList<BookTask> tasks
        = m_inputs.tasks ? m_inputs.tasks->listTasks(true) : QList<BookTask>();
    // Read once per refresh, so that all the tasks are grouped and drawn against the same day even
    // around midnight.
    const QDate today = m_inputs.tasks ? m_inputs.tasks->today() : QDate::currentDate();
    qsizetype open = 0;
    for (const BookTask &task : tasks)
        open += task.status() == BookTaskStatus::open;
    // With no open task the header gets an empty text, not a zero.
    m_header->setCount(open > 0 ? QString::number(open) : QString());
    // Depends on the whole list, not on the visible groups: a hidden archived task is enough to
    // keep the hint away.
    m_empty->setVisible(tasks.isEmpty());
    m_toggleArchive->setText(
        m_showArchive ? QStringLiteral("Скрыть архив") : QStringLiteral("Показать архив"));

    // The order here is the order on screen. Each shown group walks the whole list again, so tasks
    // keep the list's own order within their group.
    for (Group group : { Group::overdue, Group::today, Group::coming, Group::undated, Group::done,
             Group::archive }) {
        if (group == Group::archive && !m_showArchive)
            continue;
        bool headed = false;
        for (const BookTask &task : tasks) {
            if (groupOf(task, today) != group)
                continue;
            // The heading is made at the first match, so a group without tasks gets none.
            if (!headed) {
                m_listLayout->addWidget(makeHeading(group));
                headed = true;
            }
            auto *cell = new TaskCell(task, today);
            const QString id = task.id();
            // Captures a copy of the task, because the list it comes from ends with this call.
            connect(cell, &TaskCell::opened, this, [this, task] {
                if (m_inputs.onOpen)
                    m_inputs.onOpen(task);
            });
            connect(cell, &TaskCell::statusChosen, this, [this, id](BookTaskStatus status) {
                if (m_inputs.tasks)
                    m_inputs.tasks->setStatus(id, status);
            });
            m_listLayout->addWidget(cell);
        }
    }
    m_listLayout->addStretch(1);
}

} // namespace morvane
