/*
 * Lists the book's notes as clickable cells in a panel, or shows a hint when there are none.
 * NotesInspector takes its data and actions from the Inputs it is given: the notes, lookups for
 * chapter title and page, and callbacks to create, open and delete. Whenever the notes change,
 * refresh throws the cells away and builds them anew, so a cell keeps no state worth saving. The
 * panel itself changes no note and passes clicks on to the callbacks.
 */
#include "features/notes/presentation/notes_inspector.h"

#include "core/text/russian_dates.h"
#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_panel_header.h"
#include "core/ui/morvane_theme.h"
#include "features/notes/application/book_notes.h"
#include "features/notes/presentation/note_quote_block.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

constexpr int kNoteTextLines = 3;

// The day is taken after the change to local time: 22:30 UTC is already the next day three hours
// to the east.
QString localDayAndMonth(UtcTime time)
{
    return russianDayAndMonth(time.toDateTime().toLocalTime().date());
}

// One note in the list: a click opens it; the delete button shows while the pointer is over it.
class NoteCell : public QWidget
{
public:
    // The delete button is a direct child of the cell and stays out of its layout, so showing it
    // does not shift the text.
    NoteCell(const BookNote &note, const QString &meta, std::function<void()> onOpen,
        std::function<void()> onDelete)
        : m_onOpen(std::move(onOpen))
        , m_delete(new QToolButton(this))
    {
        setObjectName(QStringLiteral("note-cell-") + note.id());
        // Screen readers get the whole text, though the label below cuts it after three lines.
        setAccessibleName(QStringLiteral("Заметка: ") + note.text());
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *column = new QVBoxLayout(this);
        // The right margin of 34 leaves room for the delete button: 26 wide and 6 from the edge
        // make 32.
        column->setContentsMargins(12, 10, 34, 10);
        column->setSpacing(6);
        if (!note.snippet().isEmpty())
            column->addWidget(new NoteQuoteBlock(note.snippet(), 1));
        auto *text = new MorvaneElidedLabel(note.text(), kNoteTextLines);
        text->setObjectName(QStringLiteral("note-cell-text"));
        text->setFont(theme::interfaceFont(13.5));
        column->addWidget(text);
        auto *metaLabel = new QLabel(meta);
        metaLabel->setObjectName(QStringLiteral("note-cell-meta"));
        // The line contains a chapter title, which must not be read as rich text.
        metaLabel->setTextFormat(Qt::PlainText);
        metaLabel->setFont(theme::interfaceFont(11.5));
        theme::setTextColour(*metaLabel, theme::kSecondaryText);
        column->addWidget(metaLabel);

        m_delete->setObjectName(QStringLiteral("note-cell-delete-") + note.id());
        m_delete->setToolTip(QStringLiteral("Удалить заметку"));
        m_delete->setAccessibleName(QStringLiteral("Удалить заметку"));
        m_delete->setIcon(QIcon(
            morvaneIconPixmap(icons::kTrash, theme::kSecondaryText, 16, devicePixelRatioF())));
        m_delete->setAutoRaise(true);
        m_delete->setFixedSize(26, 26);
        m_delete->hide();
        // The deletion callback lives in the connection, while the opening one is kept as a member
        // for mouseReleaseEvent to call.
        QObject::connect(m_delete, &QToolButton::clicked, m_delete, std::move(onDelete));
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        m_delete->show();
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        m_delete->hide();
        update();
        QWidget::leaveEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        // Outside the layout the button has to be placed by hand at each resize: in a cell 300
        // wide its left edge is at 268.
        m_delete->move(width() - m_delete->width() - 6, 6);
        QWidget::resizeEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Opens on release, and only inside the cell, so dragging the pointer off before letting
        // go calls the click off. A click on the delete button is handled by the button and does
        // not open the note.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onOpen();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::kBorder, 1));
        painter.setBrush(m_hovered ? theme::kHoverFill : theme::kPaper);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    std::function<void()> m_onOpen;
    QToolButton *m_delete;
    bool m_hovered = false;
};

} // namespace

// Builds the small line under a note. An anchored note on page 14 of "Пролог" gives "Пролог · стр.
// 14 · " and the day; with no page known that part is left out, separator included.
QString noteCellMeta(const BookNote &note, const QString &chapterTitle, std::optional<int> page)
{
    if (note.isPersonal())
        return QStringLiteral("Личная · ") + localDayAndMonth(note.createdAt());
    // An empty title is replaced here, so refresh can pass an empty string when it has none.
    QStringList parts { chapterTitle.isEmpty() ? QStringLiteral("Глава") : chapterTitle };
    if (page)
        parts.append(QStringLiteral("стр. ") + QString::number(*page));
    parts.append(localDayAndMonth(note.createdAt()));
    return parts.join(QStringLiteral(" · "));
}

NotesInspector::NotesInspector(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_header(new MorvanePanelHeader(icons::kNotes, QStringLiteral("Заметки"),
          QStringLiteral("Новая заметка"), QStringLiteral("create-personal-note")))
    , m_empty(new QLabel(QStringLiteral("Сохраняйте здесь ссылки, выписки и идеи. Для заметки к "
                                        "фрагменту выделите текст в рукописи.")))
    , m_scroll(new QScrollArea)
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
{
    QVBoxLayout *column = startSectionColumn(*this, m_header, m_inputs.onCreate);

    styleSectionEmptyState(m_empty, QStringLiteral("notes-empty"));
    column->addWidget(m_empty, 1);

    setUpSectionList(*m_scroll, m_list, QStringLiteral("notes-list"));
    m_listLayout->setContentsMargins(12, 4, 12, 12);
    m_listLayout->setSpacing(8);
    column->addWidget(m_scroll, 1);

    // Without a notes object there is nothing to listen to, and the panel stays on its empty hint.
    if (m_inputs.notes)
        connect(m_inputs.notes, &BookNotes::changed, this, &NotesInspector::refresh);
    // The signal reports only later changes, so the first fill is done here.
    refresh();
}

void NotesInspector::refresh()
{
    // Must come first: the old cells and the closing stretch would otherwise stay above the new
    // ones.
    clearSectionList(*m_listLayout);
    const QList<BookNote> notes = m_inputs.notes ? m_inputs.notes->notes() : QList<BookNote>();
    // The hint and the list share the column, and just one of them is visible at a time.
    m_empty->setVisible(notes.isEmpty());
    m_scroll->setVisible(!notes.isEmpty());
    for (const BookNote &note : notes) {
        // The title is looked up only for an anchored note and only when a lookup was given;
        // otherwise it stays empty.
        const QString chapter = note.chapterId() && m_inputs.chapterTitle
            ? m_inputs.chapterTitle(*note.chapterId())
            : QString();
        // No page is asked for a personal note, as it has no place in the text. The lookup may
        // also answer none.
        const std::optional<int> page
            = !note.isPersonal() && m_inputs.pageOf ? m_inputs.pageOf(note) : std::nullopt;
        // Both callbacks capture the note by value, because the list it comes from is gone when
        // refresh returns. They read m_inputs at the time of the click.
        m_listLayout->addWidget(new NoteCell(
            note, noteCellMeta(note, chapter, page),
            [this, note] {
                if (m_inputs.onOpen)
                    m_inputs.onOpen(note);
            },
            [this, note] {
                if (m_inputs.onDelete)
                    m_inputs.onDelete(note);
            }));
    }
    // Takes up the spare height, so that a few cells stay at the top instead of spreading over the
    // panel.
    m_listLayout->addStretch(1);
}

} // namespace morvane
