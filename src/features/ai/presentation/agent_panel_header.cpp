/*
 * Builds the top strip of the agent panel and the card for switching between dialogues. With a
 * controller the strip shows the active dialogue's title and two buttons; without one it keeps a
 * fixed title and has no buttons. refresh() reads the controller's state anew and sets the title,
 * tips and enabled states from it, so it has to be called after that state changes. A click in the
 * picker travels as a session id from the row through the closing card to the controller's
 * switchSession().
 */
#include "features/ai/presentation/agent_panel_header.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_anchored_card.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_tooltip.h"
#include "core/ui/plain_text.h"
#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/presentation/agent_chat_style.h"
#include "features/ai/presentation/agent_labels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

constexpr int kPickerMinWidth = 250;
constexpr int kPickerMaxWidth = 290;
// Room for the tick, the gap and the title in one row. With the row's side margins of 10 and the
// card's of 5 that makes 210 + 20 + 10 = 240, which fits the card's minimum of 250.
constexpr int kPickerRowWidth = 210;

// Returns the button without a parent; the caller has to put it into a layout, which gives it one.
// The key becomes the object name by which the button can be found.
QToolButton *compactButton(const QString &key, const QString &icon)
{
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(morvaneIconPixmap(icon, theme::kInk, 15, button->devicePixelRatioF())));
    return button;
}

// refresh() calls this on each full pass, so a tip the widget already reports ends the call before
// anything is attached again. The buttons carry only an icon, hence the tip doubles as their
// accessible name.
void setHeaderTip(QWidget *widget, const QString &tip)
{
    if (widget->toolTip() == tip)
        return;
    attachMorvaneTooltip(widget, tip, Qt::AlignBottom | Qt::AlignHCenter, Qt::AlignTop | Qt::AlignHCenter);
    widget->setAccessibleName(tip);
}

// One dialogue in the picker. It keeps only the session's id, not the session, and closes the card
// with that id when clicked.
class SessionRow : public QFrame
{
public:
    SessionRow(const AgentSession &session, bool active)
        : m_id(session.id())
    {
        // The name carries the id so that the style rule below applies to this row alone and not
        // to the labels, which are frames too.
        setObjectName(QStringLiteral("agent-session-") + session.id());
        setAccessibleName(session.title());
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setStyleSheet(QStringLiteral("QFrame#%1 { border-radius: 6px; } QFrame#%1:hover { background: %2; }")
                .arg(objectName(), theme::kHoverFill.name()));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(8);
        // The label is added with its fixed size even when it has no tick, so the titles of active
        // and other rows start at the same place.
        auto *check = new QLabel;
        check->setFixedSize(14, 14);
        if (active)
            check->setPixmap(morvaneIconPixmap(icons::kCheck, theme::kAccent, 14, devicePixelRatioF()));
        row->addWidget(check, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = agentLabel(session.title(), theme::interfaceFont(12.5), theme::kInk);
        // 22 is the tick's 14 plus the spacing of 8, which leaves 188 for the title. The eliding
        // on the next line must use the same width, or the text would be cut off or shortened too
        // early.
        title->setFixedWidth(kPickerRowWidth - 22);
        title->setText(title->fontMetrics().elidedText(session.title(), Qt::ElideRight, kPickerRowWidth - 22));
        texts->addWidget(title);
        texts->addWidget(agentLabel(agentSessionDate(session.createdAt()), theme::interfaceFont(11), theme::kSecondaryText));
        row->addLayout(texts, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The choice counts on release and only inside the row, so the author can still back out
        // by dragging the pointer away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            closeMorvaneCard(this, m_id);
    }

private:
    QString m_id;
};

} // namespace

// Drops dialogues with nothing in them, except the active one, which stays so that the list can
// mark where the author is. The order is kept: from an empty active A, an empty B and a filled C,
// the result is A, C.
QList<AgentSession> agentSessionChoices(const QList<AgentSession> &sessions, const QString &activeId)
{
    QList<AgentSession> shown;
    for (const AgentSession &session : sessions) {
        if (session.id() == activeId || !session.isEmpty())
            shown.append(session);
    }
    return shown;
}

// Returns the card without a parent, so whoever calls this takes charge of it. The rows become the
// card's children through its layout.
QWidget *makeAgentSessionPickerCard(const QList<AgentSession> &sessions, const QString &activeId)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("agent-session-menu"));
    card->setStyleSheet(agentCardStyle(card->objectName(), theme::kBorder, theme::kPaper, 10));
    card->setMinimumWidth(kPickerMinWidth);
    card->setMaximumWidth(kPickerMaxWidth);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(1);
    for (const AgentSession &session : agentSessionChoices(sessions, activeId))
        column->addWidget(new SessionRow(session, session.id() == activeId));
    return card;
}

