// The tasks of the open book's screen: the book's tasks (read once the book is shown) and their
// service, the tasks panel, and a task's details beside it. In the sample book the section is
// offered but cannot open.
#pragma once

#include "core/ui/details_sheet_turn.h"
#include "features/tasks/domain/book_task.h"
#include "features/workspace/application/book_section.h"

#include <QPointer>

#include <functional>

namespace morvane {

class BookSectionContext;
class BookTasks;
class TasksInspector;
class WorkspaceTasksService;

class TasksSection : public BookSection
{
public:
    explicit TasksSection(BookSectionContext &book);

    // None in the sample book or when the tasks' file could not be reached.
    BookTasks *tasks() const { return m_tasks; }
    WorkspaceTasksService *service() const { return m_service; }
    // The details sheet beside the tasks section, which opens first; none for a new task. A later
    // request wins over one still waiting.
    QFuture<void> openTaskDetails(std::optional<BookTask> task);

    std::optional<Panel> panel() const override;
    QWidget *makePanelContent() override;
    void closeSheets() override;
    QFuture<void> written() override;

private:
    BookSectionContext &m_book;
    BookTasks *m_tasks = nullptr;
    WorkspaceTasksService *m_service = nullptr;
    QPointer<TasksInspector> m_inspector;
    // The details sheet on screen, and which request for one is the newest.
    DetailsSheetTurn m_details;
};

} // namespace morvane
