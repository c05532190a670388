/*
 * Shows one note in a side sheet, or an empty field for a new personal note, and reports the
 * choice through the sheet's controller. showNoteDetailsSheet creates the sheet, its header and
 * the controller, then a NoteDetailsBody that fills the sheet and closes it with a result. The
 * body holds the widgets of both modes at once, and setWriting switches between them by
 * visibility. While the author writes, the body also offers the unsaved text as a draft.
 */
#include "features/notes/presentation/note_details_sheet.h"

#include "core/text/russian_dates.h"
#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_theme.h"
#include "features/notes/presentation/note_quote_block.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace morvane {
namespace {

// Sets only the least height of the field; its stretch in the layout lets it take the room that is
// left.
constexpr int kSheetFieldMinLines = 8;

QString titleOf(const std::optional<BookNote> &note)
{
    // None means that a note is being created, here as in the subtitle and the body.
    if (!note)
        return QStringLiteral("Новая личная заметка");
    return note->isPersonal() ? QStringLiteral("Личная заметка")
                              : QStringLiteral("Заметка к тексту");
}

QString subtitleOf(const std::optional<BookNote> &note, const std::optional<QString> &chapterTitle)
{
    if (!note)
        return QStringLiteral("Ссылки, выписки и идеи вне рукописи");
    // The creation time is kept in UTC and turned to local time before it is formatted.
    const QString date = russianShortDateTime(note->createdAt().toDateTime().toLocalTime());
    if (note->isPersonal())
        return date;
    // Only a missing title is replaced: "Пролог" gives "Пролог · " and the date, none gives "Глава
    // · " and the date.
    return chapterTitle.value_or(QStringLiteral("Глава")) + QStringLiteral(" · ") + date;
}

QPushButton *makeButton(const QString &label, const QString &key, theme::ButtonLook look)
{
    auto *button = new QPushButton(label);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    theme::applyButtonLook(*button, look);
    return button;
}

// The sheet's body and actions in their two modes: writing (a field, "Отмена", "Сохранить") and
// reading (the text, "Удалить", "Показать в тексте", "Изменить"). A new note only writes.
class NoteDetailsBody : public QObject
{
public:
    // A child of the sheet, so it is destroyed together with it. The note is a copy taken at
    // opening; later changes to the stored note do not reach the sheet.
    NoteDetailsBody(MorvaneSideSheet &sheet, std::optional<BookNote> note,
        NoteDetailsSheetController controller)
        : QObject(&sheet)
        , m_note(std::move(note))
        , m_controller(std::move(controller))
        , m_field(new QPlainTextEdit)
        , m_text(new QLabel)
    {
        QVBoxLayout *body = sheet.bodyLayout();
        // The quote stays in view in both modes, since setWriting does not touch it.
        if (m_note && !m_note->isPersonal() && !m_note->snippet().isEmpty())
            body->addWidget(new NoteQuoteBlock(m_note->snippet()));

        m_field->setObjectName(QStringLiteral("note-details-field"));
        m_field->setPlaceholderText(QStringLiteral("Запишите идею, вставьте ссылку или выписку"));
        m_field->setFont(theme::interfaceFont(14));
        m_field->setTabChangesFocus(true);
        m_field->setMinimumHeight(
            kSheetFieldMinLines * QFontMetrics(m_field->font()).lineSpacing() + 16);
        body->addWidget(m_field, 1);

        m_text->setObjectName(QStringLiteral("note-details-text"));
        m_text->setFont(theme::interfaceFont(14));
        // Note text that looks like markup is shown as typed, not rendered as rich text.
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        body->addWidget(m_text);
        body->addStretch(1);

        QBoxLayout *actions = sheet.actionsLayout();
        m_delete = makeButton(QStringLiteral("Удалить"), QStringLiteral("delete-note-details"),
            theme::ButtonLook::sheetDangerLink);
        actions->addWidget(m_delete);
        actions->addStretch(1);
        m_cancel = makeButton(QStringLiteral("Отмена"), QStringLiteral("cancel-note-details"),
            theme::ButtonLook::sheetSecondary);
        actions->addWidget(m_cancel);
        // Only an anchored note has a place in the text to show. For the others m_reveal stays
        // null, which setWriting has to check.
        if (m_note && !m_note->isPersonal()) {
            m_reveal = makeButton(QStringLiteral("Показать в тексте"),
                QStringLiteral("reveal-note-in-text"), theme::ButtonLook::sheetSecondary);
            actions->addWidget(m_reveal);
            connect(m_reveal, &QPushButton::clicked, this,
                [this] { m_controller.close(RevealNoteDetailsResult {}); });
        }
        m_edit = makeButton(QStringLiteral("Изменить"), QStringLiteral("edit-note-details"),
            theme::ButtonLook::sheetPrimary);
        actions->addWidget(m_edit);
        m_save = makeButton(QStringLiteral("Сохранить"), QStringLiteral("save-note-details"),
            theme::ButtonLook::sheetPrimary);
        actions->addWidget(m_save);

        connect(m_delete, &QPushButton::clicked, this,
            [this] { m_controller.close(DeleteNoteDetailsResult {}); });
        connect(m_edit, &QPushButton::clicked, this, [this] { setWriting(true); });
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            // A new note has no reading mode to go back to, so cancelling closes the sheet without
            // a result. For an existing note it restores the stored text and keeps the sheet open.
            if (!m_note) {
                m_controller.close();
                return;
            }
            setWriting(false);
        });
        connect(m_save, &QPushButton::clicked, this, [this] {
            // A blank text does nothing and the sheet stays open, which keeps the rule that a
            // saved text is not blank.
            const QString text = m_field->toPlainText().trimmed();
            if (!text.isEmpty())
                m_controller.close(SaveNoteDetailsResult { text });
        });
        // Must come after all the widgets are made, because setWriting shows and hides them. A new
        // note starts in writing, an existing one in reading.
        setWriting(!m_note);
        // The draft is computed when it is asked for, so it reflects the field at that moment and
        // not at this call.
        m_controller.setDraft([this] { return draft(); });
    }

