/*
 * Shows the conversation with the agent as a list of cards, and a placeholder with its own buttons
 * for when the agent is starting or unavailable. The controller's changes pass through a throttle
 * to refreshNow, which asks agentChatEntries for a flat list of keyed entries and compares it with
 * the slots on screen, so that unchanged cards and streaming text keep their widgets. Clicks on
 * the cards and in the composer go back to the controller, whose next change redraws the list.
 * Cards that act or disappear first pass the keyboard to the composer, and the list then scrolls
 * to its end.
 */
#include "features/ai/presentation/agent_inspector.h"

#include "core/ui/morvane_easing.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_spinner.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_tooltip.h"
#include "features/ai/application/agent_chat_controller.h"
#include "features/ai/presentation/agent_cards.h"
#include "features/ai/presentation/agent_chat_style.h"
#include "features/ai/presentation/agent_composer.h"
#include "features/ai/presentation/agent_markdown_view.h"
#include "features/ai/presentation/agent_panel_header.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

constexpr int kScrollMs = 140;
constexpr double kBubbleShare = 0.85;

// Joins several lambdas into one visitor: each base brings its call operator, and std::visit picks
// the one that takes the entry's type. An entry type without a matching lambda fails to compile,
// so a new kind of entry cannot be forgotten in makeSlot.
template<class... F>
struct Overloaded : F...
{
    using F::operator()...;
};

void fillWith(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

// The author's message: on the right, at most 85 % of the list's width.
class UserBubble : public QWidget
{
public:
    explicit UserBubble(const QString &text)
        : m_label(new QLabel(text))
    {
        setObjectName(QStringLiteral("agent-user-message"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 10);
        row->addStretch(1);
        m_label->setObjectName(QStringLiteral("agent-user-message-text"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_label->setFont(theme::interfaceFont(12));
        QColor fill = theme::kAccent;
        fill.setAlphaF(0.1);
        m_label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 11px; padding: 9px 12px; }")
                .arg(fill.name(QColor::HexArgb), theme::kInk.name()));
        row->addWidget(m_label);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // As wide as the text needs, up to the share of the list; QLabel alone wraps early.
        m_label->ensurePolished();
        // The style sheet pads the text by 12 on each side; the other 6 are slack, so that a text
        // measured to the pixel does not wrap.
        const int padding = 2 * 12 + 6;
        // Measured without word wrap in a huge rectangle, so the width is that of the longest line
        // between the text's own line breaks.
        const int natural = QFontMetrics(m_label->font()).boundingRect(QRect(0, 0, 100000, 100000), 0, m_label->text()).width() + padding;
        // In a list 400 wide the cap is 340: a text of 200 gets 230, one of 500 is held at 340 and
        // wraps. The lower bound of 40 keeps the bubble visible while the list has hardly any
        // width.
        m_label->setFixedWidth(qMax(40, qMin(natural, int(width() * kBubbleShare))));
        QWidget::resizeEvent(event);
    }

private:
    QLabel *m_label;
};

// Formatted text with 12 below it: an answer of the agent, finished or streaming.
QWidget *markdownBlock(const QString &text, const QString &key, AgentMarkdownView **view)
{
    // The inner view goes back through `view` so that refreshNow can change its text later without
    // building the block again.
    auto *block = new QWidget;
    block->setObjectName(key);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 12);
    *view = new AgentMarkdownView(text);
    column->addWidget(*view);
    return block;
}

// A correction card with 10 below it.
QWidget *correctionBlock(const AgentCorrectionActivity &correction, const std::function<void(const QString &)> &openEdit)
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(makeAgentCorrectionCard(correction, openEdit));
    return block;
}

