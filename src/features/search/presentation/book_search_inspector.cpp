/*
 * Turns the controller's search result into a scrolling list of tiles and hands the user's choices
 * to the callbacks in Inputs. Typing goes to the controller; its changed signal comes back to
 * onControllerChanged, which shows either a state message or the results, then leaves the list
 * alone, moves its tiles to new offsets or rebuilds it from m_shown. Tiles are made in batches, so
 * m_tiles may be shorter than m_shown.matches, and select builds up to the tile it needs. A
 * replacement raises m_busy, during which changes are only noted; setBusy(false) takes them in
 * afterwards.
 */
#include "features/search/presentation/book_search_inspector.h"

#include "core/base/delivered_to.h"
#include "core/text/russian_plural.h"
#include "core/text/white_space.h"
#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_theme.h"
#include "features/search/application/book_search_controller.h"

#include <QEasingCurve>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

const QColor kSelectedFill { 0xE8, 0xF1, 0xFF };
constexpr int kTileSpacing = 6;
constexpr int kExcerptLines = 2;
constexpr int kTilePaddingX = 10;
constexpr int kTilePaddingY = 8;
constexpr int kReplaceButtonSize = 24;
constexpr std::chrono::milliseconds kScrollDuration { 120 };
// Tiles made per turn of the event loop. A list of 500 matches gets 40 at once and the other 460
// over twelve more turns.
constexpr qsizetype kTileBatch = 40;

// One match: the excerpt with the matched text in blue, cut after two lines with the match in
// sight; a tap chooses and shows it, the button at its end replaces it alone.
class MatchTile : public QWidget
{
public:
    MatchTile(const BookSearchMatch &match, const QString &chapterTitle, bool canReplace,
        const QIcon &replaceIcon, std::function<void()> onTap, std::function<void()> onReplace)
        : m_onTap(std::move(onTap))
        , m_replace(new QToolButton(this))
    {
        setCursor(Qt::PointingHandCursor);
        setFont(theme::interfaceFont(12.5));
        // The height comes from heightForWidth alone; spare height in a short list goes to the
        // stretch at its end, not into the tiles.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Uses m_replace as well as the text, so the button has to exist by now; the initializer
        // list sees to that.
        setMatch(match, chapterTitle);
        m_replace->setToolTip(QStringLiteral("Заменить это вхождение"));
        m_replace->setAccessibleName(QStringLiteral("Заменить это вхождение"));
        m_replace->setIcon(replaceIcon);
        m_replace->setAutoRaise(true);
        m_replace->setFixedSize(kReplaceButtonSize, kReplaceButtonSize);
        m_replace->setCursor(Qt::PointingHandCursor);
        m_replace->setEnabled(canReplace);
        QObject::connect(m_replace, &QToolButton::clicked, this, std::move(onReplace));
    }

    // The same place after an edit elsewhere in its block: its offsets and excerpt move.
    void setMatch(const BookSearchMatch &match, const QString &chapterTitle)
    {
        m_match = match;
        setObjectName(QStringLiteral("book-search-match-") + match.id());
        setAccessibleName(
            chapterTitle + QStringLiteral(". ") + match.before + match.match + match.after);
        m_replace->setObjectName(QStringLiteral("book-search-replace-") + match.id());
        // The new excerpt may wrap into another number of lines. The remembered heights must go
        // before updateGeometry makes the layout ask for them again.
        m_heights.clear();
        updateGeometry();
        update();
    }

    void setSelected(bool selected)
    {
        // select() calls this on every tile it has; leaving early keeps the repaint to the tiles
        // whose state really changes.
        if (m_selected == selected)
            return;
        m_selected = selected;
        update();
    }
    void setReplaceEnabled(bool enabled) { m_replace->setEnabled(enabled); }

