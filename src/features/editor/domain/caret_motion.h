// Where the caret goes in the chapter: by character (a whole cluster at a time), by word, by
// line with a kept column, to the line's ends, and from block to block at their edges. Works on
// the page editor's block layouts, so that a line down lands where the author sees the line.
#pragma once

#include "features/editor/domain/block_layout.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace morvane {

class DocumentPosition
{
public:
    QString blockId;
    int offset = 0;

    bool operator==(const DocumentPosition &) const = default;
};

class CaretMotion
{
public:
    using LayoutOf = std::function<std::shared_ptr<const BlockLayout>(const MorvaneBlock &)>;
    using IndexOf = std::function<qsizetype(const QString &)>;

    CaretMotion(const QList<MorvaneBlock> &blocks, IndexOf indexOf, LayoutOf layoutOf);

    // One cluster or one word towards the start or the end; at a block's edge, the neighbouring
    // block's far edge. None when there is nowhere to go (the chapter's very start or end).
    std::optional<DocumentPosition> backward(const DocumentPosition &from, bool byWord) const;
    std::optional<DocumentPosition> forward(const DocumentPosition &from, bool byWord) const;
    // The same within the block only (for deleting): the offset reached, the edge at most.
    int backwardInBlock(const DocumentPosition &from, bool byWord) const;
    int forwardInBlock(const DocumentPosition &from, bool byWord) const;

    // One line up (delta -1) or down (+1) at column x (in the text column's coordinates),
    // crossing into the neighbouring block from its first or last line. None at the chapter's
    // first or last line.
    std::optional<DocumentPosition> vertical(const DocumentPosition &from, int delta, double x) const;
    // The caret's x in the text column.
    double xOf(const DocumentPosition &from) const;
    DocumentPosition lineStart(const DocumentPosition &from) const;
    DocumentPosition lineEnd(const DocumentPosition &from) const;
    // The word around an offset (for a double click): its start and end; the offset alone
    // between words.
    QPair<int, int> wordAt(const DocumentPosition &at) const;

private:
    std::shared_ptr<const BlockLayout> layoutAt(qsizetype index) const;

    const QList<MorvaneBlock> &m_blocks;
    IndexOf m_indexOf;
    LayoutOf m_layoutOf;
};

} // namespace morvane
