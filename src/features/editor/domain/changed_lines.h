// Which lines of a changed block the margin bar runs beside: from the first to the last character
// that differs from the block as it was fixed, formatting included, anchors of notes and
// proposals not. None when that cannot be told (no text, an unreadable stored form, no
// difference), and the bar then runs beside the whole block.
#pragma once

#include "features/editor/domain/block_layout.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane {

class ChangedLines
{
public:
    struct Segment
    {
        double top = 0;
        double bottom = 0;
        bool operator==(const Segment &) const = default;
    };

    // The marks that style text, sorted and joined: what makes two characters look alike.
    static QString marksKey(const QStringList &marks);
    // The runs of a stored block object (its "content" list) as (text, marks key) pairs.
    static std::optional<QList<QPair<QString, QString>>> runsFromBlockJson(const QString &json);
    // The stretch [start, end) of the block's text between the longest common beginning and end
    // of the two, code units and looks compared together; none when nothing differs. The end is
    // never before the start (a pure removal gives an empty stretch where it happened).
    static std::optional<QPair<int, int>> changedRange(
        const QList<QPair<QString, QString>> &before, const MorvaneBlock &now);
    // Vertical stretches of the layout, in block coordinates, covering the changed lines.
    static std::optional<QList<Segment>> segments(const BlockLayout &layout, const QString &beforeJson);
    // The same from runs already read (runsFromBlockJson), for a block drawn after every
    // keystroke against the same fixed form.
    static std::optional<QList<Segment>> segments(
        const BlockLayout &layout, const QList<QPair<QString, QString>> &before);
};

} // namespace morvane
