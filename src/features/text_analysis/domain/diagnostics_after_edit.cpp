/*
 * Treats the difference between the two texts as one replaced stretch and sorts each finding by
 * its place: before the stretch it stays, after it it shifts, overlapping it it is dropped.
 * Separate edits merge into one stretch, so findings between them go too.
 */
#include "features/text_analysis/domain/diagnostics_after_edit.h"

#include "core/text/shared_ends.h"
#include "features/text_analysis/domain/spelling_form.h"

#include <algorithm>

namespace morvane {
namespace {

// A character that would make the word beside it another word.
bool joinsWord(QChar c)
{
    return c.isLetterOrNumber() || isCombiningMark(c.unicode()) || c == u'-' || c == u'\''
        || c == u'\u2019' || c == u'\u2010' || c == u'\u2011';
}

} // namespace

QList<TextDiagnostic> diagnosticsAfterEdit(
    const QList<TextDiagnostic> &diagnostics, const QString &before, const QString &after)
{
    if (diagnostics.isEmpty() || before == after)
        return diagnostics;
    const SharedEnds ends = sharedEnds(before, after);
    const qsizetype prefix = ends.prefix;
    const qsizetype suffix = ends.suffix;
    // The edit replaced before[prefix, oldEnd) by after[prefix, newEnd).
    const qsizetype oldEnd = before.size() - suffix;
    const qsizetype newEnd = after.size() - suffix;
    const qsizetype shift = newEnd - oldEnd;

    QList<TextDiagnostic> kept;
    for (const TextDiagnostic &diagnostic : diagnostics) {
        const TextOffsetRange range = diagnostic.range();
        if (range.end() <= prefix) {
            // Typing "s" right after a flagged "cta" drops the finding, while typing a space there
            // keeps it.
            if (range.end() == prefix && prefix < after.size() && joinsWord(after.at(prefix)))
                continue;
            kept.append(diagnostic);
        } else if (range.start() >= oldEnd) {
            // For a pure deletion this is the last character of the shared prefix: removing the
            // space in "a cta" gives newEnd 1, and the "a" there drops "cta".
            if (range.start() == oldEnd && newEnd > 0 && joinsWord(after.at(newEnd - 1)))
                continue;
            if (shift == 0) {
                kept.append(diagnostic);
                continue;
            }
            const TextOffsetRange moved(range.start() + shift, range.end() + shift);
            kept.append(TextDiagnostic::unknownWord(diagnostic.blockId(), moved,
                after.mid(moved.start(), moved.length()), {}));
        }
    }
    return kept;
}

} // namespace morvane
