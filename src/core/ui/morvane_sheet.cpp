/*
 * Shows a form as a card that slides down from the top edge of an overlay and hands back a value
 * when it closes. showMorvaneSheet finds the host, has the builder make the form and wraps it in a
 * layer; the layer places the card, animates it and returns a future. Anything inside the card
 * reaches the layer again through closeMorvaneSheet, which is how the buttons end the sheet. One
 * progress number, from 0 (hidden) to 1 (at rest), drives both place and opacity, so a relayout in
 * the middle of a motion keeps its state. Changes in the form's height travel up as layout
 * requests until the layer measures the card anew.
 */
#include "core/ui/morvane_sheet.h"

#include "core/ui/morvane_easing.h"
#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/plain_text.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace morvane {
namespace {

// Also the distance by which paintEvent lifts the painted box above the widget, so that the top
// corners fall outside it.
constexpr int kSurfaceRadius = 12;

// A timing curve of one Bezier segment from (0, 0) to (1, 1) with the two given control points.
// Both x values must stay within 0 to 1, or the curve is no longer a function of time.
QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// The sheet's card: square top corners where it meets the window's top edge, rounded bottom ones.
class SheetSurface : public QFrame
{
public:
    SheetSurface()
    {
        setObjectName(QStringLiteral("morvane-sheet-surface"));
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box begins 12 px above the widget, so its rounded top corners and top border are cut
        // off and the card seems to hang from the edge. The half pixels centre the 1 px pen on
        // whole pixels: a 460 by 300 card is drawn from x 0.5 to 459.5 and down to y 299.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, -kSurfaceRadius, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, kSurfaceRadius, kSurfaceRadius);
        painter.setClipRect(rect());
        painter.setPen(QPen(theme::kBorder, 1));
        painter.setBrush(theme::kPanelSurface);
        painter.drawPath(path);
    }
};

// The scrolling part of a sheet: as tall as its content when there is room, shorter (with the
// overlay bar) when there is not.
class SheetBody : public QScrollArea
{
public:
    explicit SheetBody(QWidget *content)
    {
        setObjectName(QStringLiteral("morvane-sheet-body"));
        // A scroll area takes the keyboard by default; as the first focusable widget of the sheet
        // it would take it from the first field, and typing would go nowhere.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setWidget(content);
        // The surface paints the sheet's fill; setWidget turned the content's own fill on.
        content->setAutoFillBackground(false);
        MorvaneOverlayScrollBar::attach(*this);
    }

    // The content's labels wrap, so its height depends on the width it gets. The viewport's
    // present width is used for it, and before the viewport has one, the content's own preferred
    // width.
    QSize sizeHint() const override
    {
        const QWidget *content = widget();
        const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
        return { content->sizeHint().width(),
            content->hasHeightForWidth() ? content->heightForWidth(width)
                                         : content->sizeHint().height() };
    }

    // Lets the layout press the body below its content's height. With a larger minimum the body
    // could not give way, and the foot would be pushed out of a low window.
    QSize minimumSizeHint() const override { return { 0, 0 }; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // setWidget made this area an event filter of the content, which is why the content's
        // layout requests arrive here. updateGeometry then passes the change on to the layout of
        // the MorvaneSheet, whose own layout request the layer listens for.
        const bool handled = QScrollArea::eventFilter(watched, event);
        // A form that grows or shrinks (another tab, an error line) resizes the whole sheet.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return handled;
    }
};

} // namespace

// Builds the card around the sheet and starts the opening motion. The starting place and zero
// opacity are set before show, or the card could appear for a moment where it does not belong.
MorvaneSheetLayer::MorvaneSheetLayer(QWidget &host, QWidget *sheet, int width)
    : MorvaneOverlayLayer(host)
    , m_sheet(sheet)
    , m_width(width)
    , m_surface(new SheetSurface)
{
    setAccessibleName(QStringLiteral("Закрыть"));
    m_surface->setParent(this);
    auto *layout = new QVBoxLayout(m_surface);
    // Leaves room for the border that the surface paints at the left, right and bottom; the top
    // one is cut off. restingGeometry counts on the same pixels with its width - 2 and wanted + 1,
    // so change them together.
    layout->setContentsMargins(1, 0, 1, 1);
    if (qobject_cast<MorvaneSheet *>(m_sheet)) {
        // A sheet scrolls its own form and keeps its actions in sight.
        layout->addWidget(m_sheet);
    } else {
        m_scroll = new QScrollArea;
        layout->addWidget(m_scroll);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setAutoFillBackground(false);
        m_scroll->setWidget(m_sheet);
        MorvaneOverlayScrollBar::attach(*m_scroll);
    }
    // The scroll area fills its widget by default; the surface paints the sheet's fill itself.
    m_sheet->setAutoFillBackground(false);
    // A form that grows (an error line, a field shown) resizes the surface.
    m_sheet->installEventFilter(this);

    m_motion = new QVariantAnimation(this);
    m_motion->setDuration(kSheetMotionMs);
    m_motion->setStartValue(0.0);
    m_motion->setEndValue(1.0);
    // Quick at first and slowing towards the resting place; animateClose uses the opposite shape.
    m_motion->setEasingCurve(cubic(0.215, 0.61, 0.355, 1.0));
    connect(m_motion, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { applyMotion(value.toDouble()); });

    layoutContent();
    applyMotion(0.0);
    show();
    raise();
    m_motion->start();
    focusContent();
}

