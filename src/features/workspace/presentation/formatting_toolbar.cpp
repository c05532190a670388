/*
 * Builds a strip of flat buttons and turns each click into a call on the document controller. The
 * constructor lays the buttons out in m_content, and addButton gives them all the same size,
 * style, tooltip and focus policy. Formatting clicks go through run, while the alignment button
 * opens a menu whose entries hold their own guarded pointer to the controller. The strip sits in a
 * scroll area without visible bars, so a toolbar narrower than its content stays usable through
 * the wheel handling in eventFilter.
 */
#include "features/workspace/presentation/formatting_toolbar.h"

#include "core/model/document_editor_controller.h"
#include "core/ui/morvane_context_menu.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_tooltip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace morvane {
namespace {

constexpr int kIconSize = 18;
constexpr int kDividerHeight = 22;
constexpr int kDividerMargin = 5;

QString toolButtonStyle()
{
    return QStringLiteral("QToolButton { border: none; border-radius: 9px; padding: 0px; "
                          "background-color: transparent; color: #292824; }\n"
                          "QToolButton:hover { background-color: #F0F0EC; }\n"
                          "QToolButton:pressed { background-color: #EAEAE6; }\n");
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedSize(1, kDividerHeight);
    line->setStyleSheet(QStringLiteral("background-color: #DDDAD4; border: none;"));
    return line;
}

} // namespace

FormattingToolbar::FormattingToolbar(DocumentEditorController &controller, QWidget *parent)
    : QFrame(parent)
    , m_controller(&controller)
    , m_row(new QScrollArea(this))
    , m_content(new QWidget)
{
    setObjectName(QStringLiteral("editor-formatting-toolbar"));
    setFixedHeight(kHeight);

    // addButton finds this layout through m_content->layout() and casts it, so it has to be
    // installed before the first button is made.
    auto *layout = new QHBoxLayout(m_content);
    layout->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    layout->setSpacing(0);

    // A divider takes 11 px in all: 5 px of spacing, the 1 px line and 5 px more. The layout's own
    // spacing is 0, so nothing is added to that.
    const auto addDivider = [&] {
        layout->addSpacing(kDividerMargin);
        layout->addWidget(divider(m_content), 0, Qt::AlignVCenter);
        layout->addSpacing(kDividerMargin);
    };
    // The empty icon name makes addButton skip the icon, and the button shows the letter set below
    // instead.
    QToolButton *heading = addButton(m_content, QStringLiteral("Заголовок"), QString());
    heading->setText(QStringLiteral("H"));
    heading->setFont(theme::interfaceFont(17, QFont::Bold));
    connect(heading, &QToolButton::clicked, this,
        [this] { run(&DocumentEditorController::toggleHeading); });
    addDivider();
    // The order here is the order on screen. dividerAfter closes a group: the three text styles,
    // then the two lists with the quote, which leaves the alignment button in a group of its own.
    const struct
    {
        QString label;
        QString icon;
        void (DocumentEditorController::*action)();
        bool dividerAfter;
    } tools[] = {
        { QStringLiteral("Полужирный"), icons::kBold, &DocumentEditorController::toggleBold, false },
        { QStringLiteral("Курсив"), icons::kItalic, &DocumentEditorController::toggleItalics, false },
        { QStringLiteral("Зачёркнутый"), icons::kStrikethrough,
            &DocumentEditorController::toggleStrikethrough, true },
        { QStringLiteral("Маркированный список"), icons::kListBulleted,
            &DocumentEditorController::toggleUnorderedList, false },
        { QStringLiteral("Нумерованный список"), icons::kListNumbered,
            &DocumentEditorController::toggleOrderedList, false },
        { QStringLiteral("Цитата"), icons::kQuote, &DocumentEditorController::toggleBlockquote,
            true },
    };
    for (const auto &tool : tools) {
        QToolButton *button = addButton(m_content, tool.label, tool.icon);
        // The member pointer is copied into the lambda because the table is local to the
        // constructor and is gone by the time of a click.
        connect(button, &QToolButton::clicked, this, [this, action = tool.action] { run(action); });
        if (tool.dividerAfter)
            addDivider();
    }
    m_alignment = addButton(m_content, QStringLiteral("Выравнивание"), icons::kAlignLeft);
    connect(m_alignment, &QToolButton::clicked, this, &FormattingToolbar::openAlignmentMenu);

    m_row->setObjectName(QStringLiteral("editor-formatting-toolbar-row"));
    m_row->setFrameShape(QFrame::NoFrame);
    // setWidget makes the scroll area the owner of m_content, which was created without a parent.
    // It also switches the content's background fill on, so the fill can only be turned off after
    // this call.
    m_row->setWidget(m_content);
    // The scroll area fills what it holds; the toolbar's rounded paper must show through.
    m_content->setAutoFillBackground(false);
    // The content keeps the size that resizeEvent gives it instead of being squeezed to the
    // viewport. The hidden horizontal bar still holds the scroll position, which eventFilter
    // moves.
    m_row->setWidgetResizable(false);
    m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->viewport()->setAutoFillBackground(false);
    m_row->viewport()->installEventFilter(this);
    m_content->adjustSize();
}

