/*
 * Shows the changed pages and deleted chapters as a scrolling list, with a form below that fixes
 * them under a comment. The controller's changed signal leads to rebuild, which reads the changes,
 * recomputes the row data and row tops, and refreshes the form. placeRows then makes widgets only
 * for the rows near the view, and runs again whenever the list is scrolled or resized. While the
 * panel is hidden, rebuild only sets a stale flag, which showEvent acts on. The button and
 * Ctrl+Enter both end in fixate.
 */
#include "features/workspace/presentation/working_changes_panel.h"

#include "core/base/delivered_to.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_spinner.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/plain_text.h"
#include "features/workspace/application/working_changes_controller.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

namespace morvane {
namespace {

QColor kindColour(WorkingChangeKind kind)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators will point
    // here when a kind is added.
    switch (kind) {
    case WorkingChangeKind::added:
        return theme::kChangeAdded;
    case WorkingChangeKind::modified:
        return theme::kChangeModified;
    case WorkingChangeKind::deleted:
        break;
    }
    return theme::kDanger;
}

QLabel *label(const QString &text, const QFont &font, const QColor &colour)
{
    auto *result = new QLabel(text);
    result->setFont(font);
    result->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    // Titles come from the book, so markup-like characters in them must appear as written and not
    // be read as rich text.
    result->setTextFormat(Qt::PlainText);
    return result;
}

QLabel *elided(const QString &text, const QFont &font, const QColor &colour)
{
    QLabel *result = label(text, font, colour);
    // With the Ignored policy the text's width puts no demand on the layout, so a long title
    // cannot widen the panel. The label clips what does not fit, and the tooltip holds the whole
    // text.
    result->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    result->setToolTip(plainToolTip(text));
    return result;
}

QWidget *dot(const QColor &colour)
{
    auto *widget = new QLabel;
    widget->setFixedSize(7, 7);
    widget->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 3px;").arg(colour.name()));
    return widget;
}

QWidget *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: #DDDAD4; border: none;"));
    return line;
}

// A changed page: tappable, with a hover fill.
class PageChangeRow : public QWidget
{
public:
    PageChangeRow(const PageChange &page, std::function<void(const PageChange &)> open)
        : m_page(page)
        , m_open(std::move(open))
    {
        setObjectName(QStringLiteral("working-change-page-%1-%2").arg(page.chapterId).arg(page.pageIndex));
        // WA_Hover makes Qt repaint the row when the pointer enters or leaves; without it the fill
        // that paintEvent bases on underMouse() would not follow the pointer.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(0);
        const QColor colour = kindColour(page.kind);
        row->addWidget(dot(colour), 0, Qt::AlignVCenter);
        row->addSpacing(9);
        row->addWidget(label(QStringLiteral("Стр. %1").arg(page.bookPage),
            theme::interfaceFont(12, QFont::Bold), colour));
        if (!page.title.isEmpty()) {
            row->addSpacing(8);
            row->addWidget(elided(page.title, theme::interfaceFont(11.5), theme::kSecondaryText), 1);
        } else {
            row->addStretch(1);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xEC, 0xEC, 0xE7));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The row keeps the mouse from press to release, so a release can arrive from outside it;
        // the rect test lets the author cancel by dragging off. Calling an empty std::function
        // would throw, hence the test of m_open.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && m_open)
            m_open(m_page);
    }

private:
    PageChange m_page;
    std::function<void(const PageChange &)> m_open;
};

// The list's insets around its rows.
constexpr int kListMargin = 10;
constexpr int kListSide = 8;

} // namespace

