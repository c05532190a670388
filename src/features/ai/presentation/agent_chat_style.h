// Small pieces of look shared by the agent panel's widgets.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace morvane {

// A plain-text label in a font and colour.
QLabel *agentLabel(const QString &text, const QFont &font, const QColor &colour);

// The style sheet of a rounded, bordered card whose object name is `key`.
QString agentCardStyle(const QString &key, const QColor &border, const QColor &background, int radius);

// A one-pixel rule across the panel.
QWidget *agentDivider();

} // namespace morvane
