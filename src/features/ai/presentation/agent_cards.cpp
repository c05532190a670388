/*
 * Turns snapshots of an agent run into Qt widgets for the chat list. The free functions each build
 * a finished, unparented widget that the caller has to place in a layout or delete; nothing in it
 * follows the run later, so a new state needs a new card. Clicks leave through callbacks copied
 * into the connections. Only AgentQuestionCard keeps state of its own: its taps go through
 * toggle(), which either answers at once or changes the selection that updateTiles() draws and
 * submit() sends. Object names double as style sheet selectors, so a name and its style must
 * change together.
 */
#include "features/ai/presentation/agent_cards.h"

#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_spinner.h"
#include "core/ui/morvane_theme.h"
#include "features/ai/presentation/agent_chat_style.h"
#include "features/ai/presentation/agent_labels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace morvane {
namespace {

const QColor kOldText { 0xFB, 0xE7, 0xE7 };
const QColor kNewText { 0xE3, 0xF3, 0xE9 };
// The most lines shown of the old and of the new text of a correction; longer text is cut, so a
// long rewrite does not fill the chat.
constexpr int kCorrectionLines = 3;

// Asks for the pixmap at the pixel ratio the new label reports, then pins the label to the logical
// size so that a layout cannot stretch it. The icon is drawn once; a caller that needs another one
// sets a new pixmap, as updateTiles() does.
QLabel *glyph(const QString &name, const QColor &colour, int size)
{
    auto *label = new QLabel;
    label->setPixmap(morvaneIconPixmap(name, colour, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The key becomes the object name by which the button can be found. The fixed size policy keeps
// the button at its own size instead of letting a row or column widen it.
QPushButton *button(const QString &text, const QString &key, theme::ButtonLook look, int height,
    double fontSize = 11.5)
{
    auto *result = new QPushButton(text);
    result->setObjectName(key);
    result->setFont(theme::interfaceFont(fontSize, QFont::DemiBold));
    result->setCursor(Qt::PointingHandCursor);
    theme::applyButtonLook(*result, look, height);
    result->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return result;
}

// One side of a change: the text on its tint, cut after a few lines.
QWidget *diffLine(const QString &text, const std::optional<QColor> &background, bool struck,
    const QColor &colour, int maxLines)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("agent-diff-line"));
    // The selector names the frame, so the tint and the rounding do not spread to the label
    // inside. Without a background there is neither style nor margin, and the text sits flush with
    // the card's column.
    if (background)
        frame->setStyleSheet(QStringLiteral("QFrame#agent-diff-line { background: %1; border-radius: 5px; }")
                .arg(background->name()));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(background ? 8 : 0, background ? 4 : 0, background ? 8 : 0, background ? 4 : 0);
    auto *label = new MorvaneElidedLabel(text, maxLines);
    QFont font(kManuscriptFontFamily);
    font.setPixelSize(12);
    label->setFont(font);
    label->setColour(colour);
    label->setStruckOut(struck);
    layout->addWidget(label);
    return frame;
}

// The old and new text of a proposal: the old struck through on pink for a replacement or a
// removal, a grey line of context before new text, the new text on green.
QWidget *correctionDiff(const AgentCorrectionActivity &correction, int maxLines)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Either sign is enough: a stored append carries isAppend while its kind says replace, and one
    // with the append kind counts without the flag. Everything below has to ask this value before
    // it trusts the kind. A replacement gives old text, a gap and new text; an insertion gives the
    // quote, a gap and new text; a removal gives the old text alone.
    const bool append = correction.isAppend || correction.kind == BookEditKind::append;
    // A stored append comes back as a replacement of nothing: no empty struck-out line for it.
    if (!append && (correction.kind == BookEditKind::replace || correction.kind == BookEditKind::delete_))
        layout->addWidget(diffLine(correction.anchorQuote, kOldText, true, theme::kInk, maxLines));
    if (correction.kind == BookEditKind::insert || append) {
        // The context only shows where the new text goes, so it gets one line whatever maxLines
        // is. An append has no passage to quote and shows a fixed caption instead.
        layout->addWidget(diffLine(append ? QStringLiteral("Новый текст главы") : correction.anchorQuote,
            std::nullopt, false, theme::kSecondaryText, 1));
        layout->addSpacing(3);
    }
    if (correction.kind != BookEditKind::delete_) {
        if (correction.kind == BookEditKind::replace)
            layout->addSpacing(3);
        layout->addWidget(diffLine(correction.replacement, kNewText, false, theme::kInk, maxLines));
    }
    return column;
}

// A tile of a question's option: reports a press released over it.
class OptionTile : public QFrame
{
public:
    // Takes a callback rather than declaring a signal, so the class needs no Q_OBJECT. The
    // callback is invoked without a check and must not be empty.
    explicit OptionTile(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it since. The check against rect() lets the author cancel a tap by dragging off the tile
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The key must be the object name of the tile that gets the style, or the rule matches nothing.
// The QFrame selector also matches OptionTile, which derives from it.
QString optionTileStyle(const QString &key, bool selected)
{
    const QColor border = selected ? theme::kAccent : theme::kBorder;
    QColor fill = selected ? theme::kAccent : theme::kPaper;
    if (selected)
        fill.setAlphaF(0.08);
    // The fill is written as #AARRGGBB because name() alone drops the alpha: at 0.08 a selected
    // tile starts with #14, and without it the tile would be painted in the full accent colour.
    return QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; background: %3; }")
        .arg(key, border.name(), fill.name(QColor::HexArgb));
}

} // namespace

QWidget *makeAgentCorrectionCard(
    const AgentCorrectionActivity &correction, const std::function<void(const QString &)> &onOpenEdit)
{
    // Failure wins over completion: a correction that is both completed and failed shows as
    // failed, and one that is neither shows as still running. The key, the title, the accessible
    // name and the icon all follow from these two values.
    const bool failed = correction.failed;
    const bool finished = correction.completed && !failed;
    QString key;
    // The edit id comes first, so a correction that has one is keyed by it even when it failed.
    // The two fixed keys are not unique: several failed corrections share one name.
    if (correction.editId)
        key = QStringLiteral("agent-correction-") + *correction.editId;
    else
        key = failed ? QStringLiteral("agent-correction-failed") : QStringLiteral("agent-correction-pending");
    const QString title = failed ? QStringLiteral("Не удалось добавить корректировку")
        : finished               ? QStringLiteral("Корректировка добавлена")
                                 : QStringLiteral("Вношу корректировку");

    auto *card = new QFrame;
    card->setObjectName(key);
    // Differs from the visible title only while the correction runs: the title speaks as the
    // agent, and the accessible name says who is at work.
    card->setAccessibleName(failed ? QStringLiteral("Не удалось добавить корректировку")
            : finished             ? QStringLiteral("Корректировка добавлена")
                                   : QStringLiteral("Агент вносит корректировку"));
    card->setStyleSheet(agentCardStyle(key, theme::kBorder, theme::kPaper, 11));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(11, 10, 11, 10);
    column->setSpacing(0);

    // This layout has no widget of its own yet. The icon and the heading become children of the
    // card when the layout is added to the column below.
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    if (failed)
        head->addWidget(glyph(icons::kAlertCircle, theme::kDanger, 14));
    else if (finished)
        head->addWidget(glyph(icons::kCheckCircle, theme::kAccent, 14));
    else
        head->addWidget(new MorvaneSpinner(12, theme::kAccent));
    QLabel *heading = agentLabel(title, theme::interfaceFont(11, QFont::Bold), theme::kInk);
    heading->setObjectName(QStringLiteral("agent-correction-title"));
    head->addWidget(heading, 1);
    column->addLayout(head);

    // The error text needs both: a correction that did not fail shows none even if one is set, and
    // a failed one without a text shows only the title.
    if (failed && correction.error) {
        column->addSpacing(5);
        QLabel *error = agentLabel(*correction.error, theme::interfaceFont(11), theme::kDanger);
        error->setObjectName(QStringLiteral("agent-correction-error"));
        error->setWordWrap(true);
        column->addWidget(error);
    }
    column->addSpacing(8);
    column->addWidget(correctionDiff(correction, kCorrectionLines));
    // A reason of nothing but spaces counts as none and leaves no gap. The trimming serves the
    // test alone; the text is shown as it came, cut after four lines.
    if (!correction.reason.trimmed().isEmpty()) {
        column->addSpacing(7);
        auto *reason = new MorvaneElidedLabel(correction.reason, 4);
        reason->setObjectName(QStringLiteral("agent-correction-reason"));
        reason->setFont(theme::interfaceFont(11));
        reason->setColour(theme::kSecondaryText);
        column->addWidget(reason);
    }
    if (correction.canOpen()) {
        column->addSpacing(4);
        // Read on the strength of canOpen() alone, so that must never hold without an edit id. The
        // copy is what the click handler keeps, as the correction is only borrowed for this call.
        const QString editId = *correction.editId;
        QPushButton *open = button(QStringLiteral("Показать в тексте"),
            QStringLiteral("agent-correction-open-") + editId, theme::ButtonLook::text, 24, 10.5);
        open->setAccessibleName(QStringLiteral("Показать корректировку в тексте"));
        open->setIcon(QIcon(morvaneIconPixmap(icons::kArrowRight, theme::kLinkText, 12, open->devicePixelRatioF())));
        QObject::connect(open, &QPushButton::clicked, open, [onOpenEdit, editId] {
            if (onOpenEdit)
                onOpenEdit(editId);
        });
        column->addWidget(open, 0, Qt::AlignLeft);
    }
    return card;
}

QString agentToolActivityText(const AgentRunToolEntry &entry)
{
    QString text = entry.activity.completed ? QStringLiteral("Готово") : QStringLiteral("Выполняю");
    text += QStringLiteral(": ") + agentToolLabel(entry.activity.call.name());
    // A single call gets no suffix; three in a row end in " ×3".
    if (entry.count > 1)
        text += QStringLiteral(" ×") + QString::number(entry.count);
    return text;
}

// The completed flag picks both the icon here and the first word in agentToolActivityText(), so
// the two agree. The label takes the spare width and wraps, which keeps a long tool name inside
// the panel.
QWidget *makeAgentToolActivityRow(const AgentRunToolEntry &entry)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("agent-tool-activity"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);
    layout->addWidget(entry.activity.completed ? glyph(icons::kCheck, theme::kChangeAdded, 12)
                                               : glyph(icons::kCircle, theme::kSecondaryText, 12));
    QLabel *text = agentLabel(agentToolActivityText(entry), theme::interfaceFont(11), theme::kSecondaryText);
    text->setObjectName(QStringLiteral("agent-tool-activity-label"));
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

QWidget *makeAgentRunStatus(AgentRunPhase phase)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("agent-run-status"));
    const QString text = agentRunPhaseLabel(phase);
    // The row carries the text as its accessible name too, because a spinner by itself does not
    // say what is going on.
    row->setAccessibleName(text);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 10);
    layout->setSpacing(7);
    layout->addWidget(new MorvaneSpinner(12, theme::kSecondaryText));
    QLabel *label = agentLabel(text, theme::interfaceFont(11), theme::kSecondaryText);
    label->setObjectName(QStringLiteral("agent-run-status-label"));
    layout->addWidget(label, 1);
    return row;
}

