/*
 * Keeps two stacks with the newest entry at the back. New changes enter through record, the only
 * place that merges; undo and redo take an entry off one stack and push it onto the other.
 */
#include "features/editor/domain/editor_history.h"

namespace morvane {

void EditorHistory::record(const EditorHistoryEntry &entry)
{
    if (!m_undo.empty() && m_undo.back().canAbsorb(entry))
        m_undo.back() = m_undo.back().absorbing(entry);
    else
        m_undo.push_back(entry);
    m_redo.clear();
}

quint64 EditorHistory::groupNewestUndo(quint64 newGroup)
{
    EditorHistoryEntry &newest = m_undo.back();
    if (newest.group() == 0)
        newest.setGroup(newGroup);
    return newest.group();
}

qsizetype EditorHistory::stepsIn(const Entries &entries)
{
    qsizetype steps = 0;
    quint64 previousGroup = 0;
    for (const EditorHistoryEntry &entry : entries) {
        // Only neighbours share a step: groups 0, 0, 5, 5, 0 count as 4 steps.
        steps += entry.group() == 0 || entry.group() != previousGroup;
        previousGroup = entry.group();
    }
    return steps;
}

std::optional<EditorHistoryEntry> EditorHistory::takeLast(Entries &entries)
{
    if (entries.empty())
        return std::nullopt;
    std::optional<EditorHistoryEntry> last(std::move(entries.back()));
    entries.pop_back();
    return last;
}

} // namespace morvane
