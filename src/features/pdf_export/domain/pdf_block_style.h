// How the PDF sets each kind of block: type size, weight, slant, line spacing, alignment, the
// space below, indents, list markers and the rule beside a quotation. All measures in points.
#pragma once

#include "core/model/document_text_alignment.h"
#include "core/model/morvane_block.h"

#include <QColor>
#include <QString>

namespace morvane {

enum class PdfTypeface { serif, sans };

struct PdfTextStyle
{
    PdfTypeface typeface = PdfTypeface::serif;
    double sizePt = 11.5;
    bool bold = false;
    bool italic = false;
    double letterSpacingPt = 0;
    // Extra space between two lines of the block, on top of the type's own height.
    double lineSpacingPt = 0;
    QColor colour = Qt::black;
};

struct PdfBlockStyle
{
    PdfTextStyle text;
    DocumentTextAlignment alignment = DocumentTextAlignment::left;
    double spaceBelowPt = 0;
    // From the left edge of the text area to the text.
    double textIndentPt = 0;
    // A list item's marker, set at `markerIndentPt` on the first line.
    QString marker;
    double markerIndentPt = 0;
    // A quotation's rule: its left edge, from the left edge of the text area.
    bool hasRule = false;
    double ruleIndentPt = 0;
};

namespace PdfStyles {

inline constexpr double kRuleWidthPt = 1.0;
inline const QColor kRuleColour = QColor(158, 158, 158);
inline const QColor kLinkColour = QColor(25, 118, 210);
inline const QColor kAuthorColour = QColor(97, 97, 97);
inline const QColor kRunningTextColour = QColor(117, 117, 117);
inline constexpr double kSmallSizePt = 8.5;
inline constexpr double kSuperscriptRisePt = 4.0;
inline constexpr double kSubscriptDropPt = 2.0;
// The running head and the page number, and their distance from the text.
inline constexpr double kRunningTextSizePt = 8.5;
inline constexpr double kRunningTextGapPt = 10.0;
// The title page: blank space before the title as a share of the text area's height, the title,
// and the author below it.
inline constexpr double kTitleDropShare = 0.24;
inline constexpr double kAuthorGapPt = 18.0;

PdfBlockStyle forBlock(const MorvaneBlock &block);
PdfTextStyle title();
PdfTextStyle author();
PdfTextStyle runningText();

} // namespace PdfStyles

} // namespace morvane