QWidget *makeAgentQuestionRecordCard(const AgentChatQuestionRecord &record)
{
    const QString key = QStringLiteral("agent-question-answered");
    auto *card = new QFrame;
    card->setObjectName(key);
    card->setStyleSheet(agentCardStyle(key, theme::kBorder, theme::kPaper, 11));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(11, 10, 11, 10);
    column->setSpacing(6);
    QLabel *question = agentLabel(record.question().question(), theme::interfaceFont(11), theme::kSecondaryText);
    question->setWordWrap(true);
    question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(question);
    auto *answerRow = new QHBoxLayout;
    answerRow->setSpacing(6);
    // Aligned to the top so that the tick stays beside the first line when a long answer wraps.
    answerRow->addWidget(glyph(icons::kCheck, theme::kAccent, 12), 0, Qt::AlignTop);
    QLabel *answer = agentLabel(record.answer(), theme::interfaceFont(11.5, QFont::Bold), theme::kInk);
    answer->setObjectName(QStringLiteral("agent-question-answer"));
    answer->setWordWrap(true);
    answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    answerRow->addWidget(answer, 1);
    column->addLayout(answerRow);
    // The wrapper puts the gap of 10 pixels below the card, outside its border; a margin on the
    // card's own layout would only grow the card. The confirmation and error cards do the same,
    // while the correction card is returned without one.
    auto *outer = new QWidget;
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 10);
    outerLayout->addWidget(card);
    return outer;
}

