/*
 * Builds the editing objects of one chapter on top of one another and takes them down with the
 * controller last, leaving the rich-text session until someone asks for it.
 */
#include "features/workspace/application/editor_set.h"

#include "features/editor/application/morvane_editor_controller.h"
#include "core/base/alarm_clock.h"
#include "features/project/application/document_editor_chapter.h"
#include "features/project/application/project_autosave.h"
#include "features/workspace/application/rich_editor_session.h"

namespace morvane {

// Members are built from earlier ones, so their order in the class matters: m_chapter needs the
// controller, and m_autosave needs m_chapter and a bare pointer to the clock, null when none was
// given.
EditorSet::EditorSet(const MorvaneDocument &document, ProjectRepository &repository,
                     const ProjectSession &project,
                     std::optional<QFuture<void>> pendingPersistence,
                     std::chrono::milliseconds autosaveDebounce,
                     std::unique_ptr<AlarmClock> autosaveClock)
    : m_chapterId(document.id())
    , m_controller(std::make_unique<MorvaneEditorController>(document))
    , m_chapter(std::make_unique<DocumentEditorChapter>(*m_controller))
    , m_autosaveClock(std::move(autosaveClock))
    , m_autosave(std::make_unique<ProjectAutosave>(*m_chapter, repository, project,
                                                   std::move(pendingPersistence),
                                                   autosaveDebounce, m_autosaveClock.get()))
{
}

EditorSet::~EditorSet()
{
    m_autosave->dispose();
    m_autosave.reset();
    m_richSession.reset();
    m_controller->dispose();
    // Goes before the controller it was built over.
    m_chapter.reset();
    m_controller.reset();
}

RichEditorSession &EditorSet::richSession() const
{
    // Later calls return this same session; it is not made again when the controller's document
    // changes.
    if (!m_richSession)
        m_richSession = std::make_unique<RichEditorSession>(m_controller->document());
    return *m_richSession;
}

} // namespace morvane
