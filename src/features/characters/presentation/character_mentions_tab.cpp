/*
 * Lists a character's mentions grouped by chapter and makes their tiles in portions as the reader
 * scrolls. rebuild() takes the mentions from the service's index, orders them by chapter and
 * resets the progress fields; showMore() then goes on from m_shown until the tiles reach the
 * wanted depth. Scrolling and resizing both lead there through showMoreWhenNearEnd(). When the
 * last tile is made, a summary closes the list and m_complete stops further work.
 */
#include "features/characters/presentation/character_mentions_tab.h"

#include "core/text/russian_plural.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/application/characters_service.h"
#include "features/characters/presentation/widgets/character_actions.h"
#include "features/characters/presentation/widgets/character_sheet_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace morvane {
namespace {

// One mention: its snippet with the name as written in bold on a light blue, and an arrow.
class MentionTile : public QWidget
{
public:
    MentionTile(const CharacterMention &mention, std::function<void()> onTap)
        : m_mention(mention)
        , m_onTap(std::move(onTap))
    {
        // The block id and the start offset tell apart two mentions in the same block.
        setObjectName(QStringLiteral("character-mention-%1-%2")
                          .arg(mention.blockId())
                          .arg(mention.start()));
        setAccessibleName(mention.snippet());
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the tile when the pointer enters or leaves, which the hover colours in
        // paintEvent() depend on.
        setAttribute(Qt::WA_Hover);
        setFont(theme::interfaceFont(12.5));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The subtracted widths are the left margin 12, the right margin 10, the gap 8 and the
        // arrow 14, as paintEvent() lays them out. A tile 300 wide leaves 256 for text. With a
        // line height of 18, two lines give 9 + 9 + 36 + 5 = 59, and one line gives 41. The last 5
        // pixels stay blank below the box as the gap to the next tile.
        const int lines = qMin(2, lineCount(width - 12 - 10 - 8 - 14));
        return 9 + 9 + qMax(14, lines * lineHeight()) + 5;
    }
    // One line, the least a tile takes: the list sizes its column from the hints as well as from
    // the heights for its width, and a hint taller than the tile left a blank tail under a long
    // list.
    QSize sizeHint() const override { return { 240, 9 + 9 + qMax(14, lineHeight()) + 5 }; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the tile before release doesn't count as a tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hovered = underMouse();
        // The half-pixel inset puts the one-pixel outline on whole pixels, so it stays sharp.
        const QRectF box = QRectF(0, 0, width(), height() - 5).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(theme::kRule, 1));
        painter.setBrush(hovered ? theme::kHoverFill : theme::kPanelSurface);
        painter.drawRoundedRect(box, 9, 9);

