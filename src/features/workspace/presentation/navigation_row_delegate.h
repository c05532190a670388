// Paints the structure list's rows (a chapter tile, a page of the open chapter, "Новая страница")
// and says where each part of a row lies, so that painting, a click, a drop, a tooltip and the
// rename field all use one geometry. It also places the field a chapter is renamed in. Book texts
// are drawn as plain text: a title is never read as markup.
#pragma once

#include <QFont>
#include <QStyledItemDelegate>

#include <functional>

namespace morvane {

class NavigationListModel;

// The parts of a row that a pointer, a key or a test can find.
enum class NavigationPart {
    none,
    // The whole entry: a chapter's tile (the open chapter's whole group), or a page's row.
    entry,
    tile,
    title,
    menu,
    handle,
    createPage,
};

// What the view knows of a row beyond the model: the pointer, the keyboard, menus and drags.
struct NavigationRowState
{
    bool hovered = false;
    NavigationPart hoveredPart = NavigationPart::none;
    bool focused = false;
    // Focus that the keyboard brought, which gets a ring.
    bool keyboardFocus = false;
    bool menuOpen = false;
    bool dropOver = false;
    bool dragging = false;
    bool renaming = false;
};

class NavigationRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit NavigationRowDelegate(QObject *parent = nullptr);

    std::function<NavigationRowState(int row)> stateOf;
    // A rename committed with a new, trimmed, non-empty title.
    std::function<void(const QString &chapterId, const QString &title)> renamed;

    // Where `part` of the row at `index` lies, for the row drawn in `rowRect`; empty when the row
    // has no such part as it is now (the menu button while its actions are hidden, say).
    QRect partRect(const QModelIndex &index, const QRect &rowRect, NavigationPart part) const;
    // The most precise part under `point`.
    NavigationPart partAt(const QModelIndex &index, const QRect &rowRect, QPoint point) const;
    bool actionsShown(const QModelIndex &index) const;

    // The chapter tile alone at the origin, as a drag carries it.
    void paintChapterTile(QPainter &painter, const QModelIndex &index, int width) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const NavigationListModel &modelOf(const QModelIndex &index) const;
    NavigationRowState rowState(const QModelIndex &index) const;
    QRect tileRect(const QModelIndex &index, const QRect &rowRect) const;
    QString chapterPagesLabel(const QModelIndex &index) const;
    // The right part of a chapter tile: wide enough for its page count.
    int chapterRightPart(const QModelIndex &index) const;
    int pageNumberColumn(const QModelIndex &index) const;
    void paintGroupSlice(QPainter &painter, const QModelIndex &index, const QRect &rowRect) const;
    void paintChapter(QPainter &painter, const QModelIndex &index, const QRect &rowRect,
        const NavigationRowState &state) const;
    void paintPage(QPainter &painter, const QModelIndex &index, const QRect &rowRect,
        const NavigationRowState &state) const;
    void paintCreatePage(QPainter &painter, const QRect &button, bool hovered) const;
    void paintActions(QPainter &painter, const QModelIndex &index, const QRect &rowRect,
        const NavigationRowState &state) const;

    QFont m_numberFont;
    QFont m_openTitleFont;
    QFont m_titleFont;
    QFont m_pagesFont;
    QFont m_pageLabelFont;
    QFont m_selectedPageFont;
    QFont m_pageFont;
    QFont m_createPageFont;
};

} // namespace morvane
