// The one light look of the application: colours, typefaces, button looks and the palette set on
// the application, whatever the desktop theme.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QApplication;
class QLabel;
class QWidget;

namespace morvane::theme {

inline const QColor kInk { 0x29, 0x28, 0x24 };
inline const QColor kSecondaryText { 0x6B, 0x6B, 0x6B };
inline const QColor kHint { 0x9A, 0x9A, 0x9A };
inline const QColor kBorder { 0xDD, 0xDA, 0xD4 };
inline const QColor kPaper { 0xFF, 0xFE, 0xFB };
inline const QColor kPanelSurface { 0xF8, 0xF7, 0xF4 };
inline const QColor kWindowBackground { 0xF3, 0xF2, 0xF0 };
inline const QColor kAccent { 0x34, 0x78, 0xF6 };
inline const QColor kDanger { 0xB3, 0x26, 0x1E };
inline const QColor kChangeAdded { 0x2E, 0x7D, 0x43 };
inline const QColor kChangeModified { 0x25, 0x63, 0xEB };

inline const QColor kHoverFill { 0xF0, 0xF0, 0xEC };
inline const QColor kMutedNeutral { 0xEA, 0xEA, 0xE6 };
inline const QColor kAccentHovered { 0x2D, 0x6F, 0xE8 };
inline const QColor kAccentPressed { 0x26, 0x62, 0xD2 };
inline const QColor kLinkText { 0x24, 0x5F, 0xC7 };
inline const QColor kRule { 0xE9, 0xE6, 0xE0 };
inline const QColor kDisabledRow { 0xC4, 0xC4, 0xC4 };
inline const QColor kDangerHoverFill { 0xFB, 0xEF, 0xED };
inline const QColor kTitleBarHoverFill { 0xF3, 0xF3, 0xF0 };
inline const QColor kPending { 0xC2, 0x74, 0x0B };

// Typographic points become logical pixels at 96 / 72.
constexpr double pointsToPixels(double points)
{
    return points * 96.0 / 72.0;
}

// Inter at a size in logical pixels (fractions kept: 12.5 px stays 12.5 px).
QFont interfaceFont(double pixelSize, int weight = QFont::Normal);

// The colour of `widget`'s text; the rest of its palette stays as it is.
void setTextColour(QWidget &widget, const QColor &colour);

enum class LabelWrap { none, words };

// A label of plain text (a title or a note from the book is never read as markup) in `font` and
// `colour`.
QLabel *styledLabel(const QString &text, const QFont &font, const QColor &colour,
    LabelWrap wrap = LabelWrap::none, QWidget *parent = nullptr);

// The looks a push button can take. Every look fills without a ripple or focus glow; the states
// (disabled, pressed, hovered, normal) are checked in that order, so a disabled button never
// reacts to the pointer.
enum class ButtonLook {
    filled, // accent fill, white text
    outlined, // link-coloured text, a hairline border that turns accent on hover
    text, // link-coloured text, no frame
    sheetPrimary, // the primary action at the foot of a sheet
    sheetDestructive, // the same, for an action that destroys something
    sheetSecondary, // the outlined cancel button of a sheet
    sheetLink, // the optional left-hand text action of a sheet
    sheetDangerLink, // the same, for an action that destroys something ("Удалить")
    ghost, // ink text on nothing, a light fill under the pointer (toolbars, rails, panel rows)
};

// `height`, when given, is the button's exact height in place of the look's minimum. It lives in
// the style sheet because the sheet's own size rules win over setFixedHeight at polish time.
QString buttonStyleSheet(ButtonLook look, int height = 0);
void applyButtonLook(QAbstractButton &button, ButtonLook look, int height = 0);

// Fusion style, the light palette, the interface font and the default button look on the whole
// application.
void applyLightLook(QApplication &application);

// The application-wide style sheet: menus, tooltips, text fields, drop-downs and the buttons of
// Qt's own dialogs.
QString applicationStyleSheet();

} // namespace morvane::theme
