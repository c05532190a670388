#include "app/project_open_curtain_layer.h"

#include "core/base/background.h"
#include "core/ui/morvane_theme.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace morvane {

namespace {

// The screen is drawn in this many bands at most, and a turn of the window draws bands until it
// has spent this long: the turn stays short on a slow machine, and a fast one draws them all in
// one.
constexpr int kBands = 6;
constexpr qint64 kTurnMs = 8;

} // namespace

ProjectOpenCurtainLayer::ProjectOpenCurtainLayer(
    const double &fade, QWidget *under, QWidget *parent)
    : QWidget(parent)
    , m_fade(fade)
    , m_under(under)
{ }

QPixmap ProjectOpenCurtainLayer::blankPicture() const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap picture((QSizeF(size()) * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    // What the window shows where the screen draws no background of its own.
    picture.fill(window()->palette().color(QPalette::Window));
    return picture;
}

void ProjectOpenCurtainLayer::pictureShownScreen()
{
    stopDrawing();
    m_picture = QPixmap();
    m_drawnTo = 0;
    // What the window last drew is what the author sees: copied from its backing store, the
    // screen is not drawn again for the curtain.
    QBackingStore *store = window()->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || !m_under->isVisible())
        return;
    const QImage &shown = *static_cast<const QImage *>(device);
    const qreal ratio = shown.devicePixelRatio();
    const QRect area(
        QPointF(mapTo(window(), QPoint()) * ratio).toPoint(), (QSizeF(size()) * ratio).toSize());
    if (!shown.rect().contains(area) || ratio != devicePixelRatioF())
        return;
    QImage copy = shown.copy(area);
    copy.setDevicePixelRatio(ratio);
    m_picture = QPixmap::fromImage(std::move(copy));
    m_drawnTo = height();
    // Input is watched from the window's next turn: the input being handled now began the
    // opening, and a card that ignores it hands it on to each of its parents, where it would
    // otherwise look like new input and have the whole screen drawn again for the fade.
    const int drawing = m_drawing;
    nextWindowTurn(this).andThen([this, drawing] {
        if (drawing == m_drawing && !m_picture.isNull())
            watchInput(true);
    });
}

void ProjectOpenCurtainLayer::drawPicture(std::function<void()> ready)
{
    stopDrawing();
    // Made with the first band, in a turn of its own: filling a window-sized picture is no small
    // part of the turn that asked for it.
    m_picture = QPixmap();
    m_drawnTo = 0;
    m_ready = std::move(ready);
    watchInput(true);
    // From the window's next turn: whoever lifts the curtain finishes showing the screen first.
    drawBandsNextTurn();
}

void ProjectOpenCurtainLayer::drawBandsNextTurn()
{
    const int drawing = m_drawing;
    nextWindowTurn(this).andThen([this, drawing] {
        if (drawing == m_drawing)
            drawBands();
    });
}

void ProjectOpenCurtainLayer::stopDrawing()
{
    ++m_drawing;
    m_ready = {};
}

void ProjectOpenCurtainLayer::drawBands()
{
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size())) {
        // Input reached the screen, or it was resized: drawn again from the top.
        m_picture = blankPicture();
        m_drawnTo = 0;
    }
    const int band = std::max(1, (height() + kBands - 1) / kBands);
    QElapsedTimer spent;
    spent.start();
    {
        QPainter painter(&m_picture);
        do {
            const QRect area(0, m_drawnTo, width(), std::min(band, height() - m_drawnTo));
            m_under->render(&painter, area.topLeft(), QRegion(area),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
            m_drawnTo = area.bottom() + 1;
        } while (m_drawnTo < height() && spent.elapsed() < kTurnMs);
    }
    if (m_drawnTo < height()) {
        drawBandsNextTurn();
        return;
    }
    if (const std::function<void()> ready = std::exchange(m_ready, {}))
        ready();
}

void ProjectOpenCurtainLayer::follow()
{
    const bool still = m_fade > 0.0 && m_fade < 1.0;
    setAttribute(Qt::WA_OpaquePaintEvent, m_fade > 0.0);
    watchInput(still || isDrawing());
}

void ProjectOpenCurtainLayer::dropPicture()
{
    if (isDrawing())
        return;
    m_picture = QPixmap();
    m_drawnTo = 0;
}

void ProjectOpenCurtainLayer::watchInput(bool watch)
{
    if (watch == m_watching)
        return;
    m_watching = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void ProjectOpenCurtainLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_fade < 1.0) {
        // A picture not drawn whole (input reached the screen meanwhile) is drawn now.
        if (m_picture.isNull() || m_drawnTo < height()
            || m_picture.deviceIndependentSize() != QSizeF(size())) {
            m_picture = blankPicture();
            m_under->render(&m_picture, QPoint(), QRegion(),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
            m_drawnTo = height();
        }
        painter.drawPixmap(0, 0, m_picture);
    }
    QColor fill = theme::kWindowBackground;
    fill.setAlphaF(m_fade);
    painter.fillRect(rect(), fill);
}

bool ProjectOpenCurtainLayer::eventFilter(QObject *receiver, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (receiver->isWidgetType()
            && (receiver == m_under || m_under->isAncestorOf(static_cast<QWidget *>(receiver)))) {
            // Drawn again once the input has been handled: at the next band, or the next frame.
            m_picture = QPixmap();
            m_drawnTo = 0;
            update();
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace morvane