AgentPanelHeader::AgentPanelHeader(const QString &subtitle, AgentChatController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_title(agentLabel(QStringLiteral("Агент"), theme::interfaceFont(14, QFont::ExtraBold), theme::kInk))
{
    setObjectName(QStringLiteral("agent-panel-header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 16, 14);
    row->setSpacing(10);

    auto *avatar = new QLabel;
    avatar->setFixedSize(30, 30);
    avatar->setAlignment(Qt::AlignCenter);
    QColor tint = theme::kAccent;
    tint.setAlphaF(0.1);
    // The colour is written with its alpha (HexArgb); the default form of name() drops it and the
    // tint would come out solid.
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(tint.name(QColor::HexArgb)));
    avatar->setPixmap(morvaneIconPixmap(icons::kAgent, theme::kAccent, 16, devicePixelRatioF()));
    row->addWidget(avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title->setObjectName(QStringLiteral("agent-panel-title"));
    // Ignored makes the layout disregard the text's own width, so a long title cannot push the
    // panel wider; refresh() shortens it to the width it gets.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    QLabel *sub = agentLabel(subtitle, theme::interfaceFont(11.5), theme::kSecondaryText);
    sub->setObjectName(QStringLiteral("agent-panel-subtitle"));
    sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(sub);
    row->addLayout(texts, 1);

    if (m_controller) {
        m_newSession = compactButton(QStringLiteral("new-agent-session"), icons::kPlus);
        setHeaderTip(m_newSession, QStringLiteral("Новый диалог"));
        connect(m_newSession, &QToolButton::clicked, this, [this] {
            if (m_controller)
                m_controller->newSession();
        });
        row->addWidget(m_newSession);
        m_sessionPicker = compactButton(QStringLiteral("agent-session-picker"), icons::kHistory);
        connect(m_sessionPicker, &QToolButton::clicked, this, &AgentPanelHeader::openSessionPicker);
        row->addWidget(m_sessionPicker);
    }

    auto *live = new QLabel(QStringLiteral("LIVE"));
    live->setObjectName(QStringLiteral("agent-live-badge"));
    live->setFont(theme::interfaceFont(9.5, QFont::Bold));
    QColor liveFill = theme::kChangeAdded;
    liveFill.setAlphaF(0.12);
    live->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 5px; padding: 2px 6px;")
            .arg(theme::kChangeAdded.name(), liveFill.name(QColor::HexArgb)));
    row->addWidget(live);
    // Comes last because it works on the title and the buttons created above.
    refresh();
}

void AgentPanelHeader::refresh()
{
    const QString title = m_controller ? m_controller->activeSession().title() : QStringLiteral("Агент");
    // The floor of 40 keeps some text when the label is very narrow: at a width of 12 the title is
    // still elided to 40. The tooltip below holds the full title.
    const QString shown = m_title->fontMetrics().elidedText(title, Qt::ElideRight, qMax(40, m_title->width()));
    if (m_title->text() != shown)
        m_title->setText(shown);
    m_title->setToolTip(plainToolTip(title));
    if (!m_newSession || !m_controller)
        return;
    const bool running = m_controller->isRunning();
    // A new dialogue is offered only when no run is going and the current one has messages or
    // history, so empty dialogues do not pile up by repeated clicks.
    m_newSession->setEnabled(
        !running && (!m_controller->messages().isEmpty() || !m_controller->history().isEmpty()));
    // During a run the tip tells why the picker is disabled.
    setHeaderTip(m_sessionPicker, running ? QStringLiteral("Дождитесь окончания ответа") : QStringLiteral("Предыдущие диалоги"));
    m_sessionPicker->setEnabled(m_controller->hasSessionChoices() && !running);
}

void AgentPanelHeader::openSessionPicker()
{
    if (!m_controller)
        return;
    // The list and the active id are copied into the card's builder, so the card shows them as
    // they were at the click.
    const QList<AgentSession> sessions = m_controller->sessions();
    const QString activeId = m_controller->activeSession().id();
    // The button's bottom right corner in screen coordinates, 4 pixels lower to leave a gap.
    const QPoint below = m_sessionPicker->mapToGlobal(QPoint(m_sessionPicker->width(), m_sessionPicker->height() + 4));
    // The choice arrives after this method has returned, and the controller may be gone by then;
    // the guarded pointer turns null in that case.
    QPointer<AgentChatController> controller = m_controller;
    deliveredTo(this, showMorvaneAnchoredCard(m_sessionPicker, below, [sessions, activeId] {
        return makeAgentSessionPickerCard(sessions, activeId);
    })).andThen([controller](const QVariant &chosen) {
        // An invalid value carries no id, so the active dialogue stays as it is.
        if (controller && chosen.isValid())
            controller->switchSession(chosen.toString());
    });
}

} // namespace morvane
