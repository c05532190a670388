#include "features/editor/domain/editor_history.h"

namespace morvane {

void EditorHistory::record(const EditorHistoryEntry &entry)
{
    if (!m_undo.isEmpty() && m_undo.constLast().canAbsorb(entry))
        m_undo.last() = m_undo.constLast().absorbing(entry);
    else
        m_undo.append(entry);
    m_redo.clear();
}

quint64 EditorHistory::groupNewestUndo(quint64 newGroup)
{
    EditorHistoryEntry &newest = m_undo.last();
    if (newest.group() == 0)
        newest.setGroup(newGroup);
    return newest.group();
}

qsizetype EditorHistory::stepsIn(const QList<EditorHistoryEntry> &list)
{
    qsizetype steps = 0;
    quint64 previousGroup = 0;
    for (const EditorHistoryEntry &entry : list) {
        steps += entry.group() == 0 || entry.group() != previousGroup;
        previousGroup = entry.group();
    }
    return steps;
}

std::optional<EditorHistoryEntry> EditorHistory::takeLast(QList<EditorHistoryEntry> &list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list.takeLast();
}

} // namespace morvane
