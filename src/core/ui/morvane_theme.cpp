/*
 * Turns the colours of the header into a style sheet for one button, palettes and fonts for
 * widgets, and a sheet for the whole application. A ButtonLook is first looked up as a set of
 * colours and sizes, which buttonStyleSheet then writes out as one rule for the box and one for
 * each state. The sizes describe the outside of a button, so padding and border are taken off
 * before they reach the sheet. applyLightLook brings style, palette, font and sheet together, and
 * there the order of the calls matters.
 */
#include "core/ui/morvane_theme.h"

#include "core/ui/morvane_fonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyleFactory>

namespace morvane::theme {
namespace {

// Alpha is dropped here: Qt::transparent would come out as solid black, which is why stateRule
// tests a background's alpha before it calls this.
QString css(const QColor &colour)
{
    return colour.name(QColor::HexRgb);
}

struct ButtonColours
{
    QColor normal;
    QColor hovered;
    QColor pressed;
    QColor disabled;
};

// specFor fills this by position, so moving or inserting a field shifts the values of every look.
// minWidth and minHeight are outer sizes, with padding and border included.
struct ButtonSpec
{
    ButtonColours background;
    ButtonColours foreground;
    ButtonColours border; // invalid colours: no border
    int radius = 9;
    int minWidth = 0;
    int minHeight = 28;
    int horizontalPadding = 12;
    double fontPixels = 12;
    int fontWeight = QFont::DemiBold;
};

// A valid colour with zero alpha, unlike a default QColor, which is invalid. The difference
// matters for borders: an invalid normal colour means no border, while this one would still take
// up its pixel.
const QColor kNone(Qt::transparent);

// Each look lists its colours as normal, hovered, pressed, disabled, then radius, least width,
// least height, horizontal padding, font pixels and weight. An empty {} in third place leaves the
// border colours invalid and so removes the border.
ButtonSpec specFor(ButtonLook look)
{
    const ButtonColours linkText { kLinkText, kAccentHovered, kAccentPressed, kHint };
    const ButtonColours clear { kNone, kNone, kNone, kNone };
    switch (look) {
    case ButtonLook::filled:
        return { { kAccent, kAccentHovered, kAccentPressed, kBorder },
            { Qt::white, Qt::white, Qt::white, kHint }, {}, 9, 0, 28, 14, 12, QFont::Bold };
    case ButtonLook::outlined:
        return { clear, linkText, { kBorder, kAccent, kAccent, kBorder }, 9, 0, 28, 12, 12,
            QFont::DemiBold };
    case ButtonLook::text:
        return { clear, linkText, {}, 9, 0, 28, 8, 12, QFont::DemiBold };
    case ButtonLook::sheetPrimary:
        return { { kAccent, kAccentHovered, kAccentPressed, kBorder },
            { Qt::white, Qt::white, Qt::white, kHint }, {}, 7, 120, 32, 18, 12.5, QFont::Bold };
    // lighter(112) multiplies the HSV value by 1.12 and darker(115) divides it by 1.15, so the red
    // channel of 179 goes to about 200 under the pointer and about 156 when pressed.
    case ButtonLook::sheetDestructive:
        return { { kDanger, kDanger.lighter(112), kDanger.darker(115), kBorder },
            { Qt::white, Qt::white, Qt::white, kHint }, {}, 7, 120, 32, 18, 12.5, QFont::Bold };
    case ButtonLook::sheetSecondary:
        return { { kPaper, kHoverFill, kMutedNeutral, kPaper }, { kInk, kInk, kInk, kHint },
            { kBorder, kBorder, kBorder, kBorder }, 7, 96, 32, 16, 12.5, QFont::DemiBold };
    case ButtonLook::sheetLink:
        return { clear, linkText, {}, 7, 0, 32, 8, 12, QFont::DemiBold };
    case ButtonLook::sheetDangerLink:
        return { clear, { kDanger, kDanger.darker(115), kDanger.darker(130), kHint }, {}, 7, 0,
            32, 8, 12, QFont::DemiBold };
    case ButtonLook::ghost:
        return { { kNone, kHoverFill, kMutedNeutral, kNone }, { kInk, kInk, kInk, kHint }, {}, 8,
            0, 28, 8, 12, QFont::DemiBold };
    }
    // Every enumerator has returned by now; this is reached only by a value cast from outside the
    // enum.
    return {};
}

// Writes the colours of one state. Sizes stay out of it, so a button keeps its geometry as its
// state changes.
QString stateRule(const QString &selector, const ButtonSpec &spec, const QColor &background,
    const QColor &foreground, const QColor &border)
{
    QString rule = selector
        + QStringLiteral(" { background-color: %1; color: %2; ")
              .arg(background.alpha() == 0 ? QStringLiteral("transparent") : css(background),
                  css(foreground));
    // Asks the look's normal border, not the colour passed in, so that all four states agree with
    // the border width buttonStyleSheet has subtracted. Without a border, the "border: none" of
    // the box rule stays in force.
    if (spec.border.normal.isValid())
        rule += QStringLiteral("border: 1px solid %1; ").arg(css(border));
    return rule + QStringLiteral("}\n");
}

} // namespace

// The pixel size is converted to points, at three quarters of a point to the pixel: 12.5 px
// becomes 9.375 pt, and the fraction survives.
QFont interfaceFont(double pixelSize, int weight)
{
    // Called on every request, so no caller has to load the fonts beforehand.
    loadMorvaneFonts();
    QFont font(kInterfaceFontFamily);
    // Qt keeps fractional sizes only in points; the logical resolution is 96 dpi.
    font.setPointSizeF(pixelSize * 72.0 / 96.0);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A positive height fixes the button at that outer height; zero or less falls back to the look's
// minimum and lets the button grow.
QString buttonStyleSheet(ButtonLook look, int height)
{
    const ButtonSpec spec = specFor(look);
    const int borderWidth = spec.border.normal.isValid() ? 1 : 0;
    // Style sheet heights exclude the border. An outlined button of 28 px gets a content height of
    // 26, and its two 1 px edges make up the rest.
    const int contentHeight = (height > 0 ? height : spec.minHeight) - 2 * borderWidth;
    // The border is taken out of the padding, so framed and frameless looks line up. For
    // sheetSecondary the padding is 16 - 1 = 15 and the least width 96 - 32 = 64, which add up
    // again as 64 + 30 + 2 = 96. A look without a least width would go negative here, hence the
    // floor of 0. The max-height text has its own %1 filled in before it is inserted as %5.
    QString sheet = QStringLiteral("QAbstractButton { border: none; border-radius: %1px; "
                                   "padding: 0px %2px; min-height: %3px; min-width: %4px; "
                                   "outline: none; %5}\n")
                        .arg(spec.radius)
                        .arg(spec.horizontalPadding - borderWidth)
                        .arg(contentHeight)
                        .arg(qMax(0, spec.minWidth - 2 * spec.horizontalPadding))
                        .arg(height > 0 ? QStringLiteral("max-height: %1px; ").arg(contentHeight)
                                        : QString());
    // The first matching state wins: disabled, then pressed, then hovered.
    sheet += stateRule(QStringLiteral("QAbstractButton"), spec, spec.background.normal,
        spec.foreground.normal, spec.border.normal);
    // These three selectors are equally specific, and Qt then lets the later rule win. They must
    // therefore stand in rising priority: a pressed button is usually hovered too, and would keep
    // its hover colours if this rule came after the pressed one.
    sheet += stateRule(QStringLiteral("QAbstractButton:hover"), spec, spec.background.hovered,
        spec.foreground.hovered, spec.border.hovered);
    sheet += stateRule(QStringLiteral("QAbstractButton:pressed"), spec, spec.background.pressed,
        spec.foreground.pressed, spec.border.pressed);
    sheet += stateRule(QStringLiteral("QAbstractButton:disabled"), spec, spec.background.disabled,
        spec.foreground.disabled, spec.border.disabled);
    return sheet;
}

// Replaces whatever style sheet and font the button had. The font is set on the widget because the
// sheet names none.
void applyButtonLook(QAbstractButton &button, ButtonLook look, int height)
{
    const ButtonSpec spec = specFor(look);
    button.setStyleSheet(buttonStyleSheet(look, height));
    button.setFont(interfaceFont(spec.fontPixels, spec.fontWeight));
    button.setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves, so that the hover colours
    // appear and go.
    button.setAttribute(Qt::WA_Hover);
}

// Changes WindowText, the role a QLabel draws with; text drawn with Text or ButtonText is not
// affected. Without a group argument the colour goes to the active, inactive and disabled groups
// alike, so a disabled label keeps it instead of turning to the hint grey.
void setTextColour(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

// Without a parent, the caller owns the label.
QLabel *styledLabel(const QString &text, const QFont &font, const QColor &colour, LabelWrap wrap,
    QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap == LabelWrap::words);
    setTextColour(*label, colour);
    return label;
}

// Meant for the one QApplication. Widgets with a palette, font or sheet of their own keep what
// they set on top of this.
void applyLightLook(QApplication &application)
{
    // The style comes before the palette, since changing the style can make Qt reset the
    // application's palette. The application takes ownership of the style object.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QPalette palette;
    palette.setColor(QPalette::Window, kWindowBackground);
    palette.setColor(QPalette::WindowText, kInk);
    palette.setColor(QPalette::Base, kPaper);
    palette.setColor(QPalette::AlternateBase, kPanelSurface);
    palette.setColor(QPalette::Text, kInk);
    palette.setColor(QPalette::PlaceholderText, kHint);
    palette.setColor(QPalette::Button, kPanelSurface);
    palette.setColor(QPalette::ButtonText, kInk);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, kAccent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, kLinkText);
    palette.setColor(QPalette::ToolTipBase, kPaper);
    palette.setColor(QPalette::ToolTipText, kInk);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, kPanelSurface);
    palette.setColor(QPalette::Mid, kBorder);
    palette.setColor(QPalette::Dark, kSecondaryText);
    palette.setColor(QPalette::Shadow, kBorder);
    // Has to follow the calls above: they write every colour group, and would overwrite the
    // disabled grey if they came later.
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, kHint);
    application.setPalette(palette);

    // 13 px, which is 9.75 pt, at the default normal weight.
    QFont font = interfaceFont(13);
    application.setFont(font);

    application.setStyleSheet(applicationStyleSheet());
}

