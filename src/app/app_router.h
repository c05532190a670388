// The two screens of the window over a QStackedWidget: "/" (launcher) and "/workspace". A location
// is kept as written ("/?action=create"); every navigation builds the route's page anew, so that
// what a page does on arrival happens once per navigation.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <any>
#include <functional>
#include <map>

class QStackedWidget;
class QWidget;

namespace morvane {

inline const QString kLauncherRoute = QStringLiteral("/");
inline const QString kWorkspaceRoute = QStringLiteral("/workspace");

// Where the router stands: the path, its query, and the value handed over with the navigation.
struct AppRouteState
{
    QString location;
    QString path;
    QUrlQuery query;
    std::any extra;
};

class AppRouter : public QObject
{
    Q_OBJECT

public:
    using PageBuilder = std::function<QWidget *(const AppRouteState &)>;

    // The pages are shown in `stack`, which this router fills but does not own.
    explicit AppRouter(QStackedWidget *stack, QObject *parent = nullptr);
    ~AppRouter() override;

    void addRoute(const QString &path, PageBuilder builder);

    // Shows the page of `location`; an unknown path shows the launcher.
    void go(const QString &location, std::any extra = {});

    const AppRouteState &current() const { return m_current; }
    QString currentPath() const { return m_current.path; }
    QWidget *currentPage() const { return m_page; }

signals:
    void routeChanged();

private:
    QStackedWidget *m_stack;
    std::map<QString, PageBuilder> m_routes;
    AppRouteState m_current;
    QPointer<QWidget> m_page;
};

} // namespace morvane
