/*
 * Builds the two cards of the version changes sheet as finished widget trees: each constructor
 * reads all it needs from the group or set it is given and nothing is refreshed afterwards. Book
 * text is escaped with plainInRichText on its way into markup, then laid on a tinted line by
 * sideLine or on a plain one by contextLine. The buttons run the callbacks handed in, so a card
 * itself changes neither the book nor the history. Both cards draw their paper and border through
 * the same painter function.
 */
#include "features/history/presentation/manuscript_diff.h"

#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "core/ui/morvane_wrapped_text.h"
#include "core/ui/plain_text.h"
#include "features/history/domain/history_wording.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane {
namespace {

constexpr int kRadius = 10;
// A fill lies under a whole side and a mark under single parts of it, so each mark has to stay
// darker than the fill of its side, or the changed words would stop standing out.
const QColor kOldFill(0xFB, 0xE7, 0xE7);
const QColor kNewFill(0xE3, 0xF3, 0xE9);
const QColor kRemovedMark(0xF3, 0xB9, 0xB9);
const QColor kAddedMark(0xAA, 0xDC, 0xBC);
const QColor kOldLabel(0x9B, 0x1C, 0x1C);
const QColor kNewLabel(0x1E, 0x6B, 0x34);

QFont readingFont()
{
    // The fonts are loaded before the family is asked for by name, because Qt quietly substitutes
    // another family for a name it does not know. This runs again for every line of text on a
    // card.
    loadMorvaneFonts();
    QFont font(kManuscriptFontFamily);
    // The pixel size of a QFont is a whole number, hence the rounding.
    font.setPixelSize(qRound(theme::pointsToPixels(11.5)));
    return font;
}

// One side of a rewritten block: its own and the unchanged parts, its own ones marked. The
// book's text is escaped, never read as markup.
QString sideHtml(const QList<LiteraryDiffPart> &parts, LiteraryDiffKind own)
{
    const QColor mark = own == LiteraryDiffKind::removed ? kRemovedMark : kAddedMark;
    QString html;
    // A part of the opposite kind matches neither branch and is left out. From the parts unchanged
    // "Он ", removed "шёл", added "бежал", the removed side reads "Он шёл" with "шёл" struck
    // through, and the added side reads "Он бежал".
    for (const LiteraryDiffPart &part : parts) {
        if (part.kind() == LiteraryDiffKind::unchanged) {
            html += plainInRichText(part.text());
        } else if (part.kind() == own) {
            // All three values go into one arg call, which fills the places in a single pass. With
            // chained calls a "%2" written in the book's own text could be taken for a place to
            // fill.
            html += QStringLiteral("<span style=\"background-color: %1;%2\">%3</span>")
                        .arg(mark.name(),
                             own == LiteraryDiffKind::removed
                                 ? QStringLiteral(" text-decoration: line-through;")
                                 : QString(),
                             plainInRichText(part.text()));
        }
    }
    return html;
}

// A block added or removed whole has no parts to tell apart, so it gets no marks: the label and
// the fill already show which side it is.
QString wholeSideHtml(const QString &text)
{
    return plainInRichText(text);
}

// "Было" or "Стало" and the text on its fill; an empty side says so.
QWidget *sideLine(bool old, const QString &html, bool empty)
{
    // The row is made without a parent. Adding it to the card's column gives it one, so a caller
    // that does not place it in a layout has to delete it.
    auto *row = new QWidget;
    row->setObjectName(old ? QStringLiteral("versions-line-old") : QStringLiteral("versions-line-new"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *label = theme::styledLabel(old ? QStringLiteral("Было") : QStringLiteral("Стало"),
                               theme::interfaceFont(10.5, QFont::Bold), old ? kOldLabel : kNewLabel, theme::LabelWrap::words);
    // The fixed width lines up the two texts of a rewritten block: both start 48 pixels in, 40 for
    // the label and 8 for the spacing, whichever word the label holds.
    label->setFixedWidth(40);
    label->setWordWrap(false);
    layout->addWidget(label, 0, Qt::AlignTop);
    // A word longer than a line (a link, a run of letters without a space) is broken where the
    // line ends: the side never reaches past the sheet's edge, and no word of it is hidden.
    auto *text = new MorvaneWrappedText;
    text->setObjectName(QStringLiteral("versions-line-text"));
    text->setFont(readingFont());
    text->setColour(QColor(0x29, 0x28, 0x24));
    text->setFill(old ? kOldFill : kNewFill, 6, QMargins(8, 5, 8, 5));
    // The html has to arrive escaped, since it is joined to the markup as it is. Emptiness is
    // passed in separately, judged by callers on the trimmed plain text, so a block of nothing but
    // spaces also shows the placeholder.
    const QString body = empty ? QStringLiteral("<i style=\"color: #9A9A9A;\">пустая строка</i>")
                               : html;
    text->setHtml(
        QStringLiteral("<div style=\"line-height: 150%;\">") + body + QStringLiteral("</div>"));
    layout->addWidget(text, 1);
    return row;
}

QWidget *contextLine(const ManuscriptEditContext &context)
{
    // The ellipses go into a copy of the text before it is escaped. A context "и вышел" cut at its
    // start alone is shown as "…и вышел".
    QString text = context.text();
    if (context.cutAtStart())
        text.prepend(QStringLiteral("…"));
    if (context.cutAtEnd())
        text.append(QStringLiteral("…"));
    auto *label = new MorvaneWrappedText;
    label->setObjectName(QStringLiteral("versions-context"));
    label->setFont(readingFont());
    label->setColour(theme::kHint);
    label->setHtml(plainInRichText(text));
    return label;
}

QPushButton *action(const QString &text, const QString &key, const QString &icon,
                    const std::function<void()> &run)
{
    auto *button = new QPushButton(text);
    button->setObjectName(key);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(morvaneIconPixmap(icon, theme::kLinkText, 13, button->devicePixelRatioF())));
    button->setIconSize(QSize(13, 13));
    theme::applyButtonLook(*button, theme::ButtonLook::outlined, 28);
    // The lambda holds its own copy of the callback, so the caller's may be gone by the time of
    // the click. An empty callback gives a button that does nothing when pressed.
    QObject::connect(button, &QPushButton::clicked, button, [run] {
        if (run)
            run();
    });
    return button;
}

void paintCard(QWidget &card)
{
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::kRule, 1));
    painter.setBrush(theme::kPaper);
    // A one pixel pen is centred on its path, so the rectangle is drawn in by half a pixel. On a
    // card 100 wide the path runs from 0.5 to 99.5 and the border fills the outermost pixels
    // instead of being cut off.
    painter.drawRoundedRect(QRectF(card.rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace

QString EditGroupCard::kindCaption(const ManuscriptEditGroup &group)
{
    // A group without a single kind takes the caption for several changes.
    const std::optional<ManuscriptEditKind> kind = group.kind();
    if (!kind)
        return QStringLiteral("НЕСКОЛЬКО ИЗМЕНЕНИЙ");
    switch (*kind) {
    case ManuscriptEditKind::added:
        return QStringLiteral("ДОБАВЛЕН ТЕКСТ");
    case ManuscriptEditKind::removed:
        return QStringLiteral("УДАЛЁН ТЕКСТ");
    // Leaves the switch for the return below it, so the function ends with a caption on every
    // path.
    case ManuscriptEditKind::rewritten:
        break;
    }
    return QStringLiteral("ИЗМЕНЁН ТЕКСТ");
}

QString EditGroupCard::address(const QString &chapterTitle, std::optional<int> page)
{
    // A title of spaces alone counts as blank: with page 4 the address is "Без названия · стр. 4".
    // Without a page the separator is left out too.
    const QString title = chapterTitle.trimmed();
    QString text = title.isEmpty() ? QStringLiteral("Без названия") : title;
    if (page)
        text += QStringLiteral(" · стр. ") + QString::number(*page);
    return text;
}

QString EditGroupCard::wordDelta(int added, int removed)
{
    // A count of zero adds no chip text, and join puts the gap only between two parts, so a change
    // on one side has no stray spaces. The constructor reads an empty result as no chip at all.
    QStringList parts;
    if (added > 0)
        parts.append(history_wording::addedChip(added));
    if (removed > 0)
        parts.append(history_wording::removedChip(removed));
    return parts.join(QStringLiteral("  "));
}

EditGroupCard::EditGroupCard(const ManuscriptEditGroup &group, const QString &chapterTitle,
                             std::optional<int> page, std::function<void()> reveal,
                             std::function<void()> revert, QWidget *parent)
    : QWidget(parent)
{
    // The anchor block's id goes into the names of the card and of both its buttons, which tells
    // one group's buttons from another's.
    const QString blockId = group.anchorBlockId();
    setObjectName(QStringLiteral("versions-edit-") + blockId);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QFont captionFont = theme::interfaceFont(10, QFont::ExtraBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    QLabel *caption = theme::styledLabel(kindCaption(group), captionFont, theme::kSecondaryText, theme::LabelWrap::words);
    caption->setObjectName(QStringLiteral("versions-edit-caption"));
    titles->addWidget(caption);
    QLabel *where = theme::styledLabel(address(chapterTitle, page), theme::interfaceFont(12, QFont::DemiBold),
                               theme::kInk, theme::LabelWrap::words);
    where->setObjectName(QStringLiteral("versions-edit-address"));
    titles->addWidget(where);
    // The titles take the spare width, which pushes the chip to the right edge.
    header->addLayout(titles, 1);
    const QString delta = wordDelta(group.wordsAdded(), group.wordsRemoved());
    if (!delta.isEmpty()) {
        QLabel *chip = theme::styledLabel(delta, theme::interfaceFont(11, QFont::DemiBold), theme::kSecondaryText, theme::LabelWrap::words);
        chip->setObjectName(QStringLiteral("versions-edit-delta"));
        chip->setWordWrap(false);
        chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; "
                                           "padding: 2px 7px; }")
                                .arg(theme::kMutedNeutral.name()));
        header->addWidget(chip, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    column->addSpacing(2);

    // The unchanged text around the group goes above and below its edits, so the card reads in the
    // order of the chapter.
    for (const ManuscriptEditContext &context : group.contextBefore())
        column->addWidget(contextLine(context));
    for (const ManuscriptEdit &edit : group.edits()) {
        switch (edit.kind()) {
        case ManuscriptEditKind::added:
            column->addWidget(sideLine(false, wholeSideHtml(edit.afterText()),
                                       edit.afterText().trimmed().isEmpty()));
            break;
        case ManuscriptEditKind::removed:
            column->addWidget(sideLine(true, wholeSideHtml(edit.beforeText()),
                                       edit.beforeText().trimmed().isEmpty()));
            break;
        case ManuscriptEditKind::rewritten:
            // Both sides come from the same list of parts, each marking a different kind, with the
            // old text above the new.
            column->addWidget(sideLine(true, sideHtml(edit.parts(), LiteraryDiffKind::removed),
                                       edit.beforeText().trimmed().isEmpty()));
            column->addWidget(sideLine(false, sideHtml(edit.parts(), LiteraryDiffKind::added),
                                       edit.afterText().trimmed().isEmpty()));
            break;
        }
    }
    for (const ManuscriptEditContext &context : group.contextAfter())
        column->addWidget(contextLine(context));

    column->addSpacing(4);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(action(QStringLiteral("Показать в тексте"),
                              QStringLiteral("versions-reveal-") + blockId, icons::kArrowRight,
                              reveal));
    actions->addWidget(action(QStringLiteral("Вернуть прежний текст"),
                              QStringLiteral("versions-revert-") + blockId, icons::kRevert, revert));
    actions->addStretch(1);
    column->addLayout(actions);
}

void EditGroupCard::paintEvent(QPaintEvent *)
{
    // Child widgets are drawn over this, and the column's margins keep them off the border.
    paintCard(*this);
}

// Uses just the set's document id and block counts. No edit is listed, and there is no revert
// button here, only the way to the text.
WholesaleRewriteCard::WholesaleRewriteCard(const ManuscriptEditSet &set,
                                           std::function<void()> reveal, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("versions-wholesale-") + set.documentId());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    QLabel *caption = theme::styledLabel(QStringLiteral("Текст переписан почти целиком"),
                                 theme::interfaceFont(13, QFont::Bold), theme::kInk, theme::LabelWrap::words);
    caption->setObjectName(QStringLiteral("versions-wholesale-caption"));
    column->addWidget(caption);
    const int percent
        = history_wording::changedPercent(set.changedBlockCount(), set.blockCount());
    // Only "%1" is replaced and the sign after it stays, so 87 reads as "Изменено 87% абзацев".
    QLabel *text = theme::styledLabel(QStringLiteral("Изменено %1% абзацев. Разбирать их по одному дольше, "
                                             "чем прочитать заново.")
                                  .arg(percent),
                              theme::interfaceFont(12.5), theme::kSecondaryText, theme::LabelWrap::words);
    text->setObjectName(QStringLiteral("versions-wholesale-text"));
    column->addWidget(text);
    column->addSpacing(4);
    auto *actions = new QHBoxLayout;
    actions->addWidget(action(QStringLiteral("Показать в тексте"),
                              QStringLiteral("versions-wholesale-reveal-") + set.documentId(),
                              icons::kArrowRight, reveal));
    actions->addStretch(1);
    column->addLayout(actions);
}

void WholesaleRewriteCard::paintEvent(QPaintEvent *)
{
    paintCard(*this);
}

} // namespace morvane
