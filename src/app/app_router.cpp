#include "app/app_router.h"

#include "core/base/log.h"
#include "core/ui/morvane_overlay_layer.h"

#include <QStackedWidget>
#include <QUrl>

namespace morvane {

AppRouter::AppRouter(QStackedWidget *stack, QObject *parent)
    : QObject(parent)
    , m_stack(stack)
{ }

AppRouter::~AppRouter()
{
    delete m_page;
}

void AppRouter::addRoute(const QString &path, PageBuilder builder)
{
    m_routes[path] = std::move(builder);
}

void AppRouter::go(const QString &location, std::any extra)
{
    const QUrl url(location);
    AppRouteState next;
    next.location = location;
    next.path = url.path().isEmpty() ? kLauncherRoute : url.path();
    next.query = QUrlQuery(url);
    next.extra = std::move(extra);
    auto route = m_routes.find(next.path);
    if (route == m_routes.end()) {
        qCWarning(lcApp).noquote() << "Неизвестный адрес экрана:" << location;
        next.path = kLauncherRoute;
        next.query = QUrlQuery();
        route = m_routes.find(kLauncherRoute);
    }
    m_current = std::move(next);

    // The old page may be the one whose button asked for this navigation: it is taken off
    // screen now and deleted once control is back in the event loop.
    // Sheets and cards belong to the screen they were opened over, so they go with it; one left
    // over the next screen would act on a book that is no longer open.
    MorvaneOverlayLayer::closeAll(m_stack);
    if (m_page) {
        m_stack->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    if (route != m_routes.end()) {
        m_page = route->second(m_current);
        if (m_page) {
            m_stack->addWidget(m_page);
            m_stack->setCurrentWidget(m_page);
        }
    }
    emit routeChanged();
}

} // namespace morvane
