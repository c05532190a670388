/*
 * Stacks the texts of a proposal as separate lines chosen by its kind. A replace shows the old
 * text and then the new, a delete the old text alone, and an insert or append a one-line context
 * above the new text. The base view does all the layout from its inputs; the derived one only
 * fills them from a stored proposal.
 */
#include "features/edits/presentation/edit_diff_view.h"

#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_theme.h"

#include <QFrame>
#include <QVBoxLayout>

namespace morvane {
namespace {

constexpr int kGap = 3;
const QColor kOldFill(0xFB, 0xE7, 0xE7);
const QColor kNewFill(0xE3, 0xF3, 0xE9);

QFont readingFont()
{
    // Loading comes before the font family is named, so this view does not count on another widget
    // having loaded the fonts.
    loadMorvaneFonts();
    QFont font(kManuscriptFontFamily);
    font.setPixelSize(qRound(theme::pointsToPixels(11.5)));
    return font;
}

// One text of the proposal, on its fill (none: a grey line without a box).
QWidget *line(const QString &key, const QString &text, int maxLines,
              const std::optional<QColor> &fill, bool struck)
{
    auto *box = new QFrame;
    box->setObjectName(key);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 4, 8, 4);
    auto *label = new MorvaneElidedLabel(text, maxLines);
    label->setObjectName(key + QStringLiteral("-text"));
    label->setFont(readingFont());
    label->setColour(fill ? theme::kInk : theme::kSecondaryText);
    label->setStruckOut(struck);
    layout->addWidget(label);
    if (fill) {
        // The selector names this one frame, for example "QFrame#edit-diff-old". A bare
        // declaration would also reach the label inside, whose own name ends in "-text" and so
        // does not match.
        box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 5px; }")
                               .arg(key, fill->name()));
    }
    return box;
}

} // namespace

EditTextDiffView::EditTextDiffView(Inputs inputs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("edit-diff"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const BookEditKind kind = inputs.kind;
    // An append counts as new chapter text even if the caller left the flag unset. An insert with
    // the flag set shows the fixed caption instead of `oldText`.
    const bool newText = inputs.newChapterText || kind == BookEditKind::append;
    if (kind == BookEditKind::replace || kind == BookEditKind::delete_) {
        column->addWidget(line(QStringLiteral("edit-diff-old"), inputs.oldText, inputs.maxLines,
                               kOldFill, true));
    }
    if (kind == BookEditKind::insert || kind == BookEditKind::append) {
        // One line, to show where the new text goes.
        column->addWidget(line(QStringLiteral("edit-diff-context"),
                               newText ? QStringLiteral("Новый текст главы") : inputs.oldText, 1,
                               std::nullopt, false));
        column->addSpacing(kGap);
    }
    if (kind != BookEditKind::delete_) {
        // Only a replace needs its gap here, between the old and the new text. An insert or append
        // already added one after its context line, so the gap is never doubled.
        if (kind == BookEditKind::replace)
            column->addSpacing(kGap);
        column->addWidget(line(QStringLiteral("edit-diff-new"), inputs.newText, inputs.maxLines,
                               kNewFill, false));
    }
}

// Designated initialisers have to follow the declaration order of the members of `Inputs`, so
// reordering that struct breaks this call.
EditDiffView::EditDiffView(const BookEdit &edit, QWidget *parent)
    : EditTextDiffView({.kind = edit.kind(),
                        .oldText = edit.snippet(),
                        .newText = edit.replacement(),
                        .newChapterText = edit.kind() == BookEditKind::append,
                        .maxLines = kMaxLines},
                       parent)
{
}

} // namespace morvane
