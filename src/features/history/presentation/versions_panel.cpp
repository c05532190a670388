/*
 * Shows the history of the text as a panel: a lasting header over a body that is an error, a
 * spinner or a scrolling list. New inputs go to rebuildBody(), which picks the body and hands them
 * on to the list; the list remakes its head, works out where each row lies and creates tiles for
 * the rows near the viewport. Scrolling and resizing reuse those row offsets. Clicks leave through
 * callbacks in the inputs, and such a callback may replace the inputs while its click is still
 * being delivered, so discarded widgets are hidden at once and deleted later.
 */
#include "features/history/presentation/versions_panel.h"

#include "core/text/russian_dates.h"
#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_icon_button.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_theme.h"
#include "features/history/domain/history_wording.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace morvane {

// Compares calendar days in the zone of `now`, not hours passed. With `now` at 00:30 on 10 March
// in UTC+3, a moment at 20:50 UTC on 9 March is 23:50 local time and reads "Вчера, 23:50", though
// it was 40 minutes ago. Any day but today and yesterday, a later one included, gets its day and
// month.
QString formatHistoryMoment(const UtcTime &time, const QDateTime &now)
{
    const QDateTime local = time.toDateTime().toTimeZone(now.timeZone());
    const QString clock = local.toString(QStringLiteral("HH:mm"));
    const QDate today = now.date();
    if (local.date() == today)
        return QStringLiteral("Сегодня, ") + clock;
    if (local.date() == today.addDays(-1))
        return QStringLiteral("Вчера, ") + clock;
    return russianDayAndMonth(local.date()) + QStringLiteral(", ") + clock;
}

// Takes the system's clock and zone, so the day and the hour shown are the author's local ones.
QString formatHistoryMoment(const UtcTime &time)
{
    return formatHistoryMoment(time, QDateTime::currentDateTime().toTimeZone(
                                         QTimeZone::systemTimeZone()));
}

namespace {

// The tile paddings, the icon box and its gap serve twice: in the tile's layout and in the sums of
// titleLinesFor() and heightFor(), which size a tile before it exists. Changing a layout value
// without those sums would cut titles short or leave gaps.
constexpr int kSideMargin = 14;
constexpr int kTilePaddingH = 10;
constexpr int kTilePaddingV = 9;
constexpr int kIconBox = 28;
constexpr int kIconGap = 10;
constexpr int kTileGap = 6;
constexpr int kTileRadius = 9;
constexpr int kTitleLines = 2;
constexpr int kSubtitleGap = 2;
constexpr int kSaveButtonHeight = 34;
constexpr int kHoverMs = 140;
// Tiles this far above and below the visible part exist already, so a scroll shows no gap.
constexpr int kBuildMargin = 400;

const QColor kCurrentTint(0xEA, 0xF1, 0xFE);
const QColor kCurrentBorder(0xC9, 0xDA, 0xFC);
const QColor kPanelBackground(0xFA, 0xF8, 0xF4);
const QColor kAddedChipFill(0xE3, 0xF3, 0xE9);
const QColor kRemovedChipFill(0xFB, 0xE7, 0xE7);
const QColor kRemovedChipText(0xA3, 0x2B, 0x24);

// Used both to draw the title and to measure it, so that the line count worked out in advance
// matches what the tile shows.
QFont titleFont()
{
    return theme::interfaceFont(13, QFont::DemiBold);
}

QFont subtitleFont()
{
    return theme::interfaceFont(11.5);
}

QLabel *chip(const QString &text, const QString &tooltip, const QColor &fill, const QColor &ink)
{
    QLabel *label = theme::styledLabel(text, theme::interfaceFont(11, QFont::DemiBold), ink);
    label->setToolTip(tooltip);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; "
                                        "padding: 1px 6px; }")
                             .arg(fill.name()));
    return label;
}

// Out of sight and out of reach of its keys at once, deleted once the event in hand is over: the
// widget may be the very button whose press is being delivered (opening a version rebuilds the
// list).
void discardLater(QWidget *widget)
{
    // Lets callers pass a head or body that does not exist yet, as on the first build.
    if (!widget)
        return;
    widget->hide();
    widget->setObjectName(QString());
    // Searches the whole subtree, so the names inside go too. Until the deferred deletion the old
    // widgets are still in the tree, and a lookup for "versions-save" could otherwise find the old
    // button beside its replacement.
    for (QObject *child : widget->findChildren<QObject *>())
        child->setObjectName(QString());
    widget->deleteLater();
}

