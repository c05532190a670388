/*
 * Converts the entries to JSON text and back, and gives both functions to a ProjectFile that does
 * the reading and writing. Damage to the file as a whole throws, while a damaged item is passed
 * over, so one bad item does not cost the others. load() and save() share that ProjectFile, which
 * holds the current list.
 */
#include "features/memory/infrastructure/workspace_memory_store_io.h"

#include "core/base/delivered_to.h"
#include "core/model/project_json.h"
#include "features/project/application/project_file_json.h"

namespace morvane {

namespace memory_file {

QList<MemoryEntry> decode(const QByteArray &bytes)
{
    QString error;
    const std::optional<Json> file = json::parse(bytes, &error);
    if (!file)
        throw ProjectFileUnreadable(QStringLiteral("файл повреждён (%1).").arg(error));
    if (!file->is_object())
        throw ProjectFileUnreadable(QStringLiteral("в файле нет объекта."));
    QList<MemoryEntry> entries;
    for (const Json &item : project_file_json::requireList(*file, "memories")) {
        if (!item.is_object())
            continue;
        const std::optional<QString> id = json::optionalString(item, "id");
        const std::optional<QString> text = json::optionalString(item, "text");
        // An item with an "id" but no "text" is dropped here and is therefore absent from the next
        // save, which writes only the decoded list.
        if (!id || !text)
            continue;
        const std::optional<QString> created = json::optionalString(item, "createdAt");
        const std::optional<UtcTime> createdAt = created ? UtcTime::parseIso(*created) : std::nullopt;
        // A missing or unreadable time does not cost the entry: it is kept with a default UtcTime.
        entries.append(MemoryEntry { *id, *text, createdAt.value_or(UtcTime()) });
    }
    return entries;
}

QByteArray encode(const QList<MemoryEntry> &entries)
{
    Json memories = Json::array();
    for (const MemoryEntry &entry : entries) {
        Json item = Json::object();
        item["id"] = json::toStd(entry.id);
        item["text"] = json::toStd(entry.text);
        item["createdAt"] = json::toStd(entry.createdAt.toIsoString());
        memories.push_back(std::move(item));
    }
    Json file = Json::object();
    // decode() does not look at this number, so raising it changes nothing on reading.
    file["schemaVersion"] = 1;
    file["memories"] = std::move(memories);
    return json::toProjectText(file);
}

} // namespace memory_file

WorkspaceMemoryStore::WorkspaceMemoryStore(const QString &workingFolder)
    : m_file(std::make_unique<ProjectFile<QList<MemoryEntry>>>(workingFolder,
        ProjectFileFormat<QList<MemoryEntry>> { QLatin1String(memory_file::kRelativePath),
            &memory_file::decode, &memory_file::encode }))
{
}

QFuture<QList<MemoryEntry>> WorkspaceMemoryStore::load()
{
    // The list is taken from m_file only once the read is done.
    return deliveredTo(&m_file->store(), m_file->load()).andThen([this] {
        return m_file->value();
    });
}

QFuture<void> WorkspaceMemoryStore::save(const QList<MemoryEntry> &entries)
{
    // The current list is ignored, so the caller's list wins whole; it is captured by value
    // because the change may run after this call returns.
    return m_file->change([entries](const QList<MemoryEntry> &) { return entries; });
}

std::shared_ptr<WorkspaceMemoryStore> createWorkspaceMemoryStore(const QString &workingFolder)
{
    if (workingFolder.isEmpty())
        return nullptr;
    return std::make_shared<WorkspaceMemoryStore>(workingFolder);
}

} // namespace morvane
