#include "app/project_open_curtain_layer.h"

#include "core/base/background.h"
#include "core/base/delivered_to.h"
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

// The picture's format: the raster engine's own, blended onto the window without a conversion.
constexpr QImage::Format kPictureFormat = QImage::Format_ARGB32_Premultiplied;

} // namespace

ProjectOpenCurtainLayer::ProjectOpenCurtainLayer(
    const double &fade, QWidget *under, QWidget *parent)
    : QWidget(parent)
    , m_fade(fade)
    , m_under(under)
{ }

void ProjectOpenCurtainLayer::placeOver(const QRect &area)
{
    setGeometry(area);
    makeSpareAhead();
}

void ProjectOpenCurtainLayer::keepSpare(bool keep)
{
    m_keepSpare = keep;
    if (keep) {
        makeSpareAhead();
    } else if (m_fade <= 0.0) {
        ++m_spareAsked;
        m_spare = QImage();
    }
}

QSize ProjectOpenCurtainLayer::pictureSize() const
{
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void ProjectOpenCurtainLayer::makeSpareAhead()
{
    const QSize pixels = pictureSize();
    if (!m_keepSpare || pixels.isEmpty() || m_spare.size() == pixels || m_picture.size() == pixels)
        return;
    m_spare = QImage();
    const int asked = ++m_spareAsked;
    // The worker's fill brings every page of it into the process.
    deliveredTo(this, runWorker(QStringLiteral("curtain-picture"), [pixels] {
        QImage picture(pixels, kPictureFormat);
        picture.fill(Qt::transparent);
        return picture;
    })).andThen([this, asked](const QImage &made) {
        if (asked == m_spareAsked && made.size() == pictureSize() && m_picture.isNull())
            m_spare = made;
    });
}

QImage ProjectOpenCurtainLayer::takeBuffer()
{
    const QSize pixels = pictureSize();
    QImage buffer = std::exchange(m_spare, QImage());
    if (buffer.size() != pixels)
        buffer = QImage(pixels, kPictureFormat);
    buffer.setDevicePixelRatio(devicePixelRatioF());
    return buffer;
}

QImage ProjectOpenCurtainLayer::blankPicture()
{
    QImage picture = takeBuffer();
    // What the window shows where the screen draws no background of its own.
    picture.fill(window()->palette().color(QPalette::Window));
    return picture;
}

void ProjectOpenCurtainLayer::pictureShownScreen()
{
    stopDrawing();
    m_picture = QImage();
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
    m_picture = takeBuffer();
    {
        QPainter painter(&m_picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(QPointF(), QSizeF(size())), shown, QRectF(area));
    }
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
    // part of the turn that asked for it. The picture the curtain came down with is the spare
    // it is made in.
    if (m_picture.size() == pictureSize())
        m_spare = std::exchange(m_picture, QImage());
    m_picture = QImage();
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
    // A picture begun anew owes no band to input that reached the screen before it.
    m_redrawFirst.reset();
    m_redrawLeft = 0;
}

void ProjectOpenCurtainLayer::drawBands()
{
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size())) {
        // Input reached the screen, or it was resized: drawn again from the top.
        m_picture = blankPicture();
        m_drawnTo = 0;
    }
    const int band = bandHeight();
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

int ProjectOpenCurtainLayer::bandHeight() const
{
    return std::max(1, (height() + kBands - 1) / kBands);
}

int ProjectOpenCurtainLayer::landing(QWidget *receiver, QEvent *event) const
{
    QPoint at = receiver->rect().center();
    if (event->isSinglePointEvent()) {
        at = static_cast<QSinglePointEvent *>(event)->position().toPoint();
    } else {
        const QRect caret = receiver->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        if (caret.isValid() && receiver->rect().intersects(caret))
            at = caret.center();
    }
    return std::clamp(mapFrom(window(), receiver->mapTo(window(), at)).y(), 0, height() - 1)
        / bandHeight();
}

void ProjectOpenCurtainLayer::redrawAfterInput(int band)
{
    m_redrawFirst = band;
    m_redrawNext = band;
    // Every band once more, from the one the input landed in: a band drawn before the input
    // was handled may show the screen from before it.
    m_redrawLeft = kBands;
    update();
}

void ProjectOpenCurtainLayer::redrawBand(int band)
{
    const QRect area(0, band * bandHeight(), width(), bandHeight());
    const QRect inside = area & rect();
    if (!inside.isEmpty()) {
        QPainter painter(&m_picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(inside, window()->palette().color(QPalette::Window));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_under->render(&painter, inside.topLeft(), QRegion(inside),
            QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    if (band == m_redrawNext && m_redrawLeft > 0) {
        m_redrawNext = (m_redrawNext + 1) % kBands;
        --m_redrawLeft;
    }
}

void ProjectOpenCurtainLayer::redrawBandsNextTurn()
{
    if (m_redrawScheduled)
        return;
    m_redrawScheduled = true;
    nextWindowTurn(this).andThen([this] {
        m_redrawScheduled = false;
        // Called off when the picture went (the curtain is gone) or is drawn whole anew.
        if (m_picture.isNull() || m_drawnTo < height() || m_redrawLeft <= 0 || m_redrawFirst)
            return;
        QElapsedTimer spent;
        spent.start();
        int top = height();
        int bottom = 0;
        do {
            const int band = m_redrawNext;
            redrawBand(band);
            top = std::min(top, band * bandHeight());
            bottom = std::max(bottom, (band + 1) * bandHeight());
        } while (m_redrawLeft > 0 && spent.elapsed() < kTurnMs);
        update(QRect(0, top, width(), bottom - top));
        if (m_redrawLeft > 0)
            redrawBandsNextTurn();
    });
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
    // Fully up, the lift is to come and draws the screen into the same memory; gone, the memory is
    // kept only while a spare is wanted.
    if ((m_fade >= 1.0 || m_keepSpare) && m_picture.size() == pictureSize())
        m_spare = std::exchange(m_picture, QImage());
    else if (m_fade <= 0.0 && !m_keepSpare)
        m_spare = QImage();
    m_picture = QImage();
    m_drawnTo = 0;
    m_redrawFirst.reset();
    m_redrawLeft = 0;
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
        // A picture not drawn whole (it was resized, or input came while it was being drawn) is
        // drawn now.
        if (m_picture.isNull() || m_drawnTo < height()
            || m_picture.deviceIndependentSize() != QSizeF(size())) {
            m_redrawFirst.reset();
            m_redrawLeft = 0;
            m_picture = blankPicture();
            m_under->render(&m_picture, QPoint(), QRegion(),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
            m_drawnTo = height();
        } else if (m_redrawFirst) {
            // Where the input landed shows at this frame; the rest follows a few bands a turn.
            redrawBand(*std::exchange(m_redrawFirst, std::nullopt));
            if (m_redrawLeft > 0)
                redrawBandsNextTurn();
        }
        painter.drawImage(0, 0, m_picture);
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
            if (!isDrawing() && m_fade < 1.0 && m_drawnTo >= height()
                && m_picture.size() == pictureSize()) {
                // Drawn again once the input has been handled, in bands as on the lift: drawn
                // whole in one frame, the book's screen held the window for a long turn on
                // every key typed while the cover lifted.
                redrawAfterInput(landing(static_cast<QWidget *>(receiver), event));
                break;
            }
            // Drawn again once the input has been handled: at the next band, or the next frame,
            // into the same memory.
            if (m_picture.size() == pictureSize())
                m_spare = std::exchange(m_picture, QImage());
            m_picture = QImage();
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
