// The Morvane program: the application object, the light look, the main window.
#include "main_window_setup.h"

#include "core/ui/morvane_theme.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Morvane"));
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Морвейн"));
    QApplication::setQuitOnLastWindowClosed(true);
    morvane::theme::applyLightLook(application);

    QMainWindow window;
    morvane::setUpMainWindow(window);
    window.show();
    return application.exec();
}
