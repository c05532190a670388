/*
 * Builds the statistics panel out of small painted widgets and section cards, and keeps its
 * figures current. A change in the sources or in the chosen period starts one single-shot timer;
 * when it fires, rebuild counts the book and compares the result with what the panel last showed.
 * If only numbers differ, showNumbers writes them into the existing labels and bars; otherwise
 * rebuild makes new content and swaps it into the scroll area. The object names given while
 * building are how the later update finds its widgets, so both sides must use the same ones.
 */
#include "features/statistics/presentation/statistics_panel.h"

#include "core/text/russian_plural.h"
#include "core/ui/flow_layout.h"
#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_theme.h"
#include "features/statistics/application/statistics_controller.h"
#include "features/statistics/application/statistics_sources.h"
#include "features/statistics/domain/manuscript_statistics.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

const QColor kIconCircle { 0xE8, 0xF1, 0xFF };
const QColor kPillHover { 0xEC, 0xEC, 0xE7 };
constexpr int kPaceChartHeight = 72;

// The key becomes the label's object name, by which setLabelText and rebuild find it again; labels
// whose text never changes are left without one.
QLabel *textLabel(const QString &text, double size, int weight = QFont::Normal,
    const QColor &colour = theme::kInk, const QString &key = QString())
{
    QLabel *label = theme::styledLabel(text, theme::interfaceFont(size, weight), colour);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

QString wordsAdded(qint64 count)
{
    return groupedCount(count) + u' '
        + russianPlural(
            count, QStringLiteral("слово"), QStringLiteral("слова"), QStringLiteral("слов"));
}

// A rounded bar on a track: the goal, a chapter's share.
class ProgressBar : public QWidget
{
public:
    // The value is held between 0 and 1 here and in setValue, so the painted fill cannot be wider
    // than the track.
    ProgressBar(double value, int height, double radius, const QColor &track)
        : m_value(std::clamp(value, 0.0, 1.0))
        , m_radius(radius)
        , m_track(track)
    {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double value() const { return m_value; }
    void setValue(double value)
    {
        value = std::clamp(value, 0.0, 1.0);
        // Compared after clamping, so going from 1.2 to 1.5 repaints nothing: both are stored as
        // 1.
        if (value == m_value)
            return;
        m_value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_track);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        if (m_value <= 0)
            return;
        painter.setBrush(theme::kAccent);
        painter.drawRoundedRect(QRectF(0, 0, width() * m_value, height()), m_radius, m_radius);
    }

private:
    double m_value;
    double m_radius;
    QColor m_track;
};

// A period to choose: a fully rounded label, grey until chosen or pointed at.
class PeriodPill : public QWidget
{
public:
    // Whether the pill is selected is fixed when it is made. A new choice becomes visible because
    // rebuild replaces the whole row of pills.
    PeriodPill(
        const QString &label, const QString &key, bool selected, std::function<void()> onPressed)
        : m_label(label)
        , m_selected(selected)
        , m_onPressed(std::move(onPressed))
    {
        setObjectName(key);
        setAccessibleName(label);
        setFont(theme::interfaceFont(11, QFont::Bold));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        const QFontMetrics metrics(font());
        // Measured with the font set above, so setFont has to come first. The additions leave 9
        // pixels at each side of the text and 5 above and below it.
        setFixedSize(metrics.horizontalAdvance(label) + 18, metrics.height() + 10);
    }
    bool isSelected() const { return m_selected; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        update();
        QWidget::leaveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it.
        // Testing the position lets the author cancel a press by dragging off the pill.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onPressed();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor fill = m_selected ? theme::kMutedNeutral
            : m_hovered                ? kPillHover
                                       : QColor(Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // A radius of half the height turns both ends into half circles.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(m_selected ? theme::kLinkText : theme::kSecondaryText);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    bool m_selected;
    bool m_hovered = false;
    std::function<void()> m_onPressed;
};

// One figure of the summary: its glyph, the value and what it counts, spread over the tile.
class StatTile : public QWidget
{
public:
    // The value label is named after the tile's key with "-value" appended, and the accessible
    // name reads "label: value". setTileValue relies on the first and repeats the second, so the
    // three places must change together.
    StatTile(const QString &icon, const QString &value, const QString &label, const QString &key)
    {
        setObjectName(key);
        setAccessibleName(label + QStringLiteral(": ") + value);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(0);
        auto *glyph = new QLabel;
        glyph->setPixmap(morvaneIconPixmap(icon, theme::kLinkText, 17, devicePixelRatioF()));
        column->addWidget(glyph);
        // This stretch and the equal one after the value share the spare height, which centres the
        // value between the glyph and the caption.
        column->addStretch(1);
        auto *shown = new MorvaneElidedLabel(value, 1);
        shown->setObjectName(key + QStringLiteral("-value"));
        shown->setFont(theme::interfaceFont(17, QFont::Bold));
        column->addWidget(shown);
        column->addStretch(1);
        auto *caption = new MorvaneElidedLabel(label, 1);
        caption->setFont(theme::interfaceFont(10));
        caption->setColour(theme::kSecondaryText);
        column->addWidget(caption);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::kBorder, 1));
        painter.setBrush(theme::kPaper);
        // The half-pixel inset puts the one-pixel outline on whole pixels; drawn on the edge
        // itself, it would be smeared over two and partly cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// Two columns of tiles 8 apart, each tile 1.7 times as wide as it is high.
class SummaryGrid : public QWidget
{
public:
    static constexpr int kGap = 8;
    static constexpr double kAspect = 1.7;

    explicit SummaryGrid(QList<QWidget *> tiles)
        : m_tiles(std::move(tiles))
    {
        setObjectName(QStringLiteral("statistics-summary"));
        // Taking the tiles as children makes the grid their owner: Qt destroys them along with it.
        for (QWidget *tile : std::as_const(m_tiles))
            tile->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rounds up, so that an odd last tile gets a row of its own: 4 tiles take 2 rows, 5 take
        // 3.
        const int rows = int((m_tiles.size() + 1) / 2);
        return rows * tileHeight(width) + std::max(0, rows - 1) * kGap;
    }
    // For four tiles at width 300, each tile is (300 - 8) / 2 = 146 wide and 146 / 1.7, rounded to
    // 86, high, so the hint is 2 * 86 + 8 = 180.
    QSize sizeHint() const override { return { 300, heightForWidth(300) }; }

protected:
    // Fixing the height can cause another resize event, but the wanted height depends on the width
    // alone, so that event finds it already right and the sequence ends.
    void resizeEvent(QResizeEvent *) override
    {
        // A scroll area sizes its content by the hint, not by height for width: the grid asks
        // for its height itself once it knows its width.
        if (const int wanted = heightForWidth(width()); wanted != height())
            setFixedHeight(wanted);
        const int w = (width() - kGap) / 2;
        const int h = tileHeight(width());
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            // Tiles fill the grid row by row: index 3 falls in column 1 of row 1.
            const int column = int(i % 2);
            const int row = int(i / 2);
            m_tiles.at(i)->setGeometry(column * (w + kGap), row * (h + kGap), w, h);
        }
    }

private:
    // The tile's width is halved in integers first, exactly as resizeEvent does, so the height
    // follows from the width the tile really gets.
    static int tileHeight(int width) { return int(std::round(((width - kGap) / 2) / kAspect)); }

    QList<QWidget *> m_tiles;
};

// The words added on each writing day as bars, the largest day full height; the tooltip of a
// bar names its day and words.
class PaceChart : public QWidget
{
public:
    explicit PaceChart(QList<WritingDay> days)
        : m_days(std::move(days))
    {
        setObjectName(QStringLiteral("statistics-pace-chart"));
        setFixedHeight(kPaceChartHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The largest day sets the scale. It stays 0 when no day added words, and barRect then
        // avoids dividing by it.
        for (const WritingDay &day : std::as_const(m_days))
            m_largest = std::max(m_largest, day.wordsAdded);
    }

    // The bar's rectangle, its height included (zero for a day that added nothing).
    QRectF barRect(qsizetype index) const
    {
        // Each day gets an equal share of the width, with 2 pixels left free at both sides of its
        // bar: 10 days on 300 pixels get 30 each, and the bar at index 2 starts at 62 and is 26
        // wide. A day with half the largest count is 36 of the 72 pixels high. The list must not
        // be empty here. The lower limit of zero keeps the width from going negative once a share
        // is under 4 pixels.
        const double share = double(width()) / double(m_days.size());
        const WritingDay &day = m_days.at(index);
        const double fraction = m_largest > 0 ? double(day.wordsAdded) / double(m_largest) : 0;
        const double h = fraction * height();
        return QRectF(index * share + 2, height() - h, std::max(0.0, share - 4), h);
    }
    static QString tooltipOf(const WritingDay &day)
    {
        // The month is padded to two digits and the day is not: 5 March begins with "5.03: ".
        return QString::number(day.day.day()) + u'.'
            + QStringLiteral("%1").arg(day.day.month(), 2, 10, QLatin1Char('0'))
            + QStringLiteral(": ") + wordsAdded(day.wordsAdded);
    }

protected:
    bool event(QEvent *event) override
    {
        // The text depends on the day under the pointer, so the tooltip is shown from the event
        // rather than set once on the widget. Returning true ends the handling here, and pointing
        // outside the days hides a tooltip still on view.
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const qsizetype index = dayAt(help->pos().x());
            if (index >= 0)
                QToolTip::showText(help->globalPos(), tooltipOf(m_days.at(index)), this);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (qsizetype i = 0; i < m_days.size(); ++i) {
            const WritingDay &day = m_days.at(i);
            const QRectF bar = barRect(i);
            // A day that only removed words has no height and is not drawn, yet its tooltip still
            // answers, because dayAt looks only at the horizontal position.
            if (bar.height() <= 0)
                continue;
            const bool wrote = day.wordsAdded > 0 || day.wordsRemoved > 0;
            painter.setBrush(wrote ? theme::kAccent : theme::kRule);
            // Rounded at the top only.
            const double r = std::min(3.0, std::min(bar.width(), bar.height()) / 2);
            // The outline runs up the left side, bends at both top corners with the corner itself
            // as the control point, and comes down the right side. The radius is at most half the
            // bar's smaller side, so the two bends cannot overlap: a bar 2 pixels high gets a
            // radius of 1.
            QPainterPath path;
            path.moveTo(bar.bottomLeft());
            path.lineTo(bar.left(), bar.top() + r);
            path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
            path.lineTo(bar.right() - r, bar.top());
            path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
            path.lineTo(bar.bottomRight());
            path.closeSubpath();
            painter.drawPath(path);
        }
    }

private:
    qsizetype dayAt(int x) const
    {
        // Also keeps the division below from having a zero width.
        if (m_days.isEmpty() || width() <= 0)
            return -1;
        // The inverse of the shares in barRect, with the gaps belonging to their day: x = 65 on
        // 300 pixels with 10 days gives 2.17, so index 2. The far edge, x = 300, gives 10, which
        // is out of range and becomes -1.
        const qsizetype index = qsizetype(double(x) * double(m_days.size()) / double(width()));
        return index >= 0 && index < m_days.size() ? index : -1;
    }

    QList<WritingDay> m_days;
    qint64 m_largest = 0;
};

// A chapter of "Баланс структуры": a click opens it.
class ChapterRow : public QWidget
{
public:
    ChapterRow(const ChapterStatistics &chapter, double share, std::function<void()> onOpen)
        : m_onOpen(std::move(onOpen))
    {
        setObjectName(QStringLiteral("statistics-chapter-") + chapter.id);
        // An empty callback makes the row plain text: no hand cursor here, and mouseReleaseEvent
        // ignores the click.
        if (m_onOpen)
            setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 3, 0, 3);
        row->setSpacing(8);
        auto *title = new MorvaneElidedLabel(chapter.title, 1);
        title->setFont(theme::interfaceFont(12));
        row->addWidget(title, 1);
        // Qt 6.4 cannot ask the font for tabular figures; the counts are right-aligned instead.
        auto *words = textLabel(groupedCount(chapter.words), 12, QFont::Normal,
            theme::kSecondaryText, QStringLiteral("statistics-chapter-words"));
        words->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(words);
        auto *bar = new ProgressBar(share, 4, 2, theme::kRule);
        // rebuild collects the bars by this name and the word labels by theirs, then pairs them
        // with chapters by position. Each row must therefore contain exactly one of each.
        bar->setObjectName(QStringLiteral("statistics-chapter-share"));
        // showNumbers uses the same 48 to turn a change of share into pixels; the two must stay
        // equal.
        bar->setFixedWidth(48);
        row->addWidget(bar, 0, Qt::AlignVCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_onOpen && event->button() == Qt::LeftButton
            && rect().contains(event->position().toPoint()))
            m_onOpen();
    }

private:
    std::function<void()> m_onOpen;
};

QString goalText(const ManuscriptStatistics &book)
{
    // The goal is written out in the text, so a change of kGoalCharacters has to be repeated here.
    return groupedCount(book.characters) + QStringLiteral(" из 720 000 знаков");
}

QString remainingText(const ManuscriptStatistics &book)
{
    const qint64 remaining = book.charactersRemaining();
    return QStringLiteral("Осталось ") + groupedCount(remaining) + u' '
        + russianPlural(
            remaining, QStringLiteral("знак"), QStringLiteral("знака"), QStringLiteral("знаков"))
        + QStringLiteral(" · прогноз приблизительный");
}

QString structureText(const ManuscriptStatistics &book)
{
    // The order follows the tile's caption; the number in the middle, captioned as scenes, is the
    // count of heading blocks.
    return QString::number(book.chapters.size()) + QStringLiteral(" · ")
        + QString::number(book.headings) + QStringLiteral(" · ") + QString::number(book.paragraphs);
}

QString readingText(const ManuscriptStatistics &book)
{
    return QString::number(book.readingMinutes()) + QStringLiteral(" мин");
}

void setLabelText(QWidget *root, const QString &key, const QString &text)
{
    // A label that is not in the panel is passed over, and an unchanged text is not set again,
    // which spares a needless layout and repaint.
    if (auto *label = root->findChild<QLabel *>(key); label && label->text() != text)
        label->setText(text);
}

// A titled box holding one section's body.
QWidget *sectionCard(const QString &title, const QString &key, QLayout *body)
{
    auto *card = new QWidget;
    card->setObjectName(key);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *heading = textLabel(title, 12, QFont::Bold);
    heading->setContentsMargins(2, 0, 0, 7);
    column->addWidget(heading);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("statistics-card-box"));
    // The selector names the box itself, so the border and background are not inherited by the
    // labels inside it.
    box->setStyleSheet(QStringLiteral("#statistics-card-box { background: %1; border: 1px solid %2;"
                                      " border-radius: 11px; }")
                           .arg(theme::kPaper.name(), theme::kBorder.name()));
    body->setContentsMargins(12, 12, 12, 12);
    // Callers fill the body before it has a parent; setting it on the box gives the box ownership
    // of the layout and of the widgets in it.
    box->setLayout(body);
    column->addWidget(box);
    return card;
}

QWidget *goalCard(const ManuscriptStatistics &book)
{
    auto *body = new QVBoxLayout;
    body->setSpacing(8);
    body->addWidget(textLabel(
        goalText(book), 12.5, QFont::Bold, theme::kInk, QStringLiteral("statistics-goal")));
    // Shows at most a full bar once the goal is passed, while the text above keeps counting.
    auto *bar = new ProgressBar(book.goalProgress(), 7, 5, kIconCircle);
    bar->setObjectName(QStringLiteral("statistics-goal-bar"));
    body->addWidget(bar);
    body->addWidget(textLabel(remainingText(book), 11, QFont::Normal, theme::kSecondaryText,
        QStringLiteral("statistics-goal-remaining")));
    return sectionCard(
        QStringLiteral("Цель рукописи"), QStringLiteral("statistics-goal-card"), body);
}

QWidget *paceCard(const QList<WritingDay> &days)
{
    auto *body = new QVBoxLayout;
    body->setSpacing(0);
    body->addWidget(textLabel(QStringLiteral("Новые слова по дням"), 12, QFont::DemiBold));
    body->addSpacing(10);
    // With no entries in the period a sentence takes the chart's place, and no summary is shown.
    if (days.isEmpty()) {
        body->addWidget(textLabel(QStringLiteral("История работы за этот период пока не записана."),
            11, QFont::Normal, theme::kSecondaryText, QStringLiteral("statistics-pace-empty")));
    } else {
        body->addWidget(new PaceChart(days));
        body->addSpacing(8);
        qint64 added = 0;
        for (const WritingDay &day : days)
            added += day.wordsAdded;
        // The number of dates that have history entries, not the length of the period: four days
        // of work within thirty count as 4.
        const qint64 count = days.size();
        auto *summary = textLabel(QStringLiteral("Добавлено за период · ") + wordsAdded(added)
                + QStringLiteral(" · ")
                + russianCount(count, QStringLiteral("рабочий день"), QStringLiteral("рабочих дня"),
                    QStringLiteral("рабочих дней")),
            11, QFont::Normal, theme::kSecondaryText, QStringLiteral("statistics-pace-summary"));
        summary->setWordWrap(true);
        body->addWidget(summary);
    }
    return sectionCard(QStringLiteral("Темп работы"), QStringLiteral("statistics-pace-card"), body);
}

QWidget *structureCard(
    const ManuscriptStatistics &book, const std::function<void(const QString &)> &onOpenChapter)
{
    auto *body = new QVBoxLayout;
    body->setSpacing(6);
    if (book.chapters.isEmpty()) {
        auto *hint = textLabel(QStringLiteral("Добавьте главы, чтобы увидеть баланс структуры."),
            12, QFont::Normal, theme::kSecondaryText, QStringLiteral("statistics-structure-empty"));
        hint->setWordWrap(true);
        body->addWidget(hint);
    }
    for (const ChapterStatistics &chapter : book.chapters) {
        // Left empty when the panel was given no callback, which makes the row unclickable.
        // Otherwise the callback and the id are copied into the lambda, because the click comes
        // long after this loop and its chapter reference are gone.
        std::function<void()> open;
        if (onOpenChapter)
            open = [onOpenChapter, id = chapter.id] { onOpenChapter(id); };
        // The number in the row counts words, while the bar shows the chapter's part of the book's
        // characters.
        body->addWidget(new ChapterRow(chapter, book.shareOf(chapter), std::move(open)));
    }
    return sectionCard(
        QStringLiteral("Баланс структуры"), QStringLiteral("statistics-structure-card"), body);
}

QWidget *publishingCard(const ManuscriptStatistics &book)
{
    auto *body = new QVBoxLayout;
    body->setSpacing(3);
    // The label takes all the spare width, which pushes the values to the right edge. Each key is
    // the name showNumbers uses to write a new value.
    const auto line = [body](const QString &label, const QString &value, const QString &key) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(textLabel(label, 12), 1);
        row->addWidget(textLabel(value, 12, QFont::DemiBold, theme::kInk, key));
        body->addLayout(row);
    };
    line(QStringLiteral("Знаков без пробелов"), groupedCount(book.charactersWithoutSpaces),
        QStringLiteral("statistics-without-spaces"));
    line(QStringLiteral("Машинописных страниц"), groupedCount(book.typescriptPages()),
        QStringLiteral("statistics-typescript-pages"));
    line(QStringLiteral("Время чтения"), readingText(book),
        QStringLiteral("statistics-reading-time"));
    body->addSpacing(5);
    auto *note = textLabel(
        QStringLiteral("Предполагаемый объём издания появится после выбора шаблона книги."), 11,
        QFont::Normal, theme::kSecondaryText);
    note->setWordWrap(true);
    body->addWidget(note);
    return sectionCard(QStringLiteral("Издательская статистика"),
        QStringLiteral("statistics-publishing-card"), body);
}

