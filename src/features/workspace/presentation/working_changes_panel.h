// The changes panel at the left of the workspace: the pages changed since the last fixation,
// grouped by chapter, the deleted chapters, which chapters cannot be read, and the fixation form. The comment survives
// rebuilds and is cleared only by a fixation that succeeded.
#pragma once

#include "features/workspace/domain/page_change.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace morvane {

class WorkingChangesController;

class WorkingChangesPanel : public QWidget
{
    Q_OBJECT

public:
    WorkingChangesPanel(WorkingChangesController &controller,
        std::function<QList<PageChange>()> pageChanges,
        std::function<void(const PageChange &)> openPage, QWidget *parent = nullptr);

    // Asks for the page changes again and lays the panel out anew (also on every notification
    // of the controller); while hidden, only once it is shown again.
    void rebuild();
    // Fixes the changes with the trimmed comment; a blank comment does nothing.
    void fixate();

    QPlainTextEdit *commentField() const { return m_comment; }
    QPushButton *fixateButton() const { return m_button; }
    int total() const { return m_total; }

signals:
    // A fixation asked for here succeeded.
    void fixated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateButton();
    QWidget *makeRow(const WorkingChangeRow &row) const;
    int rowHeight(WorkingChangeRow::Kind kind);
    // Makes the rows near the view and drops the others.
    void placeRows();

    QPointer<WorkingChangesController> m_controller;
    std::function<QList<PageChange>()> m_pageChanges;
    std::function<void(const PageChange &)> m_openPage;
    QLabel *m_count;
    QWidget *m_empty;
    QWidget *m_list;
    QScrollArea *m_scroll = nullptr;
    QList<WorkingChangeRow> m_rowData;
    // Each row's top in the list, and the list's end last.
    QList<int> m_rowTops;
    QHash<int, QWidget *> m_rowWidgets;
    int m_rowHeights[3] = {};
    QPlainTextEdit *m_comment;
    QPushButton *m_button;
    QLabel *m_error;
    QLabel *m_unreadable;
    QVariantAnimation *m_spinner = nullptr;
    int m_total = 0;
    bool m_stale = false;
};

} // namespace morvane
