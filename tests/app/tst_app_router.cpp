/*
 * Drives the router over a real widget stack and checks what each navigation leaves behind. The
 * fixture registers a builder for the launcher and the workspace routes; each builder records the
 * route state it receives and returns a button named after its path. A test calls go, then
 * compares the recorded states with the router's current path and the stack's content.
 */
#include "app/app_router.h"
#include "support/test_registry.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace morvane;

class TestAppRouter : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        // The stack is declared before the router, which takes its address on construction and so
        // is also destroyed before it.
        QStackedWidget stack;
        AppRouter router { &stack };
        QList<AppRouteState> built;

        Fixture()
        {
            for (const QString &path : { kLauncherRoute, kWorkspaceRoute }) {
                // The path is captured by copy because the builder runs long after the loop's list
                // is gone.
                router.addRoute(path, [this, path](const AppRouteState &state) {
                    built.append(state);
                    auto *page = new QPushButton(path);
                    page->setObjectName(path);
                    return page;
                });
            }
        }
    };

private slots:
    void everyNavigationBuildsItsPageOnce_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("action");
        QTest::newRow("launcher") << "/"
                                  << "/"
                                  << "";
        QTest::newRow("launcher creating") << "/?action=create"
                                           << "/"
                                           << "create";
        QTest::newRow("launcher opening") << "/?action=open"
                                          << "/"
                                          << "open";
        QTest::newRow("workspace") << "/workspace"
                                   << "/workspace"
                                   << "";
        // The fallback drops the query too: "/nowhere?action=open" arrives as "/" with no action,
        // so a mistyped location cannot start opening a project.
        QTest::newRow("unknown falls back to the launcher") << "/nowhere?action=open"
                                                            << "/"
                                                            << "";
    }

    void everyNavigationBuildsItsPageOnce()
    {
        QFETCH(QString, location);
        QFETCH(QString, path);
        QFETCH(QString, action);
        Fixture fx;
        QSignalSpy changed(&fx.router, &AppRouter::routeChanged);
        fx.router.go(location);

        QCOMPARE(fx.built.size(), 1);
        QCOMPARE(fx.built.first().path, path);
        // A missing item reads as an empty string, which is what the rows without an action
        // expect.
        QCOMPARE(fx.built.first().query.queryItemValue(QStringLiteral("action")), action);
        QCOMPARE(fx.router.currentPath(), path);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(fx.stack.currentWidget()->objectName(), path);
        QCOMPARE(fx.stack.count(), 1);
    }

    void handsTheExtraValueToThePage()
    {
        Fixture fx;
        fx.router.go(kWorkspaceRoute, QStringLiteral("сессия"));
        QCOMPARE(std::any_cast<QString>(fx.built.first().extra), QStringLiteral("сессия"));
        // Going to the same path again builds a new page with a state of its own; were the first
        // page reused, built.last() would still hold the earlier value.
        fx.router.go(kWorkspaceRoute);
        QVERIFY(!fx.built.last().extra.has_value());
    }

    void aPageMayNavigateAwayFromItself()
    {
        Fixture fx;
        fx.router.go(kLauncherRoute);
        // A guarded pointer, because the page is deleted during the test and its end is what the
        // last check waits for.
        QPointer<QWidget> launcher = fx.router.currentPage();
        auto *button = qobject_cast<QPushButton *>(launcher.data());
        connect(
            button, &QPushButton::clicked, &fx.router, [&fx] { fx.router.go(kWorkspaceRoute); });
        // click() runs the navigation inside the button's own signal, so the old page must leave
        // the stack at once but be deleted only later, when the event loop turns.
        button->click();

        QCOMPARE(fx.router.currentPath(), kWorkspaceRoute);
        QCOMPARE(fx.stack.count(), 1);
        QCOMPARE(fx.stack.currentWidget()->objectName(), kWorkspaceRoute);
        QTRY_VERIFY(launcher.isNull());
    }
};

MORVANE_TEST(TestAppRouter)
#include "tst_app_router.moc"
