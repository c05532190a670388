// The tasks section of the side panel: the book's tasks grouped by urgency (overdue, today,
// coming, without a day, done and, on request, the archive), ticked, archived and restored in
// place through the tasks service; opening and creating a task go to the workspace.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace morvane {

class BookTask;
class MorvanePanelHeader;
class TasksService;
class WorkspaceTasksService;

class TasksInspector : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        // Must outlive the panel.
        WorkspaceTasksService *tasks = nullptr;
        std::function<void()> onCreate;
        std::function<void(const BookTask &task)> onOpen;
    };

    explicit TasksInspector(Inputs inputs, QWidget *parent = nullptr);

    bool showsArchive() const { return m_showArchive; }
    void refresh();

private:
    Inputs m_inputs;
    MorvanePanelHeader *m_header;
    QLabel *m_empty;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QPushButton *m_toggleArchive;
    bool m_showArchive = false;
};

} // namespace morvane