void dispose(QWidget *widget)
{
    // It may be the card whose button led here: it goes once the event is over.
    widget->hide();
    // Without a parent the widget leaves the list and its layout at once, while the deletion
    // itself waits for the event loop.
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

// The order of the appends is the order on screen: finished messages, the live run's timeline, the
// question or the status, the confirmation, then the error. refreshNow matches old and new entries
// by key, so a key has to be unique in the list and stay the same for as long as its card should
// be kept.
QList<AgentChatEntry> agentChatEntries(const AgentChatController &controller)
{
    QList<AgentChatEntry> entries;
    const QList<AgentChatMessage> &messages = controller.messages();
    // The key is the position, so appending a message leaves the earlier keys as they were. If
    // another conversation puts a different message at the same position, the comparison of values
    // in refreshNow still replaces the card.
    for (qsizetype i = 0; i < messages.size(); ++i)
        entries.append({ QStringLiteral("message-") + QString::number(i), messages.at(i) });
    const AgentRunController &run = controller.run();
    // The timeline is listed only in these two states. The controller may count as running while
    // its run is in neither, and the status below then falls back to waitingForModel.
    const bool live = run.status() == AgentRunStatus::running || run.status() == AgentRunStatus::waitingForConfirmation;
    if (live) {
        // An entry of the run holds a variant of its own; visiting it unwraps the value so that it
        // can be stored directly in the wider variant of AgentChatEntry.
        for (const AgentRunEntry &entry : agentRunEntries(run.timeline()))
            std::visit([&](const auto &value) { entries.append({ entry.key, value }); }, entry.value);
    }
    // A waiting question takes the place of the status line, so the list does not show the agent
    // as busy while it is the author's turn.
    if (controller.pendingQuestion())
        entries.append({ QStringLiteral("question"), AgentQuestionEntry { *controller.pendingQuestion() } });
    else if (controller.isRunning())
        entries.append({ QStringLiteral("status"), AgentStatusEntry { live ? run.phase() : AgentRunPhase::waitingForModel } });
    if (controller.pendingConfirmation())
        entries.append({ QStringLiteral("confirmation"), AgentConfirmationEntry { *controller.pendingConfirmation() } });
    // Whether a retry is offered is part of the entry's value, so a change of canSend makes the
    // entry differ and the error card is built again.
    if (run.status() == AgentRunStatus::failed)
        entries.append({ QStringLiteral("error"), AgentErrorEntry { run.error(), controller.canSend() } });
    return entries;
}

// The composer's callbacks are made before the constructor body runs, but they touch the other
// members only when the author acts. The scroll animation starts as null because it needs the
// scroll area's bar, and is created further down.
AgentInspector::AgentInspector(
    AgentChatController &controller, std::function<void(const QString &)> onOpenEdit, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_onOpenEdit(std::move(onOpenEdit))
    , m_header(new AgentPanelHeader(controller.model().displayName(), &controller))
    , m_focusRow(new QWidget)
    , m_focusLabel(agentLabel(QString(), theme::interfaceFont(11.5, QFont::DemiBold), theme::kInk))
    , m_scroll(new QScrollArea)
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
    , m_composer(new AgentComposer({
          [this](bool allow) {
              if (m_controller)
                  m_controller->setAllowActionsWithoutConfirmation(allow);
          },
          [this] { send(); },
          [this] {
              if (m_controller)
                  m_controller->cancel();
          },
      }))
    , m_scrollAnimation(nullptr)
{
    setObjectName(QStringLiteral("agent-inspector"));
    fillWith(this, theme::kPanelSurface);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(agentDivider());

    m_focusRow->setObjectName(QStringLiteral("agent-character-focus"));
    QColor focusFill = theme::kAccent;
    focusFill.setAlphaF(0.07);
    fillWith(m_focusRow, focusFill.toRgb());
    // The selector names the row alone; a bare background rule would also reach the label and the
    // button inside and lay the translucent tint on twice.
    m_focusRow->setStyleSheet(QStringLiteral("QWidget#agent-character-focus { background: %1; }").arg(focusFill.name(QColor::HexArgb)));
    auto *focus = new QHBoxLayout(m_focusRow);
    focus->setContentsMargins(16, 7, 16, 7);
    focus->setSpacing(8);
    auto *focusIcon = new QLabel;
    focusIcon->setPixmap(morvaneIconPixmap(QStringLiteral("characters"), theme::kAccent, 14, devicePixelRatioF()));
    focus->addWidget(focusIcon);
    m_focusLabel->setObjectName(QStringLiteral("agent-character-focus-label"));
    focus->addWidget(m_focusLabel, 1);
    auto *clearFocus = new QToolButton;
    clearFocus->setObjectName(QStringLiteral("clear-agent-character-focus"));
    clearFocus->setAutoRaise(true);
    clearFocus->setFixedSize(22, 22);
    clearFocus->setIcon(QIcon(morvaneIconPixmap(icons::kClose, theme::kSecondaryText, 12, devicePixelRatioF())));
    attachMorvaneTooltip(clearFocus, QStringLiteral("Сбросить контекст"), Qt::AlignBottom | Qt::AlignHCenter,
        Qt::AlignTop | Qt::AlignHCenter);
    clearFocus->setAccessibleName(QStringLiteral("Сбросить контекст"));
    connect(clearFocus, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->focusOnCharacter(std::nullopt);
    });
    focus->addWidget(clearFocus);
    column->addWidget(m_focusRow);

    m_scroll->setObjectName(QStringLiteral("agent-chat-list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_list);
    // Neither the viewport nor the list paints a background, so the panel's surface shows through
    // between the cards.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    // The list takes the panel's width whatever it holds: a run of text with nowhere to break
    // must not widen it and push the right side of every card out of view.
    m_list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    MorvaneOverlayScrollBar::attach(*m_scroll);
    m_listLayout->setContentsMargins(14, 16, 14, 12);
    m_listLayout->setSpacing(0);
    // The stretch takes the spare height below the last card, which keeps a short conversation at
    // the top. refreshNow has to add it again whenever it refills the layout.
    m_listLayout->addStretch(1);
    column->addWidget(m_scroll, 1);
    column->addWidget(m_composer);

    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(kScrollMs);
    m_scrollAnimation->setEasingCurve(easeOut());
    // The list grows once its layout has run, after the update that asked to follow it.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // Without the flag, any later change of the range, such as one from resizing the panel,
        // would pull the author away from an earlier message.
        if (m_followEnd)
            scrollToEnd();
    });
    connect(m_scrollAnimation, &QPropertyAnimation::finished, this, [this] { m_followEnd = false; });

    // Limits how often the list is rebuilt while text streams in. The first change is shown at
    // once and starts the timer; changes during the interval only set m_pending, and the timeout
    // shows them together. Three changes at 0, 1 and 2 ms thus cost two refreshes if the interval
    // is longer than that: one at 0 and one when the interval ends.
    m_throttle.setSingleShot(true);
    m_throttle.setInterval(kUpdateIntervalMs);
    connect(&m_throttle, &QTimer::timeout, this, [this] {
        // With nothing pending the timer is left stopped, so the next change after a quiet spell
        // is drawn without delay.
        if (!m_pending)
            return;
        m_pending = false;
        refreshNow();
        m_throttle.start();
    });
    connect(&controller, &AgentChatController::changed, this, &AgentInspector::onControllerChanged);
    // The first fill is done directly, since the controller may already hold a conversation and
    // need not signal a change soon.
    refreshNow();
}

AgentInspector::~AgentInspector() = default;

void AgentInspector::onControllerChanged()
{
    // Nothing is lost by returning here: the timeout reads the controller's state afresh, so one
    // flag stands for any number of skipped changes.
    if (m_throttle.isActive()) {
        m_pending = true;
        return;
    }
    refreshNow();
    m_throttle.start();
}

bool AgentInspector::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab move the keyboard before the key reaches keyPressEvent, each control
    // handing the move up to here. While the agent works they go round the panel's own controls
    // and never out into the text; with no other control to take it, the keyboard stays. A
    // click still puts it where the author clicks.
    if (!m_controller || !m_controller->isRunning())
        return QWidget::focusNextPrevChild(next);
    // If the keyboard is outside the panel, or nowhere, the search starts from the panel itself.
    QWidget *from = QApplication::focusWidget();
    if (!from || !isAncestorOf(from))
        from = this;
    QWidget *candidate = from;
    // Qt's focus chain is a ring through the whole window, so the walk ends at the latest when it
    // is back where it began.
    for (;;) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        // Returning true reports the move as handled, which keeps Qt from looking for a target
        // outside the panel.
        if (!candidate || candidate == from)
            return true;
        // The mask is compared in full because the focus policies share bits: ClickFocus alone
        // must not pass. The visibility test leaves out the controls of the closed permission
        // panel, and a widget with a focus proxy is skipped since it would hand the keyboard to
        // another one.
        if (isAncestorOf(candidate) && (candidate->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
            && candidate->isVisibleTo(window()) && candidate->isEnabled()
            && !candidate->focusProxy()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

// Sends the given text, or the field's when none is given. A blank message, or one the controller
// cannot take now, is dropped before the field is touched, so what the author typed stays there.
void AgentInspector::send(const std::optional<QString> &text)
{
    if (!m_controller)
        return;
    // This is a copy, which the clearing below leaves intact. The field is emptied before the
    // controller is called, so a refresh set off by sending already sees it empty and picks the
    // right button.
    const QString message = text ? *text : m_composer->field()->toPlainText();
    if (message.trimmed().isEmpty() || !m_controller->canCompose())
        return;
    m_composer->field()->clear();
    m_controller->send(message);
}

// Builds the card for one entry. For an agent's text the slot also keeps the markdown view, which
// is what lets refreshNow update that card in place; for other entries it stays null and a changed
// value means a new card.
AgentInspector::Slot AgentInspector::makeSlot(const AgentChatEntry &entry)
{
    // A card's button hands the keyboard to the panel as it acts: the card goes with the next
    // update, and the click that came from the text would otherwise take the keyboard back
    // there first, while the agent goes on changing that text.
    Slot slot { entry, nullptr, nullptr };
    // The guarded pointer turns null when the controller is destroyed, so a card that outlives it
    // has a button that does nothing instead of calling into freed memory.
    QPointer<AgentChatController> controller = m_controller;
    const auto openEdit = [this](const QString &id) {
        if (m_onOpenEdit)
            m_onOpenEdit(id);
    };
    slot.widget = std::visit(
        Overloaded {
            [&](const AgentChatMessage &message) -> QWidget * {
                // The correction and the question are looked for before the role, as a message
                // carrying either has a card of its own and must not end as a bubble or formatted
                // text. An archived correction is converted first, so it gets the same card as one
                // from the live run.
                if (message.correction())
                    return correctionBlock(AgentCorrectionActivity::fromArchived(*message.correction()), openEdit);
                if (message.question())
                    return makeAgentQuestionRecordCard(*message.question());
                if (message.role() == AgentChatRole::user)
                    return new UserBubble(message.text());
                return markdownBlock(message.text(), QStringLiteral("agent-message"), &slot.markdown);
            },
            [&](const AgentRunTextEntry &text) -> QWidget * {
                // The entry's key doubles as the block's object name, while finished answers share
                // one fixed name.
                return markdownBlock(text.text, entry.key, &slot.markdown);
            },
            [&](const AgentCorrectionActivity &correction) -> QWidget * {
                return correctionBlock(correction, openEdit);
            },
            [&](const AgentRunToolEntry &tool) -> QWidget * {
                return makeAgentToolActivityRow(tool);
            },
            [&](const AgentQuestionEntry &question) -> QWidget * {
                return new AgentQuestionCard(
                    question.question.question, [this](const QString &answer) {
                        m_composer->takeKeyboard();
                        if (m_controller)
                            m_controller->answerQuestion(answer);
                    });
            },
            [&](const AgentStatusEntry &status) -> QWidget * {
                return makeAgentRunStatus(status.phase);
            },
            [&](const AgentConfirmationEntry &confirmation) -> QWidget * {
                return makeAgentConfirmationCard(
                    confirmation.confirmation, [this, controller](bool approved) {
                        m_composer->takeKeyboard();
                        if (controller)
                            controller->resolveConfirmation(approved);
                    });
            },
            [&](const AgentErrorEntry &error) -> QWidget * {
                // The function stays empty when a retry is not possible, and the card is given it
                // in that form.
                std::function<void()> retry;
                if (error.canRetry)
                    retry = [this, controller] {
                        m_composer->takeKeyboard();
                        if (controller)
                            controller->retryLast();
                    };
                return makeAgentErrorCard(error.error, retry);
            },
        },
        entry.value);
    return slot;
}

// Brings the panel in line with the controller. Each new entry either takes over the old slot with
// its key or gets a new widget; slots nobody took over are disposed of, and the layout is refilled
// only if the sequence of widgets changed. During streaming this usually comes down to one text
// update, which spares the other cards and any selection in them.
void AgentInspector::refreshNow()
{
    if (!m_controller)
        return;
    m_header->refresh();
    refreshFocusRow();
    // The composer gets its state before any card is removed, because takeKeyboard further down
    // chooses between field and composer by whether the field is enabled now.
    m_composer->setState({ m_controller->canCompose(), m_controller->isRunning(),
        m_controller->pendingQuestion().has_value(), m_controller->allowActionsWithoutConfirmation() });

    const QList<AgentChatEntry> entries = agentChatEntries(*m_controller);
    // Maps each key on screen to its index in m_slots, so an entry is found without searching the
    // list for it.
    QHash<QString, qsizetype> previous;
    for (qsizetype i = 0; i < m_slots.size(); ++i)
        previous.insert(m_slots.at(i).entry.key, i);
    QList<Slot> next;
    next.reserve(entries.size());
    QList<bool> kept(m_slots.size(), false);
    // A different length alone means the layout must be refilled. With equal lengths the loop
    // decides: going from message-0, question to message-0, status keeps the length, but the key
    // status has no old slot, so the flag is set there.
    bool reordered = entries.size() != m_slots.size();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const AgentChatEntry &entry = entries.at(i);
        const auto found = previous.constFind(entry.key);
        if (found != previous.constEnd()) {
            Slot &old = m_slots[*found];
            const auto *oldText = std::get_if<AgentRunTextEntry>(&old.entry.value);
            const auto *newText = std::get_if<AgentRunTextEntry>(&entry.value);
            // A slot is kept if its entry is equal, or if both versions are run text and a view
            // exists to take the new one. Any other change under the same key, such as a new phase
            // in the status, falls through: a new widget is made and the old one, not marked as
            // kept, is removed below.
            if (old.entry == entry || (oldText && newText && old.markdown)) {
                if (oldText && newText)
                    old.markdown->setMarkdown(newText->text);
                // The stored entry must follow the text, or the next refresh would compare against
                // an outdated one.
                old.entry = entry;
                kept[*found] = true;
                // A kept widget at another position also calls for a refill: with a, b on screen
                // and b, a wanted, b is found at 1 while i is 0.
                reordered = reordered || *found != i;
                next.append(old);
                continue;
            }
        }
        reordered = true;
        next.append(makeSlot(entry));
    }
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        if (kept.at(i))
            continue;
        // A card going with the keyboard (its button reached with Tab, say) would let Qt pass it
        // on to the next widget of the window, the text beside the panel.
        QWidget *gone = m_slots.at(i).widget;
        const QWidget *keyboard = QApplication::focusWidget();
        // The keyboard may sit on the card itself or on something inside it, such as its button,
        // and isAncestorOf does not count a widget as its own ancestor.
        if (keyboard && (keyboard == gone || gone->isAncestorOf(keyboard)))
            m_composer->takeKeyboard();
        dispose(gone);
    }
    // The old slots are replaced only now, since the loop above still needed them to find the
    // widgets to remove.
    m_slots = std::move(next);
    if (reordered) {
        // Only the layout's items are deleted. The widgets stay children of the list, so adding
        // them again changes their order without building them anew. The old stretch goes too and
        // is put back at the end.
        while (QLayoutItem *item = m_listLayout->takeAt(0))
            delete item;
        for (const Slot &slot : std::as_const(m_slots))
            m_listLayout->addWidget(slot.widget);
        m_listLayout->addStretch(1);
    }
    // The heights are not final yet, so the scroll waits for the event loop. Should the layout
    // settle later still, the flag lets the rangeChanged handler catch up.
    m_followEnd = true;
    QTimer::singleShot(0, this, &AgentInspector::scrollToEnd);
}

void AgentInspector::refreshFocusRow()
{
    // The controller is used without a test, so the caller must have checked it, as refreshNow
    // does.
    const std::optional<QString> name = m_controller->characterFocusName();
    m_focusRow->setVisible(name.has_value());
    if (name)
        m_focusLabel->setText(QStringLiteral("Контекст: ") + *name);
}

void AgentInspector::scrollToEnd()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // A slide under way gets a new target instead of a fresh start. If the end moves from 500 to
    // 620 halfway, the animation goes on to 620 in the time it has left; starting over with each
    // piece of streamed text would keep it from ever finishing.
    if (m_scrollAnimation->state() == QAbstractAnimation::Running) {
        m_scrollAnimation->setEndValue(bar->maximum());
        return;
    }
    // Here no animation runs, so m_followEnd stays set and the next growth of the range is still
    // followed.
    if (bar->value() == bar->maximum())
        return;
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(bar->maximum());
    m_scrollAnimation->start();
}

