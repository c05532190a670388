/*
 * Builds a text field that takes the height of its content, and a titled section in which such
 * fields are stacked. Text goes from the inner editor to the callback as a whole string, except
 * while setText holds the quiet flag. The field watches the editor and the box around it through
 * one event filter: focus comes from the editor, hover from the box, and both end as flags that
 * the box reads when it paints.
 */
#include "features/characters/presentation/widgets/character_sheet_field.h"

#include "core/ui/morvane_theme.h"
#include "features/characters/presentation/widgets/character_palette.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace morvane {

GrowingTextEdit::GrowingTextEdit(int minLines, QWidget *parent)
    : QTextEdit(parent)
    , m_minLines(qMax(1, minLines))
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // The fixed vertical policy makes a layout use the height of sizeHint() as it is; this is what
    // lets the field grow and shrink with its text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    // New text may need another height, so the layout is told to ask sizeHint() again.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

// The height is the larger of the minimum lines and the laid-out text, plus 2 pixels. With a line
// spacing of 17 and a minimum of 3 lines, one line of text gives max(51, 17) + 2 = 53, and five
// lines give 85 + 2 = 87.
QSize GrowingTextEdit::sizeHint() const
{
    const int lines = m_minLines * fontMetrics().lineSpacing();
    const int text = qCeil(document()->documentLayout()->documentSize().height());
    return { 120, qMax(lines, text) + 2 };
}

void GrowingTextEdit::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // The width decides where lines wrap and so how tall the text is: the document must have the
    // new width before the layout reads the height again.
    document()->setTextWidth(viewport()->width());
    updateGeometry();
}

// Paper with an accent border while the field has the focus, a light fill under the pointer.
class CharacterSheetField::Box : public QWidget
{
public:
    using QWidget::QWidget;
    // Both flags are set from the field's eventFilter; whoever sets one must call update(), as the
    // change alone repaints nothing.
    bool focused = false;
    bool hovered = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!focused && !hovered)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(focused ? theme::kAccent : theme::kRule, 1));
        painter.setBrush(focused ? theme::kPaper : characters::kLightHover);
        // The half-pixel inset puts the 1-pixel pen on pixel centres, so the border is sharp and
        // not cut off: a box 100 wide is outlined from 0.5 to 99.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
};

CharacterSheetField::CharacterSheetField(const QString &label, const QString &text,
    const QString &hint, std::function<void(const QString &)> onChanged, int minLines,
    QWidget *parent)
    : QWidget(parent)
    , m_editor(new GrowingTextEdit(minLines))
    , m_box(new Box)
    , m_onChanged(std::move(onChanged))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(3);
    auto *caption = new QLabel(label);
    caption->setTextFormat(Qt::PlainText);
    QFont captionFont = theme::interfaceFont(11, QFont::Bold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    caption->setFont(captionFont);
    caption->setContentsMargins(10, 0, 0, 0);
    theme::setTextColour(*caption, theme::kSecondaryText);
    column->addWidget(caption);

    auto *boxLayout = new QHBoxLayout(m_box);
    boxLayout->setContentsMargins(9, 6, 9, 6);
    m_editor->setFont(theme::interfaceFont(13));
    m_editor->setPlaceholderText(hint);
    // Set before textChanged is connected below, so the initial text is not reported as a change.
    m_editor->setPlainText(text);
    m_editor->setAccessibleName(label);
    boxLayout->addWidget(m_editor);
    // Without this attribute Qt sends the box no hover events, and eventFilter relies on them.
    m_box->setAttribute(Qt::WA_Hover);
    m_box->installEventFilter(this);
    m_editor->installEventFilter(this);
    column->addWidget(m_box);
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        if (!m_quiet && m_onChanged)
            m_onChanged(m_editor->toPlainText());
    });
}

QString CharacterSheetField::text() const
{
    return m_editor->toPlainText();
}

void CharacterSheetField::setText(const QString &text)
{
    // Setting equal text would still move the caret to the start and clear the editor's own undo
    // history.
    if (text == m_editor->toPlainText())
        return;
    // The editor emits textChanged inside setPlainText, so raising the flag around this one call
    // is enough.
    m_quiet = true;
    m_editor->setPlainText(text);
    m_quiet = false;
}

// Only observes: the base class returns false, so the editor and the box still handle their events
// themselves.
bool CharacterSheetField::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (watched == m_editor) {
            m_box->focused = m_editor->hasFocus();
            m_box->update();
        }
        break;
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        if (watched == m_box) {
            m_box->hovered = event->type() == QEvent::HoverEnter;
            m_box->update();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

CharacterSheetSection::CharacterSheetSection(
    const QString &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_body(new QVBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 6);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(title.toUpper());
    caption->setTextFormat(Qt::PlainText);
    QFont font = theme::interfaceFont(10, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    caption->setFont(font);
    theme::setTextColour(*caption, theme::kHint);
    head->addWidget(caption, 1);
    // The title takes the stretch, which pushes the trailing widget to the right edge; a null one
    // leaves the title alone in its row.
    if (trailing)
        head->addWidget(trailing);
    column->addLayout(head);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body);
}

void CharacterSheetSection::addWidget(QWidget *child)
{
    m_body->addWidget(child);
}

} // namespace morvane