// Three templates are filled separately, and each numbers its colours for itself: %4 is the hover
// fill for menus and dialog buttons but the accent for fields. A new colour needs its place both
// in the template and in the arg list below it. The dialog buttons repeat the numbers of
// sheetSecondary by hand (30 px content, 15 px padding, 64 px least width, 1 px border), so a
// change to that look has to be made here as well.
QString applicationStyleSheet()
{
    // Menus of the menu bar and tooltips in the same quiet look as the application's own cards.
    const QString menus = QStringLiteral(
        "QMenuBar { background-color: %1; color: %2; border-bottom: 1px solid %3; }"
        "QMenuBar::item { padding: 4px 10px; background: transparent; border-radius: 6px; }"
        "QMenuBar::item:selected { background-color: %4; }"
        "QMenuBar::item:disabled { color: %5; }"
        "QMenu { background-color: %1; color: %2; border: 1px solid %6; padding: 5px; "
        "min-width: 220px; }"
        "QMenu::item { padding: 6px 24px 6px 12px; border-radius: 7px; }"
        "QMenu::item:selected { background-color: %4; }"
        "QMenu::item:disabled { color: %7; }"
        "QMenu::separator { height: 1px; background: %3; margin: 5px 6px; }"
        "QToolTip { background-color: %1; color: %2; border: 1px solid %6; padding: 4px; }")
                                  .arg(css(kPaper), css(kInk), css(kRule), css(kHoverFill),
                                      css(kHint), css(kBorder), css(kDisabledRow));
    // Text fields and drop-downs everywhere, Qt's own dialogs included: paper, a hairline border
    // that turns accent while the field has the keyboard, rounded like the buttons.
    const QString fields = QStringLiteral(
        "QLineEdit, QAbstractSpinBox { background-color: %1; color: %2; border: 1px solid %3;"
        " border-radius: 7px; padding: 5px 9px; selection-background-color: %4;"
        " selection-color: white; }"
        "QLineEdit:focus, QAbstractSpinBox:focus { border-color: %4; }"
        "QLineEdit:disabled, QAbstractSpinBox:disabled { color: %5; background-color: %6; }"
        "QComboBox { background-color: %1; color: %2; border: 1px solid %3; border-radius: 7px;"
        " padding: 5px 10px; }"
        "QComboBox:focus, QComboBox:on { border-color: %4; }"
        "QComboBox:disabled { color: %5; background-color: %6; }"
        "QComboBox::drop-down { border: none; width: 24px; }"
        "QComboBox::down-arrow { image: url(:/icons/chevron-down.svg); width: 12px; height: 12px; }"
        "QComboBox QAbstractItemView { background-color: %1; color: %2; border: 1px solid %3;"
        " selection-background-color: %7; selection-color: %2; outline: none; padding: 4px; }")
                               .arg(css(kPaper), css(kInk), css(kBorder), css(kAccent), css(kHint),
                                   css(kPanelSurface), css(kHoverFill));
    // The buttons of Qt's own dialogs (file dialogs, questions) in the sheets' secondary look, the
    // default one in the primary look; the application's own buttons carry their looks themselves.
    const QString dialogButtons = QStringLiteral(
        "QDialog QPushButton { background-color: %1; color: %2; border: 1px solid %3;"
        " border-radius: 7px; padding: 0px 15px; min-height: 30px; min-width: 64px; }"
        "QDialog QPushButton:hover { background-color: %4; }"
        "QDialog QPushButton:pressed { background-color: %5; }"
        "QDialog QPushButton:default { background-color: %6; color: white; border-color: %6; }"
        "QDialog QPushButton:default:hover { background-color: %7; border-color: %7; }"
        "QDialog QPushButton:disabled { background-color: %3; color: %8; border-color: %3; }")
                                      .arg(css(kPaper), css(kInk), css(kBorder), css(kHoverFill),
                                          css(kMutedNeutral), css(kAccent), css(kAccentHovered),
                                          css(kHint));
    // On a button with its own sheet, that sheet wins over these rules wherever both set a
    // property, so applyButtonLook also holds inside a QDialog.
    return menus + fields + dialogButtons;
}

} // namespace morvane::theme
