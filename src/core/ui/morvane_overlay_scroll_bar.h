// A thin scroll bar that floats over the right edge of a scroll area's content instead of taking
// a column of its own: no arrows, a quiet rounded handle, shown only while there is something to
// scroll. It drives the area's own (hidden) vertical bar, so the area scrolls as it always does.
#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

namespace morvane {

class MorvaneOverlayScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    static constexpr int kWidth = 6;
    static constexpr int kEdgeGap = 3;

    // Puts the bar over `area` (which keeps owning it) and hides the area's own vertical bar.
    static MorvaneOverlayScrollBar *attach(QAbstractScrollArea &area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MorvaneOverlayScrollBar(QAbstractScrollArea &area);
    void follow();
    void place();

    QAbstractScrollArea &m_area;
};

} // namespace morvane
