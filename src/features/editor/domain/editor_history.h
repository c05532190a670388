// The undo and redo lists of an open chapter (unbounded, newest last), with the rule by which
// typing in one block becomes one step.
#pragma once

#include "features/editor/domain/editor_history_entry.h"

#include <QList>

#include <optional>

namespace morvane {

class EditorHistory
{
public:
    // A new change: merged into the last undo step when that step can absorb it, appended
    // otherwise; the redo list is emptied either way.
    void record(const EditorHistoryEntry &entry);

    // Steps, as the author counts them: the entries of one group are one step.
    qsizetype undoCount() const { return stepsIn(m_undo); }
    qsizetype redoCount() const { return stepsIn(m_redo); }

    // The newest entry of a list, taken off it; none when the list is empty.
    std::optional<EditorHistoryEntry> takeUndo() { return takeLast(m_undo); }
    std::optional<EditorHistoryEntry> takeRedo() { return takeLast(m_redo); }
    // An entry that was undone (or redone) goes onto the other list as it is, with no merging.
    void pushUndo(const EditorHistoryEntry &entry) { m_undo.append(entry); }
    void pushRedo(const EditorHistoryEntry &entry) { m_redo.append(entry); }
    // Puts the newest undo entry into a group (its own, when it already has one) and returns
    // that group, so that later entries can join the step. The undo list must not be empty.
    quint64 groupNewestUndo(quint64 newGroup);
    // The step group of the entry the next undo (redo) takes; 0 for none.
    quint64 nextUndoGroup() const { return m_undo.isEmpty() ? 0 : m_undo.constLast().group(); }
    quint64 nextRedoGroup() const { return m_redo.isEmpty() ? 0 : m_redo.constLast().group(); }

private:
    static qsizetype stepsIn(const QList<EditorHistoryEntry> &list);
    static std::optional<EditorHistoryEntry> takeLast(QList<EditorHistoryEntry> &list);

    QList<EditorHistoryEntry> m_undo;
    QList<EditorHistoryEntry> m_redo;
};

} // namespace morvane