    // Makes the list's layout ask heightForWidth, since a narrow panel may need two lines where a
    // wide one needs one.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Asked for again and again while the list is laid out, for the list's width and for the
        // size hint's in turn: one remembered width would lay the excerpt out on every ask, and
        // 500 tiles froze the window for seconds after each letter of the query.
        const auto known = m_heights.constFind(width);
        if (known != m_heights.cend())
            return *known;
        // Room for one line at least. With a line spacing of 18.4, two lines take ceil(36.8) = 37,
        // and the padding of 8 above and below makes 53.
        const int lines = std::max<int>(1, int(excerptLines(textWidth(width)).size()));
        const int height
            = int(std::ceil(QFontMetricsF(font()).lineSpacing() * lines)) + 2 * kTilePaddingY;
        // Dragging the panel's edge brings a new width at each step; the whole cache is dropped
        // when a ninth width comes, so it stays small.
        if (m_heights.size() >= 8)
            m_heights.clear();
        m_heights.insert(width, height);
        return height;
    }
    QSize sizeHint() const override { return { 240, heightForWidth(240) }; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Ends 6 pixels from the right edge; textWidth keeps the excerpt clear of this place, so
        // the two must change together.
        m_replace->move(width() - kReplaceButtonSize - 6, (height() - kReplaceButtonSize) / 2);
        QWidget::resizeEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release and only inside the tile, so pressing and then sliding off it cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_selected ? theme::kAccent : theme::kBorder, 1));
        painter.setBrush(m_selected ? kSelectedFill : theme::kPaper);
        // Half a pixel inwards, so that the one-pixel border falls on whole pixels and its outer
        // half is not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

        const int width = textWidth(this->width());
        // A QTextLine only points into its layout. The layout is therefore made here and passed
        // in, to stay alive until the lines are drawn.
        auto layout = std::make_shared<QTextLayout>();
        const QList<QTextLine> lines = excerptLines(width, layout.get());
        painter.setPen(theme::kInk);
        const QPointF origin(kTilePaddingX, kTilePaddingY);
        for (const QTextLine &line : lines)
            line.draw(&painter, origin);
        // m_cut belongs to the layout made just above. A height query for another width sets it
        // too, so it is read only straight after excerptLines.
        if (m_cut && !lines.isEmpty()) {
            const QTextLine &last = lines.constLast();
            painter.setFont(font());
            painter.setPen(theme::kInk);
            // drawText takes the baseline, while y() is the line's top, hence the ascent. The
            // ellipsis is painted apart from the text, in the room that layOutFrom left for it.
            painter.drawText(origin + QPointF(last.naturalTextWidth(), last.y() + last.ascent()),
                QStringLiteral("…"));
        }
    }

