/*
 * Draws a book card by hand and turns input on it into signals; it opens nothing itself. The
 * constructor fixes the size and creates the optional child widgets from the inputs, which do not
 * change afterwards. Pointer and menu state meet in one hover look, which decides both the
 * outline's colour and whether the forget button shows. Painting goes from the cover to the badge
 * and then down through the texts, each placed by the height the previous one took.
 */
#include "app/launcher_book_card.h"

#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/plain_text.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>

namespace morvane {

namespace {

// With a cover 168 wide this gives 252, so the text starts at 264 and the whole card is 364 high.
constexpr int kCoverHeight = LauncherBookCard::kCoverWidth * 3 / 2;
constexpr int kCoverRadius = 9;
constexpr int kTextTop = kCoverHeight + 12;
// Room for the title and two lines under it, each of them wrapped onto a second line.
constexpr int kCardHeight = kTextTop + 100;
constexpr double kDisabledOpacity = 0.72;
constexpr int kMaxLinesPerText = 2;

QString elided(const QFontMetrics &metrics, const QString &text, int width)
{
    return metrics.elidedText(text, Qt::ElideRight, width);
}

// Returns the height used rather than the new position, so that the caller can add its own gap
// before the next text.
int drawWrapped(QPainter &painter, const QFont &font, const QString &text, int top, int width)
{
    const QFontMetrics metrics(font);
    painter.setFont(font);
    int y = top;
    for (const QString &line : cardTextLines(text, font, width)) {
        painter.drawText(QRect(0, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += metrics.height();
    }
    return y - top;
}

} // namespace

QStringList cardTextLines(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word wider than the card is broken inside the word instead of running past the
    // edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line has no extent until it is given a width, so this must come before its length is
        // read.
        line.setLineWidth(width);
        // With a limit of two, the first pass finds the list empty and adds a wrapped line; the
        // second finds one line, takes all the remaining text and ends the loop.
        if (lines.size() == kMaxLinesPerText - 1) {
            // The last allowed line takes the rest of the text, cut with an ellipsis if need be.
            lines.append(elided(metrics, text.mid(line.textStart()).trimmed(), width));
            break;
        }
        // The trim drops the space left at the break.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

LauncherBookCard::LauncherBookCard(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(m_inputs.key);
    setAccessibleName(m_inputs.accessibleName);
    setToolTip(plainToolTip(m_inputs.title));
    setEnabled(m_inputs.enabled);
    setAttribute(Qt::WA_Hover);
    // A disabled card is also skipped by the Tab key.
    setFocusPolicy(m_inputs.enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_inputs.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedSize(sizeHint());

    if (!m_inputs.coverKey.isEmpty()) {
        // An invisible child that stands for the cover picture, so that it can be found and
        // named for accessibility.
        m_coverTarget = new QWidget(this);
        m_coverTarget->setObjectName(m_inputs.coverKey);
        m_coverTarget->setAccessibleName(m_inputs.coverLabel);
        // The child lies over the whole cover, so without this it, not the card, would be the
        // target of clicks there.
        m_coverTarget->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_coverTarget->setGeometry(coverRect());
    }
    if (!m_inputs.forgetKey.isEmpty()) {
        m_forget = new QToolButton(this);
        m_forget->setObjectName(m_inputs.forgetKey);
        m_forget->setText(QStringLiteral("×"));
        m_forget->setToolTip(QStringLiteral("Убрать из недавних"));
        m_forget->setAccessibleName(QStringLiteral("Убрать из недавних"));
        // The style sheet's 13 px radius is half this side, which makes the button round; the two
        // have to change together, as does the 26 in the move below.
        m_forget->setFixedSize(26, 26);
        m_forget->setCursor(Qt::PointingHandCursor);
        m_forget->setStyleSheet(QStringLiteral(
            "QToolButton { background: %1; border: 1px solid %2; border-radius: 13px; color: %3;"
            " font-size: 15px; } QToolButton:hover { background: %4; }")
                                    .arg(theme::kPaper.name(), theme::kBorder.name(),
                                         theme::kInk.name(), theme::kHoverFill.name()));
        // The cover's right() is 167, one less than its width, so the button lands at x 135, y 6.
        m_forget->move(coverRect().right() - 26 - 6, coverRect().top() + 6);
        m_forget->hide();
        connect(m_forget, &QToolButton::clicked, this, &LauncherBookCard::forgetRequested);
    }
}

QSize LauncherBookCard::sizeHint() const
{
    return {kCoverWidth, kCardHeight};
}

QRect LauncherBookCard::coverRect() const
{
    return {0, 0, kCoverWidth, kCoverHeight};
}

void LauncherBookCard::setMenuOpen(bool open)
{
    m_menuOpen = open;
    updateHoverLook();
}

// The button is a child widget and is switched directly; the outline's colour is chosen while
// painting, hence the repaint.
void LauncherBookCard::updateHoverLook()
{
    if (m_forget)
        m_forget->setVisible(showsHoverLook());
    update();
}

void LauncherBookCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    updateHoverLook();
    QWidget::enterEvent(event);
}

void LauncherBookCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    updateHoverLook();
    QWidget::leaveEvent(event);
}

// Acts on release, not on press: dragging off the card before letting go cancels the click.
void LauncherBookCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
    QWidget::mouseReleaseEvent(event);
}

void LauncherBookCard::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuRequested(event->globalPos());
    // Accepting keeps the request from going on to the parent widget, which might open a menu of
    // its own.
    event->accept();
}

void LauncherBookCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Space) {
        emit activated();
        // Returns without the base class, which would ignore the key and let it travel on to the
        // parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

// Fills the rounded shape with one of three contents, in order of preference: picture, lettering,
// placeholder. The outline comes last, over the content.
void LauncherBookCard::paintCover(QPainter &painter, const QRect &rect) const
{
    QPainterPath shape;
    // The half-pixel inset centres the 1 px outline on whole pixels, so it stays sharp and inside
    // the cover.
    shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kCoverRadius, kCoverRadius);
    painter.save();
    painter.setClipPath(shape);
    if (!m_inputs.cover.isNull()) {
        // Scaled to cover the box, the overflow cut evenly from both sides.
        const QImage scaled = m_inputs.cover.scaled(rect.size(), Qt::KeepAspectRatioByExpanding,
                                                    Qt::SmoothTransformation);
        // A 400 by 400 picture scales to 252 by 252 for a box of 168 by 252, so the offset is (42,
        // 0) and 42 px are lost on either side.
        const QPoint offset((scaled.width() - rect.width()) / 2,
                            (scaled.height() - rect.height()) / 2);
        painter.drawImage(rect, scaled, QRect(offset, rect.size()));
    } else if (!m_inputs.lettering.isEmpty()) {
        painter.fillRect(rect, QColor(0xF4, 0xEE, 0xE3));
        painter.setPen(theme::kInk);
        loadMorvaneFonts();
        QFont big(kCoverLetteringFontFamily);
        big.setPixelSize(24);
        big.setWeight(QFont::DemiBold);
        big.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        QFont small(kCoverLetteringFontFamily);
        small.setPixelSize(12);
        small.setWeight(QFont::Medium);
        small.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        // The first lines are the cover's title, the last one its foot.
        const QStringList lines = m_inputs.lettering;
        // On the 252 px cover this area ends at y 191, just above the dividing line drawn at y
        // 193.
        const QRect titleArea = rect.adjusted(14, 40, -14, -60);
        painter.setFont(big);
        // Lettering of a single entry leaves this text empty, and that entry appears only as the
        // foot.
        painter.drawText(titleArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         lines.mid(0, lines.size() - 1).join(QLatin1Char('\n')));
        painter.setFont(small);
        painter.setPen(theme::kSecondaryText);
        // The foot keeps its words whole: it goes onto a second line rather than being cut.
        const QRect foot = rect.adjusted(10, 0, -10, -18);
        painter.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                         lines.last());
        painter.setPen(QPen(theme::kBorder, 1));
        painter.drawLine(rect.left() + 40, rect.bottom() - 58, rect.right() - 40,
                         rect.bottom() - 58);
    } else {
        painter.fillRect(rect, QColor(0xF0, 0xEF, 0xEC));
        // A closed book, drawn small in the middle.
        const QRectF book(rect.center().x() - 12, rect.center().y() - 15, 24, 30);
        painter.setPen(QPen(theme::kHint, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(book, 3, 3);
        painter.drawLine(QPointF(book.left() + 6, book.top()),
                         QPointF(book.left() + 6, book.bottom()));
    }
    // Lifts the clip before the outline is drawn, since clipping to the same path would cut away
    // the outer half of its stroke.
    painter.restore();
    painter.setPen(QPen(showsHoverLook() ? theme::kHint : theme::kBorder, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void LauncherBookCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so cover, badge and texts fade alike.
    if (!m_inputs.enabled)
        painter.setOpacity(kDisabledOpacity);
    paintCover(painter, coverRect());

    if (!m_inputs.badge.isEmpty()) {
        const QFont font = theme::interfaceFont(9, QFont::ExtraBold);
        const int width = QFontMetrics(font).horizontalAdvance(m_inputs.badge) + 14;
        // The right edge stays put and the badge grows to the left: text 20 px wide gives a width
        // of 34 and a left edge at 167 - 34 - 8 = 125.
        const QRect badge(coverRect().right() - width - 8, 8, width, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::kInk);
        painter.drawRoundedRect(badge, 9, 9);
        painter.setPen(theme::kPaper);
        painter.setFont(font);
        painter.drawText(badge, Qt::AlignCenter, m_inputs.badge);
    }

    int y = kTextTop;
    const int width = kCoverWidth;
    painter.setPen(theme::kInk);
    // A title on two lines of 17 px moves y from 264 to 264 + 34 + 2 = 300, where the next text
    // begins.
    y += drawWrapped(painter, theme::interfaceFont(14, QFont::DemiBold), m_inputs.title, y, width)
        + 2;
    const QFont lineFont = theme::interfaceFont(12);
    for (const auto &[text, colour] :
         {std::pair{m_inputs.subtitle, theme::kSecondaryText},
          std::pair{m_inputs.detail, theme::kHint}, std::pair{m_inputs.action, theme::kLinkText}}) {
        // An empty text takes no height, so the ones after it move up instead of leaving a gap.
        if (text.isEmpty())
            continue;
        painter.setPen(colour);
        y += drawWrapped(painter, lineFont, text, y, width) + 2;
    }
}

} // namespace morvane
