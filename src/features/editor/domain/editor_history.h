// The undo and redo lists of an open chapter (unbounded, newest last), with the rule by which
// typing in one block becomes one step.
#pragma once

#include "features/editor/domain/editor_history_entry.h"

#include <deque>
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
    void pushUndo(const EditorHistoryEntry &entry) { m_undo.push_back(entry); }
    void pushRedo(const EditorHistoryEntry &entry) { m_redo.push_back(entry); }
    // Puts the newest undo entry into a group (its own, when it already has one) and returns
    // that group, so that later entries can join the step. The undo list must not be empty.
    quint64 groupNewestUndo(quint64 newGroup);
    // The step group of the entry the next undo (redo) takes; 0 for none.
    quint64 nextUndoGroup() const { return m_undo.empty() ? 0 : m_undo.back().group(); }
    quint64 nextRedoGroup() const { return m_redo.empty() ? 0 : m_redo.back().group(); }

private:
    // A deque, not a list: a long session's history grows by one entry at a time without ever
    // moving all the entries it holds, which stalled one keystroke in a few thousand.
    using Entries = std::deque<EditorHistoryEntry>;

    static qsizetype stepsIn(const Entries &entries);
    static std::optional<EditorHistoryEntry> takeLast(Entries &entries);

    Entries m_undo;
    Entries m_redo;
};

} // namespace morvane