private:
    int textWidth(int width) const
    {
        // A tile 300 wide leaves 300 - 20 - 24 - 4 = 252 for text, which ends at 262; the button
        // starts at 270. The lower bound of 1 covers a tile narrower than its own margins.
        return std::max(1, width - 2 * kTilePaddingX - kReplaceButtonSize - 4);
    }

    // The shown lines; the last one leaves room for the ellipsis when the text goes on. The text
    // before the match gives way from its start, so that the match itself is never cut off.
    QList<QTextLine> excerptLines(int width, QTextLayout *into = nullptr) const
    {
        // Without a layout from the caller, the returned lines outlive the one they point into:
        // only their number may be used then, as heightForWidth does.
        QTextLayout local;
        QTextLayout &layout = into ? *into : local;
        layout.setFont(font());
        QTextOption option;
        // A word longer than a line is broken inside, so it cannot run on under the replace
        // button.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        const QList<qsizetype> cuts = leadCuts();
        // The fewest words dropped that bring the match into sight; dropping more never moves it
        // further down, so the first fitting cut is found by halving.
        qsizetype low = 0;
        // leadCuts returns at least one cut, so this is never negative.
        qsizetype high = cuts.size() - 1;
        // With five cuts: 2 is tried and fits, then 1 and does not, so 2 is taken. The last cut is
        // never tried but accepted as it is, which also ends the search for a match too long for
        // the two lines.
        while (low < high) {
            const qsizetype middle = (low + high) / 2;
            if (layOutFrom(cuts.at(middle), width, layout).matchShown)
                high = middle;
            else
                low = middle + 1;
        }
        // Laid out once more, because the last cut tried may be another one, and the layout must
        // hold the very lines that are returned.
        const Excerpt excerpt = layOutFrom(cuts.at(low), width, layout);
        m_cut = excerpt.more;
        return excerpt.lines;
    }

    // Where the text before the match may begin: its start, then after each space in it, then
    // nothing of it at all.
    QList<qsizetype> leadCuts() const
    {
        // For "a big " the cuts are 0, 2 and 6: the whole text, "big " and nothing. They rise
        // strictly, as the halving in excerptLines needs.
        QList<qsizetype> cuts { 0 };
        const QString &before = m_match.before;
        for (qsizetype i = 0; i + 1 < before.size(); ++i) {
            // In a run of spaces only the last one gives a cut, so a shortened lead begins with a
            // word.
            if (before.at(i).isSpace() && !before.at(i + 1).isSpace())
                cuts.append(i + 1);
        }
        // An empty text before the match keeps its single cut 0 rather than getting it twice.
        if (cuts.constLast() != before.size())
            cuts.append(before.size());
        return cuts;
    }

    // What one layout gave: the lines kept, whether text goes on past them, and whether the match
    // ends within them.
    struct Excerpt
    {
        QList<QTextLine> lines;
        bool more = false;
        bool matchShown = false;
    };

    Excerpt layOutFrom(qsizetype cut, int width, QTextLayout &layout) const
    {
        // The ellipsis is part of the lead, so lead.size() counts it. "a big " cut at 2 gives
        // "…big ", five characters, and the match is highlighted from 5.
        const QString lead
            = cut == 0 ? m_match.before : QStringLiteral("…") + m_match.before.mid(cut);
        layout.setText(lead + m_match.match + m_match.after);
        QTextLayout::FormatRange highlight;
        highlight.start = int(lead.size());
        highlight.length = int(m_match.match.size());
        highlight.format.setForeground(theme::kAccent);
        highlight.format.setFontWeight(QFont::Bold);
        // Set before the lines are made: bold text is wider, so the highlight has a say in where
        // the lines break.
        layout.setFormats({ highlight });
        const double ellipsis = QFontMetricsF(font()).horizontalAdvance(QStringLiteral("…"));
        // Laid out twice at most: once to learn whether the text goes on past the last line.
        Excerpt excerpt;
        // The first pass uses the full width. Only if text is left over does the second one narrow
        // the last line by the ellipsis; a text that fits keeps its full lines.
        for (const bool shortened : { false, true }) {
            layout.clearLayout();
            layout.beginLayout();
            excerpt.lines.clear();
            excerpt.more = false;
            double y = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // A line beyond the limit is created only to learn that text is left; it is
                // neither placed nor kept.
                if (excerpt.lines.size() == kExcerptLines) {
                    excerpt.more = true;
                    break;
                }
                const bool last = excerpt.lines.size() == kExcerptLines - 1;
                line.setLineWidth(shortened && last ? std::max(1.0, width - ellipsis) : width);
                line.setPosition(QPointF(0, y));
                y += line.height();
                excerpt.lines.append(line);
            }
            layout.endLayout();
            if (!excerpt.more || shortened)
                break;
        }
        // Position in the laid-out text, lead included, just after the last character shown;
        // highlight.start counts in the same way.
        const int shownEnd = excerpt.lines.isEmpty()
            ? 0
            : excerpt.lines.constLast().textStart() + excerpt.lines.constLast().textLength();
        // If the kept lines end at 60 and the match covers 70 to 75, it is out of sight and
        // excerptLines drops more of the lead. With nothing left over, the match is in sight
        // anyway.
        excerpt.matchShown = !excerpt.more || shownEnd >= highlight.start + highlight.length;
        return excerpt;
    }

    BookSearchMatch m_match;
    std::function<void()> m_onTap;
    QToolButton *m_replace;
    bool m_selected = false;
    // Set by excerptLines and read by paintEvent; mutable because the layout also runs from the
    // const heightForWidth.
    mutable bool m_cut = false;
    // Tile height by tile width, valid for the current m_match only.
    mutable QHash<int, int> m_heights;
};

// The same matches in the same blocks of the same chapters, titled alike; only where they stand in
// their blocks may differ.
bool sameShape(const BookSearchResult &a, const BookSearchResult &b)
{
    // Matches are compared by position, since the tile at i is going to take the match at i. The
    // id, the excerpt and the offsets are left out on purpose: they may change without a rebuild.
    if (a.total != b.total || a.matches.size() != b.matches.size())
        return false;
    for (qsizetype i = 0; i < a.matches.size(); ++i) {
        const BookSearchMatch &x = a.matches.at(i);
        const BookSearchMatch &y = b.matches.at(i);
        if (x.chapterId != y.chapterId || x.blockId != y.blockId
            || x.chapterTitle != y.chapterTitle)
            return false;
    }
    return true;
}

