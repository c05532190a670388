/*
 * Floats a detail sheet over its host widget, with a header, a scrolling body and a fixed action
 * row, and paints its shadow by hand. The constructor builds the parts, shows the sheet and starts
 * a short slide and fade; owners then fill the header, the body and the actions. Place and opacity
 * both follow from the stored progress, and a resize of the host applies it again. The close
 * button and, where enabled, Escape just emit closeRequested; the sheet leaves the window when
 * dismiss is called.
 */
#include "core/ui/morvane_side_sheet.h"

#include "core/ui/morvane_easing.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace morvane {
namespace {

// Used both for the surface's style sheet and for the shadow's corners, which must match.
constexpr int kRadius = 12;
// Room around the surface for its shadow, which stands for a raised surface (elevation 10).
constexpr int kShadow = 14;

QLabel *makeLabel(const QFont &font, const QColor &colour)
{
    return theme::styledLabel(QString(), font, colour, theme::LabelWrap::words);
}

} // namespace

MorvaneSideSheet::MorvaneSideSheet(QWidget &host, MorvaneSideSheetPlacement placement,
    const MorvaneSideSheetKeys &keys)
    : QWidget(&host)
    , m_host(&host)
    , m_placement(placement)
    , m_maxWidth(keys.maxWidth)
    , m_surface(new QFrame(this))
    , m_title(makeLabel(theme::interfaceFont(17, QFont::Bold), theme::kInk))
    , m_subtitle(makeLabel(theme::interfaceFont(12.5), theme::kSecondaryText))
    , m_scroll(new QScrollArea)
    , m_bodyLayout(new QVBoxLayout)
    , m_actionsLayout(new QHBoxLayout)
    , m_motion(new QVariantAnimation(this))
{
    setObjectName(keys.sheet);
    setAttribute(Qt::WA_TranslucentBackground);
    // The name must be set before the style sheet is made, since the selector contains it. The
    // selector keeps the border from the labels and other frames inside, which are QFrames too.
    m_surface->setObjectName(
        keys.surface.isEmpty() ? keys.sheet + QStringLiteral("-surface") : keys.surface);
    m_surface->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; "
                                            "border-radius: %4px; }")
                                 .arg(m_surface->objectName(), theme::kPaper.name(),
                                     theme::kBorder.name())
                                 .arg(kRadius));
    auto *outer = new QVBoxLayout(this);
    // applyMotion widens the widget by the same margin, so the surface itself lands exactly on the
    // resting rectangle.
    outer->setContentsMargins(kShadow, kShadow, kShadow, kShadow);
    outer->addWidget(m_surface);

    auto *column = new QVBoxLayout(m_surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 18, 12, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto *close = new QToolButton;
    close->setObjectName(keys.close);
    close->setToolTip(QStringLiteral("Закрыть"));
    close->setAccessibleName(QStringLiteral("Закрыть"));
    close->setIcon(QIcon(morvaneIconPixmap(icons::kClose, theme::kSecondaryText, 18, devicePixelRatioF())));
    close->setIconSize(QSize(18, 18));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, &MorvaneSideSheet::closeRequested);
    header->addWidget(close, 0, Qt::AlignTop);
    m_close = close;
    column->addLayout(header);

    auto *body = new QWidget;
    body->setLayout(m_bodyLayout);
    m_bodyLayout->setContentsMargins(20, 4, 20, 16);
    m_bodyLayout->setSpacing(12);
    m_scroll->setObjectName(keys.scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget turns on the body's own fill, so the fill is switched off after this call; the
    // surface's paper colour then shows through.
    m_scroll->setWidget(body);
    m_scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    MorvaneOverlayScrollBar::attach(*m_scroll);
    column->addWidget(m_scroll, 1);

    auto *actions = new QWidget;
    actions->setObjectName(keys.actions);
    actions->setLayout(m_actionsLayout);
    m_actionsLayout->setContentsMargins(20, 12, 20, 16);
    m_actionsLayout->setSpacing(8);
    auto *rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(theme::kRule.name()));
    column->addWidget(rule);
    column->addWidget(actions);

    m_motion->setDuration(kSideSheetMotionMs);
    m_motion->setEasingCurve(easeOutCubic());
    m_motion->setStartValue(0.0);
    m_motion->setEndValue(1.0);
    connect(m_motion, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { applyMotion(value.toDouble()); });

    // The host's size decides the sheet's place, so its resize events are watched until dismiss.
    host.installEventFilter(this);
    applyMotion(0.0);
    show();
    raise();
    m_motion->start();
}

