// The structure list on screen: the chapters, and under the open chapter its pages, painted row
// by row by NavigationRowDelegate over NavigationListModel, so that only the rows in view cost
// anything. It turns the pointer and the keyboard into the navigation's operations: a press or
// Enter opens a chapter or a page, F2 and the menu rename a chapter in place, the row's menu
// button, a secondary click or the menu key open its menu, and the grips drag chapters and pages
// to their new places.
//
// The list is one stop for Tab; the arrows, Home, End and the page keys move between its rows,
// and the row that has the keyboard shows its actions (and a ring when the keyboard brought it).
// Every part of a row answers to its element key ("chapter-menu-<id>", "page-tile-<n>", ...)
// through elementRect(), so that code and tests find a part without a widget per row.
#pragma once

#include "features/workspace/presentation/navigation_row_delegate.h"

#include <QListView>
#include <QPersistentModelIndex>

#include <optional>

class QMimeData;

namespace morvane {

class NavigationListModel;
class WorkspaceNavigation;

class NavigationListView : public QListView
{
    Q_OBJECT

public:
    NavigationListView(
        WorkspaceNavigation &navigation, NavigationListModel &model, QWidget *parent = nullptr);

    NavigationRowDelegate &rowDelegate() const { return *m_delegate; }

    // The row an element key names, and where that part lies in the viewport; an invalid index
    // or an empty rectangle when there is no such part now.
    QModelIndex indexOfKey(const QString &key) const;
    QRect elementRect(const QString &key) const;

    // Marks the open chapter and the selected page as the list's selection, as assistive tools
    // read it; the rows paint their own look and take no selection from a click.
    void showSelection();

    void startRenaming(const QString &chapterId);
    // The chapter whose title is being edited.
    std::optional<QString> renamingChapter() const;
    void openMenuOf(const QModelIndex &index, std::optional<QPoint> globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;

private:
    // Where a drag over the list would land.
    struct DropTarget
    {
        enum class Kind { none, chapterInsertion, pageOnChapter, pageAt };
        Kind kind = Kind::none;
        QModelIndex row;
        int insertion = 0;
    };

    NavigationRowState stateOf(int row) const;
    void setHover(const QModelIndex &index, NavigationPart part);
    void refreshRow(const QPersistentModelIndex &index);
    NavigationPart partAt(const QModelIndex &index, QPoint point) const;
    // The chapter entry (0-based) a row belongs to, and the entry's extent in the viewport.
    int entryOfRow(int row) const;
    QRect entryRect(int entry) const;
    int insertionAt(QPoint point) const;
    DropTarget dropTargetAt(const QMimeData *mime, QPoint point) const;
    void showDropTarget(const DropTarget &target);
    void activate(const QModelIndex &index);
    void startDragOf(const QModelIndex &index);

    WorkspaceNavigation &m_navigation;
    NavigationListModel &m_model;
    NavigationRowDelegate *m_delegate;
    QPersistentModelIndex m_hovered;
    NavigationPart m_hoveredPart = NavigationPart::none;
    QPersistentModelIndex m_menuOpen;
    QPersistentModelIndex m_renaming;
    QPersistentModelIndex m_pressedHandle;
    QPoint m_pressPoint;
    QPersistentModelIndex m_dragging;
    QPersistentModelIndex m_dropRow;
    std::optional<int> m_insertion;
    bool m_keyboardFocus = false;
};

} // namespace morvane