QLabel *secondaryLabel(const QString &key, double size)
{
    QLabel *label = theme::styledLabel(QString(), theme::interfaceFont(size), theme::kSecondaryText);
    label->setObjectName(key);
    return label;
}

} // namespace

QString bookSearchSummary(const BookSearchResult &result)
{
    QString summary = russianCount(result.total, QStringLiteral("совпадение"),
        QStringLiteral("совпадения"), QStringLiteral("совпадений"));
    if (result.isTruncated())
        summary += QStringLiteral(" · показаны первые ") + QString::number(result.matches.size());
    return summary;
}

// The widgets made here without a parent get one when they are put into a layout, and so are
// deleted with the panel.
BookSearchInspector::BookSearchInspector(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_query(new QLineEdit)
    , m_clear(new QToolButton(m_query))
    , m_replacement(new QLineEdit)
    , m_state(new QLabel)
    , m_results(new QWidget)
    , m_replaceOne(new QPushButton(QStringLiteral("Заменить")))
    , m_replaceAll(new QPushButton)
    , m_summary(secondaryLabel(QStringLiteral("book-search-summary"), 11.5))
    , m_scroll(new QScrollArea)
    , m_scrollAnimation(new QPropertyAnimation(this))
    , m_moreTiles(new QTimer(this))
{
    m_moreTiles->setSingleShot(true);
    // With no delay the timer fires as soon as the event loop has dealt with what is waiting.
    // buildTiles starts it again while tiles are missing, which gives one batch a turn.
    m_moreTiles->setInterval(0);
    connect(m_moreTiles, &QTimer::timeout, this, [this] { buildTiles(kTileBatch); });
    setObjectName(QStringLiteral("book-search-inspector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 14, 12, 0);
    column->setSpacing(8);

    for (QLineEdit *field : { m_query, m_replacement }) {
        field->setFont(theme::interfaceFont(13));
        field->setMinimumHeight(32);
    }
    m_query->setObjectName(QStringLiteral("book-search-field"));
    m_query->setPlaceholderText(QStringLiteral("Найти во всей книге"));
    m_query->addAction(QIcon(morvaneIconPixmap(QStringLiteral("search"), theme::kSecondaryText, 15,
                           devicePixelRatioF())),
        QLineEdit::LeadingPosition);
    // Keeps the typed text from running under the clear button, which lies inside the field;
    // eventFilter puts it in its place.
    m_query->setTextMargins(0, 0, 24, 0);
    m_query->installEventFilter(this);
    m_clear->setObjectName(QStringLiteral("book-search-clear"));
    m_clear->setToolTip(QStringLiteral("Очистить поиск"));
    m_clear->setAccessibleName(QStringLiteral("Очистить поиск"));
    m_clear->setIcon(
        QIcon(morvaneIconPixmap(icons::kClose, theme::kSecondaryText, 14, devicePixelRatioF())));
    m_clear->setAutoRaise(true);
    // Without a cursor of its own the button would show the text cursor of the field it lies in.
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setFixedSize(22, 22);
    connect(m_clear, &QToolButton::clicked, this, &BookSearchInspector::clearQuery);
    column->addWidget(m_query);

    m_replacement->setObjectName(QStringLiteral("book-search-replace-field"));
    m_replacement->setPlaceholderText(QStringLiteral("Заменить на… (пусто = удалить)"));
    m_replacement->installEventFilter(this);
    column->addWidget(m_replacement);

    m_state->setWordWrap(true);
    m_state->setAlignment(Qt::AlignCenter);
    m_state->setFont(theme::interfaceFont(13));
    m_state->setContentsMargins(16, 20, 16, 20);
    QPalette statePalette = m_state->palette();
    statePalette.setColor(QPalette::WindowText, theme::kSecondaryText);
    m_state->setPalette(statePalette);
    column->addWidget(m_state);

    auto *results = new QVBoxLayout(m_results);
    results->setContentsMargins(0, 2, 0, 0);
    results->setSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_replaceOne->setObjectName(QStringLiteral("book-search-replace-one"));
    m_replaceAll->setObjectName(QStringLiteral("book-search-replace-all"));
    for (QPushButton *button : { m_replaceOne, m_replaceAll }) {
        theme::applyButtonLook(*button, theme::ButtonLook::outlined, 30);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    connect(m_replaceOne, &QPushButton::clicked, this, &BookSearchInspector::replaceSelected);
    connect(m_replaceAll, &QPushButton::clicked, this, &BookSearchInspector::replaceAll);
    results->addLayout(buttons);
    results->addWidget(m_summary);
    m_scroll->setObjectName(QStringLiteral("book-search-results"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // A click on the list leaves the focus in the field, so the arrow keys still reach
    // eventFilter.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    MorvaneOverlayScrollBar::attach(*m_scroll);
    results->addWidget(m_scroll, 1);
    column->addWidget(m_results, 1);
    // Takes the spare height while the results are hidden, which keeps the fields and the message
    // at the top; when shown, the results take it through their stretch of 1.
    column->addStretch(0);

    m_scrollAnimation->setTargetObject(m_scroll->verticalScrollBar());
    m_scrollAnimation->setPropertyName("value");
    m_scrollAnimation->setDuration(int(kScrollDuration.count()));
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);

    if (BookSearchController *controller = m_inputs.controller) {
        // Filled in before textChanged is connected, so a query the controller already holds is
        // shown without being sent back to it.
        m_query->setText(controller->query());
        connect(controller, &BookSearchController::changed, this,
            &BookSearchInspector::onControllerChanged);
    }
    connect(m_query, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_clear->setVisible(!text.isEmpty());
        if (m_inputs.controller)
            m_inputs.controller->setQuery(text);
    });
    // The text was set before the handler above was connected, so the button's first state has to
    // be set by hand.
    m_clear->setVisible(!m_query->text().isEmpty());
    onControllerChanged();
    // Queued, so the focus is asked for only after the caller has had its turn to place and show
    // the panel.
    QMetaObject::invokeMethod(this, &BookSearchInspector::requestFocus, Qt::QueuedConnection);
}

BookSearchInspector::~BookSearchInspector()
{
    // Stopped here, while the scroll bar it moves still exists; the child widgets are deleted
    // after this body.
    m_scrollAnimation->stop();
}

void BookSearchInspector::requestFocus()
{
    m_query->setFocus(Qt::OtherFocusReason);
    m_query->selectAll();
}

// The matches last taken over from the controller; while the panel is busy they may lag behind its
// current result. The reference is into m_shown, so its content changes when a new result is
// taken.
const QList<BookSearchMatch> &BookSearchInspector::shownMatches() const
{
    return m_shown.matches;
}

int BookSearchInspector::selectedIndex() const
{
    const qsizetype count = shownMatches().size();
    if (count == 0)
        return -1;
    // m_selected may lie past the end of a list that has shrunk: 4 in a list of three matches
    // gives 2.
    return std::clamp(m_selected, 0, int(count) - 1);
}

void BookSearchInspector::onControllerChanged()
{
    // A replacement of every match changes the book chapter after chapter; the list is made
    // again once, when it is done, rather than after each chapter.
    if (m_busy) {
        // setBusy(false) sees this and calls here again.
        m_changedWhileBusy = true;
        return;
    }
    // Comes before the comparison below: loading or an error may change the message while the
    // result stays the same.
    showResultArea();
    const BookSearchResult &result
        = m_inputs.controller ? m_inputs.controller->result() : BookSearchResult();
    // The very first call has to go on even with an empty result, which equals the initial
    // m_shown, because the list does not exist yet.
    if (m_list && result == m_shown)
        return;
    if (m_list && sameShape(result, m_shown)) {
        // Typing in a block with matches moves them: the tiles take their new places, and the
        // list keeps where the author scrolled to.
        m_shown = result;
        // Only the tiles made so far need this; later batches read m_shown when they are built.
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            const BookSearchMatch &match = m_shown.matches.at(i);
            static_cast<MatchTile *>(m_tiles.at(i))->setMatch(match, match.chapterTitle);
        }
        return;
    }
    m_shown = result;
    rebuildList();
}

void BookSearchInspector::showResultArea()
{
    BookSearchController *controller = m_inputs.controller;
    const BookSearchResult empty;
    const BookSearchResult &result = controller ? controller->result() : empty;
    // The first condition that holds wins, so "no matches" appears only once loading is over
    // without an error and the query has some text. When none holds, the results are shown instead
    // of the message.
    std::optional<std::pair<QString, QString>> state;
    if (controller && controller->isLoading())
        state = { QStringLiteral("book-search-loading"),
            QStringLiteral("Подготавливаем поиск по книге") };
    else if (controller && controller->error())
        state = { QStringLiteral("book-search-error"),
            QStringLiteral("Не удалось подготовить поиск.") };
    else if (trimWhiteSpace(m_query->text()).isEmpty())
        state = { QStringLiteral("book-search-empty-query"),
            QStringLiteral("Введите слово или фразу — поиск пройдёт по всем главам.") };
    else if (result.total == 0)
        state = { QStringLiteral("book-search-no-results"),
            QStringLiteral("Совпадений не найдено.") };
    if (state) {
        m_state->setObjectName(state->first);
        m_state->setText(state->second);
    } else {
        m_state->setObjectName(QString());
    }
    m_state->setVisible(bool(state));
    m_results->setVisible(!state);
    m_replaceAll->setText(
        QStringLiteral("Все (") + QString::number(result.total) + QStringLiteral(")"));
    m_summary->setText(bookSearchSummary(result));
    // The flag stays as it is; the call refreshes the replace buttons, which also depend on the
    // new total.
    setBusy(m_busy);
}

void BookSearchInspector::rebuildList()
{
    // A running scroll would carry the new list away from the place restored below, and a waiting
    // batch would add tiles to it out of turn.
    m_scrollAnimation->stop();
    m_moreTiles->stop();
    // Emptied before the old list goes, so that m_tiles holds no pointer to a tile about to be
    // deleted.
    m_tiles.clear();
    // Read before the new list is put in, since that one starts at the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // A tile may be the one whose button led here: the old list goes once its handler returns.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(m_list);
    layout->setContentsMargins(0, 0, 4, 12);
    layout->setSpacing(kTileSpacing);
    // Stays the last item: it pushes a short list to the top, and buildTiles inserts everything
    // just before it.
    layout->addStretch(1);
    m_scroll->setWidget(m_list);
    buildTiles(kTileBatch);
    // Brings m_selected back into range and marks its tile, building further tiles if the choice
    // lies past the first batch.
    select(selectedIndex(), false);
    if (scrolled > 0)
        keepScrolledTo(scrolled);
}

// A new list where the old one stood (a replaced match left the list): the tiles down to there
// are made at once and laid out, so the author goes on from the same place.
void BookSearchInspector::keepScrolledTo(int scrolled)
{
    const int width = m_scroll->viewport()->width();
    const int reach = scrolled + m_scroll->viewport()->height();
    QLayout *layout = m_list->layout();
    // Say 40 tiles take about 2360 pixels, the list was scrolled to 3000 and the viewport is 600
    // high: one batch falls short of 3600, two are enough. The loop also ends when no matches are
    // left.
    while (m_tiles.size() < shownMatches().size() && layout->totalHeightForWidth(width) < reach)
        buildTiles(kTileBatch);
    layout->activate();
    // The scroll area would resize the list only later, and until then the bar's range would be
    // too short for the old position.
    m_list->resize(
        width, std::max(m_scroll->viewport()->height(), layout->totalHeightForWidth(width)));
    // The bar limits the value to its range, so a list that became shorter is shown at its end.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

// The tiles are made a batch at a time, the first batch at once and the others in the turns of
// the event loop that follow, so that a new result never holds up the author's typing.
void BookSearchInspector::buildTiles(qsizetype count)
{
    const QList<BookSearchMatch> &matches = shownMatches();
    auto *layout = static_cast<QVBoxLayout *>(m_list->layout());
    // Worked out for each batch, so tiles made during a replacement start with their button off;
    // setBusy turns it on later.
    const bool canReplace = bool(m_inputs.onReplace) && !m_busy;
    const QIcon replaceIcon(
        morvaneIconPixmap(icons::kRefresh, theme::kSecondaryText, 14, devicePixelRatioF()));
    const qsizetype end = std::min(matches.size(), m_tiles.size() + count);
    // Each widget shown in a laid-out list lays out the whole list again; hundreds of tiles
    // froze the window for a second after each letter of the query. The list is laid out once,
    // after the last one.
    layout->setEnabled(false);
    for (qsizetype i = m_tiles.size(); i < end; ++i) {
        const BookSearchMatch &match = matches.at(i);
        // Compares with the previous match, not the previous tile, so a batch starting in the
        // middle of a chapter adds no second heading. The matches of a chapter have to stand next
        // to each other.
        if (i == 0 || matches.at(i - 1).chapterId != match.chapterId) {
            // Counts over the whole shown list, including matches without a tile yet: chapters A,
            // A, A, B give "A · 3" and "B · 1".
            qsizetype run = 1;
            while (i + run < matches.size() && matches.at(i + run).chapterId == match.chapterId)
                ++run;
            auto *chapter = new MorvaneElidedLabel(
                match.chapterTitle + QStringLiteral(" · ") + QString::number(run), 1);
            chapter->setObjectName(QStringLiteral("book-search-chapter"));
            chapter->setFont(theme::interfaceFont(11.5, QFont::DemiBold));
            chapter->setColour(theme::kSecondaryText);
            chapter->setContentsMargins(2, i == 0 ? 0 : 6, 0, 0);
            layout->insertWidget(layout->count() - 1, chapter);
            // Shown at once (a layout would show it only in the next turn of the event loop),
            // so that the list can be measured and scrolled right away.
            chapter->show();
        }
        // The callbacks keep the position, not the match: after setMatch has moved a tile, the
        // same index finds its current match in m_shown.
        const int index = int(i);
        auto *tile = new MatchTile(
            match, match.chapterTitle, canReplace, replaceIcon,
            [this, index] {
                select(index, false);
                openSelected();
            },
            [this, index] {
                if (index < shownMatches().size())
                    replaceOne(shownMatches().at(index));
            });
        // select() marks only the tiles that exist when it runs; one made later learns of the
        // choice here.
        tile->setSelected(index == m_selected);
        m_tiles.append(tile);
        layout->insertWidget(layout->count() - 1, tile);
        tile->show();
    }
    layout->setEnabled(true);
    layout->activate();
    if (m_tiles.size() < matches.size())
        m_moreTiles->start();
}

void BookSearchInspector::select(int index, bool scroll)
{
    const int count = int(shownMatches().size());
    // Moving past either end stays there instead of wrapping round: Down on the last of ten
    // matches asks for 10 and gets 9.
    m_selected = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    // For match 100 with 40 tiles made, 61 more are built at once. In an empty list one is asked
    // for and buildTiles makes none.
    if (m_selected >= m_tiles.size())
        buildTiles(m_selected + 1 - m_tiles.size());
    for (int i = 0; i < int(m_tiles.size()); ++i)
        static_cast<MatchTile *>(m_tiles.at(i))->setSelected(i == m_selected);
    if (!scroll || count == 0)
        return;
    // Brings the tile fully into view, moving as little as it can.
    m_list->layout()->activate();
    QWidget *tile = m_tiles.at(m_selected);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int viewport = m_scroll->viewport()->height();
    const int top = tile->y();
    const int bottom = tile->y() + tile->height();
    // With the bar at 100 and a viewport of 400, a tile from 480 to 533 ends below 500, so the
    // target is 133; a tile starting at 60 gives 60. One already in view leaves the bar alone.
    int target = bar->value();
    if (top < target)
        target = top;
    else if (bottom > target + viewport)
        target = bottom - viewport;
    target = std::clamp(target, bar->minimum(), bar->maximum());
    if (target == bar->value())
        return;
    // A scroll still under way is dropped and the new one starts from where the bar is now, so a
    // held arrow key moves the list without jumps.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

void BookSearchInspector::openSelected()
{
    const int index = selectedIndex();
    if (index < 0 || !m_inputs.onOpen)
        return;
    m_inputs.onOpen(shownMatches().at(index));
}

void BookSearchInspector::clearQuery()
{
    m_query->clear();
    // clear() signals nothing when the field is already empty; this call resets the controller in
    // that case too.
    if (m_inputs.controller)
        m_inputs.controller->setQuery(QString());
    m_selected = 0;
    m_query->setFocus(Qt::OtherFocusReason);
}

void BookSearchInspector::replaceOne(const BookSearchMatch &match)
{
    if (m_busy || !m_inputs.onReplace)
        return;
    // Raised before the callback runs: a change it causes at once is then only noted, so m_shown,
    // which the callers' match refers into, is not replaced under it.
    setBusy(true);
    // The panel may be closed before the replacement ends; the pointer is null by then and nothing
    // is touched.
    QPointer<BookSearchInspector> self(this);
    deliveredTo(this, m_inputs.onReplace(match, m_replacement->text()))
        .andThen([self](QFuture<bool> done) {
            // The answer is not looked at: the panel becomes usable again whatever it is, and the
            // list is renewed through the controller's signal.
            Q_UNUSED(done);
            if (self)
                self->setBusy(false);
        });
}

void BookSearchInspector::replaceSelected()
{
    const int index = selectedIndex();
    if (index >= 0)
        replaceOne(shownMatches().at(index));
}

void BookSearchInspector::replaceAll()
{
    if (m_busy || !m_inputs.onReplaceAll || !m_inputs.controller)
        return;
    // Asked of the controller rather than taken from shownMatches(), which holds only the first
    // ones when the result is truncated.
    const QList<BookSearchMatch> matches = m_inputs.controller->allMatches();
    if (matches.isEmpty())
        return;
    setBusy(true);
    QPointer<BookSearchInspector> self(this);
    deliveredTo(this, m_inputs.onReplaceAll(matches, m_replacement->text()))
        .andThen([self](QFuture<int> done) {
            Q_UNUSED(done);
            if (self)
                self->setBusy(false);
        });
}

void BookSearchInspector::setBusy(bool busy)
{
    m_busy = busy;
    const bool total = m_inputs.controller && m_inputs.controller->result().total > 0;
    m_replaceOne->setEnabled(!busy && total && bool(m_inputs.onReplace));
    m_replaceAll->setEnabled(!busy && total && bool(m_inputs.onReplaceAll));
    // Only the tiles made so far; buildTiles reads m_busy for the others.
    for (QWidget *tile : std::as_const(m_tiles))
        static_cast<MatchTile *>(tile)->setReplaceEnabled(!busy && bool(m_inputs.onReplace));
    // The flag is cleared before the call, because onControllerChanged leads back here through
    // showResultArea; left set, it would make the two call each other without end.
    if (!busy && std::exchange(m_changedWhileBusy, false))
        onControllerChanged();
}

// Returns true when the key is used up. The target is the field that had the key, or null when it
// reached the panel itself, where Enter does nothing.
bool BookSearchInspector::handleKey(QKeyEvent *event, QObject *target)
{
    switch (event->key()) {
    case Qt::Key_Down:
        // With no matches selectedIndex() is -1; select() copes with that and with steps past
        // either end.
        select(selectedIndex() + 1, true);
        return true;
    case Qt::Key_Up:
        select(selectedIndex() - 1, true);
        return true;
    case Qt::Key_Escape:
        // With nothing to clear, Escape is left to whoever handles it next.
        if (m_query->text().isEmpty())
            return false;
        clearQuery();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (target == m_query) {
            openSelected();
            return true;
        }
        if (target == m_replacement) {
            replaceSelected();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool BookSearchInspector::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_query || watched == m_replacement) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Combinations such as Shift with an arrow stay with the field. The keypad modifier is let
        // through because the keypad's Enter carries it.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
            return handleKey(key, watched);
    }
    // A field 276 wide and 32 high puts the 22-pixel button at 249, 5. The event still goes on to
    // the field, which lays itself out as usual.
    if (watched == m_query && event->type() == QEvent::Resize)
        m_clear->move(
            m_query->width() - m_clear->width() - 5, (m_query->height() - m_clear->height()) / 2);
    return QWidget::eventFilter(watched, event);
}

void BookSearchInspector::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event, nullptr))
        QWidget::keyPressEvent(event);
}

} // namespace morvane
