// A transparent layer over an overlay host that holds one sheet or card: it follows the host's
// size, closes on a press outside its content (either button) and on Escape, keeps keyboard focus
// inside while it is open, and hands the value it was closed with to whoever opened it.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QWidget>

namespace morvane {

class MorvaneOverlayLayer : public QWidget
{
    Q_OBJECT

public:
    explicit MorvaneOverlayLayer(QWidget &host);
    ~MorvaneOverlayLayer() override;

    QFuture<QVariant> future() { return m_promise.future(); }
    bool isClosing() const { return m_closing; }

    // Completes the future with `value` at once, then lets the layer go (after its closing
    // motion, if any). Later calls do nothing.
    void close(const QVariant &value = {});

    // The innermost open layer that contains `inside`, or nullptr.
    template <typename Layer> static Layer *enclosing(QWidget *inside)
    {
        for (QWidget *widget = inside; widget; widget = widget->parentWidget()) {
            if (auto *layer = qobject_cast<Layer *>(widget))
                return layer->isClosing() ? nullptr : layer;
        }
        return nullptr;
    }

    // Closes the newest open sheet or card over `context`'s window with nothing; false when there
    // is none.
    static bool closeTopmost(QWidget *context);
    // Closes every open sheet and card over `context`'s window with nothing: they belong to the
    // screen that is going away.
    static void closeAll(QWidget *context);

    // The layer closes with nothing when `owner` (the widget it was opened from) goes; a window
    // or the host itself is no owner, as they outlive every screen.
    void closeWithOwner(QWidget *owner);

protected:
    // The widget that takes presses without closing the layer.
    virtual QWidget *content() const = 0;
    // Places the content for the current size of the layer.
    virtual void layoutContent() = 0;
    // Runs the closing motion and calls `done` at its end; the default has none.
    virtual void animateClose(std::function<void()> done) { done(); }

    void focusContent();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isTopmost() const;

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_focusBefore;
    QPromise<QVariant> m_promise;
    bool m_closing = false;
};

} // namespace morvane
