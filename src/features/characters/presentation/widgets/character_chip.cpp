/*
 * Shows a short text in a pill with a small remove button. The chip only reports the click through
 * onRemove; taking it out of the screen is left to the caller.
 */
#include "features/characters/presentation/widgets/character_chip.h"

#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/presentation/widgets/character_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace morvane {

CharacterChip::CharacterChip(const QString &label, const QString &removeTooltip,
    std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(11, 0, 2, 0);
    row->setSpacing(2);
    auto *text = new QLabel(label);
    // Keeps a label such as "<b>" literal, as QLabel would otherwise guess at rich text.
    text->setTextFormat(Qt::PlainText);
    text->setFont(theme::interfaceFont(11.5, QFont::DemiBold));
    row->addWidget(text);
    auto *remove = new CharacterIconAction(icons::kClose, removeTooltip, std::move(onRemove),
        false, 12);
    remove->setObjectName(QStringLiteral("character-chip-remove"));
    // Replaces the 28 px size set in the button's constructor, so it must come after it.
    remove->setFixedSize(22, 22);
    row->addWidget(remove);
}

void CharacterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::kRule, 1));
    painter.setBrush(theme::kPanelSurface);
    // The half-pixel inset keeps the 1 px outline inside the widget: 80 x 22 becomes 79 x 21, with
    // a corner radius of 10.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

} // namespace morvane
