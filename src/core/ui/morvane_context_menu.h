// Context menus: the menu card (title, groups of rows separated by rules) and the ways to open
// it at a point, under a widget, or inside a layer that already exists.
#pragma once

#include "core/ui/morvane_menu_action.h"

#include <QFuture>
#include <QPoint>
#include <QWidget>

#include <functional>

namespace morvane {

class MorvaneMenuRow;

inline constexpr int kMenuCardMinWidth = 200;
inline constexpr int kMenuCardMaxWidth = 280;
inline constexpr int kMenuRowHeight = 30;

// The card itself (key "morvane-context-menu"). Choosing an enabled row first calls the close
// handler, then the row's action; disabled rows ignore the pointer.
class MorvaneContextMenuCard : public QWidget
{
    Q_OBJECT

public:
    MorvaneContextMenuCard(const MorvaneMenuGroups &groups, const QString &title,
        std::function<void()> close, QWidget *parent = nullptr);

    void setCloseHandler(std::function<void()> close) { m_close = std::move(close); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The row under the keyboard (arrow keys), or -1.
    int currentRow() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class MorvaneMenuRow;
    void choose(MorvaneMenuRow &row);
    void setCurrent(int index);

    QList<MorvaneMenuRow *> m_rows;
    std::function<void()> m_close;
    int m_current = -1;
    int m_width = kMenuCardMinWidth;
};

// The same card placed at `position` inside `parent` (a layer that already exists) by the
// placement rule; it moves again only when the position or the parent's size changes.
class MorvanePositionedContextMenu : public MorvaneContextMenuCard
{
    Q_OBJECT

public:
    MorvanePositionedContextMenu(QWidget &parent, QPoint position, const MorvaneMenuGroups &groups,
        std::function<void()> close, const QString &title = {});

    void setPosition(QPoint position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPoint m_position;
};

// Opens the menu at `globalPosition` over `context`'s window; empty groups are dropped and a menu
// without items is not shown. The future completes when the menu closes.
QFuture<void> showMorvaneContextMenu(
    QWidget *context, QPoint globalPosition, MorvaneMenuGroups groups, const QString &title = {});

// Opens the menu under `widget`: at the point of it that `anchor` selects (bottom-left unless
// told), 4 px lower. A widget that is not shown opens nothing.
QFuture<void> showMorvaneMenuAt(QWidget *widget, MorvaneMenuGroups groups,
    Qt::Alignment anchor = Qt::AlignBottom | Qt::AlignLeft, const QString &title = {});

} // namespace morvane
