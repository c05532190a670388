#include "core/ui/morvane_theme.h"

#include "core/ui/morvane_fonts.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

namespace morvane::theme {

void applyLightLook(QApplication &application)
{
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
    palette.setColor(QPalette::Link, kAccent);
    palette.setColor(QPalette::ToolTipBase, kPaper);
    palette.setColor(QPalette::ToolTipText, kInk);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, kPanelSurface);
    palette.setColor(QPalette::Mid, kBorder);
    palette.setColor(QPalette::Dark, kSecondaryText);
    palette.setColor(QPalette::Shadow, kBorder);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, kHint);
    application.setPalette(palette);

    loadMorvaneFonts();
    QFont font(kInterfaceFontFamily);
    font.setPixelSize(13);
    application.setFont(font);
}

} // namespace morvane::theme
