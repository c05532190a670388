/*
 * Gives the window its title, background and minimum size, then fits and centres it on the primary
 * screen.
 */
#include "main_window_setup.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPalette>
#include <QScreen>

namespace morvane {

void setUpMainWindow(QMainWindow &window)
{
    window.setWindowTitle(QStringLiteral("Морвейн"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setMinimumSize(kMainWindowMinimumWidth, kMainWindowMinimumHeight);

    QSize size(kMainWindowWidth, kMainWindowHeight);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // The order lets the minimum win: 1366 x 728 available gives 1366 x 728, while 800 x 600
        // gives 900 x 640, larger than the screen.
        size = size.boundedTo(available.size()).expandedTo(window.minimumSize());
        window.resize(size);
        window.move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
        window.resize(size);
    }
}

} // namespace morvane
