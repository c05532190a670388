// The page editor's change marks: a bar in the left margin beside the changed lines of a block
// (beside the whole block when they cannot be told), dots where blocks were removed, and a
// generous tap target over each bar.
#include "features/editor/domain/changed_lines.h"
#include "features/editor/presentation/virtualized_document_editor.h"

#include <QMouseEvent>
#include <QPainter>

namespace morvane {

namespace {

// All offsets count leftwards from the block's left edge. A bar runs from 16 to 12.5 left of it
// and a dot from 18 to 11, so their centres nearly meet. The tap target runs from 24 to 2 and
// covers both.
constexpr double kBarOffset = 16;
constexpr double kBarWidth = 3.5;
constexpr double kBarInset = 3;
constexpr double kDotSize = 7;
constexpr double kDotOffset = 18;
constexpr double kTapWidth = 22;
constexpr double kTapGap = 2;

const QColor kAddedBar(0x2E, 0x7D, 0x43);
const QColor kModifiedBar(0x25, 0x63, 0xEB);
const QColor kDot(0x6B, 0x6B, 0x6B);

} // namespace

// Painting and hit testing both take their geometry from here, so what is drawn and what can be
// tapped agree. A block without a mark gives an empty list. One with a mark gets a tap target for
// each of its placements, even where neither bar nor dot shows.
QList<VirtualizedDocumentEditor::MarkShape> VirtualizedDocumentEditor::markShapesOf(
    const BlockPlacement &placed) const
{
    QList<MarkShape> shapes;
    const auto found = m_changeMarks.constFind(placed.block.id());
    if (found == m_changeMarks.constEnd())
        return shapes;
    const BlockChangeMark &mark = *found;
    const QString &id = placed.block.id();
    const QRectF &box = placed.rect;
    const bool lastShare = placed.endLine >= placed.layout->lineCount();
    const bool firstShare = placed.firstLine == 0;

    if (mark.kind() != WorkingChangeKind::deleted) {
        const QColor colour = mark.kind() == WorkingChangeKind::added ? kAddedBar : kModifiedBar;
        std::optional<QList<QPair<double, double>>> segments;
        if (mark.kind() == WorkingChangeKind::modified && mark.beforeText() && mark.beforeJson()) {
            // Entries are kept by block id and reused while layout and earlier JSON both match,
            // which spares the line comparison on each paint and tap. The lookup creates an empty
            // entry on first use.
            ChangedLinesEntry &entry = m_changedLines[id];
            if (entry.layout != placed.layout || entry.beforeJson != *mark.beforeJson()) {
                // The earlier runs depend on the JSON alone, so a new layout repeats the
                // comparison without parsing again. The test for a missing layout catches a fresh
                // entry, whose empty JSON could equal an empty incoming one.
                if (entry.beforeJson != *mark.beforeJson() || !entry.layout) {
                    entry.beforeJson = *mark.beforeJson();
                    entry.beforeRuns = ChangedLines::runsFromBlockJson(entry.beforeJson);
                }
                entry.layout = placed.layout;
                // Old segments go first, so that a failed comparison falls back to the whole bar
                // instead of showing stale lines.
                entry.segments.reset();
                const auto lines = entry.beforeRuns
                    ? ChangedLines::segments(*placed.layout, *entry.beforeRuns)
                    : std::nullopt;
                // No result and an empty result differ: without one the whole block gets a bar,
                // while an empty list draws no bar.
                if (lines) {
                    entry.segments.emplace();
                    for (const ChangedLines::Segment &segment : *lines)
                        entry.segments->append({ segment.top, segment.bottom });
                }
            }
            segments = entry.segments;
        }
        // The clamp matters for very low blocks: a height of 4 less two insets of 3 would be -2
        // and becomes 0.
        if (!segments) {
            shapes.append({ MarkShape::bar, QStringLiteral("change-bar-") + id,
                QRectF(box.left() - kBarOffset, box.top() + kBarInset, kBarWidth,
                    std::max(0.0, box.height() - 2 * kBarInset)),
                colour });
        } else {
            // Segments are in the block's own coordinates; a share of a long block shows those
            // that fall on its lines.
            const double shift = placed.firstLine * placed.layout->lineHeight();
            for (qsizetype i = 0; i < segments->size(); ++i) {
                const double top = std::max(segments->at(i).first - shift, 0.0);
                const double bottom = std::min(segments->at(i).second - shift,
                    (placed.endLine - placed.firstLine) * placed.layout->lineHeight());
                if (bottom <= top)
                    continue;
                shapes.append({ MarkShape::bar, QStringLiteral("change-bar-%1-%2").arg(id).arg(i),
                    QRectF(box.left() - kBarOffset, box.top() + top, kBarWidth, bottom - top),
                    colour });
            }
        }
    }
    if (!mark.removedBefore().isEmpty() && firstShare) {
        shapes.append({ MarkShape::dot, QStringLiteral("removal-dot-above-") + id,
            QRectF(box.left() - kDotOffset, box.top() - kBarInset, kDotSize, kDotSize), kDot });
    }
    if (!mark.removedAfter().isEmpty() && lastShare) {
        shapes.append({ MarkShape::dot, QStringLiteral("removal-dot-") + id,
            QRectF(
                box.left() - kDotOffset, box.bottom() + kBarInset - kDotSize, kDotSize, kDotSize),
            kDot });
    }
    // The colour stays invalid because paintMarks skips this kind.
    shapes.append({ MarkShape::tapTarget, QStringLiteral("change-bar-tap-") + id,
        QRectF(box.left() - kTapGap - kTapWidth, box.top(), kTapWidth, box.height()), QColor() });
    return shapes;
}

// Must enclose everything paintMarks draws: here 19 to 10 left of the block, and 4 beyond it above
// and below, since dots stick out by 3. The tap target is wider but unpainted, so it does not
// count.
QRectF VirtualizedDocumentEditor::markStripOf(const BlockPlacement &placed) const
{
    const QRectF &box = placed.rect;
    const double left = box.left() - std::max(kBarOffset, kDotOffset) - 1;
    const double right = box.left() - std::min(kBarOffset - kBarWidth, kDotOffset - kDotSize) + 1;
    return QRectF(left, box.top() - kBarInset - 1, right - left, box.height() + 2 * kBarInset + 2);
}

void VirtualizedDocumentEditor::paintMarks(QPainter &painter, const BlockPlacement &placed) const
{
    for (const MarkShape &shape : markShapesOf(placed)) {
        if (shape.kind == MarkShape::tapTarget)
            continue;
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(shape.colour);
        if (shape.kind == MarkShape::bar)
            painter.drawRoundedRect(shape.rect, 2, 2);
        else
            painter.drawEllipse(shape.rect);
        painter.restore();
    }
}

// Takes a viewport position. Hit testing needs it in canvas coordinates, while the signal carries
// the untransformed point mapped to the screen. The first target hit ends the search, and false
// means the tap was not on a mark of the open chapter.
bool VirtualizedDocumentEditor::tapChangeBar(QPointF point)
{
    if (m_changeMarks.isEmpty())
        return false;
    const QPointF at = toCanvas(point);
    for (const SlotPlacement &slot : visibleSlots()) {
        if (!slot.slot.isOpenChapter() || !slot.sheet.contains(at))
            continue;
        for (const BlockPlacement &placed : blocksOf(slot)) {
            for (const MarkShape &shape : markShapesOf(placed)) {
                if (shape.kind == MarkShape::tapTarget && shape.rect.contains(at)) {
                    emit changeBarTapped(
                        placed.block.id(), viewport()->mapToGlobal(point.toPoint()));
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace morvane