// A click only reports the choice, true to allow and false to deny. The card does not change or
// remove itself, so that is left to the receiver. The callback is invoked without a check and must
// not be empty.
QWidget *makeAgentConfirmationCard(
    const PendingToolConfirmation &confirmation, const std::function<void(bool)> &onResolve)
{
    const QString key = QStringLiteral("agent-tool-confirmation");
    auto *card = new QFrame;
    card->setObjectName(key);
    QColor border = theme::kAccent;
    border.setAlphaF(0.25);
    card->setStyleSheet(agentCardStyle(key, border, theme::kPaper, 9));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    QLabel *title = agentLabel(
        QStringLiteral("Разрешить: ") + agentToolLabel(confirmation.toolName) + QStringLiteral("?"),
        theme::interfaceFont(11.5, QFont::Bold), theme::kInk);
    title->setObjectName(QStringLiteral("agent-tool-confirmation-title"));
    title->setWordWrap(true);
    column->addWidget(title);
    const Json &arguments = confirmation.arguments.json();
    // A call with null arguments or an empty object gets neither the line nor the gap above it.
    if (!arguments.is_null() && !arguments.empty()) {
        column->addSpacing(6);
        // Wrapped anywhere, whole: an id of hundreds of characters has no space to break at, and
        // a label breaking only between words would widen the card and the chat past the panel.
        auto *text = new MorvaneElidedLabel(
            QString::fromUtf8(confirmation.arguments.compactText()), std::numeric_limits<int>::max());
        text->setObjectName(QStringLiteral("agent-tool-confirmation-arguments"));
        text->setFont(theme::interfaceFont(10.5));
        text->setColour(theme::kSecondaryText);
        column->addWidget(text);
    }
    column->addSpacing(10);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    QPushButton *approve = button(QStringLiteral("Разрешить"), QStringLiteral("approve-agent-tool"),
        theme::ButtonLook::filled, 28);
    QPushButton *deny = button(QStringLiteral("Отклонить"), QStringLiteral("deny-agent-tool"),
        theme::ButtonLook::text, 28);
    QObject::connect(approve, &QPushButton::clicked, approve, [onResolve] { onResolve(true); });
    QObject::connect(deny, &QPushButton::clicked, deny, [onResolve] { onResolve(false); });
    actions->addWidget(approve);
    actions->addWidget(deny);
    actions->addStretch(1);
    column->addLayout(actions);
    auto *outer = new QWidget;
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 10);
    outerLayout->addWidget(card);
    return outer;
}