        const int textWidth = width() - 12 - 10 - 8 - 14;
        QTextLayout layout(m_mention.snippet(), font());
        // Both sides are lowered, so the name is found whatever its case, and the first place it
        // occurs is marked. An empty surface would be found at 0, hence the second check below.
        const int at = m_mention.snippet().toLower().indexOf(m_mention.surface().toLower());
        if (at >= 0 && !m_mention.surface().isEmpty()) {
            QTextLayout::FormatRange range;
            range.start = at;
            range.length = int(m_mention.surface().size());
            range.format.setFontWeight(QFont::ExtraBold);
            range.format.setBackground(QColor(0x58, 0xA6, 0xE7, 46));
            layout.setFormats({ range });
        }
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        int lines = 0;
        // Only the lines created here are drawn, so text beyond the second line is left out, in
        // step with the cap in heightForWidth().
        while (lines < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(textWidth);
            line.setPosition(QPointF(0, y));
            y += lineHeight();
            ++lines;
        }
        layout.endLayout();
        painter.setPen(theme::kInk);
        layout.draw(&painter, QPointF(12, 9));
        const QPixmap arrow = morvaneIconPixmap(icons::kArrowRight,
            hovered ? theme::kInk : theme::kDisabledRow, 14, devicePixelRatioF());
        // The 7 is half the arrow's size and centres it on the box, not on the widget with its
        // blank strip below.
        painter.drawPixmap(width() - 10 - 14, int(box.center().y()) - 7, arrow);
    }

private:
    // A font height of 15 gives lines of 18. Measuring and painting both use this step.
    int lineHeight() const { return qRound(fontMetrics().height() * 1.2); }
    // Counts the lines of the whole snippet; the caller applies the cap of two. A width of zero or
    // less and an empty snippet both count as one line, so a tile never loses its text row.
    int lineCount(int width) const
    {
        if (width <= 0)
            return 1;
        QTextLayout layout(m_mention.snippet(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        return qMax(1, lines);
    }

    CharacterMention m_mention;
    std::function<void()> m_onTap;
};

} // namespace

// The chapter forms stand in the case that follows «в», where the second and third forms are the
// same word; the mention forms all differ.
QString characterMentionSummary(qsizetype mentions, qsizetype chapters)
{
    return russianCount(mentions, QStringLiteral("упоминание"), QStringLiteral("упоминания"),
               QStringLiteral("упоминаний"))
        + QStringLiteral(" в ")
        + russianCount(
            chapters, QStringLiteral("главе"), QStringLiteral("главах"), QStringLiteral("главах"));
}

CharacterMentionsTab::CharacterMentionsTab(WorkspaceCharactersService *characters,
    const BookCharacter &character, QList<std::pair<QString, QString>> chapters, Reveal reveal,
    QWidget *parent)
    : CharacterTabPage(QStringLiteral("character-mentions-list"), parent)
    , m_characters(characters)
    , m_character(character)
    , m_chapters(std::move(chapters))
    , m_reveal(std::move(reveal))
{
    // A name met thousands of times would cost a tile each before the tab could show: tiles are
    // made as far as a screen below the one in view. Queued: the value changes while the column
    // is being laid out, and tiles added then would never be placed.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
        &CharacterMentionsTab::showMoreWhenNearEnd, Qt::QueuedConnection);
    rebuild();
}

void CharacterMentionsTab::setCharacter(const BookCharacter &character)
{
    m_character = character;
    rebuild();
}

// The fields are reset together with the column: a stale m_section would send new tiles into a
// section of the old list, and a stale m_shown would skip mentions. Without a service the list
// counts as empty.
void CharacterMentionsTab::rebuild()
{
    clear();
    m_mentions.clear();
    m_shown = 0;
    m_madeHeight = 0;
    m_complete = false;
    m_chapterCount = 0;
    m_section = nullptr;
    const QList<CharacterMention> mentions = m_characters
        ? m_characters->mentionIndex().mentionsFor(m_character.id())
        : QList<CharacterMention>();
    if (mentions.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("character-mentions-empty"));
        auto *outer = new QHBoxLayout(empty);
        auto *box = new QWidget;
        box->setMaximumWidth(320);
        auto *stack = new QVBoxLayout(box);
        stack->setSpacing(0);
        auto *title = new QLabel(QStringLiteral("Упоминаний пока нет"));
        title->setFont(theme::interfaceFont(13, QFont::Bold));
        title->setAlignment(Qt::AlignCenter);
        theme::setTextColour(*title, theme::kSecondaryText);
        stack->addWidget(title);
        stack->addSpacing(6);
        QLabel *hint = characterHint(QStringLiteral(
            "Падежные формы имени ищутся сами. Если герой зовётся прозвищем, добавьте его в имена "
            "и повторите поиск."), 12);
        hint->setAlignment(Qt::AlignCenter);
        stack->addWidget(hint);
        stack->addSpacing(16);
        auto *again = new QPushButton(QStringLiteral("Пересканировать"));
        again->setObjectName(QStringLiteral("character-mentions-rescan"));
        again->setIcon(QIcon(morvaneIconPixmap(
            icons::kRefresh, theme::kLinkText, 14, again->devicePixelRatioF())));
        theme::applyButtonLook(*again, theme::ButtonLook::outlined);
        connect(again, &QPushButton::clicked, this, &CharacterMentionsTab::rescanBook);
        stack->addWidget(again, 0, Qt::AlignHCenter);
        outer->addStretch(1);
        outer->addWidget(box);
        outer->addStretch(1);
        column()->addSpacing(24);
        column()->addWidget(empty);
        // Marks the list as done, so a later scroll or resize adds no summary under the empty
        // notice.
        m_complete = true;
        finish();
        return;
    }
    // Groups in the order of each chapter's first mention, each in the index's order.
    QStringList order;
    QHash<QString, QList<CharacterMention>> groups;
    // Mentions from chapters A, B, A give the order A, B and the list A, A, B. Each chapter then
    // forms one unbroken run, which showMore() relies on to open a single section per chapter.
    for (const CharacterMention &mention : mentions) {
        if (!groups.contains(mention.chapterId()))
            order.append(mention.chapterId());
        groups[mention.chapterId()].append(mention);
    }
    m_mentions.reserve(mentions.size());
    for (const QString &chapterId : std::as_const(order))
        m_mentions += groups.value(chapterId);
    m_chapterCount = order.size();
    // Must come before the first tiles: showMore() inserts above the column's last item, which is
    // the stretch that closes the page.
    finish();
    showMoreWhenNearEnd();
}

