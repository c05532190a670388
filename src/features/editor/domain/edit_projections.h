// What the page editor draws of pending edit proposals: per block, each proposal anchored in it
// as the text before, the proposed text and the text after. Only the first one of a block is
// drawn. Appended paragraphs are blocks of their own and never project.
#pragma once

#include "core/model/morvane_block.h"
#include "features/edits/domain/book_edit.h"
#include "features/edits/domain/book_edit_projection.h"

#include <QHash>
#include <QList>
#include <QString>

namespace morvane {

class VirtualEditProjection
{
public:
    QString editId;
    BookEditProjection projection;

    bool operator==(const VirtualEditProjection &) const = default;
};

using EditProjectionMap = QHash<QString, QList<VirtualEditProjection>>;

class EditProjections
{
public:
    // The chapter's pending proposals that can project, in store order.
    static QList<BookEdit> candidates(const QList<BookEdit> &edits, const QString &documentId);

    // One projection per candidate anchored in the block, in the order their anchors begin, then
    // the candidates anchored on the block as a whole. An anchor split by unmarked runs covers
    // them too: from its first run's start to its last run's end.
    static QList<VirtualEditProjection> forBlock(
        const MorvaneBlock &block, const QList<BookEdit> &candidates);

    // The blocks with at least one projection.
    static EditProjectionMap forBlocks(
        const QList<MorvaneBlock> &blocks, const QList<BookEdit> &candidates);
};

} // namespace morvane