enum class TileKind { current, version, snapshot };

// What a tile shows, detached from its source, so that the current text, which has no history
// entry, and the entries go through the same tile.
struct TileContent
{
    // Names the outer widget, while `openKey` names the button inside it, so the tile and its
    // click target can be found separately.
    QString key;
    QString openKey;
    TileKind kind = TileKind::snapshot;
    QString title;
    // Unset hides the subtitle; a set but empty string leaves the label in place, blank.
    std::optional<QString> subtitle;
    int wordsAdded = 0;
    int wordsRemoved = 0;
    // One or two; the list knows the width the title has.
    int titleLines = 1;
};

// One history state: the whole tile is one button that opens its changes.
class VersionTile : public QAbstractButton
{
public:
    VersionTile(const TileContent &content, QWidget *parent)
        : QAbstractButton(parent)
        , m_current(content.kind == TileKind::current)
        , m_hover(new QVariantAnimation(this))
    {
        setObjectName(content.openKey);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(content.title + QStringLiteral(". ") + content.subtitle.value_or(QString())
                          + QStringLiteral(". Посмотреть изменения"));
        m_hover->setDuration(kHoverMs);
        // The animation itself holds the strength of the hover. paintEvent() reads its current
        // value, so a step needs nothing more than a repaint.
        connect(m_hover, &QVariantAnimation::valueChanged, this, [this] { update(); });

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kTilePaddingH, kTilePaddingV, kTilePaddingH, kTilePaddingV);
        row->setSpacing(kIconGap);
        auto *glyph = new QLabel;
        glyph->setFixedSize(kIconBox, kIconBox);
        glyph->setAlignment(Qt::AlignCenter);
        const QColor ink = m_current ? theme::kAccent : theme::kSecondaryText;
        glyph->setPixmap(morvaneIconPixmap(iconOf(content.kind), ink, 15, devicePixelRatioF()));
        glyph->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;")
                                 .arg((m_current ? QColor(0xD8, 0xE6, 0xFD) : theme::kMutedNeutral)
                                          .name()));
        row->addWidget(glyph, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(kSubtitleGap);
        auto *title = new MorvaneElidedLabel(content.title, kTitleLines);
        title->setObjectName(QStringLiteral("version-title"));
        title->setFont(titleFont());
        // Fixed from the line count the list worked out. The count has to come from the same
        // measuring as the tile's height, or a second line would not fit or would leave an empty
        // one.
        title->setFixedHeight(QFontMetrics(titleFont()).lineSpacing() * content.titleLines);
        texts->addWidget(title);
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        QLabel *subtitle = theme::styledLabel(content.subtitle.value_or(QString()), subtitleFont(),
                                      theme::kSecondaryText);
        subtitle->setObjectName(QStringLiteral("version-subtitle"));
        subtitle->setVisible(content.subtitle.has_value());
        line->addWidget(subtitle, 1);
        // A count of zero makes no chip: 12 words added and none removed show the added chip
        // alone.
        if (content.wordsAdded > 0) {
            QLabel *added = chip(history_wording::addedChip(content.wordsAdded),
                                 history_wording::addedTooltip(content.wordsAdded),
                                 kAddedChipFill, theme::kChangeAdded);
            added->setObjectName(QStringLiteral("versions-chip-added"));
            line->addWidget(added);
        }
        if (content.wordsRemoved > 0) {
            QLabel *removed = chip(history_wording::removedChip(content.wordsRemoved),
                                   history_wording::removedTooltip(content.wordsRemoved),
                                   kRemovedChipFill, kRemovedChipText);
            removed->setObjectName(QStringLiteral("versions-chip-removed"));
            line->addWidget(removed);
        }
        texts->addLayout(line);
        row->addLayout(texts, 1);
    }

    // The lines the title takes at the tile's `width`: a second one only when it needs one. A
    // title too short to reach the edge even in its widest letters is not measured.
    static int titleLinesFor(const QString &title, int width)
    {
        // Local to the function, so it is made on the first call, when the application object that
        // fonts need already exists, and not again for each title.
        static const QFontMetrics titleMetrics(titleFont());
        // What is left for the title beside the icon: a tile 272 wide leaves 272 - 20 - 28 - 10 =
        // 214.
        const int textWidth = width - 2 * kTilePaddingH - kIconBox - kIconGap;
        // A cheap bound that spares most short titles the measuring. If the widest letter takes
        // 16, then 13 letters need at most 208 and fit in 214 for certain, while 14 could need 224
        // and are measured.
        const bool surelyOneLine = title.size() * qsizetype(titleMetrics.maxWidth()) <= textWidth;
        // A line break in the title asks for the second line however short the text is.
        const bool twoLines = title.contains(u'\n')
            || (!surelyOneLine && titleMetrics.horizontalAdvance(title) > textWidth);
        return twoLines ? kTitleLines : 1;
    }
    // Has to agree with the layout made in the constructor, because the list places rows by this
    // height before their tiles exist.
    static int heightFor(int titleLines)
    {
        static const QFontMetrics titleMetrics(titleFont());
        static const QFontMetrics subtitleMetrics(subtitleFont());
        // The subtitle row counts for at least 20. With line heights of 16 for the title and 14
        // for the subtitle, one title line gives 16 + 2 + 20 = 38 and a tile of 18 + 38 = 56; two
        // lines give 54 and a tile of 72.
        const int text = titleMetrics.lineSpacing() * titleLines + kSubtitleGap
            + std::max(subtitleMetrics.lineSpacing(), 20);
        return 2 * kTilePaddingV + std::max(kIconBox, text);
    }

    // Does not decide the height of the tiles in the list, which are placed by the list's own
    // offsets.
    QSize sizeHint() const override { return {240, 56}; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        animateHover(1.0);
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        animateHover(0.0);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen one pixel wide is centred on its path, so the half pixel inset keeps the whole
        // outline inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_current) {
            painter.setPen(kCurrentBorder);
            painter.setBrush(kCurrentTint);
            painter.drawRoundedRect(box, kTileRadius, kTileRadius);
        } else {
            // Before the first hover the animation has no value, which counts as no hover.
            const double hover = m_hover->currentValue().isValid()
                ? m_hover->currentValue().toDouble()
                : 0.0;
            QColor fill = theme::kHoverFill;
            // The hover strength becomes the opacity of the tint, in place of whatever alpha the
            // colour has. The tint is laid over the paper drawn first, so at 0.5 the tile is
            // halfway between the two.
            fill.setAlphaF(float(hover));
            QColor border = theme::kRule;
            painter.setPen(border);
            painter.setBrush(QColor(theme::kPaper));
            painter.drawRoundedRect(box, kTileRadius, kTileRadius);
            if (hover > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawRoundedRect(box, kTileRadius, kTileRadius);
            }
        }
        // Drawn last, over either look. The ring is inset by one and its radius is one smaller, so
        // its corners run parallel to the outline. The tile takes focus from Tab and not from a
        // click, so a click brings up no ring.
        if (hasFocus()) {
            painter.setPen(QPen(theme::kAccent, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), kTileRadius - 1, kTileRadius - 1);
        }
    }

