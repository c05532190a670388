// A plain stand-in for the launcher screen: the recent projects as a list and the two actions,
// enough to open and create books until the real launcher takes its place.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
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
        std::function<void(const QString &title, const QString &author)> create;
        std::function<void()> open;
        std::function<void(const RecentProject &)> openRecent;
    };

    // An empty action leaves its button disabled.
    LauncherPlaceholder(
        RecentProjectsController &recentProjects, Actions actions, QWidget *parent = nullptr);

    // Asks for the new book's title and author, then creates it.
    void startCreating();
    // An empty text hides the error line.
    void showError(const QString &text);

private:
    void showRecent();

    RecentProjectsController &m_recentProjects;
    Actions m_actions;
    QListWidget *m_list;
    QLabel *m_error;
};

} // namespace morvane