// The widgets created here have no parent yet. They get one, and with it an owner, when they are
// put into the panel's layouts or, for m_list, into the scroll area.
WorkingChangesPanel::WorkingChangesPanel(WorkingChangesController &controller,
    std::function<QList<PageChange>()> pageChanges, std::function<void(const PageChange &)> openPage,
    QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_pageChanges(std::move(pageChanges))
    , m_openPage(std::move(openPage))
    , m_count(label(QString(), theme::interfaceFont(11, QFont::Bold), theme::kSecondaryText))
    , m_empty(new QWidget)
    , m_list(new QWidget)
    , m_comment(new QPlainTextEdit)
    , m_button(new QPushButton(QStringLiteral("Зафиксировать")))
    , m_error(new QLabel)
    , m_unreadable(new QLabel)
{
    setObjectName(QStringLiteral("working-changes-panel"));
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, theme::kPanelSurface);
    setPalette(surface);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 14, 12);
    header->setSpacing(0);
    auto *icon = new QLabel;
    icon->setPixmap(morvaneIconPixmap(icons::kChanges, theme::kAccent, 16, devicePixelRatioF()));
    header->addWidget(icon);
    header->addSpacing(8);
    header->addWidget(label(QStringLiteral("Изменения"), theme::interfaceFont(14, QFont::ExtraBold),
                          theme::kInk),
        1);
    m_count->setObjectName(QStringLiteral("working-changes-count"));
    header->addWidget(m_count);
    column->addLayout(header);
    column->addWidget(divider());

    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(28, 0, 28, 0);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto *emptyIcon = new QLabel;
    emptyIcon->setPixmap(morvaneIconPixmap(icons::kCheckCircle, theme::kDisabledRow, 26, devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    auto *emptyText = new QLabel(QStringLiteral(
        "<div style=\"line-height: 150%;\">Все изменения зафиксированы.</div>"));
    emptyText->setObjectName(QStringLiteral("working-changes-empty"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyText->setFont(theme::interfaceFont(12));
    emptyText->setStyleSheet(QStringLiteral("color: #6B6B6B;"));
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    column->addWidget(m_empty, 1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("working-changes-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    // This must follow setWidget, which switches the widget's background fill on. With both fills
    // off, the panel's own surface shows behind the rows.
    m_list->setAutoFillBackground(false);
    MorvaneOverlayScrollBar::attach(*scroll);
    column->addWidget(scroll, 1);
    m_scroll = scroll;
    // No layout manages the rows, so the panel watches the list's resizes and the scroll bar's
    // value to know when to place them again.
    m_list->installEventFilter(this);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
        &WorkingChangesPanel::placeRows);

    // The other chapters' changes are listed and can be fixed; this one is told apart.
    m_unreadable->setObjectName(QStringLiteral("working-changes-unreadable"));
    m_unreadable->setWordWrap(true);
    m_unreadable->setTextFormat(Qt::PlainText);
    m_unreadable->setFont(theme::interfaceFont(11));
    m_unreadable->setStyleSheet(QStringLiteral("color: %1;").arg(theme::kDanger.name()));
    m_unreadable->setContentsMargins(16, 8, 16, 10);
    column->addWidget(m_unreadable);

    column->addWidget(divider());
    auto *fieldBox = new QFrame;
    fieldBox->setObjectName(QStringLiteral("fixate-comment-box"));
    // The selector ties the border to this one box; a bare declaration would also apply to the
    // widgets inside it.
    fieldBox->setStyleSheet(QStringLiteral("#fixate-comment-box { background-color: #FFFEFB; "
                                           "border: 1px solid #DDDAD4; border-radius: 9px; }"));
    auto *fieldLayout = new QVBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(10, 6, 10, 6);
    m_comment->setObjectName(QStringLiteral("fixate-comment"));
    m_comment->setPlaceholderText(QStringLiteral("Комментарий к фиксации"));
    m_comment->setFont(theme::interfaceFont(12.5));
    m_comment->setFrameShape(QFrame::NoFrame);
    m_comment->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    m_comment->document()->setDocumentMargin(0);
    // The field grows between two and four lines, counting a line as 1.4 font heights: a font 15
    // px high gives 21 px a line, so 42 to 84 px.
    const double line = QFontMetricsF(m_comment->font()).height() * 1.4;
    m_comment->setMinimumHeight(qCeil(line * 2));
    m_comment->setMaximumHeight(qCeil(line * 4));
    m_comment->installEventFilter(this);
    connect(m_comment, &QPlainTextEdit::textChanged, this, &WorkingChangesPanel::updateButton);
    fieldLayout->addWidget(m_comment);
    auto *fieldOuter = new QVBoxLayout;
    fieldOuter->setContentsMargins(12, 12, 12, 8);
    fieldOuter->addWidget(fieldBox);
    column->addLayout(fieldOuter);

    m_button->setObjectName(QStringLiteral("fixate-changes"));
    m_button->setIconSize(QSize(14, 14));
    theme::applyButtonLook(*m_button, theme::ButtonLook::filled, 34);
    connect(m_button, &QPushButton::clicked, this, &WorkingChangesPanel::fixate);
    auto *buttonRow = new QVBoxLayout;
    buttonRow->setContentsMargins(12, 0, 12, 12);
    buttonRow->addWidget(m_button);
    column->addLayout(buttonRow);

    m_error->setObjectName(QStringLiteral("working-changes-error"));
    m_error->setWordWrap(true);
    m_error->setFont(theme::interfaceFont(10.5));
    m_error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_error->setMaximumHeight(qCeil(QFontMetricsF(m_error->font()).height() * 1.35 * 3));
    m_error->setContentsMargins(12, 0, 12, 10);
    column->addWidget(m_error);

    m_spinner = turningIcon(m_button, Qt::white);

    connect(&controller, &WorkingChangesController::changed, this, &WorkingChangesPanel::rebuild);
    // The panel is not visible during construction, so this call only marks it stale; the first
    // showEvent does the real work.
    rebuild();
}

void WorkingChangesPanel::showEvent(QShowEvent *event)
{
    // Qt already reports the widget as visible when the show event arrives, so rebuild does not
    // turn back at its visibility test.
    if (std::exchange(m_stale, false))
        rebuild();
    QWidget::showEvent(event);
}

void WorkingChangesPanel::rebuild()
{
    // A hidden panel is not laid out on every reading of the changes (a book never fixed has a
    // row for each of its thousands of pages); it catches up when shown.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const QList<PageChange> pages = m_pageChanges ? m_pageChanges() : QList<PageChange>();
    const QList<WorkingChange> deleted
        = m_controller ? deletedChapters(m_controller->changes()) : QList<WorkingChange>();
    // Headings and unreadable chapters are not counted: three changed pages and one deleted
    // chapter give 4, however many rows the list has.
    m_total = int(pages.size() + deleted.size());
    m_count->setText(QString::number(m_total));
    m_count->setVisible(m_total > 0);
    m_empty->setVisible(m_total == 0);
    m_scroll->setVisible(m_total > 0);

    // The widgets are keyed by row index, which means nothing once the row data is replaced, so
    // none is reused. The exchange empties the hash before the deletions start.
    qDeleteAll(std::exchange(m_rowWidgets, {}));
    m_rowData = workingChangeRows(pages, deleted);
    m_rowTops.clear();
    m_rowTops.reserve(m_rowData.size() + 1);
    // A running sum. Rows of 24 and 28 px give tops 10, 34 and 62, where 62 is the end of the last
    // row, and a list height of 72.
    int top = kListMargin;
    for (const WorkingChangeRow &row : std::as_const(m_rowData)) {
        m_rowTops.append(top);
        top += rowHeight(row.kind);
    }
    m_rowTops.append(top);
    // The resize this causes can call placeRows through the event filter, so the data and tops
    // must be complete by now. The explicit call after it is still needed, because an unchanged
    // height sends no resize.
    m_list->setFixedHeight(top + kListMargin);
    placeRows();

    const bool fixating = m_controller && m_controller->isFixating();
    m_comment->setEnabled(!fixating);
    // The controller may notify several times during one fixation; a spinner that is already
    // running is left alone so that it does not start its turn over.
    if (fixating && m_spinner->state() != QAbstractAnimation::Running) {
        m_spinner->start();
    } else if (!fixating) {
        m_spinner->stop();
        // Puts the check mark back in place of the spinner's last frame.
        m_button->setIcon(QIcon(morvaneIconPixmap(icons::kCheck, Qt::white, 14, devicePixelRatioF())));
    }
    const QStringList unreadable = m_controller
        ? unreadableChapterNotices(m_controller->changes())
        : QStringList();
    m_unreadable->setText(unreadable.join(u'\n'));
    m_unreadable->setVisible(!unreadable.isEmpty());
    const std::optional<QString> error = m_controller ? m_controller->error() : std::nullopt;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    updateButton();
}

// Returns a row without a parent, so the caller must take it over: placeRows gives it to the list,
// while rowHeight deletes its sample after measuring.
QWidget *WorkingChangesPanel::makeRow(const WorkingChangeRow &row) const
{
    switch (row.kind) {
    case WorkingChangeRow::Kind::heading: {
        QLabel *heading = elided(row.text, theme::interfaceFont(10.5, QFont::Bold),
            theme::kSecondaryText);
        heading->setObjectName(QStringLiteral("working-changes-heading"));
        heading->setContentsMargins(10, 10, 10, 3);
        return heading;
    }
    case WorkingChangeRow::Kind::page:
        return new PageChangeRow(row.page, m_openPage);
    case WorkingChangeRow::Kind::deletedChapter:
        break;
    }
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("working-changes-deleted-chapter"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(0);
    layout->addWidget(dot(theme::kDanger), 0, Qt::AlignVCenter);
    layout->addSpacing(9);
    QFont font = theme::interfaceFont(12, QFont::DemiBold);
    font.setStrikeOut(true);
    layout->addWidget(elided(row.text, font, theme::kDanger), 1);
    return line;
}

int WorkingChangesPanel::rowHeight(WorkingChangeRow::Kind kind)
{
    // Every row of a kind is one line high: one sample of each gives the height of all.
    int &height = m_rowHeights[int(kind)];
    if (height == 0) {
        WorkingChangeRow sample;
        sample.kind = kind;
        sample.text = QStringLiteral("Глава");
        // The sample needs a title so that the title label counts towards the height of a page
        // row.
        sample.page.title = QStringLiteral("Страница");
        const std::unique_ptr<QWidget> widget(makeRow(sample));
        height = widget->sizeHint().height();
    }
    return height;
}

void WorkingChangesPanel::placeRows()
{
    // A resize can come before the first rebuild, when m_rowTops is still empty and cend() - 1
    // below would be invalid.
    if (m_rowData.isEmpty())
        return;
    // Rows exist for what is in view and a screen or two around it; a book never fixed lists
    // every one of its pages.
    const int view = m_scroll->viewport()->height();
    // This reaches two views above the visible part and two below it: at scroll value 3000 with a
    // view of 600, from 1800 to 4800.
    const int from = m_scroll->verticalScrollBar()->value() - 2 * view;
    const int to = m_scroll->verticalScrollBar()->value() + 3 * view;
    // Finds the first row that starts after `from` and steps back one, to the row that contains
    // it. With tops 10 and 34 and an end of 62, a `from` of 40 gives index 2, then row 1. Near the
    // top of the list the step back gives -1, which is raised to 0. The last entry is left out of
    // both searches because it is the list's end, not a row.
    const auto first = std::upper_bound(m_rowTops.cbegin(), m_rowTops.cend() - 1, from);
    const int begin = int(std::max<qsizetype>(0, first - m_rowTops.cbegin() - 1));
    const int end = int(std::lower_bound(m_rowTops.cbegin(), m_rowTops.cend() - 1, to)
        - m_rowTops.cbegin());
    for (auto it = m_rowWidgets.begin(); it != m_rowWidgets.end();) {
        if (it.key() < begin || it.key() >= end) {
            // Scrolling can start from an event that a row is still handling, so deletion waits
            // for the event loop; hiding takes the row off the screen at once.
            it.value()->deleteLater();
            it.value()->hide();
            it = m_rowWidgets.erase(it);
        } else {
            ++it;
        }
    }
    const int width = m_list->width() - 2 * kListSide;
    for (int i = begin; i < end; ++i) {
        // operator[] adds a null entry for a row without a widget, and the reference then stores
        // the new one. Rows that already exist also get their geometry again, since the list's
        // width may have changed.
        QWidget *&widget = m_rowWidgets[i];
        if (!widget) {
            widget = makeRow(m_rowData[i]);
            widget->setParent(m_list);
        }
        widget->setGeometry(kListSide, m_rowTops[i], width, m_rowTops[i + 1] - m_rowTops[i]);
        // setParent leaves a widget hidden, so a new row must be shown explicitly.
        widget->show();
    }
}

void WorkingChangesPanel::updateButton()
{
    const bool fixating = m_controller && m_controller->isFixating();
    // Runs on each edit of the comment and at the end of rebuild, so m_total is the count from the
    // last rebuild.
    m_button->setEnabled(m_controller && m_total > 0 && !fixating
        && !m_comment->toPlainText().trimmed().isEmpty());
}

void WorkingChangesPanel::fixate()
{
    const QString comment = m_comment->toPlainText().trimmed();
    // Ctrl+Enter gets here without passing the button's enabled state, so the blank comment is
    // checked again.
    if (comment.isEmpty() || !m_controller)
        return;
    deliveredTo(this, m_controller->fixate(comment)).andThen([this](bool fixed) {
        if (!fixed)
            return;
        // Clearing emits textChanged, so updateButton has already disabled the button when
        // listeners hear fixated.
        m_comment->clear();
        emit fixated();
    });
}

bool WorkingChangesPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list) {
        // The base filter's result is returned even after placing rows, so the list still handles
        // its own resize.
        if (event->type() == QEvent::Resize)
            placeRows();
        return QWidget::eventFilter(watched, event);
    }
    // Ctrl+Enter submits the comment; Enter alone starts a new line.
    if (watched == m_comment && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key_Return is the main key and Key_Enter the keypad's. The keypad one also carries
        // KeypadModifier, so Control is tested as a flag and not by equality. Returning true keeps
        // the key from the field, which gets no line break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers().testFlag(Qt::ControlModifier)) {
            fixate();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace morvane
