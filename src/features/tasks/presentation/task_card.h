// One task in the tasks section: the tick, the title (struck through once done), when it is due
// and how urgent it is; archiving on hover. Also the Russian labels of the task values.
#pragma once

#include "features/tasks/domain/book_task.h"

#include <QWidget>

#include <functional>

class QToolButton;
class QPushButton;

namespace morvane {

// "4 января": the day and the month's name, from the date's own calendar fields, no year.
QString formatTaskDate(const QDateTime &date);
QString taskPriorityLabel(BookTaskPriority priority);
QString taskStatusLabel(BookTaskStatus status);
// The line under a task's title: the due day ("сегодня", "5 марта", "5 марта · просрочено") and
// the priority unless it is normal, joined by " · "; empty when there is neither.
QString taskCellDetail(const BookTask &task, QDate today);

class TaskCell : public QWidget
{
    Q_OBJECT

public:
    TaskCell(const BookTask &task, QDate today, QWidget *parent = nullptr);

signals:
    void opened();
    void statusChosen(BookTaskStatus status);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_archive;
    bool m_hovered = false;
};

} // namespace morvane
