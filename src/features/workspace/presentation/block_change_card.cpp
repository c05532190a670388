/*
 * Builds the card that explains one block's change and offers to undo it. showBlockChangeCard()
 * hands a factory to the anchored card helper, and the constructor lays everything out once from
 * its inputs: header, removed text, a part chosen by the kind of change, then the action buttons.
 * BlockChangeFragment fills the middle part when a modified block's earlier text is known.
 * Manuscript text goes into the excerpt boxes as rich text, so it passes through plainInRichText()
 * before it is joined to markup.
 */
#include "features/workspace/presentation/block_change_card.h"

#include "core/ui/morvane_anchored_card.h"
#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_tooltip.h"
#include "core/ui/plain_text.h"
#include "features/workspace/domain/block_change_excerpt.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

constexpr int kMaxLines = 8;
const QColor kRemovalBox(0xFB, 0xE7, 0xE7);
const QColor kAdditionBox(0xE3, 0xF3, 0xE9);
const QColor kRemovalMark(0xF3, 0xB9, 0xB9);
const QColor kAdditionMark(0xAA, 0xDC, 0xBC);

QFont manuscriptFont()
{
    // The fonts are loaded before the family is asked for by name, so that the name can be
    // resolved.
    loadMorvaneFonts();
    QFont font(kManuscriptFontFamily);
    // Converts 12.5 pixels at 96 dpi to points: 12.5 * 72 / 96 = 9.375.
    font.setPointSizeF(12.5 * 72.0 / 96.0);
    return font;
}

// A box of manuscript text, at most eight lines.
QLabel *excerptBox(const QString &html, const QColor &fill, const QString &key)
{
    auto *label = new QLabel;
    label->setObjectName(key);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setFont(manuscriptFont());
    // The html goes in as it is, so callers must have escaped the text inside it. Joining with +
    // instead of arg() leaves a "%1" typed in the manuscript alone.
    label->setText(QStringLiteral("<div style=\"line-height: 150%;\">") + html + QStringLiteral("</div>"));
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: #292824; "
                                        "border-radius: 7px; padding: 8px 10px; }")
                             .arg(fill.name()));
    // The 1.5 must match the 150% line height above, and the 16 is the 8px padding at top and
    // bottom. With a font height of 17 the limit is 17 * 1.5 * 8 + 16 = 220 pixels; longer text is
    // cut off at the bottom.
    label->setMaximumHeight(qCeil(QFontMetricsF(label->font()).height() * 1.5 * kMaxLines) + 16);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QString struckThrough(const QString &text)
{
    return QStringLiteral("<span style=\"text-decoration: line-through;\">") + plainInRichText(text)
        + QStringLiteral("</span>");
}

QColor dotColour(WorkingChangeKind kind)
{
    switch (kind) {
    case WorkingChangeKind::added:
        return theme::kChangeAdded;
    case WorkingChangeKind::modified:
        return theme::kChangeModified;
    // A deletion has no colour of its own here and takes the secondary text colour after the
    // switch.
    case WorkingChangeKind::deleted:
        break;
    }
    return theme::kSecondaryText;
}

QWidget *dot(const QColor &colour, int size)
{
    auto *widget = new QLabel;
    widget->setFixedSize(size, size);
    // A radius of half the size makes the square a circle: size 8 gives 4px.
    widget->setStyleSheet(QStringLiteral("background-color: %1; border-radius: %2px;")
                              .arg(colour.name())
                              .arg(size / 2.0));
    return widget;
}

QWidget *cardDivider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: #E9E6E0; border: none;"));
    return line;
}

// Wraps a widget to give it margins of its own, since the card's column has neither margins nor
// spacing. The layout makes the child belong to the box, and the box belongs to nobody until the
// caller adds it to a layout.
QWidget *padded(QWidget *child, QMargins margins)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

} // namespace

