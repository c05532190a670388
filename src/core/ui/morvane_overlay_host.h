// The widget over which a window's sheets, cards and notices are laid: the area that the window
// frame marks below its title bar, else the main window's central widget, else the window.
#pragma once

class QWidget;

namespace morvane {

void markAsMorvaneOverlayHost(QWidget &widget);

// The host for `context`'s window; nullptr without a context.
QWidget *morvaneOverlayHost(QWidget *context);

} // namespace morvane