void MorvaneSideSheet::setHeader(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    // A hidden label takes no room in the layout, so the title stands without a gap below it.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

// Keeps the right edge and lets the width give way. For a host of 1200 by 800 with insets of 300
// right, 50 top and 20 bottom and a widest width of 520, the sheet runs from x 380 to 899 and y 50
// to 779. In a host 700 wide the left edge stops at 8 and 392 px remain.
QRect MorvaneSideSheet::restingGeometry(
    QSize hostSize, MorvaneSideSheetPlacement placement, int maxWidth)
{
    const int right = hostSize.width() - placement.rightInset;
    const int left = qMax(kSideSheetMinLeft, right - maxWidth);
    const int bottom = hostSize.height() - placement.bottomInset;
    // A QRect made from two points includes both, hence the - 1 on the right and bottom.
    return QRect(QPoint(left, placement.top), QPoint(right - 1, bottom - 1));
}

void MorvaneSideSheet::applyMotion(double progress)
{
    m_progress = progress;
    if (!m_host)
        return;
    // The surface keeps to the resting box; the shadow's margin lies around it.
    const QRect resting = restingGeometry(m_host->size(), m_placement, m_maxWidth)
                              .adjusted(-kShadow, -kShadow, kShadow, kShadow);
    // Comes in from the right: 18 px off at progress 0, 9 at 0.5 and in place at 1.
    setGeometry(resting.translated(qRound((1.0 - progress) * kSideSheetSlide), 0));
    setMotionOpacity(*this, progress);
}

// The focus has to lie inside the sheet, or the Escape key would never reach keyPressEvent; the
// close button serves for that.
void MorvaneSideSheet::takeKeyboardAndCloseOnEscape()
{
    m_closesOnEscape = true;
    m_close->setFocus(Qt::OtherFocusReason);
}

void MorvaneSideSheet::keyPressEvent(QKeyEvent *event)
{
    // Escape with a modifier, or in a sheet that did not ask for this, goes on to the base class.
    if (m_closesOnEscape && event->key() == Qt::Key_Escape
        && event->modifiers() == Qt::NoModifier) {
        event->accept();
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Removes the sheet at once, without a closing motion. It can be called from a signal of the
// sheet's own close button, so the deletion is left to the event loop; deleting here would destroy
// the sender during its signal.
void MorvaneSideSheet::dismiss()
{
    m_motion->stop();
    if (m_host)
        m_host->removeEventFilter(this);
    hide();
    deleteLater();
}

bool MorvaneSideSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Uses the progress reached so far, so a resize during the opening does not cut the motion
    // short. The event still goes on to the host.
    if (watched == m_host && event->type() == QEvent::Resize)
        applyMotion(m_progress);
    return QWidget::eventFilter(watched, event);
}

void MorvaneSideSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box = QRectF(m_surface->geometry());
    // A soft shadow, stronger near the surface and a little lower than it.
    for (int step = kShadow; step > 0; step -= 2) {
        // Seven rounded boxes from the largest to the smallest, with alpha rising from 4 to 16;
        // they overlap, so the shade deepens towards the surface. The largest reaches 7 px to the
        // sides, about 4.7 up and 11.2 down, all within the margin of 14. A larger factor could
        // run past the widget's edge and be cut off.
        QColor shade(0, 0, 0, 4 + (kShadow - step));
        painter.setBrush(shade);
        painter.drawRoundedRect(
            box.adjusted(-step / 2.0, -step / 3.0, step / 2.0, step * 0.8), kRadius + step / 2.0,
            kRadius + step / 2.0);
    }
}

} // namespace morvane
