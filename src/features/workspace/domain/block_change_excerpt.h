// The before-and-after excerpt of a changed block that the change card shows: what was added or
// removed with up to 36 code units of context on each side, or, for a block whose text is the
// same, the stretch whose formatting changed.
#pragma once

#include "core/model/morvane_block.h"

#include <QPair>
#include <QString>

#include <optional>

namespace morvane {

inline constexpr int kChangeContext = 36;

struct ChangeExcerpt
{
    QString lead;
    QString changed;
    QString tail;
    bool addition = false;
    bool operator==(const ChangeExcerpt &) const = default;
};

// The changed span of `before` against `current` (UTF-16 code units): an addition when nothing
// of `before` lies between their common beginning and end; then the excerpt is of `current`,
// otherwise of `before`.
ChangeExcerpt changedSpan(const QString &before, const QString &current);

// The stretch of `current` whose text or formatting differs from the block stored as
// `beforeJson`; none when that is not a block object with a "content" list, or nothing differs.
std::optional<QPair<int, int>> formattingRange(const QString &beforeJson, const MorvaneBlock &current);

struct BlockChangeExcerpt
{
    enum class Shape {
        // The block is gone: its text before, whole.
        beforeOnly,
        // "ИЗМЕНЕНО ОФОРМЛЕНИЕ": same text, the stretch whose look changed.
        formatting,
        // "ДОБАВЛЕНО" or "БЫЛО".
        text,
    };
    Shape shape = Shape::beforeOnly;
    QString label;
    ChangeExcerpt excerpt;
    bool operator==(const BlockChangeExcerpt &) const = default;
};

inline const QString kEmptyParagraph = QStringLiteral("«пустой абзац»");

// What the card shows for a modified block whose text before is known.
BlockChangeExcerpt blockChangeExcerpt(const QString &beforeText,
    const std::optional<MorvaneBlock> &current, const std::optional<QString> &beforeJson);

} // namespace morvane
