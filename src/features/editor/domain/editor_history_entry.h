// One undoable change of the live block list: the blocks it took out, the blocks it put in, the
// selection around it. Blocks are found again by id when the change is undone or redone, because
// proposal blocks come and go outside the history and shift every position after them.
#pragma once

#include "core/model/morvane_block.h"
#include "features/editor/domain/morvane_editor_selection.h"

#include <QList>
#include <QString>

#include <optional>

namespace morvane {

class EditorBlockList;

class EditorHistoryEntry
{
public:
    enum class Direction { backwards, forwards };

    // `idBefore` and `savedIdBefore` are the ids of the block just before the changed range and
    // of the nearest non-proposal block before it (EditorBlockList::idBefore, savedIdBefore).
    // Entries of one non-zero `group` are undone and redone together, as one step.
    EditorHistoryEntry(QString idBefore, QString savedIdBefore, QList<MorvaneBlock> removed,
        QList<MorvaneBlock> inserted, std::optional<MorvaneEditorSelection> selectionBefore,
        std::optional<MorvaneEditorSelection> selectionAfter, bool structural,
        QString coalesceBlockId, quint64 group = 0);

    const QList<MorvaneBlock> &removed() const { return m_removed; }
    const QList<MorvaneBlock> &inserted() const { return m_inserted; }
    const std::optional<MorvaneEditorSelection> &selectionBefore() const
    {
        return m_selectionBefore;
    }
    const std::optional<MorvaneEditorSelection> &selectionAfter() const { return m_selectionAfter; }
    bool isStructural() const { return m_structural; }
    // Consecutive changes under one non-empty id merge into one step; empty for the others.
    const QString &coalesceBlockId() const { return m_coalesceBlockId; }
    quint64 group() const { return m_group; }
    void setGroup(quint64 group) { m_group = group; }

    // The blocks the application in `direction` puts in, and the selection it leaves.
    const QList<MorvaneBlock> &blocksPutIn(Direction direction) const;
    const std::optional<MorvaneEditorSelection> &selectionAfterApplying(Direction direction) const;

    // This entry continued by `next` (the next change of the same block): the earlier blocks and
    // selection are kept, the later ones taken from `next`.
    bool canAbsorb(const EditorHistoryEntry &next) const;
    EditorHistoryEntry absorbing(const EditorHistoryEntry &next) const;

    // Replaces the blocks of one side by those of the other: backwards (undo) takes the inserted
    // blocks out and puts the removed ones back, forwards (redo) the reverse. False, with the
    // list untouched, when a block to take out is gone or no longer what this entry left there.
    bool applyTo(EditorBlockList &blocks, Direction direction) const;

private:
    QString m_idBefore;
    QString m_savedIdBefore;
    QList<MorvaneBlock> m_removed;
    QList<MorvaneBlock> m_inserted;
    std::optional<MorvaneEditorSelection> m_selectionBefore;
    std::optional<MorvaneEditorSelection> m_selectionAfter;
    bool m_structural;
    QString m_coalesceBlockId;
    quint64 m_group;
};

} // namespace morvane
