// The rows of the structure navigation: the chapter list that takes chapter drops, a chapter's
// entry (a page drop target around its tile, and for the open chapter its pages), the page rows
// and the small buttons and handles on them.
#pragma once

#include "features/workspace/domain/navigation_outline.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QMimeData;
class QVBoxLayout;

namespace morvane {

class WorkspaceNavigation;
class NavigationPageRow;

// The 26 × 26 "more" button of a row.
class RowIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    RowIconButton(const QString &key, const QString &label, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The grip a row is dragged by; it starts a drag of `mime` carrying `payload`, showing
// `feedback` under the pointer.
class RowDragHandle : public QWidget
{
    Q_OBJECT

public:
    RowDragHandle(const QString &key, const QString &label, QSize size, QWidget *parent);

    std::function<void()> startDrag;
    bool dragging() const { return m_dragging; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QPoint> m_pressed;
    bool m_dragging = false;
};

// A widget that takes the drops `accepts` approves, highlighted while one hovers over it.
class NavigationDropArea : public QWidget
{
    Q_OBJECT

public:
    explicit NavigationDropArea(QWidget *parent = nullptr);

    std::function<bool(const QMimeData &)> accepts;
    std::function<void(bool over)> hovered;
    std::function<void(const QMimeData &)> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// The list of chapters: it lays the entries out and takes chapter drops between them.
class NavigationChapterList : public QWidget
{
    Q_OBJECT

public:
    NavigationChapterList(WorkspaceNavigation &navigation, QWidget *parent = nullptr);

    QVBoxLayout *column() const { return m_column; }
    // The insertion point (0 … entries) for a point in this widget.
    int insertionAt(QPoint position) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    WorkspaceNavigation &m_navigation;
    QVBoxLayout *m_column;
    std::optional<int> m_insertion;
};

class ChapterTile;

// One chapter: its entry, the page drop target around it, the tile, and for the open chapter
// the group frame and the page rows.
//
// A chapter can have thousands of pages, so the page strip is as tall as all of them but holds
// rows only for the pages the navigation asks for (those near the view); the rows are placed
// by hand at their page's height, since a layout re-laying every row on each shown row made
// opening a long chapter take minutes.
class NavigationChapterItem : public QWidget
{
    Q_OBJECT

public:
    NavigationChapterItem(WorkspaceNavigation &navigation, const ChapterEntry &entry,
        QWidget *parent);

    void setEntry(const ChapterEntry &entry);
    const ChapterEntry &entry() const { return m_entry; }
    ChapterTile *tile() const { return m_tile; }
    QWidget *pages() const { return m_pages; }
    // The rows that exist, in page order; each shows its own page index.
    QList<NavigationPageRow *> pageRows() const { return m_pageRows; }
    // Rows for some of `pageCount` pages; rows no longer listed are deleted.
    void setPageRows(QList<NavigationPageRow *> rows, int pageCount);
    int pageCount() const { return m_pageCount; }
    // The top of the page at `index` in the page strip's coordinates.
    static int pageRowTop(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placePageRows();

    WorkspaceNavigation &m_navigation;
    ChapterEntry m_entry;
    NavigationDropArea *m_dropTarget;
    QWidget *m_group;
    ChapterTile *m_tile;
    QWidget *m_pages;
    QPushButton *m_createPage = nullptr;
    QList<NavigationPageRow *> m_pageRows;
    int m_pageCount = 0;
};

class ChapterTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 38;

    ChapterTile(WorkspaceNavigation &navigation, const ChapterEntry &entry, QWidget *parent);
    ~ChapterTile() override;

    void setEntry(const ChapterEntry &entry);
    void setPageOver(bool over);
    bool renaming() const { return m_renaming; }
    bool actionsShown() const;
    void startRenaming();
    void commitRename();
    void cancelRename();
    void openMenu(std::optional<QPoint> globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    WorkspaceNavigation &m_navigation;
    ChapterEntry m_entry;
    QLabel *m_number;
    QLabel *m_title;
    QLineEdit *m_field;
    QLabel *m_pagesLabel;
    RowIconButton *m_menu = nullptr;
    RowDragHandle *m_handle = nullptr;
    bool m_renaming = false;
    bool m_hovered = false;
    bool m_menuOpen = false;
    bool m_pageOver = false;
};

// One page of the open chapter: the drop target for pages of the same chapter around the row.
class NavigationPageRow : public QWidget
{
    Q_OBJECT

public:
    struct Page
    {
        int index = 0;
        int bookPage = 1;
        QString title;
        bool selected = false;
        std::optional<WorkingChangeKind> changeKind;
        int pageCount = 1;
        QString chapterId;

        bool operator==(const Page &) const = default;
    };

    // Every row is this tall; the page strip places rows by it.
    static constexpr int kHeight = 32;

    NavigationPageRow(WorkspaceNavigation &navigation, const Page &page, QWidget *parent);

    void setPage(const Page &page);
    const Page &page() const { return m_page; }
    QWidget *tile() const { return m_tile; }
    bool actionsShown() const;
    // Puts this row's focusable parts after `previous` in the Tab order; returns the last.
    QWidget *chainTabOrder(QWidget *previous);
    void openMenu(std::optional<QPoint> globalPosition);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    WorkspaceNavigation &m_navigation;
    Page m_page;
    NavigationDropArea *m_dropTarget;
    QWidget *m_row;
    QWidget *m_tile;
    QLabel *m_label;
    QLabel *m_title;
    RowIconButton *m_menu = nullptr;
    RowDragHandle *m_handle = nullptr;
    bool m_hovered = false;
    bool m_focused = false;
    bool m_menuOpen = false;
    bool m_dropOver = false;
};

} // namespace morvane
