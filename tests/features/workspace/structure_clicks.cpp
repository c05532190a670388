/*
 * Works the structure list of a workspace screen with simulated mouse input. A key is turned into
 * a rectangle by the list, and the click goes to its centre. Choosing from a row's menu builds on
 * that: hover over the row, click the menu button, then click the item, with a wait before each
 * click for its target to appear.
 */
#include "structure_clicks.h"

#include "features/workspace/presentation/navigation_list_view.h"
#include "features/workspace/presentation/workspace_navigation.h"
#include "features/workspace/presentation/workspace_screen.h"
#include "support/future_wait.h"

#include <QTest>

namespace morvane::test {

bool clickInStructure(const WorkspaceScreen &screen, const QString &key)
{
    NavigationListView *list = screen.navigation()->chapterList();
    const QRect part = list->elementRect(key);
    if (!part.isValid())
        return false;
    // Sent to the viewport, the widget that receives a scroll area's mouse events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, part.center());
    return true;
}

bool chooseInRowMenu(
    const WorkspaceScreen &screen, const QString &row, const QString &menu, const QString &item)
{
    NavigationListView *list = screen.navigation()->chapterList();
    // From elsewhere: a pointer already where it goes would not move, and show no button.
    QTest::mouseMove(list->viewport(), QPoint(1, 1));
    QTest::mouseMove(list->viewport(), list->elementRect(row).center());
    // The condition itself clicks: it fails while the button has no valid rectangle, and its first
    // success ends the wait.
    if (!morvane::test::waitUntil([&] { return clickInStructure(screen, menu); }))
        return false;
    QWidget *choice = nullptr;
    // Looked up from the whole window, not the list; the search also stores the item found for the
    // click below.
    const auto shown
        = [&] { return (choice = screen.window()->findChild<QWidget *>(item)) != nullptr; };
    if (!morvane::test::waitUntil(shown))
        return false;
    QTest::mouseClick(choice, Qt::LeftButton);
    return true;
}

} // namespace morvane::test
