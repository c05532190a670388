/*
 * Dims a widget and stands a card with a spinner, a heading and the words typed meanwhile over it.
 * The cover is a child of the widget it lies over and follows its size through an event filter.
 * showFor(), setTyped() and a resize all end in placeCard(), since each can change the card's size
 * or place. Pointer events stop at the cover, while keyboard focus stays where it was.
 */
#include "features/workspace/presentation/book_busy_cover.h"

#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_spinner.h"
#include "core/ui/morvane_theme.h"
#include "features/workspace/domain/workspace_messages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace morvane {
namespace {

constexpr int kCardWidth = 360;
// The words typed are shown by their end, where the author is writing.
constexpr qsizetype kTypedShown = 80;

// Line breaks typed stand as a pilcrow on the card's one line of text.
QString shownTyped(const QString &typed)
{
    // The cut comes before the line breaks are replaced, so the limit counts typed characters. Of
    // 100 typed, the last 80 are shown after an ellipsis.
    QString shown = typed.right(kTypedShown);
    shown.replace(u'\n', QStringLiteral(" ¶ "));
    // The typed length is compared, not the shown one: 80 characters with one line break grow to
    // 82 but lose nothing, so they get no ellipsis.
    return typed.size() > kTypedShown ? QStringLiteral("…") + shown : shown;
}

} // namespace

BookBusyCover::BookBusyCover(QWidget &over)
    : QWidget(&over)
    , m_card(new QWidget(this))
    , m_heading(theme::styledLabel(QString(), theme::interfaceFont(14, QFont::Bold), theme::kInk))
    , m_typed(theme::styledLabel(
          QString(), theme::interfaceFont(12.5), theme::kInk, theme::LabelWrap::words))
{
    setObjectName(QStringLiteral("book-busy-cover"));
    // A click on the cover must not take the keyboard from the text.
    setFocusPolicy(Qt::NoFocus);
    // Qt must not fill the background first, or the veil would be blended with that fill and not
    // with the text beneath.
    setAttribute(Qt::WA_NoSystemBackground);
    m_card->setObjectName(QStringLiteral("book-busy-card"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the border and background off the labels inside the card.
    m_card->setStyleSheet(QStringLiteral("#book-busy-card { background: %1; border: 1px solid %2; "
                                         "border-radius: 12px; }")
                              .arg(theme::kPaper.name(), theme::kBorder.name()));
    castFloatingCardShadow(*m_card);
    m_heading->setObjectName(QStringLiteral("book-busy-heading"));
    m_typed->setObjectName(QStringLiteral("book-busy-typed"));
    m_typed->hide();

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new MorvaneSpinner(16, theme::kAccent));
    head->addWidget(m_heading, 1);
    column->addLayout(head);
    column->addWidget(theme::styledLabel(workspace_messages::typingWaitsForTheBook(),
        theme::interfaceFont(12.5), theme::kSecondaryText, theme::LabelWrap::words));
    column->addWidget(m_typed);

    hide();
    // A child is not resized with its parent unless a layout does it, so the parent's resizes are
    // watched.
    over.installEventFilter(this);
    setGeometry(over.rect());
}

void BookBusyCover::showFor(const QString &heading)
{
    m_heading->setText(heading);
    setGeometry(parentWidget()->rect());
    placeCard();
    // Brings the cover above siblings that were added after it.
    raise();
    show();
}

void BookBusyCover::setTyped(const QString &typed)
{
    m_typed->setText(workspace_messages::typedWhileBusy(shownTyped(typed)));
    // Visibility is settled before the card is placed, because a hidden line takes no height in
    // the layout.
    m_typed->setVisible(!typed.isEmpty());
    placeCard();
}

bool BookBusyCover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is passed on, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// The card stands at the height the author reads at.
void BookBusyCover::placeCard()
{
    // Leaves 16 pixels on each side when space is short: a cover 300 wide gives a card of 268, one
    // 1000 wide gives 360.
    const int width = std::min(kCardWidth, std::max(0, this->width() - 32));
    m_card->setFixedWidth(width);
    const QLayout *column = m_card->layout();
    // Wrapped labels need more height as the card narrows, so the height is worked out from the
    // width just chosen.
    m_card->setFixedHeight(
        column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height());
    // The card's middle stands a third of the way down, but its top never goes above 16. With
    // height 900 and a card of 120 the top is 300 - 60 = 240; with height 150 it would be -10 and
    // becomes 16.
    m_card->move((this->width() - width) / 2, std::max(16, height() / 3 - m_card->height() / 2));
}

void BookBusyCover::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void BookBusyCover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor veil = theme::kWindowBackground;
    veil.setAlphaF(0.72);
    painter.fillRect(rect(), veil);
}

// An ignored mouse event goes on to the parent widget, so accepting it here keeps clicks from the
// covered text. The release and double-click handlers do the same.
void BookBusyCover::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void BookBusyCover::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void BookBusyCover::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

// Accepted for the same reason: the text must not scroll under the veil.
void BookBusyCover::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

} // namespace morvane