QWidget *MorvaneSheetLayer::content() const
{
    return m_surface;
}

// Where the card stands when fully open: centred, at the top edge, and no larger than the layer
// allows. In a layer of 1000 by 700 a sheet 460 wide stands at x 270; a natural height of 300
// gives a card of 301, while 900 is held to 700 - 24 = 676 and the form scrolls.
QRect MorvaneSheetLayer::restingGeometry() const
{
    const int width = qMin(m_width, this->width());
    // A layer lower than the clearance gives 0 instead of a negative height.
    const int maxHeight = qMax(0, height() - kSheetBottomClearance);
    const int innerWidth = width - 2;
    int wanted = m_sheet->hasHeightForWidth() ? m_sheet->heightForWidth(innerWidth)
                                              : m_sheet->sizeHint().height();
    if (auto *sheet = qobject_cast<MorvaneSheet *>(m_sheet))
        wanted = sheet->naturalHeight(innerWidth);
    const int surfaceHeight = qMin(wanted + 1, maxHeight);
    return QRect((this->width() - width) / 2, 0, width, surfaceHeight);
}

// Places the card anew at the progress it has reached, so a change of size during the motion does
// not make it jump to the end.
void MorvaneSheetLayer::layoutContent()
{
    applyMotion(m_progress);
}

void MorvaneSheetLayer::applyMotion(double progress)
{
    m_progress = progress;
    const QRect resting = restingGeometry();
    // Slides down from 12 % of its own height above its place while it fades in.
    const int offset = qRound((1.0 - progress) * -0.12 * resting.height());
    m_surface->setGeometry(resting.translated(0, offset));
    setMotionOpacity(*m_surface, progress);
}

// Runs the motion backwards from the progress shown now, so a sheet closed while still opening
// turns round where it is. `finished` is connected here and not in the constructor, because the
// end of the opening must not call `done`. Each call adds a connection, so one call per layer is
// expected.
void MorvaneSheetLayer::animateClose(std::function<void()> done)
{
    m_motion->stop();
    m_motion->setStartValue(m_progress);
    m_motion->setEndValue(0.0);
    m_motion->setEasingCurve(cubic(0.55, 0.055, 0.675, 0.19));
    connect(m_motion, &QVariantAnimation::finished, this, std::move(done));
    m_motion->start();
}

// A filter sees the request before the sheet itself has handled it. The queued call waits until
// the sheet's layout is up to date, and Qt drops it if the layer is destroyed first.
bool MorvaneSheetLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sheet && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &MorvaneSheetLayer::layoutContent, Qt::QueuedConnection);
    return MorvaneOverlayLayer::eventFilter(watched, event);
}

void MorvaneSheetLayer::keyPressEvent(QKeyEvent *event)
{
    // The key arrives here after the focused widget and its parents inside the card have let it
    // pass. It is accepted even when there is no button to press, so that it does not travel on to
    // the widgets behind the layer.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto *actions = m_sheet->findChild<MorvaneSheetActions *>();
        QPushButton *primary
            = actions && actions->enterSubmits() ? actions->primaryButton() : nullptr;
        // A disabled or hidden primary button is not pressed, so Enter cannot get round a form
        // that has switched its button off.
        if (primary && primary->isEnabled() && primary->isVisible())
            primary->click();
        event->accept();
        return;
    }
    MorvaneOverlayLayer::keyPressEvent(event);
}

QFuture<QVariant> showMorvaneSheet(
    QWidget *context, const std::function<QWidget *()> &builder, int width)
{
    QWidget *host = morvaneOverlayHost(context);
    if (!host)
        return QtFuture::makeReadyFuture(QVariant());
    // The builder runs after the host is found, so no form is made that nobody would own. A
    // builder that returns null gives the same empty value as a dismissed sheet.
    QWidget *sheet = builder();
    if (!sheet)
        return QtFuture::makeReadyFuture(QVariant());
    auto *layer = new MorvaneSheetLayer(*host, sheet, width);
    layer->closeWithOwner(context);
    return layer->future();
}

bool closeMorvaneSheet(QWidget *inside, const QVariant &value)
{
    auto *layer = MorvaneOverlayLayer::enclosing<MorvaneSheetLayer>(inside);
    if (!layer)
        return false;
    layer->close(value);
    return true;
}

