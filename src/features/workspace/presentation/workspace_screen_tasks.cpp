// The book's tasks in the workspace: the tasks section and a task's details beside it.
#include "features/workspace/presentation/workspace_screen.h"
#include "features/workspace/presentation/workspace_screen_state.h"

#include "core/base/future_coroutine.h"
#include "core/ui/morvane_toast.h"
#include "features/project/domain/error_text.h"
#include "features/tasks/application/book_tasks.h"
#include "features/tasks/application/tasks_service.h"
#include "features/tasks/presentation/task_details_sheet.h"
#include "features/tasks/presentation/tasks_inspector.h"

namespace morvane {
namespace {

const QString kTasksSection = QStringLiteral("tasks");

} // namespace

// Without a tasks service nothing is installed, so the rail gets no tasks button from here.
void WorkspaceScreen::installTasksSection()
{
    if (!m_state->tasksService())
        return;
    installSection(kTasksSection,
                   {.icon = QStringLiteral("tasks"),
                    .label = QStringLiteral("Задачи"),
                    .content =
                        [this]() -> QWidget * {
                            TasksInspector::Inputs inputs;
                            inputs.tasks = m_state->tasksService();
                            inputs.onCreate = [this] { openTaskDetails(std::nullopt); };
                            inputs.onOpen = [this](const BookTask &task) { openTaskDetails(task); };
                            auto *inspector = new TasksInspector(std::move(inputs));
                            // openTaskDetails() looks the panel up by this name to place the sheet
                            // beside it; the two strings must stay the same.
                            inspector->setObjectName(QStringLiteral("tasks-panel"));
                            return inspector;
                        },
                    .closeSheets = [this] { closeTaskDetailsSheet(); }});
}

// Runs from closing an earlier sheet to storing the result of the new one, suspending several
// times on the way. The task is taken by value because it is still needed after those waits; none
// means a new task.
QFuture<void> WorkspaceScreen::openTaskDetails(std::optional<BookTask> task)
{
    if (!m_state->tasksService())
        co_return;
    // Every opening and closing takes a new number, and a call that finds another number after a
    // wait has been overtaken. If opening A took 1 and B took 2 during A's wait, A sees 1 against
    // 2 and stops.
    const int generation = ++m_taskDetailsGeneration;
    if (m_closeTaskDetails) {
        // The member is emptied before the closer runs, so the same sheet cannot be closed twice
        // through it.
        std::exchange(m_closeTaskDetails, {})();
        // The sheet taken away may have kept a draft of this very task: show the task with it.
        co_await awaitOn(this, nextTurn());
        if (generation != m_taskDetailsGeneration)
            co_return;
        // Reads the task afresh, since the caller's copy predates the draft; a task that is no
        // longer found ends the opening.
        if (task && !(task = m_state->tasks()->byId(task->id())))
            co_return;
    }
    if (m_openSection != kTasksSection) {
        openSection(kTasksSection);
        // The section's content has to exist before its geometry can place the sheet.
        co_await awaitOn(this, postedEventsHandled());
        if (generation != m_taskDetailsGeneration)
            co_return;
    }

    const auto *inspector = findChild<QWidget *>(QStringLiteral("tasks-panel"));
    const TaskDetailsSheetController sheet = showTaskDetailsSheet(
        this, task, adjacentPanelGeometry(inspector), m_state->tasksService()->today());
    m_closeTaskDetails = [sheet] { sheet.closeKeepingDraft(); };
    std::optional<TaskDetailsResult> result;
    try {
        result = co_await awaitOn(this, sheet.result());
    } catch (const OperationCanceledException &) {
    }
    // An overtaken call must leave the closer alone: by now it may belong to the newer sheet.
    if (generation == m_taskDetailsGeneration)
        m_closeTaskDetails = {};
    // A sheet that another took the place of is done with, all but the text written in it.
    if (!result
        || (generation != m_taskDetailsGeneration && !std::holds_alternative<SaveTaskDetailsResult>(*result)))
        co_return;
    try {
        co_await awaitOn(this, applyTaskDetailsResult(*m_state->tasksService(), task, *result));
    } catch (...) {
        showMorvaneToast(this, errorText(std::current_exception()));
    }
}

void WorkspaceScreen::closeTaskDetailsSheet()
{
    // Counted even when no sheet is up, so that an opening still waiting gives up instead of
    // showing its sheet after the section was left.
    ++m_taskDetailsGeneration;
    if (m_closeTaskDetails)
        std::exchange(m_closeTaskDetails, {})();
}

} // namespace morvane