// Both parameters may be empty, and each decides a part of the card: without an error the heading
// still comes from agentErrorText() but the detail is left out, and without a callback there is no
// retry button. Passing an empty onRetry is how a caller says that the run cannot be repeated.
QWidget *makeAgentErrorCard(const std::optional<AgentFailure> &error, const std::function<void()> &onRetry)
{
    const QString key = QStringLiteral("agent-error-card");
    auto *card = new QFrame;
    card->setObjectName(key);
    // Border and fill share one colour, so the card shows as a plain tinted block without an
    // outline.
    card->setStyleSheet(agentCardStyle(key, theme::kDangerHoverFill, theme::kDangerHoverFill, 9));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(0);
    QLabel *heading = agentLabel(
        agentErrorText(error), theme::interfaceFont(11.5, QFont::Bold), theme::kDanger);
    heading->setObjectName(QStringLiteral("agent-error-heading"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    if (error) {
        column->addSpacing(4);
        // The failure's own words without the type name the log gives it.
        QLabel *detail
            = agentLabel(error->message(), theme::interfaceFont(10.5), theme::kSecondaryText);
        detail->setObjectName(QStringLiteral("agent-error-detail"));
        detail->setWordWrap(true);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(detail);
    }
    if (onRetry) {
        column->addSpacing(6);
        QPushButton *retry = button(QStringLiteral("Повторить"), QStringLiteral("retry-agent-run"),
            theme::ButtonLook::filled, 26);
        QObject::connect(retry, &QPushButton::clicked, retry, [onRetry] { onRetry(); });
        column->addWidget(retry, 0, Qt::AlignLeft);
    }
    auto *outer = new QWidget;
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 10);
    outerLayout->addWidget(card);
    return outer;
}

AgentQuestionCard::AgentQuestionCard(
    AgentQuestion question, std::function<void(const QString &)> onAnswer, QWidget *parent)
    : QWidget(parent)
    , m_question(std::move(question))
    , m_onAnswer(std::move(onAnswer))
{
    // From here on only m_question may be read, as the parameter has been moved from. The card
    // itself carries the outer layout with the gap below, so it needs no wrapper widget.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 10);
    const QString key = QStringLiteral("agent-question-card");
    auto *card = new QFrame;
    card->setObjectName(key);
    QColor border = theme::kAccent;
    border.setAlphaF(0.25);
    QColor fill = theme::kAccent;
    fill.setAlphaF(0.05);
    card->setStyleSheet(agentCardStyle(key, border, fill, 9));
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(glyph(icons::kAgent, theme::kAccent, 14), 0, Qt::AlignTop);
    QLabel *text = agentLabel(m_question.question(), theme::interfaceFont(12, QFont::Bold), theme::kInk);
    text->setObjectName(QStringLiteral("agent-question-text"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    head->addWidget(text, 1);
    column->addLayout(head);

    const QList<AgentQuestionOption> &options = m_question.options();
    if (!options.isEmpty()) {
        column->addSpacing(10);
        auto *tiles = new QVBoxLayout;
        tiles->setSpacing(6);
        // The position is the one key for an option: it indexes options() and m_tiles, it is what
        // m_selected holds, and it ends the tile's object name. Tiles must therefore be appended
        // in the order of the options, one for each.
        for (int position = 0; position < options.size(); ++position) {
            const AgentQuestionOption &option = options.at(position);
            auto *tile = new OptionTile([this, position] { toggle(position); });
            tile->setObjectName(QStringLiteral("agent-question-option-") + QString::number(position));
            tile->setAccessibleName(option.label());
            auto *row = new QHBoxLayout(tile);
            row->setContentsMargins(10, 8, 10, 8);
            row->setSpacing(8);
            // Only a multi-select tile gets a box, under the name by which updateTiles() looks it
            // up to redraw it. A single-choice tile ends in an arrow instead, since a tap on it
            // answers straight away.
            if (m_question.multiSelect()) {
                auto *box = glyph(icons::kCircle, theme::kSecondaryText, 14);
                box->setObjectName(QStringLiteral("agent-question-option-box"));
                row->addWidget(box, 0, Qt::AlignTop);
            }
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            QLabel *label = agentLabel(option.label(), theme::interfaceFont(11.5, QFont::Bold), theme::kInk);
            label->setWordWrap(true);
            texts->addWidget(label);
            if (option.description()) {
                QLabel *description = agentLabel(*option.description(), theme::interfaceFont(11), theme::kSecondaryText);
                description->setWordWrap(true);
                texts->addWidget(description);
            }
            row->addLayout(texts, 1);
            if (!m_question.multiSelect())
                row->addWidget(glyph(icons::kArrowRight, theme::kSecondaryText, 12), 0, Qt::AlignVCenter);
            tiles->addWidget(tile);
            m_tiles.append(tile);
        }
        column->addLayout(tiles);
    }
    if (m_question.multiSelect()) {
        column->addSpacing(10);
        m_submit = button(QStringLiteral("Ответить"), QStringLiteral("agent-question-submit"),
            theme::ButtonLook::filled, 26);
        connect(m_submit, &QPushButton::clicked, this, &AgentQuestionCard::submit);
        column->addWidget(m_submit, 0, Qt::AlignLeft);
    }
    column->addSpacing(8);
    column->addWidget(agentLabel(QStringLiteral("…или напишите свой вариант в поле ниже"),
        theme::interfaceFont(11), theme::kSecondaryText));
    // Gives the tiles their first style, as nothing above sets one, and disables the submit button
    // while nothing is selected. It has to come after the tiles are named and the button is made.
    updateTiles();
}

// For a single choice the tap is the answer, and the selection is never touched. Otherwise it
// flips the option.
void AgentQuestionCard::toggle(int position)
{
    if (!m_question.multiSelect()) {
        if (m_onAnswer)
            m_onAnswer(m_question.options().at(position).label());
        return;
    }
    // remove() returns whether the position was there, so one call both tests and clears. With 0
    // and 2 selected, a tap on 2 leaves 0, and a tap on 1 then gives 0 and 1.
    if (!m_selected.remove(position))
        m_selected.insert(position);
    updateTiles();
}

void AgentQuestionCard::submit()
{
    QList<int> positions(m_selected.cbegin(), m_selected.cend());
    if (positions.isEmpty() || !m_onAnswer)
        return;
    // A QSet has no order of its own, so sorting makes the answer follow the options, not the
    // taps. With options A, B and C, tapping C and then A gives positions 0 and 2 and the answer
    // "A, C".
    std::sort(positions.begin(), positions.end());
    QStringList labels;
    for (int position : positions)
        labels.append(m_question.options().at(position).label());
    m_onAnswer(labels.join(QStringLiteral(", ")));
}

// Redraws every tile from m_selected, so each change of the selection must be followed by a call.
void AgentQuestionCard::updateTiles()
{
    for (int position = 0; position < m_tiles.size(); ++position) {
        QWidget *tile = m_tiles.at(position);
        const bool selected = m_selected.contains(position);
        tile->setStyleSheet(optionTileStyle(tile->objectName(), selected));
        // Only exposes the state on the widget. The look does not depend on it, because
        // optionTileStyle() writes the colours for the current state straight into the style
        // sheet.
        tile->setProperty("selected", selected);
        // Finds nothing on the tiles of a single-choice question, which have no box.
        if (auto *box = tile->findChild<QLabel *>(QStringLiteral("agent-question-option-box")))
            box->setPixmap(morvaneIconPixmap(selected ? icons::kCheckCircle : icons::kCircle,
                selected ? theme::kAccent : theme::kSecondaryText, 14, box->devicePixelRatioF()));
    }
    // The button exists only for a multi-select question. Disabling it for an empty selection
    // matches submit(), which sends nothing in that case.
    if (m_submit)
        m_submit->setEnabled(!m_selected.isEmpty());
}

} // namespace morvane
