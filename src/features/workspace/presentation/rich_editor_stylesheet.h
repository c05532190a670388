// The look of the rich-text view: block styles scaled from the book's typography, the top
// padding the canvas puts before page-starting blocks, and the backgrounds of anchored stretches.
#pragma once

#include "core/model/manuscript_typography.h"
#include "features/editor/domain/block_text_style.h"

#include <QHash>
#include <QStringList>

class QTextCharFormat;

namespace morvane {

class RichEditorStylesheet
{
public:
    static constexpr double kMaxTextWidth = 606;

    // Body size, leading and paragraph gap of this view, scaled so the default typography gives
    // 20.5 px text with a 1.64 leading and 22 px below a paragraph.
    static double bodySize(const ManuscriptTypography &typography);
    static double bodyLineHeight(const ManuscriptTypography &typography);
    static double paragraphGap(const ManuscriptTypography &typography);

    // The style of a block by its type name ("chapterLabel", "header1", "paragraph", ...), its
    // sizes multiplied by `zoom`.
    static BlockTextStyle forBlock(
        QStringView blockType, const ManuscriptTypography &typography, double zoom = 1.0);

    // The padding above a block: its entry when finite and not negative, else none.
    static double topPadding(const QHash<QString, double> &paddings, const QString &blockId);

    // The look of a stretch with these attributions: only the first matching anchor or highlight
    // counts (an edit over a note shows the edit).
    static QTextCharFormat inlineLook(const QStringList &attributions);
};

} // namespace morvane
