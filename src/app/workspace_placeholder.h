// A plain stand-in for the workspace screen: the open book's title and a way back to the
// launcher. Like the real workspace it finishes the open progress once it is on screen.
#pragma once

#include "features/project/domain/project_session.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace morvane {

class ProjectOpenProgress;

class WorkspacePlaceholder : public QWidget
{
    Q_OBJECT

public:
    // Without a session it shows the built-in sample book's title.
    WorkspacePlaceholder(std::optional<ProjectSession> session, ProjectOpenProgress &progress,
        std::function<void()> closeProject, QWidget *parent = nullptr);

    const std::optional<ProjectSession> &session() const { return m_session; }

private:
    std::optional<ProjectSession> m_session;
};

} // namespace morvane
