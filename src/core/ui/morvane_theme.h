// The one light look of the application: colours, typefaces and the palette set on the
// application, whatever the desktop theme.
#pragma once

#include <QColor>

class QApplication;

namespace morvane::theme {

inline const QColor kInk{0x29, 0x28, 0x24};
inline const QColor kSecondaryText{0x6B, 0x6B, 0x6B};
inline const QColor kHint{0x9A, 0x9A, 0x9A};
inline const QColor kBorder{0xDD, 0xDA, 0xD4};
inline const QColor kPaper{0xFF, 0xFE, 0xFB};
inline const QColor kPanelSurface{0xF8, 0xF7, 0xF4};
inline const QColor kWindowBackground{0xF3, 0xF2, 0xF0};
inline const QColor kAccent{0x34, 0x78, 0xF6};
inline const QColor kDanger{0xB3, 0x26, 0x1E};
inline const QColor kChangeAdded{0x2E, 0x7D, 0x43};
inline const QColor kChangeModified{0x25, 0x63, 0xEB};

// Typographic points become logical pixels at 96 / 72.
constexpr double pointsToPixels(double points) { return points * 96.0 / 72.0; }

// Fusion style, the light palette and the interface font on the whole application.
void applyLightLook(QApplication &application);

} // namespace morvane::theme