// In place of a section's figures while the book is still being read: they are not known, and
// none is shown as a zero.
QWidget *readingCard(const QString &title, const QString &key)
{
    // The card takes the same title and key as the section it stands in for, so the panel keeps
    // its shape; only the note has a name of its own, ending in "-reading".
    auto *body = new QVBoxLayout;
    auto *reading = textLabel(QStringLiteral("Главы книги ещё читаются: числа появятся, как только "
                                             "книга будет прочитана."),
        12, QFont::Normal, theme::kSecondaryText, key + QStringLiteral("-reading"));
    reading->setWordWrap(true);
    body->addWidget(reading);
    return sectionCard(title, key, body);
}

} // namespace

StatisticsPanel::StatisticsPanel(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_controller(new StatisticsController(this))
    , m_scroll(new QScrollArea)
    , m_rebuildTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("statistics-panel"));
    setAutoFillBackground(true);
    // A changed copy of the palette is set, so the other colour roles keep their values.
    QPalette look = palette();
    look.setColor(QPalette::Window, theme::kPaper);
    setPalette(look);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 18, 18, 14);
    headerRow->setSpacing(10);
    auto *badge = new QLabel;
    badge->setFixedSize(28, 28);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 14px;").arg(kIconCircle.name()));
    badge->setPixmap(
        morvaneIconPixmap(QStringLiteral("statistics"), theme::kAccent, 15, devicePixelRatioF()));
    headerRow->addWidget(badge);
    headerRow->addWidget(textLabel(QStringLiteral("Статистика"), 14, QFont::ExtraBold), 1);
    column->addWidget(header);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme::kBorder.name()));
    column->addWidget(divider);

    m_scroll->setObjectName(QStringLiteral("statistics-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area resizes the content to the viewport's width, so there is nothing to scroll
    // sideways and the horizontal bar can stay off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    MorvaneOverlayScrollBar::attach(*m_scroll);
    column->addWidget(m_scroll, 1);

    m_rebuildTimer->setObjectName(QStringLiteral("statistics-rebuild"));
    // One timer serves both kinds of change. Starting it with 0 for a chosen period restarts a
    // wait already running, so a pending recount is brought forward instead of a second one being
    // added.
    m_rebuildTimer->setSingleShot(true);
    connect(m_rebuildTimer, &QTimer::timeout, this, &StatisticsPanel::rebuild);
    // A chosen period shows at once.
    connect(
        m_controller, &StatisticsController::changed, this, [this] { m_rebuildTimer->start(0); });
    // Sources are optional: without them the panel counts an empty list and treats the book as
    // read, so it shows zeros rather than the reading notes.
    if (m_inputs.sources)
        connect(
            m_inputs.sources, &StatisticsSources::changed, this, &StatisticsPanel::scheduleRebuild);
    // Comes last, because it uses the timer, the controller and the scroll area prepared above.
    rebuild();
}

StatisticsPanel::~StatisticsPanel() = default;

// Several changes in one turn of the event loop are counted once; while the author types, the
// panel is made anew at most every kRecountInterval, so that a long book never slows the typing.
void StatisticsPanel::scheduleRebuild()
{
    // The waiting rebuild reads the sources only when it fires, so it will include this change
    // too. Restarting the timer instead would put the recount off for as long as the author keeps
    // typing.
    if (m_rebuildTimer->isActive())
        return;
    // Only the rest of the interval is waited out: with a third of it gone since the last rebuild,
    // two thirds remain. Once the whole interval has passed, the wait is 0 and the rebuild runs on
    // the next turn of the event loop.
    const qint64 since
        = m_lastRebuild.isValid() ? m_lastRebuild.elapsed() : kRecountInterval.count();
    m_rebuildTimer->start(std::max<qint64>(0, kRecountInterval.count() - since));
}

void StatisticsPanel::rebuild()
{
    // This run makes a pending one needless. The clock is restarted at the same point, so the
    // interval is measured from the start of one rebuild to the next.
    m_rebuildTimer->stop();
    m_lastRebuild.start();
    // Qt lists share their data until one is changed, so these copies are cheap; the entries are
    // kept below to compare with the next run.
    const QList<MorvaneDocument> documents
        = m_inputs.sources ? m_inputs.sources->documents() : QList<MorvaneDocument>();
    const QList<ProjectHistoryEntry> entries
        = m_inputs.sources ? m_inputs.sources->entries() : QList<ProjectHistoryEntry>();
    const bool read = !m_inputs.sources || m_inputs.sources->bookRead();
    // Every section covers the whole book; one count serves them all.
    const ManuscriptStatistics book = m_counter.count(documents);
    // The date is part of the comparison below: after midnight the periods cover other days, so
    // the whole content is made anew even if no entry was added.
    const QDate today = m_inputs.today ? m_inputs.today() : QDate::currentDate();
    const StatisticsPeriod period = m_controller->period();
    // Ids and titles alternate in one flat list, so a single comparison notices a chapter added,
    // removed, moved or renamed. Two chapters give four strings.
    QStringList chapters;
    chapters.reserve(book.chapters.size() * 2);
    for (const ChapterStatistics &chapter : book.chapters)
        chapters << chapter.id << chapter.title;
    // Only the numbers changed (the author typed): they are written into the panel as it is.
    if (m_scroll->widget() && period == m_shownPeriod && today == m_shownDay
        && entries == m_shownEntries && chapters == m_shownChapters && read == m_shownRead) {
        // While the book is still being read, the panel has ellipses and notes instead of figures,
        // so there is nothing to update.
        if (read)
            showNumbers(book);
        return;
    }
    // Records what the new content shows. The next run compares against these fields to choose
    // between a full rebuild and showNumbers, so they must change together with the content.
    m_shownRead = read;
    m_shownPeriod = period;
    m_shownDay = today;
    m_shownEntries = entries;
    m_shownChapters = chapters;
    m_shown = book;

    // Built completely before the old content is taken out, so the swap below happens in one step.
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 16);
    column->setSpacing(0);

    auto *pills = new QWidget;
    pills->setObjectName(QStringLiteral("statistics-periods"));
    auto *flow = new FlowLayout(3, 3, pills);
    flow->setContentsMargins(0, 0, 0, 0);
    const std::pair<StatisticsPeriod, std::pair<QString, QString>> periods[] = {
        { StatisticsPeriod::all, { QStringLiteral("Вся книга"), QStringLiteral("all") } },
        { StatisticsPeriod::thirtyDays,
            { QStringLiteral("30 дней"), QStringLiteral("thirty-days") } },
        { StatisticsPeriod::sevenDays, { QStringLiteral("7 дней"), QStringLiteral("seven-days") } },
        { StatisticsPeriod::today, { QStringLiteral("Сегодня"), QStringLiteral("today") } },
    };
    // Pressing the selected pill has no effect, because selectPeriod ignores the period already
    // set. Another choice leads through changed and the timer back to rebuild, where the differing
    // period forces new content.
    for (const auto &[choice, names] : periods) {
        StatisticsController *controller = m_controller;
        flow->addWidget(
            new PeriodPill(names.first, QStringLiteral("statistics-period-") + names.second,
                choice == period, [controller, choice] { controller->selectPeriod(choice); }));
    }
    column->addWidget(pills);
    column->addSpacing(14);

    // A figure not known yet reads as an ellipsis.
    const auto known
        = [read](const QString &figure) { return read ? figure : QStringLiteral("…"); };
    column->addWidget(new SummaryGrid({
        new StatTile(icons::kEdit, known(groupedCount(book.words)), QStringLiteral("Слов"),
            QStringLiteral("statistics-tile-words")),
        new StatTile(icons::kAlignLeft, known(groupedCount(book.characters)),
            QStringLiteral("Знаков с пробелами"), QStringLiteral("statistics-tile-characters")),
        new StatTile(icons::kPage, known(book.authorSheets()), QStringLiteral("Авторских листов"),
            QStringLiteral("statistics-tile-sheets")),
        new StatTile(icons::kBook, known(structureText(book)),
            QStringLiteral("Глав · сцен · абзацев"), QStringLiteral("statistics-tile-structure")),
    }));
    column->addSpacing(16);
    // The figures and the reading note are different widgets, so showNumbers could not turn one
    // into the other; that is why a change of the read flag counts as a difference above.
    column->addWidget(read
            ? goalCard(book)
            : readingCard(QStringLiteral("Цель рукописи"), QStringLiteral("statistics-goal-card")));
    column->addSpacing(12);
    // Not held back while the chapters are being read: it depends on the history entries, which
    // the sources receive separately.
    column->addWidget(paceCard(writingDaysFromHistory(entries, period, today)));
    column->addSpacing(12);
    column->addWidget(read ? structureCard(book, m_inputs.onOpenChapter)
                           : readingCard(QStringLiteral("Баланс структуры"),
                               QStringLiteral("statistics-structure-card")));
    column->addSpacing(12);
    column->addWidget(read ? publishingCard(book)
                           : readingCard(QStringLiteral("Издательская статистика"),
                               QStringLiteral("statistics-publishing-card")));
    column->addStretch(1);

    // Read before the old content is taken out, because the scroll bar's range follows the content
    // and its value would be lost with it.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The pill or row whose click led here goes once its handler has returned.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(content);
    // The new content is laid out now, so that the place the author scrolled to is kept.
    content->layout()->activate();
    // The scroll bar limits a value to its range, so the content needs its full height before the
    // old position is restored. With a viewport of 600 and content of 1,500 the range ends at 900
    // and a position of 700 survives; shorter content moves the view to its end.
    content->resize(m_scroll->viewport()->width(),
        std::max(m_scroll->viewport()->height(), content->sizeHint().height()));
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // Rows are created in chapter order, so the label and the bar at index i belong to chapter i.
    // Gathering them once spares a search by name for each chapter at every recount.
    m_chapterWords = content->findChildren<QLabel *>(QStringLiteral("statistics-chapter-words"));
    m_chapterShares = content->findChildren<QWidget *>(QStringLiteral("statistics-chapter-share"));
}

