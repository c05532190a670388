/*
 * Builds a menu card from groups of actions and runs the chosen one. Mouse and keyboard meet in
 * choose, which closes the menu first and calls the action after. The same card serves two
 * settings: showMorvaneContextMenu puts it on an anchored layer that closes with it, while
 * MorvanePositionedContextMenu is a direct child of a widget and keeps its place as that widget
 * resizes. What closing means is left to the handler the card is given.
 */
#include "core/ui/morvane_context_menu.h"

#include "core/ui/morvane_anchored_card.h"
#include "core/ui/morvane_card_placement.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace morvane {
namespace {

constexpr int kCardPadding = 5;
constexpr int kCardRadius = 11;
constexpr int kRowPadding = 9;
constexpr int kIconSize = 14;
constexpr int kIconGap = 9;
constexpr int kTrailingGap = 18;

QFont rowFont()
{
    return theme::interfaceFont(12, QFont::Medium);
}

QFont trailingFont()
{
    return theme::interfaceFont(10.5, QFont::Medium);
}

// A 1 px rule inset 6 px at the sides with `margin` above and below.
QWidget *makeRule(int margin)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(6, margin, 6, margin);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, theme::kRule);
    line->setPalette(palette);
    layout->addWidget(line);
    return holder;
}

} // namespace

// One action of the menu, painted by hand. It holds a reference to its card, which is also its
// parent, and asks it for the current row while painting; a click goes back to the card through
// choose.
class MorvaneMenuRow : public QWidget
{
public:
    MorvaneMenuRow(MorvaneContextMenuCard &card, MorvaneMenuAction action, int index)
        : QWidget(&card)
        , m_card(card)
        , m_action(std::move(action))
        , m_index(index)
    {
        if (!m_action.key().isEmpty())
            setObjectName(m_action.key());
        setFixedHeight(kMenuRowHeight);
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setEnabled(m_action.enabled());
        if (m_action.enabled())
            setCursor(Qt::PointingHandCursor);
        setAccessibleName(m_action.label());
    }

    const MorvaneMenuAction &action() const { return m_action; }
    int index() const { return m_index; }

    // The width at which nothing is elided, built from the same paddings and gaps as paintEvent
    // and to be changed together with it. With an icon, a label of 80 px and a trailing text of 30
    // px it is 18 + 80 + 23 + 48 = 169.
    int naturalWidth() const
    {
        int width = 2 * kRowPadding + QFontMetrics(rowFont()).horizontalAdvance(m_action.label());
        if (!m_action.icon().isEmpty())
            width += kIconSize + kIconGap;
        if (!m_action.trailing().isEmpty())
            width += kTrailingGap
                + QFontMetrics(trailingFont()).horizontalAdvance(m_action.trailing());
        return width;
    }

    // Highlighted under the pointer or the keyboard; a disabled row never is.
    bool highlighted() const
    {
        return m_action.enabled() && (underMouse() || m_card.currentRow() == m_index);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (highlighted()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_action.destructive() ? theme::kDangerHoverFill : theme::kHoverFill);
            painter.drawRoundedRect(QRectF(rect()), 7, 7);
        }
        const QColor labelColour = !m_action.enabled() ? theme::kDisabledRow
            : m_action.destructive()                   ? theme::kDanger
                                                       : theme::kInk;
        const QColor iconColour = !m_action.enabled() ? theme::kDisabledRow
            : m_action.destructive()                  ? theme::kDanger
                                                      : theme::kSecondaryText;
        // The free span shrinks from both sides: the icon moves x, the trailing text moves right,
        // and the label gets what remains. In a row 200 px wide with an icon and a trailing text
        // of 30 px, x becomes 32 and right 143, which leaves 111 px for the label.
        int x = kRowPadding;
        int right = width() - kRowPadding;
        if (!m_action.icon().isEmpty()) {
            const QPixmap icon
                = morvaneIconPixmap(m_action.icon(), iconColour, kIconSize, devicePixelRatioF());
            painter.drawPixmap(x, (height() - kIconSize) / 2, icon);
            x += kIconSize + kIconGap;
        }
        if (!m_action.trailing().isEmpty()) {
            painter.setFont(trailingFont());
            painter.setPen(theme::kHint);
            const int trailingWidth = painter.fontMetrics().horizontalAdvance(m_action.trailing());
            painter.drawText(QRect(right - trailingWidth, 0, trailingWidth, height()),
                Qt::AlignVCenter | Qt::AlignRight, m_action.trailing());
            right -= trailingWidth + kTrailingGap;
        }
        painter.setFont(rowFont());
        painter.setPen(labelColour);
        // The card's width has an upper limit, so a long label may not fit; the trailing text
        // keeps its full width and the label is the one shortened.
        const QString label
            = painter.fontMetrics().elidedText(m_action.label(), Qt::ElideRight, right - x);
        painter.drawText(QRect(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }

    // Accepting the press keeps it from passing on to the parent widgets and makes this row the
    // receiver of the release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // The release comes here even when the pointer has left the row, so its position is
        // checked: dragging off the row before letting go chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_card.choose(*this);
    }

