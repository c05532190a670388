/*
 * Builds the small card for writing a note and turns the way it closes into a future. NoteCard
 * emits finished with a saved text or a deletion, or cancelled; showNoteCard connects both signals
 * to the closing of the anchored card, passes the outcome through a QVariant and unpacks it again
 * for the caller. The text field refits its height after each edit. The card changes no note
 * itself.
 */
#include "features/notes/presentation/note_card.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_anchored_card.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "features/notes/presentation/note_quote_block.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>


namespace morvane {
namespace {

constexpr int kCardFieldMinLines = 2;
constexpr int kCardFieldMaxLines = 6;

} // namespace

NoteCard::NoteCard(const QString &quote, QWidget *parent)
    : QWidget(parent)
    , m_field(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("note-card"));
    setFixedWidth(kNoteCardWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *glyph = new QLabel;
    glyph->setPixmap(morvaneIconPixmap(icons::kNotes, theme::kPending, 16, devicePixelRatioF()));
    header->addWidget(glyph);
    auto *title = new QLabel(QStringLiteral("Заметка"));
    title->setFont(theme::interfaceFont(14, QFont::Bold));
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);

    // No quote, no block; a long one is cut after two lines to leave the narrow card to the field.
    if (!quote.isEmpty())
        column->addWidget(new NoteQuoteBlock(quote, 2));

    m_field->setObjectName(QStringLiteral("note-card-field"));
    m_field->setPlaceholderText(QStringLiteral("Текст заметки"));
    m_field->setFont(theme::interfaceFont(13));
    // Tab moves on to the buttons instead of typing a tab character into the note.
    m_field->setTabChangesFocus(true);
    m_field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(m_field, &QPlainTextEdit::textChanged, this, &NoteCard::fitField);
    column->addWidget(m_field);
    // Setting up the field has emitted no textChanged, so the height of the empty field is set
    // here by hand.
    fitField();

    auto *buttons = new QHBoxLayout;
    // The anchor placed for the card goes with the note; the workspace takes it away. A glyph:
    // the card is too narrow for a third worded button.
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("note-card-delete"));
    remove->setToolTip(QStringLiteral("Удалить заметку"));
    remove->setAccessibleName(QStringLiteral("Удалить заметку"));
    remove->setIcon(
        QIcon(morvaneIconPixmap(icons::kTrash, theme::kDanger, 16, devicePixelRatioF())));
    remove->setAutoRaise(true);
    remove->setFixedSize(30, 30);
    // Deletion is reported whatever the field holds; text typed so far is not part of the outcome.
    connect(remove, &QToolButton::clicked, this, [this] { emit finished(NoteDeleted {}); });
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"));
    cancel->setObjectName(QStringLiteral("note-card-cancel"));
    theme::applyButtonLook(*cancel, theme::ButtonLook::sheetSecondary);
    connect(cancel, &QPushButton::clicked, this, &NoteCard::cancelled);
    buttons->addWidget(cancel);
    auto *save = new QPushButton(QStringLiteral("Сохранить"));
    save->setObjectName(QStringLiteral("note-card-save"));
    theme::applyButtonLook(*save, theme::ButtonLook::sheetPrimary);
    connect(save, &QPushButton::clicked, this, &NoteCard::save);
    buttons->addWidget(save);
    column->addLayout(buttons);

    // Focus given to the card itself lands in the field.
    setFocusProxy(m_field);
    // Put off to the next turn of the event loop, when the card has been placed in its window and
    // can take focus. The field is the timer's context, so nothing runs if it is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

void NoteCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::kBorder, 1));
    painter.setBrush(theme::kPaper);
    // A pen one pixel wide is centred on its path; the inset of half a pixel keeps the border
    // inside the widget and on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void NoteCard::save()
{
    // Trimmed before the check, so a text of spaces and line breaks counts as empty and emits
    // nothing.
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    emit finished(NoteSaved { text });
}

// Two lines when empty, growing with the text up to six, then scrolling.
void NoteCard::fitField()
{
    const QFontMetrics metrics(m_field->font());
    int lines = 0;
    // Before the first layout the viewport has no useful width. A width of 50 or less is therefore
    // replaced by the card's width less 40, which is 280.
    const int width = qMax(1, m_field->viewport()->width() > 50 ? m_field->viewport()->width()
                                                                 : kNoteCardWidth - 40);
    // A block is one paragraph, ended by a line break in the text, so each is measured on its own.
    for (QTextBlock block = m_field->document()->begin(); block.isValid(); block = block.next()) {
        const int advance = metrics.horizontalAdvance(block.text());
        // An estimate from the paragraph's unwrapped width: at a width of 280, an advance of 600
        // gives 2.14, rounded up to 3 lines. An empty paragraph has an advance of 0 and still
        // counts as one line.
        lines += qMax(1, int(std::ceil(double(advance) / width)));
    }
    // One line becomes 2 and nine become 6; beyond that the field scrolls.
    lines = qBound(kCardFieldMinLines, lines, kCardFieldMaxLines);
    // A little more than the lines themselves, or the field shows a scroll bar for its last one.
    const int frame = 2 * m_field->frameWidth() + int(m_field->document()->documentMargin() * 2) + 4;
    m_field->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

QFuture<std::optional<NoteCardOutcome>> showNoteCard(
    QWidget *context, QPoint globalPosition, const QString &quote)
{
    // The card's answer is settled on the window thread: read it there, for the opener, or for
    // the program when no one opened it.
    QObject *reader = context ? static_cast<QObject *>(context) : qApp;
    // The card is built inside the callback and handed over as a plain widget; the quote is
    // captured by value because the callback may outlive the caller's reference.
    const QFuture<QVariant> closed = showMorvaneAnchoredCard(
        context, globalPosition, [quote]() -> QWidget * {
            auto *card = new NoteCard(quote);
            // The outcome travels as a QVariant, since the anchored card knows nothing of notes.
            // Cancelling closes the card with no outcome at all.
            QObject::connect(card, &NoteCard::finished, card, [card](const NoteCardOutcome &outcome) {
                closeMorvaneCard(card, QVariant::fromValue(outcome));
            });
            QObject::connect(card, &NoteCard::cancelled, card, [card] { closeMorvaneCard(card); });
            return card;
        });
    return deliveredTo(reader, closed)
        .andThen([](const QVariant &value) -> std::optional<NoteCardOutcome> {
            // A card closed without an outcome holds nothing that converts to one, and this
            // becomes none. Cancelling and dismissing look the same to the caller.
            if (!value.canConvert<NoteCardOutcome>())
                return std::nullopt;
            return value.value<NoteCardOutcome>();
        });
}

} // namespace morvane
