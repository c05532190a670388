/*
 * Builds the common frame of a side-panel section from Qt widgets and layouts.
 * startSectionColumn() puts a header at the top of the section's layout and wires its button; the
 * section then adds a list or an empty-state label, styled by the helpers here. Adding a widget to
 * an installed layout gives it a parent, which is how the widgets created without one come to be
 * owned.
 */
#include "core/ui/morvane_panel_header.h"

#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace morvane {

MorvanePanelHeader::MorvanePanelHeader(const QString &icon, const QString &title,
    const QString &buttonLabel, const QString &buttonKey, QWidget *parent)
    : QWidget(parent)
    , m_count(new QLabel)
    , m_button(new QPushButton(buttonLabel))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(20, 18, 18, 14);
    row->setSpacing(10);
    column->addLayout(row);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(theme::kBorder.name()));
    column->addWidget(divider);

    auto *glyph = new QLabel;
    glyph->setFixedSize(kPanelHeaderIconBox, kPanelHeaderIconBox);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setPixmap(morvaneIconPixmap(icon, theme::kAccent, 15, devicePixelRatioF()));
    QColor tint = theme::kAccent;
    tint.setAlpha(24);
    // The alpha of 24 survives only in the HexArgb form, as plain name() drops it. Half of the 28
    // px box is a radius of 14, which makes the tint a circle.
    glyph->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                             .arg(tint.name(QColor::HexArgb))
                             .arg(kPanelHeaderIconBox / 2));
    row->addWidget(glyph);

    auto *titleLabel = new QLabel(title);
    titleLabel->setFont(theme::interfaceFont(14, QFont::ExtraBold));
    row->addWidget(titleLabel);

    m_count->setFont(theme::interfaceFont(12.5, QFont::DemiBold));
    theme::setTextColour(*m_count, theme::kSecondaryText);
    m_count->hide();
    row->addWidget(m_count);
    row->addStretch(1);

    m_button->setObjectName(buttonKey);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIcon(
        QIcon(morvaneIconPixmap(icons::kPlus, theme::kLinkText, 14, devicePixelRatioF())));
    theme::applyButtonLook(*m_button, theme::ButtonLook::outlined, kPanelHeaderButtonHeight);
    row->addWidget(m_button);
}

void MorvanePanelHeader::setCount(const QString &count)
{
    m_count->setText(count);
    m_count->setVisible(!count.isEmpty());
}

QVBoxLayout *startSectionColumn(
    QWidget &section, MorvanePanelHeader *header, std::function<void()> action)
{
    // The section must not have a layout yet: a widget takes only one, and Qt refuses a second.
    auto *column = new QVBoxLayout(&section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    header->button()->setEnabled(bool(action));
    // The header is the connection's context, so the action is dropped when the header goes. The
    // emptiness test comes before the move, which leaves the function unspecified.
    if (action)
        QObject::connect(header->button(), &QPushButton::clicked, header, std::move(action));
    return column;
}

void styleSectionEmptyState(QLabel *label, const QString &key)
{
    label->setObjectName(key);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme::interfaceFont(13));
    label->setContentsMargins(28, 24, 28, 24);
    theme::setTextColour(*label, theme::kSecondaryText);
}

void setUpSectionList(QScrollArea &scroll, QWidget *list, const QString &key)
{
    scroll.setObjectName(key);
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setWidgetResizable(true);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setWidget(list);
    scroll.viewport()->setAutoFillBackground(false);
    // setWidget() turns this fill on, so it has to be switched off after that call, not before.
    list->setAutoFillBackground(false);
    MorvaneOverlayScrollBar::attach(scroll);
}

void clearSectionList(QLayout &list)
{
    while (QLayoutItem *item = list.takeAt(0)) {
        if (QWidget *cell = item->widget()) {
            // Deletion waits for the event loop, and until then the cell is still a child of the
            // list; hidden, it does not show among the new cells.
            cell->hide();
            cell->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it leaves its widget alone.
        delete item;
    }
}

} // namespace morvane
