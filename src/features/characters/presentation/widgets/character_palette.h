// The colours the character screens share beyond the application's own: the row and pill under
// the pointer, the tile behind the section's glyph, and the avatar colours.
#pragma once

#include "core/ui/morvane_theme.h"

#include <QColor>

#include <array>

namespace morvane::characters {

inline const QColor kRowHover { 0xEC, 0xEC, 0xE7 };
inline const QColor kSelected = theme::kMutedNeutral;
inline const QColor kLightHover = theme::kHoverFill;
inline const QColor kTileFill = theme::kPanelSurface;
inline const QColor kHeaderTile { 0xE8, 0xF1, 0xFF };
inline const QColor kFaintIcon = theme::kDisabledRow;

inline const std::array<QColor, 7> kAvatarPalette { QColor(0x3F, 0x8A, 0xBF),
    QColor(0xB0, 0x81, 0x3F), QColor(0x2E, 0x9C, 0x8F), QColor(0xC0, 0x70, 0x8F),
    QColor(0x7C, 0x68, 0xB3), QColor(0x9A, 0x7A, 0x54), QColor(0x6D, 0x8F, 0x3C) };

} // namespace morvane::characters