// The content goes into the scrolling body and the actions into a separate foot below it. The
// body's initialiser uses m_content, so m_content must stay declared before m_body.
MorvaneSheet::MorvaneSheet(const QString &title, const QString &description, QWidget *child,
    QWidget *actions, QWidget *parent)
    : QWidget(parent)
    , m_content(new QWidget)
    , m_body(new SheetBody(m_content))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_body, 1);
    if (actions) {
        m_foot = new QWidget;
        auto *foot = new QVBoxLayout(m_foot);
        foot->setContentsMargins(26, 24, 26, 20);
        foot->addWidget(actions);
        // With a fixed height here and the stretch on the body, a lack of room is taken from the
        // body alone.
        m_foot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        outer->addWidget(m_foot);
    }

    auto *layout = new QVBoxLayout(m_content);
    // With actions, the foot's own top margin of 24 makes the gap below the form; without them the
    // content needs its own bottom margin.
    layout->setContentsMargins(26, 24, 26, actions ? 0 : 20);
    layout->setSpacing(0);
    QLabel *titleLabel = theme::styledLabel(title, theme::interfaceFont(15, QFont::Bold), theme::kInk, theme::LabelWrap::words);
    titleLabel->setObjectName(QStringLiteral("morvane-sheet-title"));
    layout->addWidget(titleLabel);
    if (!description.isEmpty()) {
        layout->addSpacing(5);
        auto *descriptionLabel = theme::styledLabel({}, theme::interfaceFont(12), theme::kSecondaryText, theme::LabelWrap::words);
        descriptionLabel->setObjectName(QStringLiteral("morvane-sheet-description"));
        descriptionLabel->setTextFormat(Qt::RichText);
        // The line height needs rich text, so the description passes through plainInRichText
        // before it enters the markup. The % after 140 is followed by a quote and not a digit, so
        // arg leaves it alone and fills %1.
        descriptionLabel->setText(QStringLiteral("<div style=\"line-height:140%\">%1</div>")
                                      .arg(plainInRichText(description)));
        layout->addWidget(descriptionLabel);
    }
    layout->addSpacing(20);
    if (child)
        layout->addWidget(child);
}

// Asks the content and the foot directly and leaves out the body, whose hint depends on the width
// it has at the moment. Content of 380 and a foot of 80 give 460. Both get the full width, as the
// outer layout has no margins.
int MorvaneSheet::naturalHeight(int width) const
{
    const auto natural = [width](const QWidget *widget) {
        return widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                           : widget->sizeHint().height();
    };
    return natural(m_content) + (m_foot ? natural(m_foot) : 0);
}

// Puts the label above the child; without a child the label stands alone.
MorvaneSheetField::MorvaneSheetField(const QString &label, QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(
        theme::styledLabel(label, theme::interfaceFont(11.5, QFont::DemiBold), theme::kSecondaryText, theme::LabelWrap::words));
    if (child)
        layout->addWidget(child);
}

// Lays out the optional leading button, a stretch, then the secondary and the primary button at
// the right. Pressing the primary or the leading button runs the given callback and nothing more:
// a callback that should end the sheet has to call closeMorvaneSheet itself.
MorvaneSheetActions::MorvaneSheetActions(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_primary(new QPushButton(inputs.primaryLabel))
    , m_secondary(new QPushButton(inputs.secondaryLabel))
    , m_enterSubmits(inputs.enterSubmits)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!inputs.leadingLabel.isEmpty()) {
        auto *leading = new QPushButton(inputs.leadingLabel);
        if (!inputs.leadingKey.isEmpty())
            leading->setObjectName(inputs.leadingKey);
        theme::applyButtonLook(*leading, theme::ButtonLook::sheetLink);
        // An empty std::function throws when it is called, so it is not connected.
        if (inputs.onLeading)
            connect(leading, &QPushButton::clicked, this, inputs.onLeading);
        layout->addWidget(leading);
    }
    layout->addStretch(1);

    theme::applyButtonLook(*m_secondary, theme::ButtonLook::sheetSecondary);
    connect(m_secondary, &QPushButton::clicked, this, [this] { closeMorvaneSheet(this); });
    layout->addWidget(m_secondary);
    layout->addSpacing(10);

    if (!inputs.primaryKey.isEmpty())
        m_primary->setObjectName(inputs.primaryKey);
    theme::applyButtonLook(*m_primary,
        inputs.destructive ? theme::ButtonLook::sheetDestructive : theme::ButtonLook::sheetPrimary);
    m_primary->setEnabled(inputs.primaryEnabled);
    if (inputs.onPrimary)
        connect(m_primary, &QPushButton::clicked, this, inputs.onPrimary);
    layout->addWidget(m_primary);
}

// Governs Enter as well, because the layer checks that the button is enabled before pressing it.
void MorvaneSheetActions::setPrimaryEnabled(bool enabled)
{
    m_primary->setEnabled(enabled);
}

MorvaneSheetActions *confirmingSheetActions(
    const QString &primaryLabel, const QString &primaryKey, bool destructive)
{
    MorvaneSheetActions::Inputs inputs;
    inputs.primaryLabel = primaryLabel;
    inputs.primaryKey = primaryKey;
    inputs.destructive = destructive;
    auto *actions = new MorvaneSheetActions(inputs);
    // Connected after construction because the callback needs the finished row to find its sheet.
    // The secondary button leaves an invalid QVariant, whose toBool() is false, so callers can
    // read the answer with toBool().
    QObject::connect(actions->primaryButton(), &QPushButton::clicked, actions,
        [actions] { closeMorvaneSheet(actions, true); });
    return actions;
}

} // namespace morvane
