// The objects that edit one chapter and are made and let go together: the editing controller, the
// chapter view autosave has of it, and the autosave that writes the chapter into the project.
#pragma once

#include "core/model/morvane_document.h"

#include <QFuture>

#include <chrono>
#include <memory>
#include <optional>

namespace morvane {

class DocumentEditorChapter;
class MorvaneEditorController;
class ProjectAutosave;
class ProjectRepository;
class ProjectSession;

class EditorSet
{
public:
    // The document counts as saved; `pendingPersistence`, an outside write of the project file,
    // is shown by the autosave from its first moment.
    EditorSet(const MorvaneDocument &document, ProjectRepository &repository,
              const ProjectSession &project, std::optional<QFuture<void>> pendingPersistence,
              std::chrono::milliseconds autosaveDebounce);
    // Autosave first (without a final save), then the editors.
    ~EditorSet();

    EditorSet(const EditorSet &) = delete;
    EditorSet &operator=(const EditorSet &) = delete;

    const QString &chapterId() const { return m_chapterId; }
    MorvaneEditorController &controller() const { return *m_controller; }
    ProjectAutosave &autosave() const { return *m_autosave; }

private:
    QString m_chapterId;
    std::unique_ptr<MorvaneEditorController> m_controller;
    std::unique_ptr<DocumentEditorChapter> m_chapter;
    std::unique_ptr<ProjectAutosave> m_autosave;
};

} // namespace morvane