private:
    // What is being written, when it would change the note: kept if the sheet is taken away.
    std::optional<NoteDetailsResult> draft() const
    {
        // In reading mode the field is hidden and holds the stored text, so there is nothing to
        // keep.
        if (!m_writing)
            return std::nullopt;
        const QString text = m_field->toPlainText().trimmed();
        // Both sides are trimmed, so added space at the ends is no change: a stored "abc" and a
        // typed " abc " give no draft.
        if (text.isEmpty() || (m_note && text == m_note->text().trimmed()))
            return std::nullopt;
        return SaveNoteDetailsResult { text };
    }

    // Reading shows the note as stored; leaving the field discards what was typed in it.
    void setWriting(bool writing)
    {
        const QString stored = m_note ? m_note->text() : QString();
        // Going to reading overwrites the field with the stored text, which is how cancelling
        // drops an edit. Going to writing fills only an empty field; after reading it already
        // holds the stored text.
        if (!writing || m_field->toPlainText().isEmpty())
            m_field->setPlainText(stored);
        m_text->setText(stored);
        m_writing = writing;
        m_field->setVisible(writing);
        m_text->setVisible(!writing);
        m_cancel->setVisible(writing);
        m_save->setVisible(writing);
        m_delete->setVisible(!writing);
        m_edit->setVisible(!writing);
        if (m_reveal)
            m_reveal->setVisible(!writing);
        if (writing) {
            // Focus waits for the next turn of the event loop, when the field just made visible
            // can take it. The cursor goes to the end so that typing continues the note.
            QTimer::singleShot(0, m_field, [field = m_field] {
                field->setFocus(Qt::OtherFocusReason);
                field->moveCursor(QTextCursor::End);
            });
        }
    }

    std::optional<BookNote> m_note;
    NoteDetailsSheetController m_controller;
    QPlainTextEdit *m_field;
    QLabel *m_text;
    QPushButton *m_delete = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_reveal = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_save = nullptr;
    // Set only by setWriting; draft relies on it to tell an edit from a text merely shown.
    bool m_writing = false;
};

} // namespace

NoteDetailsSheetController showNoteDetailsSheet(QWidget *context,
    MorvaneSideSheetPlacement placement, const std::optional<BookNote> &note,
    const std::optional<QString> &chapterTitle)
{
    // Without a context the root window stands in; if that yields no host either, no sheet is
    // built.
    QWidget *host = morvaneOverlayHost(context ? context : morvaneRootWindow());
    if (!host)
        return {};
    auto *sheet = new MorvaneSideSheet(*host, placement,
        { QStringLiteral("note-details-sheet"), QStringLiteral("close-note-details"),
            QStringLiteral("note-details-scroll"), QStringLiteral("note-details-fixed-actions") });
    sheet->setHeader(titleOf(note), subtitleOf(note, chapterTitle));
    // Made before the body, which stores a copy of it: the body closes the sheet through its copy,
    // and the caller gets this one.
    NoteDetailsSheetController controller(sheet);
    // The pointer is not kept because the sheet owns the body as its child.
    new NoteDetailsBody(*sheet, note, controller);
    return controller;
}

} // namespace morvane
