// The change bars between two saves. The working changes describe the book as the repository saw
// it at the last save; the author keeps typing meanwhile, so this layer keeps the margin's marks
// in step with every edit of the open chapter: a bar appears with the first keystroke in an
// unchanged block and goes when the earlier text is typed back, and a split, a join or a revert
// (and their undo) marks the blocks it put in. Each edit costs only the blocks it touched. It also knows every block of the
// open chapter as it was at the last fixation, which is what reverting one block puts back.
// A revert ends by reporting the blocks it settled; the owner then saves and reads the working
// changes again, which replaces this layer by the repository's view.
#pragma once

#include "core/model/morvane_block.h"
#include "features/project/domain/block_change_mark.h"
#include "features/project/domain/working_change.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace morvane {

class MorvaneEditorController;

// What the change bar of one block offers.
struct BlockChangeChoice
{
    BlockChangeMark mark;
    // The block now, when it is in the chapter.
    std::optional<MorvaneBlock> block;
    QString revertLabel;
    bool canRevert = false;
    bool canRestoreRemoved = false;
};

class LiveChangeMarks : public QObject
{
    Q_OBJECT

public:
    explicit LiveChangeMarks(QObject *parent = nullptr);

    const QHash<QString, BlockChangeMark> &marks() const { return m_marks; }

    // The repository's view after a save or an operation. While a save is still outstanding
    // (`saveOutstanding`) the marks made since are kept and the new ones laid over them.
    void setWorkingChanges(const QList<WorkingChange> &changes, bool saveOutstanding);
    // The open chapter's controller (again on every switch of chapter); none without one.
    void attach(MorvaneEditorController *controller, const QString &chapterId);

    // The block as it was at the last fixation: known, else read from its mark.
    std::optional<MorvaneBlock> fixedBlock(const QString &blockId) const;
    // How many blocks were read to take the chapter's fixed copies anew: what following the
    // chapter cost beyond the blocks each edit touched.
    qsizetype fixedBlocksRead() const { return m_fixedBlocksRead; }
    // None for a block without a bar.
    std::optional<BlockChangeChoice> choiceFor(const QString &blockId) const;

    // Puts the block back as it was at the last fixation (an added block goes); one undoable
    // change of the controller each.
    void revertBlock(const QString &blockId);
    // Puts back the blocks that were removed next to it.
    void restoreRemoved(const QString &blockId);

signals:
    void marksChanged();
    // The blocks a revert or restore put back; their marks are gone already.
    void settled(const QStringList &blockIds);

private:
    void onBlockEdited(const QString &blockId);
    void onBlocksPutIn(const QStringList &blockIds);
    // Lays a mark on the block, or takes it off, by its text against its fixed version; whether
    // the marks changed.
    bool followBlock(const QString &blockId);
    void rebuildFixedBlocks();
    void settle(const QStringList &blockIds);
    const WorkingChange *openChange() const;

    QPointer<MorvaneEditorController> m_controller;
    QMetaObject::Connection m_edits;
    QMetaObject::Connection m_structuralEdits;
    QString m_chapterId;
    QList<WorkingChange> m_changes;
    QHash<QString, BlockChangeMark> m_marks;
    QHash<QString, MorvaneBlock> m_fixed;
    bool m_puttingBack = false;
    qsizetype m_fixedBlocksRead = 0;
};

} // namespace morvane
