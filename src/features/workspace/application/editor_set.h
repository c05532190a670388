// The objects that edit one chapter and are made and let go together: the editing controller, the
// chapter view autosave has of it, the autosave that writes the chapter into the project, and the
// rich-text session over the same chapter.
#pragma once

#include "core/model/morvane_document.h"

#include <QFuture>

#include <chrono>
#include <memory>
#include <optional>

namespace morvane {

class AlarmClock;
class DocumentEditorChapter;
class MorvaneEditorController;
class ProjectAutosave;
class ProjectRepository;
class ProjectSession;
class RichEditorSession;

class EditorSet
{
public:
    // The document counts as saved; `pendingPersistence`, an outside write of the project file,
    // is shown by the autosave from its first moment.
    // `autosaveClock`, when given, is the autosave's own clock, held as long as the set.
    EditorSet(const MorvaneDocument &document, ProjectRepository &repository,
              const ProjectSession &project, std::optional<QFuture<void>> pendingPersistence,
              std::chrono::milliseconds autosaveDebounce,
              std::unique_ptr<AlarmClock> autosaveClock = nullptr);
    // Autosave first (without a final save), then the editors.
    ~EditorSet();

    EditorSet(const EditorSet &) = delete;
    EditorSet &operator=(const EditorSet &) = delete;

    const QString &chapterId() const { return m_chapterId; }
    MorvaneEditorController &controller() const { return *m_controller; }
    ProjectAutosave &autosave() const { return *m_autosave; }
    // Made on first use from the chapter as the controller holds it then: only the rich-text
    // view needs it, and building it costs as much as the chapter is long.
    RichEditorSession &richSession() const;

private:
    QString m_chapterId;
    std::unique_ptr<MorvaneEditorController> m_controller;
    std::unique_ptr<DocumentEditorChapter> m_chapter;
    std::unique_ptr<AlarmClock> m_autosaveClock;
    std::unique_ptr<ProjectAutosave> m_autosave;
    mutable std::unique_ptr<RichEditorSession> m_richSession;
};

} // namespace morvane
