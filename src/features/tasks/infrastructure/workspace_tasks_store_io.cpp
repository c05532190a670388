/*
 * Translates the list of tasks to and from the JSON text of the project file and hands both
 * directions to the shared file store as plain functions. Encoding leaves out times a task does
 * not have, and decoding reads a missing time as none. Only a missing id or title drops an entry;
 * other fields fall back to a default.
 */
#include "features/tasks/infrastructure/workspace_tasks_store_io.h"

#include "core/model/project_json.h"
#include "features/project/application/project_file_json.h"

#include <QDir>

namespace morvane {
namespace {

Json encodeTask(const BookTask &task)
{
    Json object = Json::object();
    object["id"] = json::toStd(task.id());
    object["title"] = json::toStd(task.title());
    object["priority"] = bookTaskPriorityName(task.priority());
    object["status"] = bookTaskStatusName(task.status());
    if (task.dueDate())
        object["dueDate"] = json::toStd(task.dueDate()->toIsoString());
    object["createdAt"] = json::toStd(task.createdAt().toIsoString());
    if (task.completedAt())
        object["completedAt"] = json::toStd(task.completedAt()->toIsoString());
    return object;
}

std::optional<UtcTime> timeOf(const Json &object, const char *key)
{
    const auto text = json::optionalString(object, key);
    return text ? UtcTime::parseIso(*text) : std::nullopt;
}

std::optional<BookTask> decodeTask(const Json &object)
{
    const auto id = json::optionalString(object, "id");
    const auto title = json::optionalString(object, "title");
    if (!id || !title)
        return std::nullopt;
    // An unknown or renamed value does not lose the task: it becomes normal here and open below.
    // Changing a stored name therefore resets that field in existing files.
    const auto priority
        = bookTaskPriorityFromName(json::stringOr(object, "priority").toStdString());
    const auto status = bookTaskStatusFromName(json::stringOr(object, "status").toStdString());
    return BookTask(*id, *title, priority.value_or(BookTaskPriority::normal),
        status.value_or(BookTaskStatus::open), timeOf(object, "dueDate"),
        timeOf(object, "createdAt").value_or(UtcTime()), timeOf(object, "completedAt"));
}

} // namespace

// The path is built from the member, because the parameter has already been moved from. This
// relies on m_workingFolder being declared before m_filePath.
WorkspaceTasksStore::WorkspaceTasksStore(QString workingFolder)
    : m_workingFolder(std::move(workingFolder))
    , m_filePath(QDir(m_workingFolder).filePath(QLatin1String(kRelativePath)))
{ }

QByteArray WorkspaceTasksStore::encode(const QList<BookTask> &tasks)
{
    Json list = Json::array();
    for (const BookTask &task : tasks)
        list.push_back(encodeTask(task));
    Json file = Json::object();
    file["schemaVersion"] = 1;
    file["tasks"] = std::move(list);
    return json::toProjectText(file);
}

QList<BookTask> WorkspaceTasksStore::decode(const QByteArray &text)
{
    const Json file = project_file_json::openObject(text);
    QList<BookTask> tasks;
    // A missing list throws, while a bad entry is only skipped. Skipped entries are not in the
    // result, so encoding that list writes a file without them.
    for (const Json &entry : project_file_json::requireList(file, "tasks")) {
        if (!entry.is_object())
            continue;
        if (auto task = decodeTask(entry))
            tasks.append(*task);
    }
    return tasks;
}

std::unique_ptr<BookTasksFile> WorkspaceTasksStore::open() const
{
    // The store gets the folder and the relative path separately; m_filePath is not used for it.
    return std::make_unique<BookTasksFile>(m_workingFolder,
        ProjectFileFormat<QList<BookTask>> { QLatin1String(kRelativePath), &decode, &encode });
}

std::optional<WorkspaceTasksStore> createWorkspaceTasksStore(const QString &workingFolder)
{
    if (workingFolder.isEmpty())
        return std::nullopt;
    return WorkspaceTasksStore(workingFolder);
}

} // namespace morvane
