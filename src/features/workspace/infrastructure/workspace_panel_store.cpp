/*
 * Keeps the workspace's panel layout in a file of the working folder. format() gives m_file the
 * relative path and the read() and write() converters, which turn bytes into an optional state and
 * back. load() waits for the file and then takes the value m_file holds; save() replaces that
 * value and waits for the write.
 */
#include "features/workspace/infrastructure/workspace_panel_store.h"

#include "core/base/future_coroutine.h"
#include "core/model/project_json.h"

namespace morvane {
namespace {

constexpr int kSchemaVersion = 1;

} // namespace

WorkspacePanelStore::WorkspacePanelStore(const QString &workingFolder)
    : m_file(workingFolder, format())
{
}

ProjectFileFormat<std::optional<WorkspacePanelState>> WorkspacePanelStore::format()
{
    return {QLatin1String(kRelativePath), &read, &write};
}

std::optional<WorkspacePanelState> WorkspacePanelStore::read(const QByteArray &bytes)
{
    QString reason;
    const std::optional<Json> file = json::parse(bytes, &reason);
    if (!file)
        throw ProjectFileUnreadable(QStringLiteral("файл не JSON (%1)").arg(reason));
    if (!file->is_object())
        throw ProjectFileUnreadable(QStringLiteral("в файле не объект JSON"));
    // Width is the one field a layout must have. {"width":380} alone reads as width 380, no
    // section, no navigation width and structureOpen true.
    const std::optional<double> width = json::optionalDouble(*file, "width");
    if (!width)
        return std::nullopt;
    return WorkspacePanelState(*width, json::optionalString(*file, "section"),
                               json::optionalDouble(*file, "navigationWidth"),
                               json::boolOr(*file, "structureOpen", true));
}

QByteArray WorkspacePanelStore::write(const std::optional<WorkspacePanelState> &state)
{
    // No state becomes empty bytes, not an empty JSON object.
    if (!state)
        return {};
    Json file = Json::object();
    file["schemaVersion"] = kSchemaVersion;
    file["width"] = state->width();
    if (state->section())
        file["section"] = json::toStd(*state->section());
    if (state->navigationWidth())
        file["navigationWidth"] = *state->navigationWidth();
    file["structureOpen"] = state->structureOpen();
    return json::toCompactText(file);
}

QFuture<std::optional<WorkspacePanelState>> WorkspacePanelStore::load()
{
    co_await awaitOn(&m_file.store(), m_file.load());
    co_return m_file.value();
}

QFuture<void> WorkspacePanelStore::save(WorkspacePanelState state)
{
    // The state is captured by value and the previous one is ignored, so a save replaces the whole
    // layout and merges nothing.
    const QFuture<void> written
        = m_file.change([state](const std::optional<WorkspacePanelState> &) { return state; });
    try {
        // Exceptions other than MorvaneException still reach the caller through the future.
        co_await awaitOn(&m_file.store(), written);
    } catch (const MorvaneException &) {
    }
}

std::unique_ptr<WorkspacePanelStore> createWorkspacePanelStore(const QString &workingFolder)
{
    if (workingFolder.isEmpty())
        return nullptr;
    return std::make_unique<WorkspacePanelStore>(workingFolder);
}

} // namespace morvane
