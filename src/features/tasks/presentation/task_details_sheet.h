// The sheet beside the tasks section that creates a task or edits one: its text, priority and due
// day, with deleting and archiving for a task that exists. It only reports what the author chose;
// applyTaskDetailsResult carries that out through the tasks service.
#pragma once

#include "core/ui/morvane_side_sheet.h"
#include "features/tasks/domain/book_task.h"

#include <QDate>
#include <QString>

#include <optional>
#include <variant>

namespace morvane {

class TasksService;

struct SaveTaskDetailsResult
{
    // Trimmed, never blank.
    QString title;
    BookTaskPriority priority = BookTaskPriority::normal;
    // Midnight UTC of the chosen day; none for "Без срока".
    std::optional<UtcTime> dueDate;
    bool operator==(const SaveTaskDetailsResult &) const = default;
};
struct ArchiveTaskDetailsResult
{
    bool operator==(const ArchiveTaskDetailsResult &) const = default;
};
struct DeleteTaskDetailsResult
{
    bool operator==(const DeleteTaskDetailsResult &) const = default;
};
using TaskDetailsResult
    = std::variant<SaveTaskDetailsResult, ArchiveTaskDetailsResult, DeleteTaskDetailsResult>;

using TaskDetailsSheetController = MorvaneSideSheetController<TaskDetailsResult>;

// None for `task` opens an empty sheet for a new task. `today` is the local date the due-day
// chips count from (the clock's when invalid). Without a window the controller is closed at once.
TaskDetailsSheetController showTaskDetailsSheet(QWidget *context,
    const std::optional<BookTask> &task, MorvaneSideSheetPlacement placement,
    QDate today = QDate());

// Creates the task, or updates it (a save without a due day removes the one it had), archives or
// deletes it. The future fails with the service's write error.
QFuture<void> applyTaskDetailsResult(
    TasksService &tasks, const std::optional<BookTask> &task, const TaskDetailsResult &result);

} // namespace morvane
