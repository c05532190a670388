// The measures and colours of the structure list's rows, shared by the painting, the hit testing,
// the rename field's place and the drag images, so that what is painted is what a click finds.
#pragma once

#include "core/ui/morvane_theme.h"
#include "features/project/domain/working_change.h"

#include <QColor>

#include <optional>

namespace morvane::navigation_look {

inline const QColor kOpenTileHover { 0xF3, 0xF3, 0xF0 };
inline const QColor kTileHover { 0xEC, 0xEC, 0xE7 };
inline const QColor kDropFill { 0xE8, 0xF1, 0xFF };
inline const QColor kOpenNumber { 0x24, 0x5F, 0xC7 };
inline const QColor kRowButtonHover { 0xEA, 0xEA, 0xE6 };
inline const QColor kPageLabel { 0xC4, 0xC4, 0xC4 };

// The list's own left edge: a line, then the rows.
inline constexpr int kListLine = 2;
inline constexpr int kListInset = 4;
// Below each chapter's entry (its tile, and for the open chapter its pages).
inline constexpr int kEntryGap = 3;
inline constexpr int kRadius = 9;
inline constexpr int kWheelStep = 20;

inline constexpr int kTileHeight = 38;
inline constexpr int kNumberInset = 10;
inline constexpr int kNumberWidth = 22;
inline constexpr int kNumberGap = 9;
inline constexpr int kRightPart = 54;
inline constexpr int kPageLabelInset = 10;
// Between a chapter's title and its page count.
inline constexpr int kPageLabelGap = 2;
inline constexpr int kNoHandleGap = 6;
inline constexpr int kButtonSize = 26;

// The open chapter's pages: a rule and a gap under its tile, side insets, a bottom inset.
inline constexpr int kStripTop = 1 + 4;
inline constexpr int kStripSide = 6;
inline constexpr int kStripBottom = 6;
inline constexpr int kPageHeight = 32;
inline constexpr int kPageTextInset = 24;
inline constexpr int kPageNumberColumn = 38;

// "Новая страница": a ghost button under the last page.
inline constexpr int kCreatePageGap = 2;
inline constexpr int kCreatePageIndent = 12;
inline constexpr int kCreatePageHeight = 30;
inline constexpr int kCreatePagePadding = 8;
inline constexpr int kCreatePageIcon = 13;
inline constexpr int kCreatePageIconGap = 4;

inline QColor changeColour(std::optional<WorkingChangeKind> kind, const QColor &otherwise)
{
    if (!kind)
        return otherwise;
    switch (*kind) {
    case WorkingChangeKind::added:
        return theme::kChangeAdded;
    case WorkingChangeKind::modified:
        return theme::kChangeModified;
    case WorkingChangeKind::deleted:
        return theme::kDanger;
    }
    return otherwise;
}

} // namespace morvane::navigation_look
