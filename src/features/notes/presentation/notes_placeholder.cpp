/*
 * Builds a fixed panel in its constructor: a header row with a round badge and a title, a divider,
 * and a centred text filling the remaining height. Nothing is connected or updated afterwards, so
 * the panel holds no state of its own.
 */
#include "features/notes/presentation/notes_placeholder.h"

#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace morvane {

NotesPlaceholder::NotesPlaceholder(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("workspace-notes-inspector"));
    // Without auto fill a child widget lets its parent show through, and the Window colour set
    // below would not be painted.
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, theme::kPaper);
    setPalette(surface);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 18, 18, 14);
    header->setSpacing(10);
    auto *badge = new QLabel;
    badge->setFixedSize(28, 28);
    badge->setAlignment(Qt::AlignCenter);
    // A radius of half the fixed 28 px side turns the square label into a circle.
    badge->setStyleSheet(QStringLiteral("background-color: #E8F1FF; border-radius: 14px;"));
    badge->setPixmap(morvaneIconPixmap(icons::kNotes, theme::kAccent, 15, devicePixelRatioF()));
    auto *title = new QLabel(QStringLiteral("Заметки"));
    title->setFont(theme::interfaceFont(14, QFont::ExtraBold));
    title->setStyleSheet(QStringLiteral("color: #292824;"));
    header->addWidget(badge);
    header->addWidget(title, 1);
    // The labels were made without a parent; joining the layout installed on this widget makes
    // them its children, deleted with it.
    column->addLayout(header);

    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background-color: #DDDAD4; border: none;"));
    column->addWidget(divider);

    auto *placeholder = new QLabel(
        QStringLiteral("<div style=\"line-height: 150%;\">Раздел в разработке. Здесь появятся "
                       "заметки к рукописи.</div>"));
    placeholder->setObjectName(QStringLiteral("notes-placeholder"));
    // The line height in the div takes effect only when the label reads its text as rich text.
    placeholder->setTextFormat(Qt::RichText);
    placeholder->setWordWrap(true);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setFont(theme::interfaceFont(12));
    placeholder->setStyleSheet(QStringLiteral("color: #6B6B6B;"));
    placeholder->setContentsMargins(32, 0, 32, 0);
    column->addWidget(placeholder, 1);
}

} // namespace morvane