    bool event(QEvent *event) override
    {
        // The highlight is worked out only while painting, so a change of hover has to ask for a
        // repaint.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(event);
    }

private:
    MorvaneContextMenuCard &m_card;
    MorvaneMenuAction m_action;
    int m_index;
};

// Builds the rows first and sizes them afterwards, because the width depends on the widest of
// them. Empty groups are passed over, and a rule goes before each group after the first that has
// rows, so no two rules meet.
MorvaneContextMenuCard::MorvaneContextMenuCard(const MorvaneMenuGroups &groups,
    const QString &title, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("morvane-context-menu"));
    // The card itself takes the keyboard; the rows have no focus of their own and are highlighted
    // through m_current.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    int widest = 0;
    if (!title.isEmpty()) {
        auto *titleLabel = new QLabel(this);
        titleLabel->setObjectName(QStringLiteral("morvane-context-menu-title"));
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setFont(theme::interfaceFont(11, QFont::DemiBold));
        titleLabel->setContentsMargins(9, 6, 9, 6);
        theme::setTextColour(*titleLabel, theme::kHint);
        // Elided to the card's width once that is known.
        titleLabel->setProperty("fullText", title);
        titleLabel->setText(title);
        layout->addWidget(titleLabel);
        layout->addWidget(makeRule(2));
        // The 18 is the label's own left and right margin, 9 px each, as set above.
        widest = QFontMetrics(titleLabel->font()).horizontalAdvance(title) + 18;
    }
    bool firstGroup = true;
    for (const MorvaneMenuGroup &group : groups) {
        if (group.isEmpty())
            continue;
        if (!firstGroup)
            layout->addWidget(makeRule(5));
        firstGroup = false;
        for (const MorvaneMenuAction &action : group) {
            // The index is the row's place in m_rows across all groups, rules not counted, which
            // is what m_current is compared with.
            auto *row = new MorvaneMenuRow(*this, action, int(m_rows.size()));
            m_rows.append(row);
            layout->addWidget(row);
            widest = std::max(widest, row->naturalWidth());
        }
    }
    // The widest content plus the card's padding, held between the two limits: a widest row of 169
    // px asks for a card of 179. The rows then all get the same width, so that their highlights
    // line up.
    m_width = std::clamp(widest + 2 * kCardPadding, kMenuCardMinWidth, kMenuCardMaxWidth);
    for (MorvaneMenuRow *row : std::as_const(m_rows))
        row->setFixedWidth(m_width - 2 * kCardPadding);
    if (auto *titleLabel = findChild<QLabel *>(QStringLiteral("morvane-context-menu-title"))) {
        // Takes off the card's padding and the label's margins: a card 200 px wide leaves 200 - 10
        // - 18 = 172 px for the title.
        const int available = m_width - 2 * kCardPadding - 18;
        titleLabel->setFixedWidth(m_width - 2 * kCardPadding);
        titleLabel->setText(
            QFontMetrics(titleLabel->font()).elidedText(title, Qt::ElideRight, available));
    }

    castFloatingCardShadow(*this);
}

QSize MorvaneContextMenuCard::sizeHint() const
{
    // The width is the one settled in the constructor; the height comes from the layout, with the
    // title and rules included.
    return { m_width, layout()->sizeHint().height() };
}

void MorvaneContextMenuCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::kBorder, 1));
    painter.setBrush(theme::kPaper);
    // Moved in by half a pixel so that the 1 px border fills whole pixels inside the card instead
    // of being half cut off at its edge.
    painter.drawRoundedRect(
        QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

void MorvaneContextMenuCard::keyPressEvent(QKeyEvent *event)
{
    // Moves to the next enabled row in the given direction and wraps at the ends. With four rows,
    // Down from 3 gives (3 + 1 + 4) % 4 = 0 and Up from 0 gives 3; adding count keeps the
    // remainder from going negative. With no current row, Down starts at the first and Up at the
    // last. At most count rows are tried, so a menu whose rows are all disabled ends the loop with
    // m_current unchanged.
    const auto step = [this](int direction) {
        const int count = int(m_rows.size());
        int index = m_current;
        for (int i = 0; i < count; ++i) {
            index
                = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
            if (m_rows.at(index)->action().enabled()) {
                setCurrent(index);
                return;
            }
        }
    };
    switch (event->key()) {
    case Qt::Key_Down:
        step(1);
        break;
    case Qt::Key_Up:
        step(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Nothing happens until an arrow key has picked a row; hovering highlights a row but does
        // not make it current.
        if (m_current >= 0)
            choose(*m_rows.at(m_current));
        break;
    default:
        // Other keys go to the base class, which leaves them for the parent widgets to handle, and
        // must not be accepted below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MorvaneContextMenuCard::setCurrent(int index)
{
    m_current = index;
    // The rows read the current index when they paint, so both the old and the new one need a
    // repaint.
    for (MorvaneMenuRow *row : std::as_const(m_rows))
        row->update();
}

void MorvaneContextMenuCard::choose(MorvaneMenuRow &row)
{
    if (!row.action().enabled())
        return;
    // The action may open another card or sheet; the menu is gone before that.
    const std::function<void()> selected = row.action().onSelected();
    // From here on neither the row nor the card's members are used, since closing may take them
    // away; the action runs from the local copy made above.
    if (m_close)
        m_close();
    if (selected)
        selected();
}

MorvanePositionedContextMenu::MorvanePositionedContextMenu(QWidget &parent, QPoint position,
    const MorvaneMenuGroups &groups, std::function<void()> close, const QString &title)
    : MorvaneContextMenuCard(groups, title, std::move(close), &parent)
    , m_position(position)
{
    // No layout manages this card, so it watches its parent to learn of a new size. It is placed
    // before it is shown, so that it does not appear at a default position first.
    parent.installEventFilter(this);
    place();
    show();
    raise();
}

void MorvanePositionedContextMenu::setPosition(QPoint position)
{
    if (position == m_position)
        return;
    m_position = position;
    place();
}

bool MorvanePositionedContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return MorvaneContextMenuCard::eventFilter(watched, event);
}

void MorvanePositionedContextMenu::place()
{
    const QSize size = sizeHint();
    // The position is in the parent's coordinates and is kept as asked for; the placement is
    // worked out from it anew each time, so a card flipped in a small parent returns to its first
    // side when there is room again.
    setGeometry(QRect(placeMorvaneCard(size, m_position, parentWidget()->size()), size));
}

QFuture<void> showMorvaneContextMenu(
    QWidget *context, QPoint globalPosition, MorvaneMenuGroups groups, const QString &title)
{
    // The groups are a copy of the caller's, so they can be trimmed here. Without this, groups
    // that are all empty would open a card with no rows.
    groups.removeIf([](const MorvaneMenuGroup &group) { return group.isEmpty(); });
    if (groups.isEmpty())
        return QtFuture::makeReadyFuture();
    // Capturing by reference holds because the builder is called before showMorvaneAnchoredCard
    // returns. The conversion to QFuture<void> drops the card's value and keeps its completion.
    return QFuture<void>(showMorvaneAnchoredCard(context, globalPosition, [&] {
        auto *card = new MorvaneContextMenuCard(groups, title, {});
        // The card closes its own layer; the row runs its action afterwards.
        card->setCloseHandler([card] { closeMorvaneCard(card); });
        return card;
    }));
}

QFuture<void> showMorvaneMenuAt(
    QWidget *widget, MorvaneMenuGroups groups, Qt::Alignment anchor, const QString &title)
{
    if (!widget || !widget->isVisible())
        return QtFuture::makeReadyFuture();
    const QRect box = widget->rect();
    // Picks a point on the widget's box: left and bottom apply when no other flag is given. For a
    // button of 120 by 32, AlignRight alone gives (120, 32), and the menu is asked for 4 px lower,
    // at (120, 36), before the placement rule moves it to fit the window.
    const int x = anchor.testFlag(Qt::AlignRight) ? box.width()
        : anchor.testFlag(Qt::AlignHCenter)       ? box.width() / 2
                                                  : 0;
    const int y = anchor.testFlag(Qt::AlignTop) ? 0
        : anchor.testFlag(Qt::AlignVCenter)     ? box.height() / 2
                                                : box.height();
    return showMorvaneContextMenu(
        widget, widget->mapToGlobal(QPoint(x, y + 4)), std::move(groups), title);
}

} // namespace morvane
