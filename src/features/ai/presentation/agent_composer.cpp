/*
 * Lets the author write to the agent and start, steer or stop its run. The field turns keys into a
 * submitted signal and sizes itself to its text, while the composer forwards user actions through
 * callbacks that may be empty. State flows the other way: setState stores a snapshot and refresh
 * derives the widgets' look from it and from the field's text, so both a new state and an edit
 * lead to refresh. A flag shared by takeKeyboard and refresh remembers that the keyboard must
 * return to the field once it opens again.
 */
#include "features/ai/presentation/agent_composer.h"

#include "core/ui/morvane_easing.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_tooltip.h"
#include "features/ai/presentation/agent_chat_style.h"

#include <QCheckBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvane {
namespace {

constexpr int kFieldMinLines = 2;
constexpr int kFieldMaxLines = 10;
constexpr int kFieldPaddingH = 11;
constexpr int kFieldPaddingV = 10;
constexpr int kSlideMs = 140;
constexpr int kActionButton = 32;

void setComposerTip(QWidget *widget, const QString &tip)
{
    // Each edit of the message reaches this through refresh, so a tip that already matches leaves
    // the widget alone.
    if (widget->toolTip() == tip)
        return;
    attachMorvaneTooltip(widget, tip, Qt::AlignTop | Qt::AlignHCenter, Qt::AlignBottom | Qt::AlignHCenter);
    widget->setAccessibleName(tip);
}

} // namespace

AgentMessageField::AgentMessageField(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("agent-message-field"));
    setFont(theme::interfaceFont(12));
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // The document's own margin is dropped so that the viewport margins are the whole padding.
    // sizeHint counts on this when it adds kFieldPaddingV twice.
    document()->setDocumentMargin(0);
    setViewportMargins(kFieldPaddingH, kFieldPaddingV, kFieldPaddingH, kFieldPaddingV);
    setStyleSheet(QStringLiteral(
        "QPlainTextEdit#agent-message-field { border: 1px solid %1; border-radius: 9px; background: %2; }"
        "QPlainTextEdit#agent-message-field:focus { border-color: %3; }"
        "QPlainTextEdit#agent-message-field:disabled { background: %4; }")
            .arg(theme::kBorder.name(), theme::kPanelSurface.name(), theme::kAccent.name(),
                theme::kMutedNeutral.name()));
    // The vertical policy is fixed because fitHeight decides the height from the text, not the
    // surrounding layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &AgentMessageField::fitHeight);
}

QSize AgentMessageField::sizeHint() const
{
    // Counts lines as wrapped on screen, not paragraphs; a block not laid out yet counts as one.
    // With a line height of 15, three paragraphs of which one wraps in two give 4 lines and 4 * 15
    // + 20 + 2 = 82 pixels. An empty field is raised to 2 lines, 52 pixels, and 25 lines are held
    // at 10, 172 pixels, after which the field scrolls. The final 2 is the border above and below.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    lines = std::clamp(lines, kFieldMinLines, kFieldMaxLines);
    const int lineHeight = int(std::ceil(QFontMetricsF(font()).lineSpacing()));
    return { 200, lines * lineHeight + 2 * kFieldPaddingV + 2 };
}

void AgentMessageField::fitHeight()
{
    // Setting the height brings on another resizeEvent, which calls this again; the comparison
    // ends that round once the height fits.
    const int height = sizeHint().height();
    if (height != this->height())
        setFixedHeight(height);
}