// The same sections with other numbers: only the labels and bars whose figure changed are
// touched, so a keystroke's recount costs the chapter it changed, not a panel of every chapter.
void StatisticsPanel::showNumbers(const ManuscriptStatistics &book)
{
    QWidget *content = m_scroll->widget();
    // Figures are grouped by the total they are derived from, so each group is skipped as a whole
    // when its total stands still. The reading time depends on words alone.
    if (book.words != m_shown.words) {
        setTileValue(QStringLiteral("statistics-tile-words"), QStringLiteral("Слов"),
            groupedCount(book.words));
        setLabelText(content, QStringLiteral("statistics-reading-time"), readingText(book));
    }
    if (book.characters != m_shown.characters) {
        setTileValue(QStringLiteral("statistics-tile-characters"),
            QStringLiteral("Знаков с пробелами"), groupedCount(book.characters));
        // Sheets, goal, remainder and typescript pages are all derived from the characters, so
        // they are refreshed together.
        setTileValue(QStringLiteral("statistics-tile-sheets"), QStringLiteral("Авторских листов"),
            book.authorSheets());
        setLabelText(content, QStringLiteral("statistics-goal"), goalText(book));
        setLabelText(content, QStringLiteral("statistics-goal-remaining"), remainingText(book));
        // ProgressBar has no Q_OBJECT of its own, so the lookup tells it from other widgets only
        // by name; the name must stay with a ProgressBar.
        if (auto *bar = content->findChild<ProgressBar *>(QStringLiteral("statistics-goal-bar")))
            bar->setValue(book.goalProgress());
        setLabelText(content, QStringLiteral("statistics-typescript-pages"),
            groupedCount(book.typescriptPages()));
    }
    // The number of chapters needs no test: rebuild comes here only when their ids and titles are
    // unchanged.
    if (book.headings != m_shown.headings || book.paragraphs != m_shown.paragraphs)
        setTileValue(QStringLiteral("statistics-tile-structure"),
            QStringLiteral("Глав · сцен · абзацев"), structureText(book));
    if (book.charactersWithoutSpaces != m_shown.charactersWithoutSpaces)
        setLabelText(content, QStringLiteral("statistics-without-spaces"),
            groupedCount(book.charactersWithoutSpaces));
    // A bar 48 pixels wide is given a new share only when it moves by a hundredth of a pixel.
    for (qsizetype i = 0; i < book.chapters.size() && i < m_chapterWords.size(); ++i) {
        // For the same reason m_shown.chapters lists the same chapters in the same order, and one
        // index serves the old counts, the new ones and both widget lists.
        const ChapterStatistics &chapter = book.chapters.at(i);
        if (chapter.words != m_shown.chapters.at(i).words)
            m_chapterWords.at(i)->setText(groupedCount(chapter.words));
        // The cast rests on the object name, which only the ProgressBar of a ChapterRow is given.
        auto *bar = static_cast<ProgressBar *>(m_chapterShares.at(i));
        // Typing in one chapter shifts the share of the others as well, so without a threshold
        // nearly every bar would be repainted. From 0.2500 to 0.2503 is 0.0144 pixels and is
        // drawn; to 0.2501 is 0.0048 and is left. The comparison is with the bar's own value, so
        // small steps add up until they pass the limit.
        if (const double share = book.shareOf(chapter); std::abs(share - bar->value()) * 48 >= 0.01)
            bar->setValue(share);
    }
    // Replaced last, since the comparisons above need the previous numbers.
    m_shown = book;
}

void StatisticsPanel::setTileValue(const QString &key, const QString &label, const QString &value)
{
    QWidget *content = m_scroll->widget();
    auto *tile = content->findChild<QWidget *>(key);
    // Nothing is written if the tile is not in the current content.
    if (!tile)
        return;
    // Updated along with the visible text, so that a screen reader does not go on announcing the
    // old figure.
    tile->setAccessibleName(label + QStringLiteral(": ") + value);
    if (auto *shown = tile->findChild<MorvaneElidedLabel *>(key + QStringLiteral("-value")))
        shown->setText(value);
}

} // namespace morvane