private:
    // A snapshot leaves the switch for the return after it. There is no default case, so a
    // compiler that checks switches over enums can point out a kind added later.
    static QString iconOf(TileKind kind)
    {
        switch (kind) {
        case TileKind::current:
            return icons::kEdit;
        case TileKind::version:
            return icons::kMilestone;
        case TileKind::snapshot:
            break;
        }
        return icons::kHistory;
    }

    // Starts from the strength reached so far, so a pointer that leaves at 0.4 fades from 0.4 to 0
    // without a jump. On the first run there is no value yet, and the opposite of the target
    // serves: entering starts at 0. The current text's tile has a fixed look and takes no part.
    void animateHover(double target)
    {
        if (m_current)
            return;
        // Read before the start and end are set, since changing those can make the animation
        // recompute its current value.
        const QVariant now = m_hover->currentValue();
        m_hover->stop();
        m_hover->setStartValue(now.isValid() ? now.toDouble() : 1.0 - target);
        m_hover->setEndValue(target);
        m_hover->start();
    }

    bool m_current;
    QVariantAnimation *m_hover;
};

// Leaves `titleLines` at 1; the list fills it in, because it depends on the width.
TileContent contentOf(const ProjectHistoryEntry &entry, const QDateTime &now)
{
    TileContent content;
    content.key = QStringLiteral("versions-tile-") + entry.id();
    content.openKey = QStringLiteral("versions-open-") + entry.id();
    // The same optional decides the kind and the title: a named version shows its name and the
    // milestone icon, any other entry its own title and the history icon.
    content.kind = entry.version() ? TileKind::version : TileKind::snapshot;
    content.title = entry.version().value_or(entry.title());
    content.subtitle = formatHistoryMoment(entry.occurredAt(), now);
    content.wordsAdded = entry.wordsAdded();
    content.wordsRemoved = entry.wordsRemoved();
    return content;
}

