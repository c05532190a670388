// Paint events received by the widgets it watches.
#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QWidget>

namespace morvane::test {

// Counts as an event filter on the given widgets, in one sum for all of them; it returns false, so
// each event still reaches its widget and is painted.
class PaintCount : public QObject
{
public:
    explicit PaintCount(const QList<QWidget *> &widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace morvane::test