// Everything below reads m_inputs: the parameter has been moved from. The inputs choose between
// two looks, a spinner while loading and otherwise a message with buttons for settings and retry.
AgentInspectorPlaceholder::AgentInspectorPlaceholder(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("agent-inspector-placeholder"));
    fillWith(this, theme::kPanelSurface);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // There is no controller in this state, so the header is given null and the provider's name in
    // place of the model's.
    column->addWidget(new AgentPanelHeader(m_inputs.providerName, nullptr));
    column->addWidget(agentDivider());

    auto *centre = new QWidget;
    auto *block = new QVBoxLayout(centre);
    block->setContentsMargins(28, 28, 28, 28);
    block->setSpacing(0);
    // This stretch and the one after the last widget share the spare height equally, which centres
    // the content.
    block->addStretch(1);
    if (m_inputs.loading) {
        auto *spinner = new MorvaneSpinner(20, theme::kAccent);
        spinner->setObjectName(QStringLiteral("agent-starting"));
        block->addWidget(spinner, 0, Qt::AlignHCenter);
        // What the start waits for, when it may wait for the author.
        if (m_inputs.readingKey) {
            block->addSpacing(12);
            QLabel *reading = agentLabel(QStringLiteral("Читаем ключ агента из системного "
                                                        "хранилища паролей…"),
                theme::interfaceFont(12), theme::kInk);
            reading->setObjectName(QStringLiteral("agent-starting-text"));
            reading->setWordWrap(true);
            reading->setAlignment(Qt::AlignHCenter);
            block->addWidget(reading);
            block->addSpacing(6);
            QLabel *hint = agentLabel(QStringLiteral("Если хранилище просит пароль или "
                                                     "подтверждение, ответьте на его запрос — "
                                                     "агент запустится сразу после этого."),
                theme::interfaceFont(11.5), theme::kSecondaryText);
            hint->setWordWrap(true);
            hint->setAlignment(Qt::AlignHCenter);
            block->addWidget(hint);
        }
    } else {
        auto *icon = new QLabel;
        icon->setPixmap(morvaneIconPixmap(icons::kAgent, theme::kSecondaryText, 28, devicePixelRatioF()));
        block->addWidget(icon, 0, Qt::AlignHCenter);
        block->addSpacing(12);
        // The reason for the failure is shown when there is one, and a general sentence when no
        // error was given.
        QLabel *text = agentLabel(m_inputs.error.value_or(QStringLiteral("Агент пока недоступен.")),
            theme::interfaceFont(12), theme::kSecondaryText);
        text->setObjectName(QStringLiteral("agent-placeholder-text"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        block->addWidget(text);
        block->addSpacing(16);
        auto *settings = new QPushButton(QStringLiteral("Настройки агента"));
        settings->setObjectName(QStringLiteral("open-agent-settings-from-panel"));
        theme::applyButtonLook(*settings, theme::ButtonLook::filled, 32);
        settings->setCursor(Qt::PointingHandCursor);
        // The callback is tested at each click because Inputs may leave it empty; the retry button
        // below does the same.
        connect(settings, &QPushButton::clicked, this, [this] {
            if (m_inputs.onOpenSettings)
                m_inputs.onOpenSettings();
        });
        block->addWidget(settings, 0, Qt::AlignHCenter);
        block->addSpacing(6);
        auto *retry = new QPushButton(QStringLiteral("Повторить"));
        retry->setObjectName(QStringLiteral("retry-agent-start"));
        theme::applyButtonLook(*retry, theme::ButtonLook::text, 28);
        retry->setCursor(Qt::PointingHandCursor);
        connect(retry, &QPushButton::clicked, this, [this] {
            if (m_inputs.onRetry)
                m_inputs.onRetry();
        });
        block->addWidget(retry, 0, Qt::AlignHCenter);
    }
    block->addStretch(1);
    column->addWidget(centre, 1);
}

} // namespace morvane
