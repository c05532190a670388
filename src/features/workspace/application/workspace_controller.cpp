/*
 * Selecting a chapter swaps in a new state before announcing it, so listeners that ask state()
 * already get the new chapter.
 */
#include "features/workspace/application/workspace_controller.h"

namespace morvane {

QString toString(AssistantMode mode)
{
    switch (mode) {
    case AssistantMode::prose:
        break;
    }
    return QStringLiteral("AssistantMode.prose");
}

void WorkspaceController::selectChapter(const QString &chapterId)
{
    m_state = m_state.withSelectedChapterId(chapterId);
    emit stateChanged(m_state);
}

} // namespace morvane
