/*
 * Draws the quoted passage of a note as an elided label in italic manuscript type, inside a frame
 * tinted by its style sheet.
 */
#include "features/notes/presentation/note_quote_block.h"

#include "core/ui/morvane_elided_label.h"
#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_theme.h"

#include <QHBoxLayout>

namespace morvane {

NoteQuoteBlock::NoteQuoteBlock(const QString &quote, int maxLines, QWidget *parent)
    : QFrame(parent)
    , m_label(new MorvaneElidedLabel(quote, maxLines))
{
    // The style sheet selects by this name, so the background and bar apply to this frame and not
    // to the label inside it.
    setObjectName(QStringLiteral("note-quote"));
    QColor tint = theme::kPending;
    // 20 of 255 is about 8 percent. HexArgb below carries this alpha into the style sheet; the
    // plain name() of a colour leaves it out.
    tint.setAlpha(20);
    setStyleSheet(QStringLiteral("QFrame#note-quote { background: %1; border: none; "
                                 "border-left: 3px solid %2; border-radius: 3px; }")
                      .arg(tint.name(QColor::HexArgb), theme::kPending.name()));
    QFont serif(kManuscriptFontFamily);
    serif.setPixelSize(13);
    serif.setItalic(true);
    m_label->setFont(serif);
    m_label->setColour(theme::kInk);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 10, 7);
    row->addWidget(m_label);
}

} // namespace morvane
