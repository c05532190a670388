// Dressing the main window: the screen it already shows moves under the title bar, cards without
// a context find the window, and the menu bar appears when it is asked for.
#include "support/test_registry.h"

#include "app/app_commands.h"
#include "app/main_window_chrome.h"
#include "app/morvane_window_frame.h"
#include "app/morvane_window_title_controller.h"
#include "app/window_manager_actions.h"
#include "core/ui/morvane_overlay_host.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

using namespace morvane;

class TestMainWindowChrome : public QObject
{
    Q_OBJECT

private slots:
    void wrapsTheExistingScreen()
    {
        AppCommands commands;
        MorvaneWindowTitleController title;
        WindowManagerActions actions;
        QMainWindow window;
        auto *screen = new QWidget;
        screen->setObjectName(QStringLiteral("morvane-root"));
        window.setCentralWidget(screen);

        MorvaneWindowFrame &frame = installMainWindowChrome(window, title, actions);
        QCOMPARE(window.centralWidget(), &frame);
        QCOMPARE(frame.child(), screen);
        QVERIFY(frame.contentArea()->isAncestorOf(screen));
        QCOMPARE(morvaneOverlayHost(screen), frame.contentArea());
        QCOMPARE(morvaneOverlayHost(&window), frame.contentArea());
        QCOMPARE(morvaneRootWindow(), &window);
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("morvane-window-title-bar")));
        // The menu bar is a step of its own.
        QCOMPARE(window.menuWidget(), nullptr);
        installMainWindowMenus(window, commands);
        QCOMPARE(window.menuBar()->actions().size(), 6);
    }
};

MORVANE_TEST(TestMainWindowChrome)
#include "tst_main_window_chrome.moc"
