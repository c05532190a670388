// The widget over which a window's sheets, cards and notices are laid: the area that the window
// frame marks below its title bar, else the main window's central widget, else the window.
#pragma once

class QWidget;

namespace morvane {

void markAsMorvaneOverlayHost(QWidget &widget);
// A host for what opens from inside it only (the sheets of a floating card cover that card): it
// is found walking up from a context within it, never as the window's host.
void markAsNestedMorvaneOverlayHost(QWidget &widget);

// The application's main window, for what has no widget of its own to open from (a menu-bar
// command, a card asked for without a context). Forgotten when the window goes.
void setMorvaneRootWindow(QWidget *window);
QWidget *morvaneRootWindow();

// The host for `context`'s window; nullptr without a context.
QWidget *morvaneOverlayHost(QWidget *context);

} // namespace morvane
