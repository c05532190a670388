/*
 * Lays out one character as an avatar, two lines for name and role and an optional count, and
 * paints its own rounded background behind them. Enter and leave events only set the hover flag
 * and ask for a repaint; paintEvent then chooses the fill from that flag and the selection, which
 * is given at construction. A left release inside the row calls the tap callback.
 */
#include "features/characters/presentation/widgets/character_row.h"

#include "core/ui/morvane_elided_label.h"
#include "features/characters/presentation/widgets/character_avatar.h"
#include "features/characters/presentation/widgets/character_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace morvane {

CharacterRow::CharacterRow(const BookCharacter &character,
    const std::optional<QByteArray> &thumbnail, qsizetype mentionCount, bool selected,
    std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_selected(selected)
{
    setObjectName(QStringLiteral("character-inspector-") + character.id());
    setAccessibleName(character.name());
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 7, 8, 7);
    row->setSpacing(0);
    row->addWidget(new CharacterAvatar(character.name(), character.id(), thumbnail, 26));
    row->addSpacing(9);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    auto *name = new MorvaneElidedLabel(character.name(), 1);
    name->setObjectName(QStringLiteral("character-row-name"));
    name->setFont(theme::interfaceFont(13, QFont::DemiBold));
    column->addWidget(name);
    auto *role = new MorvaneElidedLabel(characterRoleLabel(character.role()), 1);
    role->setFont(theme::interfaceFont(11.5));
    role->setColour(theme::kSecondaryText);
    column->addWidget(role);
    // The stretch gives this column the spare width, so the avatar and the count keep their own
    // sizes at the two edges.
    row->addLayout(column, 1);
    // Zero mentions leave out the number and also the gap before it, so the name column reaches
    // the margin.
    if (mentionCount > 0) {
        row->addSpacing(6);
        auto *count = new QLabel(QString::number(mentionCount));
        count->setObjectName(QStringLiteral("character-row-mentions"));
        count->setFont(theme::interfaceFont(11.5));
        theme::setTextColour(*count, theme::kHint);
        row->addWidget(count);
    }
}

void CharacterRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CharacterRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void CharacterRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release can also arrive from outside the row after a press that began on it; the rectangle
    // test lets the user drag away to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && m_onTap)
        m_onTap();
}

void CharacterRow::paintEvent(QPaintEvent *)
{
    if (!m_selected && !m_hovered)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Selection wins over hover: a selected row keeps its fill while the pointer is on it.
    painter.setBrush(m_selected ? characters::kSelected : characters::kRowHover);
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
}

} // namespace morvane
