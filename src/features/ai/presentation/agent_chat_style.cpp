/*
 * Builds the small widgets and style strings the agent panel's parts share, taking shared looks
 * such as the label style and the border colour from the theme.
 */
#include "features/ai/presentation/agent_chat_style.h"

#include "core/ui/morvane_theme.h"

#include <QFrame>
#include <QLabel>

namespace morvane {

QLabel *agentLabel(const QString &text, const QFont &font, const QColor &colour)
{
    QLabel *label = theme::styledLabel(text, font, colour);
    // A label the author can select text in draws it in the Text colour.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
    return label;
}

QString agentCardStyle(const QString &key, const QColor &border, const QColor &background, int radius)
{
    // The one arg() call fills the four markers in a single pass, so a percent sign inside `key`
    // is never read as a marker. HexArgb keeps the alpha of translucent colours.
    return QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: %3px; background: %4; }")
        .arg(key, border.name(QColor::HexArgb), QString::number(radius), background.name(QColor::HexArgb));
}

QWidget *agentDivider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(theme::kBorder.name()));
    return line;
}

} // namespace morvane
