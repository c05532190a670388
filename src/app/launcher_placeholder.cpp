#include "app/launcher_placeholder.h"

#include "core/ui/morvane_theme.h"
#include "features/project/application/recent_projects_controller.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

LauncherPlaceholder::LauncherPlaceholder(
    RecentProjectsController &recentProjects, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_recentProjects(recentProjects)
    , m_actions(std::move(actions))
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("project-launcher"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(16);

    auto *heading = new QLabel(QStringLiteral("Проекты"), this);
    QFont font = heading->font();
    font.setPixelSize(22);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);

    auto *buttons = new QHBoxLayout;
    auto *create = new QPushButton(QStringLiteral("Создать"), this);
    create->setObjectName(QStringLiteral("sidebar-create-project-button"));
    create->setEnabled(bool(m_actions.create));
    connect(create, &QPushButton::clicked, this, [this] { m_actions.create(); });
    auto *open = new QPushButton(QStringLiteral("Открыть"), this);
    open->setObjectName(QStringLiteral("open-project-button"));
    open->setEnabled(bool(m_actions.open));
    connect(open, &QPushButton::clicked, this, [this] { m_actions.open(); });
    buttons->addWidget(create);
    buttons->addWidget(open);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_list->setObjectName(QStringLiteral("recent-projects-list"));
    layout->addWidget(m_list, 1);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const int row = m_list->row(item);
        if (m_actions.openRecent && row >= 0 && row < m_recentProjects.projects().size())
            m_actions.openRecent(m_recentProjects.projects().at(row));
    });
    connect(&m_recentProjects, &RecentProjectsController::changed, this,
        &LauncherPlaceholder::showRecent);
    showRecent();
}

void LauncherPlaceholder::showRecent()
{
    m_list->clear();
    const QDateTime now = QDateTime::currentDateTime();
    for (const RecentProject &project : m_recentProjects.projects()) {
        m_list->addItem(
            QStringLiteral("%1 — %2 · %3")
                .arg(project.title(), project.folderLabel(), project.openedAtLabel(now)));
    }
}

} // namespace morvane