void AgentMessageField::resizeEvent(QResizeEvent *event)
{
    // The base class goes first because a new width wraps the text anew, and the height must be
    // taken from the new line count.
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void AgentMessageField::keyPressEvent(QKeyEvent *event)
{
    // Control is the one modifier told apart here, so Shift+Return submits as well. The keypad's
    // key arrives as Key_Enter or with KeypadModifier and falls through to the base class.
    if (event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier)) {
        if (event->modifiers() & Qt::ControlModifier) {
            QTextCursor cursor = textCursor();
            cursor.insertText(QStringLiteral("\n"));
            setTextCursor(cursor);
        } else {
            emit submitted();
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// The slide's initialiser is handed m_permissions, so that member must stay declared before
// m_slide: members are initialised in the order of their declaration.
AgentComposer::AgentComposer(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_permissions(new QWidget)
    , m_slide(new QPropertyAnimation(m_permissions, "maximumHeight", this))
    , m_autoApprove(new QCheckBox)
    , m_field(new AgentMessageField)
    , m_permissionToggle(new QToolButton)
    , m_sendOrStop(new QPushButton)
{
    setObjectName(QStringLiteral("agent-composer"));
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, Qt::white);
    setPalette(surface);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(0);

    // The permission panel: slides open from the bottom edge.
    m_permissions->setObjectName(QStringLiteral("agent-permissions-panel"));
    auto *panel = new QHBoxLayout(m_permissions);
    panel->setContentsMargins(0, 0, 0, 8);
    panel->setSpacing(8);
    m_autoApprove->setObjectName(QStringLiteral("agent-auto-approve-checkbox"));
    m_autoApprove->setAccessibleName(QStringLiteral("Выполнять без вопросов"));
    // The clicked signal comes from the author alone. refresh calls setChecked, which would set
    // off toggled and send the controller's own value back to it.
    connect(m_autoApprove, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_actions.onAllowActionsChanged)
            m_actions.onAllowActionsChanged(checked);
    });
    panel->addWidget(m_autoApprove, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(agentLabel(QStringLiteral("Выполнять без вопросов"),
        theme::interfaceFont(11.5, QFont::Bold), theme::kInk));
    QLabel *warning = agentLabel(QStringLiteral("Все действия, включая удаление, будут выполняться сразу. "
                                                "Разрешение действует до закрытия проекта."),
        theme::interfaceFont(11), theme::kSecondaryText);
    warning->setWordWrap(true);
    texts->addWidget(warning);
    panel->addLayout(texts, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("close-agent-permissions"));
    close->setAutoRaise(true);
    close->setIcon(QIcon(morvaneIconPixmap(icons::kClose, theme::kSecondaryText, 14, devicePixelRatioF())));
    close->setFixedSize(24, 24);
    setComposerTip(close, QStringLiteral("Закрыть настройки разрешений"));
    connect(close, &QToolButton::clicked, this, [this] { setPermissionsOpen(false); });
    panel->addWidget(close, 0, Qt::AlignTop);
    // The panel starts closed: no height to slide from, and hidden so that Tab does not reach its
    // controls.
    m_permissions->setMaximumHeight(0);
    m_permissions->hide();
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(easeOut());
    // Runs when a slide reaches its end, not when setPermissionsOpen stops one midway. An open
    // panel loses its height cap so that the warning can wrap into more lines if the composer
    // narrows; a closed one is hidden, which takes its controls out of the Tab order.
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        if (!m_permissionsOpen)
            m_permissions->hide();
        else
            m_permissions->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    column->addWidget(m_permissions);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(m_field, 1, Qt::AlignBottom);
    connect(m_field, &AgentMessageField::submitted, this, [this] {
        if (m_actions.onSend)
            m_actions.onSend();
    });
    // The text is part of what showsStop looks at, so the button may have to change with each
    // edit.
    connect(m_field, &QPlainTextEdit::textChanged, this, &AgentComposer::refresh);
    row->addSpacing(5);
    m_permissionToggle->setObjectName(QStringLiteral("agent-permissions-toggle"));
    m_permissionToggle->setAutoRaise(true);
    m_permissionToggle->setFixedSize(kActionButton, kActionButton);
    m_permissionToggle->setCursor(Qt::PointingHandCursor);
    connect(m_permissionToggle, &QToolButton::clicked, this, [this] { setPermissionsOpen(!m_permissionsOpen); });
    row->addWidget(m_permissionToggle, 0, Qt::AlignBottom);
    row->addSpacing(5);
    // A click leaves the keyboard where it was: on the button, a space typed next would stop
    // the run it just started.
    m_sendOrStop->setFocusPolicy(Qt::TabFocus);
    m_sendOrStop->setFixedSize(kActionButton, kActionButton);
    m_sendOrStop->setCursor(Qt::PointingHandCursor);
    theme::applyButtonLook(*m_sendOrStop, theme::ButtonLook::filled, kActionButton);
    // What a click does is settled at the moment of the click by the same test refresh uses for
    // the icon, so the two agree.
    connect(m_sendOrStop, &QPushButton::clicked, this, [this] {
        if (showsStop()) {
            if (m_actions.onCancel)
                m_actions.onCancel();
        } else if (m_actions.onSend) {
            m_actions.onSend();
        }
    });
    row->addWidget(m_sendOrStop, 0, Qt::AlignBottom);
    column->addLayout(row);
    // With the default state, where all flags are false, the field and the send button start
    // disabled until setState says otherwise.
    refresh();
}

void AgentComposer::setState(const AgentComposerState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    refresh();
}

void AgentComposer::takeKeyboard()
{
    // A disabled widget cannot hold the keyboard, so the composer takes it itself and raises the
    // flag that makes refresh pass it on when canCompose comes back.
    if (m_field->isEnabled()) {
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    setFocus(Qt::OtherFocusReason);
    m_keepsFieldKeyboard = true;
}

bool AgentComposer::showsStop() const
{
    // While a question waits, typed text is an answer to send. Running with a question and "yes"
    // in the field gives send; the same with only spaces gives stop, as does a run with no
    // question whatever the field holds.
    return m_state.isRunning && !(m_state.questionPending && !m_field->toPlainText().trimmed().isEmpty());
}

void AgentComposer::keyPressEvent(QKeyEvent *event)
{
    // The keys the closed field cannot take end here: passed up, the screen would type them into
    // the book. Escape still goes up, to whatever it closes there.
    if (event->key() == Qt::Key_Escape) {
        // The base class ignores the key, which is what lets Qt offer it to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void AgentComposer::refresh()
{
    // Qt passes the keyboard of a widget being disabled on to the next one in the window, the
    // page editor beside the panel, where what the author goes on typing would land in the book.
    // The composer keeps it while the agent works, and gives it back to the field afterwards.
    if (!m_state.canCompose && window()->focusWidget() == m_field) {
        setFocus(Qt::OtherFocusReason);
        m_keepsFieldKeyboard = true;
    }
    // The keyboard must have been moved before this line: disabling the focused field is what
    // makes Qt pass it on.
    m_field->setEnabled(m_state.canCompose);
    // The flag is spent as soon as the field opens, even if nothing is handed back. If the author
    // has clicked elsewhere in the meantime, the composer no longer has the keyboard and the field
    // does not pull it away.
    if (m_state.canCompose && std::exchange(m_keepsFieldKeyboard, false)
        && window()->focusWidget() == this)
        m_field->setFocus(Qt::OtherFocusReason);
    m_field->setPlaceholderText(m_state.questionPending ? QStringLiteral("Свой вариант ответа")
            : m_state.isRunning                         ? QStringLiteral("Агент работает")
                                                        : QStringLiteral("Сообщение агенту"));
    m_autoApprove->setChecked(m_state.allowActionsWithoutConfirmation);

    const bool allowed = m_state.allowActionsWithoutConfirmation;
    setComposerTip(m_permissionToggle, allowed ? QStringLiteral("Действия разрешены без вопросов") : QStringLiteral("Разрешения агента"));
    m_permissionToggle->setIcon(QIcon(morvaneIconPixmap(allowed ? icons::kShieldCheck : icons::kShield,
        allowed ? theme::kAccent : theme::kSecondaryText, 17, devicePixelRatioF())));

    const bool stop = showsStop();
    m_sendOrStop->setObjectName(stop ? QStringLiteral("cancel-agent-run") : QStringLiteral("send-agent-message"));
    setComposerTip(m_sendOrStop, stop ? QStringLiteral("Остановить") : QStringLiteral("Отправить"));
    m_sendOrStop->setIcon(QIcon(morvaneIconPixmap(stop ? icons::kStop : icons::kArrowUp, Qt::white, 16, devicePixelRatioF())));
    // Stop stays available while the field is closed; sending needs canCompose. An empty message
    // does not disable the button, since AgentInspector::send turns it away.
    m_sendOrStop->setEnabled(stop || m_state.canCompose);
}

void AgentComposer::setPermissionsOpen(bool open)
{
    if (open == m_permissionsOpen)
        return;
    m_permissionsOpen = open;
    // The target is the size hint, as the panel's actual height may still be zero or partway
    // through a slide.
    const int full = m_permissions->sizeHint().height();
    m_slide->stop();
    m_permissions->show();
    // Closing starts from the height on screen, so an opening cut short turns back from where it
    // stood. It cannot start from maximumHeight: a fully open panel has that at QWIDGETSIZE_MAX,
    // and nearly the whole slide would pass with nothing seen to move.
    m_slide->setStartValue(open ? 0 : m_permissions->height());
    m_slide->setEndValue(open ? full : 0);
    m_slide->start();
}

} // namespace morvane
