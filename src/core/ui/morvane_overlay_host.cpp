/*
 * Finds the widget to lay overlays on by reading marks that other code leaves as dynamic
 * properties. The nearest marked ancestor wins, then a marked host elsewhere in the window, then
 * the central widget or the window itself.
 */
#include "core/ui/morvane_overlay_host.h"

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

namespace morvane {
namespace {

constexpr char kHostProperty[] = "morvaneOverlayHost";
constexpr char kNestedHostProperty[] = "morvaneNestedOverlayHost";

QPointer<QWidget> &rootWindow()
{
    static QPointer<QWidget> window;
    return window;
}

bool isHost(const QWidget *widget)
{
    return widget->property(kHostProperty).toBool();
}

} // namespace

void markAsMorvaneOverlayHost(QWidget &widget)
{
    widget.setProperty(kHostProperty, true);
}

void markAsNestedMorvaneOverlayHost(QWidget &widget)
{
    widget.setProperty(kNestedHostProperty, true);
}

void setMorvaneRootWindow(QWidget *window)
{
    rootWindow() = window;
}

QWidget *morvaneRootWindow()
{
    return rootWindow();
}

QWidget *morvaneOverlayHost(QWidget *context)
{
    if (!context)
        return nullptr;
    for (QWidget *widget = context; widget; widget = widget->parentWidget()) {
        if (isHost(widget) || widget->property(kNestedHostProperty).toBool())
            return widget;
        // A dialog's parent is a widget of another window, so walking on would lay the dialog's
        // overlays over that window.
        if (widget->isWindow())
            break;
    }
    QWidget *window = context->window();
    // A command from the menu bar has only the window as its context.
    const QList<QWidget *> descendants = window->findChildren<QWidget *>();
    for (QWidget *candidate : descendants) {
        // The search also descends into child dialogs; a host inside one belongs to that dialog's
        // window and is passed over.
        if (isHost(candidate) && candidate->window() == window)
            return candidate;
    }
    if (auto *mainWindow = qobject_cast<QMainWindow *>(window);
        mainWindow && mainWindow->centralWidget())
        return mainWindow->centralWidget();
    return window;
}

} // namespace morvane
