/*
 * Builds the row for one task and the Russian texts shown for its values. A cell is a snapshot:
 * the constructor reads the task once, and the click handlers keep only the state they need from
 * it. Clicks change nothing in the cell itself; they are reported as signals, and a new status
 * shows only in a cell built from the changed task. Hovering is the one state that lives on, and
 * it drives both the archive button and the background.
 */
#include "features/tasks/presentation/task_card.h"

#include "core/text/russian_dates.h"
#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace morvane {

QString formatTaskDate(const QDateTime &date)
{
    return russianDayAndMonth(date.date());
}

QString taskPriorityLabel(BookTaskPriority priority)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // priority. Normal leaves the switch for the final return.
    switch (priority) {
    case BookTaskPriority::low:
        return QStringLiteral("Низкий");
    case BookTaskPriority::high:
        return QStringLiteral("Высокий");
    case BookTaskPriority::normal:
        break;
    }
    return QStringLiteral("Обычный");
}

QString taskStatusLabel(BookTaskStatus status)
{
    switch (status) {
    case BookTaskStatus::done:
        return QStringLiteral("Выполнено");
    case BookTaskStatus::archived:
        return QStringLiteral("В архиве");
    case BookTaskStatus::open:
        break;
    }
    return QStringLiteral("В работе");
}

// An open, high-priority task due on 5 March gives "5 марта · просрочено · Высокий" on 6 March.
// Once done it is no longer overdue, so the same task gives "5 марта · Высокий".
QString taskCellDetail(const BookTask &task, QDate today)
{
    QStringList parts;
    if (task.dueDate()) {
        if (task.isOverdue(today))
            parts.append(formatTaskDate(task.dueDate()->toDateTime())
                + QStringLiteral(" · просрочено"));
        else if (task.isDueToday(today))
            parts.append(QStringLiteral("сегодня"));
        else
            parts.append(formatTaskDate(task.dueDate()->toDateTime()));
    }
    if (task.priority() != BookTaskPriority::normal)
        parts.append(taskPriorityLabel(task.priority()));
    return parts.join(QStringLiteral(" · "));
}

TaskCell::TaskCell(const BookTask &task, QDate today, QWidget *parent)
    : QWidget(parent)
    , m_archive(new QPushButton)
{
    setObjectName(QStringLiteral("task-cell-") + task.id());
    setAccessibleName(QStringLiteral("Задача: ") + task.title());
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // An archived task counts as not done here: it gets the empty circle, and its tick chooses
    // done.
    const bool done = task.status() == BookTaskStatus::done;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 7, 10, 7);
    row->setSpacing(8);

    auto *tick = new QToolButton;
    tick->setObjectName(QStringLiteral("task-toggle-") + task.id());
    tick->setToolTip(done ? QStringLiteral("Вернуть в работу") : QStringLiteral("Отметить сделанной"));
    tick->setAccessibleName(tick->toolTip());
    tick->setIcon(QIcon(morvaneIconPixmap(done ? icons::kCheckCircle : icons::kCircle,
        done ? theme::kChangeAdded : theme::kSecondaryText, 20, devicePixelRatioF())));
    tick->setIconSize(QSize(20, 20));
    tick->setAutoRaise(true);
    // `done` is copied, so what the tick asks for is fixed when the cell is built.
    connect(tick, &QToolButton::clicked, this, [this, done] {
        emit statusChosen(done ? BookTaskStatus::open : BookTaskStatus::done);
    });
    row->addWidget(tick, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *title = new MorvaneElidedLabel(task.title(), 1);
    title->setObjectName(QStringLiteral("task-title"));
    title->setFont(theme::interfaceFont(13.5));
    title->setStruckOut(done);
    title->setColour(done ? theme::kSecondaryText : theme::kInk);
    column->addWidget(title);
    const QString detail = taskCellDetail(task, today);
    if (!detail.isEmpty()) {
        auto *line = new QLabel(detail);
        line->setObjectName(QStringLiteral("task-detail"));
        line->setFont(theme::interfaceFont(11.5));
        theme::setTextColour(*line, task.isOverdue(today) ? theme::kDanger : theme::kSecondaryText);
        column->addWidget(line);
    }
    // The stretch gives the texts all the width that the tick and the archive button leave.
    row->addLayout(column, 1);

    const bool archived = task.status() == BookTaskStatus::archived;
    m_archive->setText(archived ? QStringLiteral("Вернуть из архива") : QStringLiteral("В архив"));
    m_archive->setObjectName((archived ? QStringLiteral("task-unarchive-") : QStringLiteral("task-archive-"))
        + task.id());
    theme::applyButtonLook(*m_archive, theme::ButtonLook::text, 24);
    // Hidden explicitly, so showing the cell does not show the button too. While hidden it takes
    // no room in the row, and the title column is wider.
    m_archive->hide();
    connect(m_archive, &QPushButton::clicked, this, [this, archived] {
        emit statusChosen(archived ? BookTaskStatus::open : BookTaskStatus::archived);
    });
    row->addWidget(m_archive, 0, Qt::AlignVCenter);
}

void TaskCell::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    m_archive->show();
    update();
    QWidget::enterEvent(event);
}

void TaskCell::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_archive->hide();
    update();
    QWidget::leaveEvent(event);
}

// The position is checked because a press that began on the cell can be released outside it;
// dragging off the cell this way opens nothing.
void TaskCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit opened();
}

// Without hover nothing is painted, and whatever lies behind the cell shows through. The enter and
// leave handlers set the flag before they ask for this repaint.
void TaskCell::paintEvent(QPaintEvent *)
{
    if (!m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::kHoverFill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace morvane
