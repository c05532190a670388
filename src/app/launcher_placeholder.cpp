/*
 * Shows the recent projects as list rows and turns clicks into calls on the callbacks handed in
 * through Actions. The controller owns the project data; the list holds only text, so a row number
 * is the sole link between an item and its project. That link holds because showRecent rebuilds
 * every row in the controller's order, at construction and again on each changed signal. Creating
 * goes through a modal dialog first, while opening calls its callback directly.
 */
#include "app/launcher_placeholder.h"

#include "core/ui/morvane_theme.h"
#include "features/project/application/recent_projects_controller.h"
#include "features/project/infrastructure/open_containing_folder.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {

// The controller is kept by reference and must outlive the widget; the actions are moved in and
// belong to it.
LauncherPlaceholder::LauncherPlaceholder(
    RecentProjectsController &recentProjects, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_recentProjects(recentProjects)
    , m_actions(std::move(actions))
    , m_list(new QListWidget(this))
    , m_error(new QLabel(this))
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
    connect(create, &QPushButton::clicked, this, &LauncherPlaceholder::startCreating);
    auto *open = new QPushButton(QStringLiteral("Открыть"), this);
    open->setObjectName(QStringLiteral("open-project-button"));
    open->setEnabled(bool(m_actions.open));
    // Calls the function without testing it: an empty std::function would throw, and only the
    // disabled button keeps the click from arriving.
    connect(open, &QPushButton::clicked, this, [this] { m_actions.open(); });
    buttons->addWidget(create);
    buttons->addWidget(open);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_error->setObjectName(QStringLiteral("launcher-error"));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kDanger.name()));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    m_list->setObjectName(QStringLiteral("recent-projects-list"));
    layout->addWidget(m_list, 1);
    // The row is checked against the controller's current list before it is used as an index, and
    // an empty openRecent makes activation do nothing.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const int row = m_list->row(item);
        if (m_actions.openRecent && row >= 0 && row < m_recentProjects.projects().size())
            m_actions.openRecent(m_recentProjects.projects().at(row));
    });
    // The card's own menu: show the file in its folder, or take it off the shelf.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // A click below the last item finds no item, which gives row -1, so no menu appears there.
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const int row = m_list->row(m_list->itemAt(at));
        if (row < 0 || row >= m_recentProjects.projects().size())
            return;
        // A copy, since the handlers run inside the menu's own event loop and forgetting a project
        // changes the list a reference would point into.
        const RecentProject project = m_recentProjects.projects().at(row);
        QMenu menu(this);
        menu.addAction(QStringLiteral("Показать в папке"),
            [project] { openContainingFolder(project.filePath()); });
        menu.addAction(QStringLiteral("Убрать из списка"), [this, project] {
            try {
                m_recentProjects.forget(project);
            } catch (...) {
                // The shelf already shows the change; the stored list catches up next time.
            }
        });
        // The requested point is in viewport coordinates, so the viewport, not the list, maps it
        // to the screen.
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    connect(&m_recentProjects, &RecentProjectsController::changed, this,
        &LauncherPlaceholder::showRecent);
    // The signal reports only later changes; projects loaded before this widget existed need this
    // first fill.
    showRecent();
}

void LauncherPlaceholder::startCreating()
{
    // The method is public, so it can be reached without the button that an empty action disables.
    if (!m_actions.create)
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Новый проект"));
    auto *form = new QFormLayout(&dialog);
    auto *title = new QLineEdit(&dialog);
    title->setObjectName(QStringLiteral("create-project-title"));
    auto *author = new QLineEdit(&dialog);
    author->setObjectName(QStringLiteral("create-project-author"));
    form->addRow(QStringLiteral("Название"), title);
    form->addRow(QStringLiteral("Автор"), author);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Создать"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // The fields are read while the dialog is still alive on the stack. Their text goes on as
    // typed, even if empty; cancelling calls nothing.
    if (dialog.exec() == QDialog::Accepted)
        m_actions.create(title->text(), author->text());
}

void LauncherPlaceholder::showError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void LauncherPlaceholder::showRecent()
{
    m_list->clear();
    // Taken once, so all the labels are worked out against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const RecentProject &project : m_recentProjects.projects()) {
        // The three texts are filled in a single pass: a title such as "Draft %2" keeps its "%2"
        // instead of receiving the folder label.
        m_list->addItem(
            QStringLiteral("%1 — %2 · %3")
                .arg(project.title(), project.folderLabel(), project.openedAtLabel(now)));
    }
}

} // namespace morvane