QToolButton *FormattingToolbar::addButton(QWidget *row, const QString &label, const QString &icon)
{
    auto *button = new QToolButton(row);
    button->setObjectName(QStringLiteral("editor-tool-") + label);
    button->setFixedSize(kButtonSize, kButtonSize);
    // A click on a button must not take the keyboard focus away from the text.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(label);
    button->setStyleSheet(toolButtonStyle());
    if (!icon.isEmpty()) {
        button->setIcon(QIcon(morvaneIconPixmap(icon, theme::kInk, kIconSize, devicePixelRatioF())));
        button->setIconSize(QSize(kIconSize, kIconSize));
    }
    attachMorvaneTooltip(button, label, Qt::AlignTop | Qt::AlignHCenter,
        Qt::AlignBottom | Qt::AlignHCenter);
    // The cast is unchecked: the row passed in must already have a QHBoxLayout.
    static_cast<QHBoxLayout *>(row->layout())->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

// Runs one formatting command and hands the focus back. The guarded pointer is tested again after
// the command, because it turns null if the controller was destroyed while the command ran.
void FormattingToolbar::run(void (DocumentEditorController::*action)())
{
    if (!m_controller)
        return;
    (m_controller->*action)();
    if (m_controller)
        m_controller->requestFocus();
}

void FormattingToolbar::openAlignmentMenu()
{
    const auto item = [this](const QString &label, const QString &icon,
                          DocumentTextAlignment alignment) {
        // The entry captures a copy of the guarded pointer and not the toolbar, so choosing it
        // does not need the toolbar to be alive still.
        return MorvaneMenuAction(label, icon, [controller = m_controller, alignment] {
            if (!controller)
                return;
            controller->setTextAlignment(alignment);
            if (controller)
                controller->requestFocus();
        }).withKey(QStringLiteral("editor-") + icon);
    };
    showMorvaneMenuAt(m_alignment,
        { {
            item(QStringLiteral("По левому краю"), icons::kAlignLeft, DocumentTextAlignment::left),
            item(QStringLiteral("По центру"), icons::kAlignCenter, DocumentTextAlignment::center),
            item(QStringLiteral("По правому краю"), icons::kAlignRight,
                DocumentTextAlignment::right),
            item(QStringLiteral("По ширине"), icons::kAlignJustify,
                DocumentTextAlignment::justify),
        } },
        Qt::AlignTop | Qt::AlignLeft);
}

int FormattingToolbar::naturalWidth() const
{
    // The extra 2 px make up for the 1 px that resizeEvent takes off each side. Eight buttons
    // (272), three dividers (33) and the side padding (16) give 321, so the result is 323.
    return m_content->sizeHint().width() + 2;
}

QSize FormattingToolbar::sizeHint() const
{
    return { naturalWidth(), kHeight };
}

void FormattingToolbar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The row stays 1 px inside the edge so that it does not cover the border drawn by paintEvent.
    m_row->setGeometry(rect().adjusted(1, 1, -1, -1));
    // The content is never narrower than its hint. In a toolbar 200 px wide the row gets 198 px,
    // and content of 321 px leaves 123 px to scroll.
    m_content->resize(std::max(m_content->sizeHint().width(), m_row->width()), m_row->height());
}

bool FormattingToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // A mouse wheel has no horizontal axis: its turns move the row sideways.
    if (watched == m_row->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar *bar = m_row->horizontalScrollBar();
        // A sideways delta wins over a vertical one, and half of it is applied: a vertical turn of
        // -120 moves the row 60 px to the right. setValue keeps the result within the bar's range.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void FormattingToolbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the 1 px pen in the middle of a pixel, which keeps
    // the straight edges sharp and the whole line inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor paper = theme::kPaper;
    paper.setAlphaF(0.98);
    painter.setBrush(paper);
    painter.setPen(QPen(theme::kBorder, 1));
    painter.drawRoundedRect(shape, kRadius, kRadius);
}

} // namespace morvane
