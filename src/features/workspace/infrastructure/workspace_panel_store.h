// The panel layout as the file "ui/panel.json" of the working folder, one compact JSON object:
// {"schemaVersion":1,"width":380.0,"section":"notes","navigationWidth":320.0,"structureOpen":true}
// ("section" and "navigationWidth" only when set). Loading, ordered writes and a damaged file set
// aside are the shared project file store's; a layout that cannot be used reads as none, and the
// workspace then starts with its own.
#pragma once

#include "features/project/application/project_file_store.h"
#include "features/workspace/domain/workspace_panel_state.h"

#include <QByteArray>
#include <QFuture>

#include <memory>
#include <optional>

namespace morvane {

class WorkspacePanelStore
{
public:
    static constexpr const char *kRelativePath = "ui/panel.json";

    explicit WorkspacePanelStore(const QString &workingFolder);

    static ProjectFileFormat<std::optional<WorkspacePanelState>> format();
    // None without a usable "width"; throws ProjectFileUnreadable when the file is not a JSON
    // object at all.
    static std::optional<WorkspacePanelState> read(const QByteArray &bytes);
    static QByteArray write(const std::optional<WorkspacePanelState> &state);

    QFuture<std::optional<WorkspacePanelState>> load();
    // Completes when the file is written; a failed write is let go (the layout is a convenience,
    // never worth a message).
    QFuture<void> save(WorkspacePanelState state);

    ProjectFileStore &store() const { return m_file.store(); }

private:
    ProjectFile<std::optional<WorkspacePanelState>> m_file;
};

// None for an empty folder path: then nothing is remembered.
std::unique_ptr<WorkspacePanelStore> createWorkspacePanelStore(const QString &workingFolder);

} // namespace morvane
