// The arithmetic of text runs behind every edit: the style at an offset, slicing a block's runs
// by offsets, merging neighbours of one style, the runs after a text edit and adding or removing
// a mark over a range. Offsets are UTF-16 code units of the block's plain text.
#pragma once

#include "core/model/morvane_block.h"
#include "core/model/morvane_text_run.h"

#include <QList>
#include <QString>

namespace morvane {

class RunArithmetic
{
public:
    // An empty run carrying the marks and metadata at `offset`: the first run whose end reaches
    // the offset, so at a boundary the earlier run wins and at 0 the first run (even an empty
    // one). No runs, or an offset beyond the text, give an unstyled run.
    static MorvaneTextRun styleAt(const QList<MorvaneTextRun> &runs, qsizetype offset);

    // The runs covering start … end, cut at the ends and merged; one empty unstyled run when the
    // range is empty or overlaps no text.
    static QList<MorvaneTextRun> slice(
        const QList<MorvaneTextRun> &runs, qsizetype start, qsizetype end);

    // Neighbours of one style joined and (when there is more than one run) empty runs dropped;
    // never empty: at least one run, never two neighbours of the same style.
    static QList<MorvaneTextRun> merge(const QList<MorvaneTextRun> &runs);

    // The runs of `block` once its text becomes `newText`: the common prefix and suffix keep
    // their styles, the text between them takes the style just before it (typing continues the
    // style before the caret).
    static QList<MorvaneTextRun> afterTextEdit(const MorvaneBlock &block, const QString &newText);

    // `block` with `mark` added (or removed) over start … end, clamped to the text; id, type
    // and metadata kept.
    static MorvaneBlock withMark(
        const MorvaneBlock &block, qsizetype start, qsizetype end, const QString &mark, bool add);

    // Whether every non-empty run of the slice start … end carries `mark`; an empty slice does.
    static bool rangeHasMark(
        const MorvaneBlock &block, qsizetype start, qsizetype end, const QString &mark);
};

} // namespace morvane