// Lets blockChangeExcerpt() compare the block before and now, then shows the result in one of two
// shapes: the earlier text alone in a removal box, or a small label over a box where the changed
// words are marked between a grey lead and tail.
BlockChangeFragment::BlockChangeFragment(const QString &beforeText,
    const std::optional<MorvaneBlock> &current, const std::optional<QString> &beforeJson,
    QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("block-change-fragment"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const BlockChangeExcerpt excerpt = blockChangeExcerpt(beforeText, current, beforeJson);
    // This shape uses just the changed part, with no label and no highlighted span, so the
    // constructor ends here.
    if (excerpt.shape == BlockChangeExcerpt::Shape::beforeOnly) {
        column->addWidget(excerptBox(plainInRichText(excerpt.excerpt.changed), kRemovalBox,
            QStringLiteral("block-change-before")));
        return;
    }
    auto *label = new QLabel(excerpt.label);
    label->setObjectName(QStringLiteral("block-change-label"));
    QFont labelFont = theme::interfaceFont(9, QFont::ExtraBold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(labelFont);
    label->setStyleSheet(QStringLiteral("color: #9A9A9A;"));
    column->addWidget(label);
    const bool addition = excerpt.excerpt.addition;
    // All four values go through one arg() call, which fills the places in a single pass. Chained
    // calls would take a "%3" inside the manuscript's lead for a place to fill.
    const QString html = QStringLiteral("<span style=\"color: #6B6B6B;\">%1</span>"
                                        "<span style=\"font-weight: 700; background-color: %2;\">%3</span>"
                                        "<span style=\"color: #6B6B6B;\">%4</span>")
                             .arg(plainInRichText(excerpt.excerpt.lead),
                                 (addition ? kAdditionMark : kRemovalMark).name(),
                                 plainInRichText(excerpt.excerpt.changed), plainInRichText(excerpt.excerpt.tail));
    QLabel *box = excerptBox(html, addition ? kAdditionBox : kRemovalBox,
        QStringLiteral("block-change-before"));
    // The three pieces are also kept as plain properties, because the label's own text holds them
    // mixed with markup and escapes.
    box->setProperty("lead", excerpt.excerpt.lead);
    box->setProperty("changed", excerpt.excerpt.changed);
    box->setProperty("tail", excerpt.excerpt.tail);
    column->addWidget(box);
}

QString BlockChangeCard::titleFor(WorkingChangeKind kind)
{
    switch (kind) {
    case WorkingChangeKind::deleted:
        return QStringLiteral("Здесь удалён текст");
    case WorkingChangeKind::added:
        return QStringLiteral("Новый текст");
    // A modified block gets the title after the switch, which also serves as the return for a
    // value outside the enumeration.
    case WorkingChangeKind::modified:
        break;
    }
    return QStringLiteral("Изменено с прошлой фиксации");
}

BlockChangeCard::BlockChangeCard(BlockChangeCardInputs inputs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("block-change-card"));
    setFixedWidth(kWidth);
    // The widget itself stays transparent, so the corners outside the rounded shape drawn by
    // paintEvent() show what lies beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    castFloatingCardShadow(*this);

    // This refers into the by-value inputs, which end with the constructor. Anything a later click
    // needs must be copied into its handler, as the action buttons do.
    const BlockChangeMark &mark = inputs.mark;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 10, 8);
    header->setSpacing(8);
    header->addWidget(dot(dotColour(mark.kind()), 8), 0, Qt::AlignVCenter);
    auto *title = new QLabel(titleFor(mark.kind()));
    title->setObjectName(QStringLiteral("block-change-title"));
    title->setFont(theme::interfaceFont(12, QFont::ExtraBold));
    title->setStyleSheet(QStringLiteral("color: #292824;"));
    header->addWidget(title, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("block-change-close"));
    close->setFixedSize(24, 24);
    close->setIcon(QIcon(morvaneIconPixmap(icons::kClose, theme::kSecondaryText, 14, devicePixelRatioF())));
    close->setIconSize(QSize(14, 14));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 0px; }"
                                        "QToolButton:hover { background-color: #F0F0EC; }"));
    attachMorvaneTooltip(close, QStringLiteral("Закрыть"), Qt::AlignTop | Qt::AlignHCenter,
        Qt::AlignBottom | Qt::AlignHCenter);
    connect(close, &QToolButton::clicked, this, [this] { closeMorvaneCard(this); });
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Text removed before the block comes first, then text removed after it, all in one box with
    // blank lines between. An empty paragraph gets a placeholder, so its removal can still be seen
    // and the list is empty only when no block was removed.
    QStringList removed;
    for (const RemovedBlockText &block : mark.removedBefore())
        removed.append(block.text.isEmpty() ? kEmptyParagraph : block.text);
    for (const RemovedBlockText &block : mark.removedAfter())
        removed.append(block.text.isEmpty() ? kEmptyParagraph : block.text);
    if (!removed.isEmpty()) {
        QLabel *box = excerptBox(struckThrough(removed.join(QStringLiteral("\n\n"))), kRemovalBox,
            QStringLiteral("block-change-removed"));
        // Keeps the joined text without the strike-through markup.
        box->setProperty("plainText", removed.join(QStringLiteral("\n\n")));
        column->addWidget(padded(box, { 14, 0, 14, 10 }));
    }

    // The text is escaped before the div is put around it, because the div makes QLabel read the
    // whole string as rich text.
    const auto note = [](const QString &text) {
        auto *label = new QLabel(QStringLiteral("<div style=\"line-height: 145%;\">") + text.toHtmlEscaped()
            + QStringLiteral("</div>"));
        label->setObjectName(QStringLiteral("block-change-note"));
        label->setWordWrap(true);
        label->setFont(theme::interfaceFont(11.5));
        label->setStyleSheet(QStringLiteral("color: #6B6B6B;"));
        return label;
    };
    switch (mark.kind()) {
    case WorkingChangeKind::added:
        column->addWidget(padded(note(QStringLiteral("Этого абзаца не было в прошлой фиксации.")),
            { 14, 0, 14, 10 }));
        break;
    case WorkingChangeKind::modified:
        // A block can be marked as modified while its earlier text is not there yet; a note then
        // stands in place of the excerpt.
        if (mark.beforeText()) {
            column->addWidget(padded(
                new BlockChangeFragment(*mark.beforeText(), inputs.block, mark.beforeJson()),
                { 14, 0, 14, 10 }));
        } else {
            column->addWidget(padded(note(QStringLiteral(
                                         "Прошлое состояние станет доступно после ближайшего автосохранения.")),
                { 14, 0, 14, 10 }));
        }
        break;
    // A deletion adds nothing here: the removed text above already tells it.
    case WorkingChangeKind::deleted:
        break;
    }

    // Makes a padded button that closes the card and runs the action. The handler owns its copy of
    // the action, so it does not depend on the constructor's inputs.
    const auto actionButton = [this](const QString &text, const QString &key, const QString &icon,
                                  std::function<void()> action) {
        auto *button = new QPushButton(text);
        button->setObjectName(key);
        button->setIcon(QIcon(morvaneIconPixmap(icon, theme::kLinkText, 13, devicePixelRatioF())));
        button->setIconSize(QSize(13, 13));
        theme::applyButtonLook(*button, theme::ButtonLook::outlined, 30);
        connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
            closeMorvaneCard(this);
            action();
        });
        return padded(button, { 8, 8, 8, 8 });
    };
    // An empty function means the action is not offered, and its divider is left out too. The two
    // actions are independent: a card may have both, one or neither.
    if (inputs.restoreRemoved) {
        column->addWidget(cardDivider());
        column->addWidget(actionButton(QStringLiteral("Вернуть удалённое"),
            QStringLiteral("block-change-restore-removed"), icons::kRevert, inputs.restoreRemoved));
    }
    if (inputs.revert) {
        column->addWidget(cardDivider());
        column->addWidget(actionButton(inputs.revertLabel, QStringLiteral("block-change-revert"),
            icons::kRevert, inputs.revert));
    }
}

void BlockChangeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::kBorder, 1));
    painter.setBrush(theme::kPaper);
    // The half-pixel inset keeps the one-pixel border sharp and inside the widget: at width 380
    // the line's centre runs from 0.5 to 379.5, so the stroke covers 0 to 380.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
}

QFuture<QVariant> showBlockChangeCard(
    QWidget *context, QPoint globalPosition, BlockChangeCardInputs inputs)
{
    // The factory owns the inputs and copies them into the card it makes, so they outlive this
    // call.
    return showMorvaneAnchoredCard(context, globalPosition,
        [inputs = std::move(inputs)] { return new BlockChangeCard(inputs); });
}

} // namespace morvane
