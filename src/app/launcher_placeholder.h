// A plain stand-in for the launcher screen: the recent projects as a list and the two actions,
// enough to open and create books until the real launcher takes its place.
#pragma once

#include <QWidget>

#include <functional>

class QListWidget;

namespace morvane {

class RecentProject;
class RecentProjectsController;

class LauncherPlaceholder : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> create;
        std::function<void()> open;
        std::function<void(const RecentProject &)> openRecent;
    };

    // An empty action leaves its button disabled.
    LauncherPlaceholder(
        RecentProjectsController &recentProjects, Actions actions, QWidget *parent = nullptr);

private:
    void showRecent();

    RecentProjectsController &m_recentProjects;
    Actions m_actions;
    QListWidget *m_list;
};

} // namespace morvane
