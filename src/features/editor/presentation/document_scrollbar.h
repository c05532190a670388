// The page editor's own scrollbar: a thin rounded thumb at the right edge that shows while the
// canvas scrolls, fades out 850 ms after the last movement, can be dragged and jumps when the
// track is clicked. It works on a QScrollBar's value and range and knows nothing of pages; while
// hidden, clicks pass through it to the page below.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QScrollBar;
class QVariantAnimation;

namespace morvane {

class ScrollbarGeometry;

class DocumentScrollbar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 18;
    static constexpr int kHideDelayMs = 850;
    static constexpr int kFadeMs = 180;

    explicit DocumentScrollbar(QWidget *parent = nullptr);
    ~DocumentScrollbar() override;

    // Follows `scrollBar`'s value and range; the viewport's height is its page step.
    void setScrollBar(QScrollBar *scrollBar);

    bool isShown() const { return m_visible; }
    bool isDragging() const { return m_dragging; }
    // The current opacity of the fading bar, 0 … 1.
    double opacity() const { return m_opacity; }
    // The thumb in this widget's coordinates ("virtual-document-scrollbar-thumb").
    QRectF thumbRect() const;
    void setHideDelay(int milliseconds) { m_hideTimer.setInterval(milliseconds); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ScrollbarGeometry geometryNow() const;
    bool scrolls() const;
    void onScrollChanged();
    // The thumb drawn again where it shows.
    void updateThumb();
    void reveal();
    void scheduleHide();
    void hideImmediately();
    void setShown(bool shown);
    void jumpTo(double offset);
    void updateHitTesting();

    QPointer<QScrollBar> m_scrollBar;
    QTimer m_hideTimer;
    QVariantAnimation *m_fade = nullptr;
    bool m_visible = false;
    bool m_dragging = false;
    double m_opacity = 0;
    std::optional<int> m_lastPixels;
    double m_dragStartY = 0;
    double m_dragStartPixels = 0;
};

} // namespace morvane