// A tile with its element key around the button.
QWidget *tileWidget(const TileContent &content, const std::function<void()> &open, QWidget *parent)
{
    auto *tile = new QWidget(parent);
    tile->setObjectName(content.key);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new VersionTile(content, tile);
    layout->addWidget(button);
    // `open` is held as a copy, so it stays valid when the call it makes replaces the list's
    // inputs. The outer tile is the context, so the connection ends with it.
    QObject::connect(button, &QAbstractButton::clicked, tile, [open] {
        if (open)
            open();
    });
    return tile;
}

// A spinner for the first load.
class BusyIndicator : public QWidget
{
public:
    BusyIndicator()
    {
        setObjectName(QStringLiteral("versions-panel-loading"));
        setFixedSize(28, 28);
        auto *timer = new QTimer(this);
        timer->setInterval(16);
        connect(timer, &QTimer::timeout, this, [this] {
            // Six degrees every 16 ms are 60 steps a turn, a little under a second. The remainder
            // keeps the angle from growing without end.
            m_angle = (m_angle + 6) % 360;
            update();
        });
        timer->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::kAccent, 2.5, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock, so the
        // minus sign turns the spinner clockwise: at an angle of 90 the arc starts at six o'clock.
        // It spans three quarters of the circle.
        painter.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

// The button keeps the `retry` given here and has no way to take another, which is why
// rebuildBody() makes this body anew for each set of inputs with an error.
QWidget *errorBody(const std::function<void()> &retry)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("versions-panel-error"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(8);
    column->addStretch(1);
    QLabel *title = theme::styledLabel(QStringLiteral("Не удалось прочитать историю"),
                               theme::interfaceFont(14, QFont::Bold), theme::kInk);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *text = theme::styledLabel(QStringLiteral("Текст не изменён — с ним ничего не случилось. "
                                             "Попробуйте открыть версии ещё раз."),
                              theme::interfaceFont(12.5), theme::kSecondaryText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *again = new QPushButton(QStringLiteral("Повторить"));
    again->setObjectName(QStringLiteral("versions-panel-retry"));
    theme::applyButtonLook(*again, theme::ButtonLook::outlined);
    QObject::connect(again, &QPushButton::clicked, body, [retry] {
        if (retry)
            retry();
    });
    column->addSpacing(6);
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

QWidget *loadingBody()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->addStretch(1);
    column->addWidget(new BusyIndicator, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

} // namespace

// The list: the current text, the save button and the caption at its head, built whole; below
// them the tiles, of which only those near the viewport exist.
class VersionsList : public QScrollArea
{
public:
    VersionsList()
        : m_content(new QWidget)
    {
        setObjectName(QStringLiteral("versions-panel-list"));
        // A click in the list must not take the keyboard from the text being written; the
        // tiles are reached with Tab, the list scrolls with the wheel.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // relayout() sizes the content itself. A resizable widget would be fitted by the scroll
        // area instead, against the height summed from the rows.
        setWidgetResizable(false);
        viewport()->setAutoFillBackground(false);
        m_content->setAutoFillBackground(false);
        setWidget(m_content);
        MorvaneOverlayScrollBar::attach(*this);
        // A scroll changes which rows are near the viewport but not where they lie, so building is
        // enough and nothing is measured again.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisible(); });
    }

    // Replaces the content whole, since tiles are known by index and an index may now mean another
    // entry. The entries and the callback are stored before makeHead(), which reads both. The
    // scroll bar is not reset here, so a refresh keeps its place as far as the new height allows.
    void setInputs(const VersionsPanelInputs &inputs)
    {
        m_open = inputs.open;
        // Fixed once for each set of inputs, so a tile built later during a scroll judges "today"
        // by the same moment as those already there.
        m_now = inputs.now.value_or(
            QDateTime::currentDateTime().toTimeZone(QTimeZone::systemTimeZone()));
        m_entries = inputs.entries;
        for (QWidget *tile : std::as_const(m_tiles))
            discardLater(tile);
        m_tiles.clear();
        discardLater(m_head);
        m_head = makeHead(inputs);
        // No viewport has this width, so relayout() measures everything anew even if the width is
        // the same as before.
        m_laidOutWidth = -1;
        relayout();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base class goes first, so that it has dealt with the new size before rows are picked
        // from the scroll bar's value.
        QScrollArea::resizeEvent(event);
        relayout();
    }

private:
    // Made anew for each set of inputs as a child of the content, above the tiles. It also sets
    // m_currentTile, which relayout() needs in order to fix that tile's height.
    QWidget *makeHead(const VersionsPanelInputs &inputs)
    {
        auto *head = new QWidget(m_content);
        auto *column = new QVBoxLayout(head);
        column->setContentsMargins(kSideMargin, 14, kSideMargin, 0);
        column->setSpacing(0);
        TileContent now;
        now.key = QStringLiteral("versions-now");
        now.openKey = QStringLiteral("versions-open-now");
        now.kind = TileKind::current;
        now.title = QStringLiteral("Текущий текст");
        now.subtitle = inputs.nowSubtitle;
        const auto open = m_open;
        // An empty optional stands for the current text; the tiles of the list pass their entry
        // instead.
        QWidget *current = tileWidget(now, [open] {
            if (open)
                open(std::nullopt);
        }, head);
        column->addWidget(current);
        m_currentTile = current;
        column->addSpacing(10);
        auto *save = new QPushButton(QStringLiteral("Запомнить версию"));
        save->setObjectName(QStringLiteral("versions-save"));
        save->setIcon(QIcon(morvaneIconPixmap(icons::kMilestone, theme::kLinkText, 15,
                                              devicePixelRatioF())));
        theme::applyButtonLook(*save, theme::ButtonLook::outlined, kSaveButtonHeight);
        save->setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard with the text, so that the author types on once the
        // version is saved; the button is still reached with Tab.
        save->setFocusPolicy(Qt::TabFocus);
        const auto saveVersion = inputs.saveVersion;
        connect(save, &QPushButton::clicked, head, [saveVersion] {
            if (saveVersion)
                saveVersion();
        });
        column->addWidget(save);
        column->addSpacing(22);
        QFont captionFont = theme::interfaceFont(10.5, QFont::Bold);
        captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        if (m_entries.isEmpty()) {
            QLabel *caption = theme::styledLabel(QStringLiteral("ПРЕДЫДУЩИХ ВЕРСИЙ ПОКА НЕТ"), captionFont,
                                         theme::kHint);
            caption->setObjectName(QStringLiteral("versions-empty-caption"));
            column->addWidget(caption);
            column->addSpacing(8);
            QLabel *text = theme::styledLabel(
                QStringLiteral("Morvane сохраняет текст автоматически. Нажмите «Запомнить версию», "
                               "когда захотите отметить важный момент в работе."),
                theme::interfaceFont(12.5), theme::kSecondaryText);
            text->setObjectName(QStringLiteral("versions-empty-text"));
            text->setWordWrap(true);
            column->addWidget(text);
            column->addSpacing(16);
        } else {
            QLabel *caption
                = theme::styledLabel(QStringLiteral("ПРЕДЫДУЩИЕ ВЕРСИИ"), captionFont, theme::kHint);
            caption->setObjectName(QStringLiteral("versions-caption"));
            column->addWidget(caption);
            column->addSpacing(8);
        }
        // A child added to a parent that is already visible stays hidden until it is shown, and
        // after the first time the content usually is visible.
        head->show();
        return head;
    }

    // Measures for a new width, then builds the rows in view. A change of height alone skips the
    // measuring and just adds or drops rows at the edge.
    void relayout()
    {
        const int width = viewport()->width();
        // A resize can arrive before the first inputs, when there is no head, or while the
        // viewport has no width; the next call does the work then.
        if (!m_head || width <= 0)
            return;
        if (width != m_laidOutWidth) {
            m_laidOutWidth = width;
            // Their widths and heights belong to the old width, so none can be kept.
            for (QWidget *tile : std::as_const(m_tiles))
                discardLater(tile);
            m_tiles.clear();
            const int tileWidth = width - 2 * kSideMargin;
            // The current tile's title is one short line.
            m_currentTile->setFixedHeight(VersionTile::heightFor(1));
            // Asked after the current tile's height is fixed, because that height is part of the
            // head's.
            const int headHeight = m_head->layout()->totalHeightForWidth(width);
            m_head->setGeometry(0, 0, width, headHeight);
            // One more than the entries, so that each row's end can be read from the next offset.
            // With a head of 200 and tiles of 56 and 72 the offsets are 200, 262 and 340, and the
            // first tile's height comes back as 262 - 200 - 6 = 56.
            m_offsets.resize(m_entries.size() + 1);
            // Automatic snapshots share a handful of titles: each is measured once a width.
            m_titleLines.clear();
            int y = headHeight;
            for (qsizetype i = 0; i < m_entries.size(); ++i) {
                m_offsets[i] = y;
                const ProjectHistoryEntry &entry = m_entries.at(i);
                const QString &title = entry.version() ? *entry.version() : entry.title();
                auto lines = m_titleLines.constFind(title);
                if (lines == m_titleLines.cend())
                    lines = m_titleLines.insert(title, VersionTile::titleLinesFor(title, tileWidth));
                y += VersionTile::heightFor(*lines) + kTileGap;
            }
            m_offsets[m_entries.size()] = y;
            // Can change the scroll range, move the scroll value and so run buildVisible() at
            // once. The offsets therefore have to be complete, and the old tiles gone, before this
            // line.
            m_content->resize(width, y + 16);
        }
        buildVisible();
    }

    // Brings the existing tiles in line with the scroll position. It relies on offsets that match
    // m_entries and rise from row to row, as relayout() leaves them.
    void buildVisible()
    {
        if (m_entries.isEmpty() || m_laidOutWidth <= 0)
            return;
        // With the list scrolled to 1000 in a viewport 600 high, rows between 600 and 2000 are
        // kept.
        const int top = verticalScrollBar()->value() - kBuildMargin;
        const int bottom = verticalScrollBar()->value() + viewport()->height() + kBuildMargin;
        // The first tile that ends below `top`, then every one that starts above `bottom`.
        const auto firstEnd = std::upper_bound(m_offsets.begin() + 1, m_offsets.end(), top);
        // The search runs over the rows' ends, hence the step back by one. With offsets 200, 262,
        // 340 and `top` at 265, the first end beyond it is 340 at index 2, so row 1 is first. If
        // no end lies beyond `top`, the result equals the number of entries and no row is built.
        const qsizetype first = std::distance(m_offsets.begin(), firstEnd) - 1;
        qsizetype last = first;
        while (last < m_entries.size() && m_offsets[last] < bottom)
            ++last;
        // Rows still in range keep their widget, and with it their focus and hover. erase()
        // returns the next position, so the iterator moves on by itself just when nothing was
        // erased.
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            if (it.key() < first || it.key() >= last) {
                discardLater(it.value());
                it = m_tiles.erase(it);
            } else {
                ++it;
            }
        }
        const int tileWidth = m_laidOutWidth - 2 * kSideMargin;
        for (qsizetype i = first; i < last; ++i) {
            if (m_tiles.contains(i))
                continue;
            const ProjectHistoryEntry entry = m_entries.at(i);
            const auto open = m_open;
            TileContent content = contentOf(entry, m_now);
            // Looked up under the title contentOf() chose. relayout() stores the counts by the
            // same choice, version name first; if the two differed, a long title would fall back
            // to one line in a row two lines high.
            content.titleLines = m_titleLines.value(content.title, 1);
            // The entry is captured as a copy, so a click reports the entry its tile shows and
            // does not reach back into m_entries by index.
            QWidget *tile = tileWidget(content, [open, entry] {
                if (open)
                    open(entry);
            }, m_content);
            tile->setGeometry(kSideMargin, m_offsets[i], tileWidth,
                              m_offsets[i + 1] - m_offsets[i] - kTileGap);
            tile->show();
            m_tiles.insert(i, tile);
        }
    }

    // Parent of the head and the tiles; it belongs to the scroll area once setWidget() has taken
    // it.
    QWidget *m_content;
    QWidget *m_head = nullptr;
    // Sits inside m_head and is replaced along with it, so it is valid whenever m_head is.
    QWidget *m_currentTile = nullptr;
    QList<ProjectHistoryEntry> m_entries;
    std::function<void(const std::optional<ProjectHistoryEntry> &)> m_open;
    QDateTime m_now;
    // The top of each tile, and the end of the list last.
    QList<int> m_offsets;
    // The tiles that exist now, by index in m_entries. The indices hold for one set of entries, so
    // setInputs() empties this.
    QHash<qsizetype, QWidget *> m_tiles;
    // Holds for the width in m_laidOutWidth alone, and is cleared when that changes.
    QHash<QString, int> m_titleLines;
    // The width the offsets were worked out for; -1 until the first layout and again after new
    // inputs.
    int m_laidOutWidth = -1;
};

// The header is built once and stays for the panel's life. The body is added to the end of the
// column, so rebuildBody() comes after the header and the divider.
VersionsPanel::VersionsPanel(VersionsPanelInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("versions-panel"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 18, 12, 14);
    header->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    QLabel *title = theme::styledLabel(QStringLiteral("История текста"),
                               theme::interfaceFont(15, QFont::Bold), theme::kInk);
    titles->addWidget(title);
    QLabel *subtitle = theme::styledLabel(QStringLiteral("Выберите версию, чтобы увидеть её изменения"),
                                  theme::interfaceFont(12), theme::kSecondaryText);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    MorvaneIconButton::Inputs closeInputs;
    closeInputs.key = QStringLiteral("versions-panel-close");
    closeInputs.icon = icons::kClose;
    closeInputs.label = QStringLiteral("Закрыть историю");
    // Reads the callback from m_inputs at the press, so a later setInputs() takes effect although
    // the header is not rebuilt.
    closeInputs.onPressed = [this] {
        if (m_inputs.close)
            m_inputs.close();
    };
    auto *close = new MorvaneIconButton(std::move(closeInputs));
    header->addWidget(close, 0, Qt::AlignTop);
    m_column->addLayout(header);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme::kBorder.name()));
    m_column->addWidget(divider);
    rebuildBody();
}

void VersionsPanel::setInputs(VersionsPanelInputs inputs)
{
    m_inputs = std::move(inputs);
    rebuildBody();
}

// An error wins over everything, entries included. Loading shows the spinner just while there is
// nothing to list: a reload with 12 entries at hand keeps the list on screen.
void VersionsPanel::rebuildBody()
{
    Body wanted = Body::list;
    if (m_inputs.error)
        wanted = Body::error;
    else if (m_inputs.loading && m_inputs.entries.isEmpty())
        wanted = Body::loading;
    // A body of the same kind is kept, so a refresh does not replace the list widget or restart
    // the spinner. The error is the exception, because its button is bound to the `retry` of the
    // inputs it was built from.
    if (wanted != m_shown || wanted == Body::error) {
        discardLater(m_body);
        // Points at the body just given up if that was the list, so it is cleared before anything
        // can use it and set again in the list's branch.
        m_list = nullptr;
        switch (wanted) {
        case Body::error:
            m_body = errorBody(m_inputs.retry);
            break;
        case Body::loading:
            m_body = loadingBody();
            break;
        case Body::list:
        // Never wanted here, as the choice above starts from the list; it shares the branch so
        // that the switch covers each value.
        case Body::none:
            m_list = new VersionsList;
            m_body = m_list;
            break;
        }
        m_shown = wanted;
        // The old body may still be in the column at this point, but it is hidden, and a layout
        // gives hidden widgets no room.
        m_column->addWidget(m_body, 1);
    }
    // Runs for a kept list and for a new one, which has neither head nor rows until now.
    if (m_list)
        m_list->setInputs(m_inputs);
}

void VersionsPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kPanelBackground);
}

} // namespace morvane
