/*
 * Connects the tasks of an open book to its screen: it creates the task objects, describes and
 * builds the panel, and runs the details sheet from opening to applying the answer. Whether
 * m_service was set in the constructor decides what the rest can do. openTaskDetails() is a
 * coroutine that may be started again while an earlier call still waits, so after its waits it
 * asks m_details whether its own turn is still the newest.
 */
#include "features/tasks/presentation/tasks_section.h"

#include "core/base/background.h"
#include "core/base/future_coroutine.h"
#include "features/project/domain/error_text.h"
#include "features/project/domain/project_session.h"
#include "features/tasks/application/book_tasks.h"
#include "features/tasks/application/tasks_service.h"
#include "features/tasks/infrastructure/workspace_tasks_store_io.h"
#include "features/tasks/presentation/task_details_sheet.h"
#include "features/tasks/presentation/tasks_inspector.h"
#include "features/workspace/application/book_screen.h"
#include "features/workspace/application/book_section_context.h"
#include "features/workspace/application/book_services.h"

namespace morvane {
namespace {

const QString kTasks = QStringLiteral("tasks");

} // namespace

TasksSection::TasksSection(BookSectionContext &book)
    : m_book(book)
{
    // Returning early here or below leaves m_service null. panel() tells the two cases apart:
    // without a session the section is offered disabled, with a session but no store it is not
    // offered.
    if (!book.bookSession())
        return;
    const auto store = createWorkspaceTasksStore(book.project().workspacePath());
    if (!store)
        return;
    m_tasks = book.services().add(
        QStringLiteral("tasks"), std::make_unique<BookTasks>(*store, book.persistHook()));
    book.showFileNotices(m_tasks->fileStore());
    m_service = book.services().add(
        QStringLiteral("tasks service"), std::make_unique<WorkspaceTasksService>(*m_tasks));
    // The load runs later, when the tasks may already be gone, so the callback holds a guarded
    // pointer and does nothing once it is null.
    QPointer<BookTasks> tasks(m_tasks);
    book.deferUntilShown([tasks] {
        if (tasks)
            tasks->load();
    });
}

std::optional<BookSection::Panel> TasksSection::panel() const
{
    // A book whose tasks cannot be reached shows no such section; the sample book offers it.
    if (m_book.bookSession() && !m_service)
        return std::nullopt;
    return Panel { .id = kTasks,
        .icon = kTasks,
        .label = QStringLiteral("Задачи"),
        .railPlace = 40,
        .enabled = m_service != nullptr };
}

QWidget *TasksSection::makePanelContent()
{
    if (!m_service)
        return nullptr;
    TasksInspector::Inputs inputs;
    inputs.tasks = m_service;
    inputs.onCreate = [this] { openTaskDetails(std::nullopt); };
    inputs.onOpen = [this](const BookTask &task) { openTaskDetails(task); };
    // Created without a parent, so the caller has to place it. m_inspector is a QPointer and turns
    // null when the widget is deleted.
    m_inspector = new TasksInspector(std::move(inputs));
    m_inspector->setObjectName(QStringLiteral("tasks-panel"));
    return m_inspector;
}

QFuture<void> TasksSection::openTaskDetails(std::optional<BookTask> task)
{
    BookScreen *screen = m_book.screen();
    if (!m_service || !screen)
        co_return;
    const DetailsSheetTurn::Turn turn = m_details.take();
    if (turn.replacedShown) {
        // The sheet taken away may have kept a draft of this very task: show the task with it.
        co_await awaitOn(this, postedEventsHandled(this));
        // Another request may have come in during the wait; the older one then gives up before
        // showing anything.
        if (!m_details.isNewest(turn))
            co_return;
        // The assignment inside the condition is meant: the caller's copy is replaced by the
        // current task, and a task that no longer exists ends the request.
        if (task && !(task = m_tasks->byId(task->id())))
            co_return;
    }
    // The panel has to be open and laid out first, because the sheet is placed beside its
    // geometry.
    if (screen->openSectionId() != kTasks) {
        screen->openSection(kTasks);
        co_await awaitOn(this, postedEventsHandled(this));
        if (!m_details.isNewest(turn))
            co_return;
    }

    const TaskDetailsSheetController sheet = showTaskDetailsSheet(screen->screenWidget(), task,
        screen->adjacentPanelGeometry(m_inspector), m_service->today());
    m_details.shown([sheet] { sheet.closeKeepingDraft(); });
    std::optional<TaskDetailsResult> result;
    // A cancelled sheet leaves result empty, which ends the request below without an error.
    try {
        result = co_await awaitOn(this, sheet.result());
    } catch (const OperationCanceledException &) { }
    // A replaced sheet can still answer. Its save is applied so that the written text is not lost,
    // while its other answers are dropped.
    m_details.answered(turn);
    // A sheet that another took the place of is done with, all but the text written in it.
    if (!result
        || (!m_details.isNewest(turn) && !std::holds_alternative<SaveTaskDetailsResult>(*result)))
        co_return;
    // The failure is shown to the user here, since the callers in makePanelContent() ignore the
    // returned future.
    try {
        co_await awaitOn(this, applyTaskDetailsResult(*m_service, task, *result));
    } catch (...) {
        m_book.showNotice(errorText(std::current_exception()));
    }
}

void TasksSection::closeSheets()
{
    m_details.closeAll();
}

QFuture<void> TasksSection::written()
{
    return storeWritten(m_tasks);
}

} // namespace morvane