void CharacterMentionsTab::rescanBook()
{
    if (m_characters)
        m_characters->rescan();
}

// A taller viewport may need more tiles without the scroll value changing, and a list too short to
// scroll would otherwise never ask for them.
void CharacterMentionsTab::resizeEvent(QResizeEvent *event)
{
    CharacterTabPage::resizeEvent(event);
    QMetaObject::invokeMethod(
        this, &CharacterMentionsTab::showMoreWhenNearEnd, Qt::QueuedConnection);
}

void CharacterMentionsTab::showMoreWhenNearEnd()
{
    // The view ends at the scroll value plus one viewport height, and the second height is the
    // reserve. Scrolled to 600 in a viewport of 400, tiles are made down to 1400.
    showMore(verticalScrollBar()->value() + 2 * viewport()->height());
}

// Heights are reckoned from the tiles themselves rather than read from the laid-out column, which
// is only placed later, on the event loop.
void CharacterMentionsTab::showMore(int bottom)
{
    if (m_complete)
        return;
    // The width a tile will get inside the column, needed to know its height before layout.
    const int width = viewport()->width() - column()->contentsMargins().left()
        - column()->contentsMargins().right();
    // Everything goes above the closing stretch.
    const auto append = [this](QWidget *widget) {
        column()->insertWidget(column()->count() - 1, widget);
    };
    // The loop resumes where the last call stopped. With a section title of 30 and tiles of 59, a
    // bottom of 800 stops after 14 tiles, at 856, since 13 reach only 797. A bottom of 0 makes
    // none.
    for (; m_shown < m_mentions.size() && m_madeHeight < bottom; ++m_shown) {
        const CharacterMention &mention = m_mentions.at(m_shown);
        // The section is kept between calls, so a chapter cut off by the depth limit goes on in
        // the same section next time.
        if (!m_section || m_sectionChapter != mention.chapterId()) {
            // The title used when the chapter's id is not in the list handed to the tab.
            QString title = QStringLiteral("Глава");
            for (const auto &[id, chapterTitle] : m_chapters) {
                if (id == mention.chapterId())
                    title = chapterTitle;
            }
            // Only the section opened with the very first mention carries the rescan button.
            m_section = new CharacterSheetSection(title,
                m_shown == 0 ? new CharacterIconAction(icons::kRefresh,
                                   QStringLiteral("Пересканировать рукопись"),
                                   [this] { rescanBook(); })
                             : nullptr);
            m_section->setObjectName(
                QStringLiteral("character-mentions-chapter-") + mention.chapterId());
            m_sectionChapter = mention.chapterId();
            append(m_section);
            m_madeHeight += m_section->sizeHint().height();
        }
        // The mention is copied into the callback because m_mentions is cleared on the next
        // rebuild.
        auto *tile = new MentionTile(mention, [this, mention] {
            if (m_reveal)
                m_reveal(mention);
        });
        m_madeHeight += tile->heightForWidth(width);
        m_section->addWidget(tile);
    }
    // The summary waits until all the tiles exist, though its numbers come from the full list.
    // m_complete, set next, keeps it from being added twice.
    if (m_shown < m_mentions.size())
        return;
    m_complete = true;
    column()->insertSpacing(column()->count() - 1, 8);
    QLabel *summary = characterHint(characterMentionSummary(m_mentions.size(), m_chapterCount), 11);
    summary->setObjectName(QStringLiteral("character-mentions-summary"));
    append(summary);
}

} // namespace morvane
