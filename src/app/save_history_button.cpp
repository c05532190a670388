/*
 * Draws the save state as a dot, a label and a chevron, and opens the history menu on a click.
 * refresh() copies the controller's state into a cached label and colour, and painting uses only
 * those, so the button shows a new state only after another refresh(). The menu's life is tracked
 * by two flags, set on clicks and cleared when the menu's future completes.
 */
#include "app/save_history_button.h"

#include "app/morvane_window_title_controller.h"
#include "app/save_indicator_label.h"
#include "core/base/delivered_to.h"
#include "core/ui/morvane_context_menu.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_layer.h"
#include "core/ui/morvane_theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace morvane {
namespace {

constexpr int kPadding = 10;
constexpr int kDot = 7;
constexpr int kChevron = 14;

QFont labelFont()
{
    return theme::interfaceFont(10.5, QFont::DemiBold);
}

} // namespace

SaveHistoryButton::SaveHistoryButton(MorvaneWindowTitleController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("save-history-menu"));
    setFixedWidth(kSaveHistoryButtonWidth);
    setCursor(Qt::PointingHandCursor);
    // Has Qt send the hover events that event() repaints on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    refresh();
}

QSize SaveHistoryButton::sizeHint() const
{
    return { kSaveHistoryButtonWidth, 28 };
}

QRect SaveHistoryButton::labelRect() const
{
    // The label starts at 10 + 7 + 7 = 24 and ends 29 short of the right edge (10 + 14 + 5), which
    // leaves it the width less 53.
    const int left = kPadding + kDot + 7;
    const int right = width() - kPadding - kChevron - 5;
    return QRect(left, 0, right - left, height());
}

bool SaveHistoryButton::elidesLabel() const
{
    // Measured in the font paintEvent() draws with, so the result matches what is shown.
    return QFontMetrics(labelFont()).horizontalAdvance(m_label) > labelRect().width();
}

void SaveHistoryButton::refresh()
{
    const MorvaneWindowTitle &value = m_controller.value();
    // A title without an indicator reads as saved.
    const MorvaneSaveIndicator indicator
        = value.saveIndicator().value_or(MorvaneSaveIndicator::saved);
    // The current time goes into the text here, so the label does not age between refreshes.
    m_label = saveIndicatorLabel(indicator, value.savedAt(), QDateTime::currentDateTimeUtc());
    m_dotColour = saveIndicatorColour(indicator);
    updateAccessibleName();
    update();
}

void SaveHistoryButton::updateAccessibleName()
{
    // Built from both the label and the menu state, so it has to be called again after either
    // changes.
    setAccessibleName(m_label + QStringLiteral(". ")
        + (m_menuOpen ? QStringLiteral("Закрыть меню истории")
                      : QStringLiteral("Открыть историю")));
}

void SaveHistoryButton::toggleMenu()
{
    if (!m_menuOpen) {
        openMenu();
        return;
    }
    // A second click while the menu is closing must not ask for another close, which would go to
    // whatever overlay is topmost by then.
    if (m_closing)
        return;
    // Set before the call: if the menu's completion ran inside it, setting the flag afterwards
    // would leave it stuck and later clicks ignored.
    m_closing = true;
    // The menu's own completion marks it closed; nothing was open to close means it already is.
    if (!MorvaneOverlayLayer::closeTopmost(this))
        m_closing = false;
}

void SaveHistoryButton::openMenu()
{
    // Set before the menu is shown, so that the next click takes the closing path.
    m_menuOpen = true;
    updateAccessibleName();
    update();
    // The actions hold the controller rather than the button, so the controller has to outlive the
    // menu.
    MorvaneWindowTitleController *controller = &m_controller;
    const MorvaneMenuGroups groups {
        { MorvaneMenuAction(QStringLiteral("Версии"), icons::kHistory,
            [controller] {
                controller->requestHistory();
            }).withKey(QStringLiteral("history-current-scene")) },
        { MorvaneMenuAction(QStringLiteral("Сохранить версию"), icons::kMilestone,
            [controller] {
                controller->requestMarkMilestone();
            }).withKey(QStringLiteral("mark-milestone")) },
    };
    deliveredTo(this,
        showMorvaneMenuAt(this, groups, Qt::AlignBottom | Qt::AlignRight,
            lastChangeTitle(m_controller.value().savedAt())))
        .andThen([this] {
            // Cleared nowhere else: until this runs the button counts as open, and a click asks
            // for a close.
            m_menuOpen = false;
            m_closing = false;
            updateAccessibleName();
            update();
        });
}

void SaveHistoryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::kTitleBarHoverFill);
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    const int middle = height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dotColour);
    // At a height of 28 the middle is 14, so the dot runs from 10.5 to 17.5.
    painter.drawEllipse(QRectF(kPadding, middle - kDot / 2.0, kDot, kDot));

    const int chevronLeft = width() - kPadding - kChevron;
    const QPixmap chevron = morvaneIconPixmap(m_menuOpen ? icons::kChevronUp : icons::kChevronDown,
        theme::kHint, kChevron, devicePixelRatioF());
    painter.drawPixmap(chevronLeft, middle - kChevron / 2, chevron);

    painter.setFont(labelFont());
    painter.setPen(theme::kSecondaryText);
    const QRect box = labelRect();
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
        painter.fontMetrics().elidedText(m_label, Qt::ElideRight, box.width()));
}

void SaveHistoryButton::mousePressEvent(QMouseEvent *event)
{
    // An ignored press would be passed on to the parent widget.
    event->accept();
}

void SaveHistoryButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Letting go outside the button calls the click off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggleMenu();
}

bool SaveHistoryButton::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(event);
}

} // namespace morvane
