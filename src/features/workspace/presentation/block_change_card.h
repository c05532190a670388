// The card beside a change bar that tells what happened to one block since the last fixation:
// the text removed around it, the block before (or that it is new), and the actions that undo
// the change.
#pragma once

#include "core/model/morvane_block.h"
#include "features/project/domain/block_change_mark.h"

#include <QFuture>
#include <QPoint>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace morvane {

// The before-and-after excerpt of a modified block.
class BlockChangeFragment : public QWidget
{
    Q_OBJECT

public:
    BlockChangeFragment(const QString &beforeText, const std::optional<MorvaneBlock> &current,
        const std::optional<QString> &beforeJson, QWidget *parent = nullptr);
};

struct BlockChangeCardInputs
{
    BlockChangeMark mark;
    // The block as it is now; none when it no longer exists.
    std::optional<MorvaneBlock> block;
    QString revertLabel;
    std::function<void()> revert;
    std::function<void()> restoreRemoved;
};

class BlockChangeCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 380;

    explicit BlockChangeCard(BlockChangeCardInputs inputs, QWidget *parent = nullptr);

    static QString titleFor(WorkingChangeKind kind);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Opens the card at `globalPosition`; each action button closes it first and then acts.
QFuture<QVariant> showBlockChangeCard(
    QWidget *context, QPoint globalPosition, BlockChangeCardInputs inputs);

} // namespace morvane
