// What makes two versions of a block "the same" for the change bars: the block's type and its
// text with its formatting. Note and correction anchors, the way the text is cut into runs and
// the block's metadata do not count, so anchoring a note does not mark a block as changed while
// bolding a word does.
#pragma once

#include "core/model/morvane_block.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace morvane {

struct BlockSignature
{
    MorvaneBlockType type = MorvaneBlockType::paragraph;
    // (text, formatting key) with neighbours of equal formatting joined.
    QList<QPair<QString, QString>> runs;

    bool operator==(const BlockSignature &) const = default;
};

BlockSignature blockSignature(const MorvaneBlock &block);

// A block's stored object as JSON text (the history's "before" form) and back; none when the
// text is not a block object.
QString encodeBlockJson(const MorvaneBlock &block);
std::optional<MorvaneBlock> decodeBlockJson(const QString &text);

} // namespace morvane
