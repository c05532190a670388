#include "core/ui/morvane_panel_header.h"

#include "core/ui/morvane_icons.h"
#include "core/ui/morvane_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace morvane {

MorvanePanelHeader::MorvanePanelHeader(const QString &icon, const QString &title,
    const QString &buttonLabel, const QString &buttonKey, QWidget *parent)
    : QWidget(parent)
    , m_count(new QLabel)
    , m_button(new QPushButton(buttonLabel))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 10);
    row->setSpacing(10);

    auto *glyph = new QLabel;
    glyph->setFixedSize(kPanelHeaderIconBox, kPanelHeaderIconBox);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setPixmap(morvaneIconPixmap(icon, theme::kAccent, 16, devicePixelRatioF()));
    QColor tint = theme::kAccent;
    tint.setAlpha(28);
    glyph->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;")
                             .arg(tint.name(QColor::HexArgb)));
    row->addWidget(glyph);

    auto *titleLabel = new QLabel(title);
    titleLabel->setFont(theme::interfaceFont(15, QFont::Bold));
    row->addWidget(titleLabel);

    m_count->setFont(theme::interfaceFont(12.5, QFont::DemiBold));
    QPalette palette = m_count->palette();
    palette.setColor(QPalette::WindowText, theme::kSecondaryText);
    m_count->setPalette(palette);
    m_count->hide();
    row->addWidget(m_count);
    row->addStretch(1);

    m_button->setObjectName(buttonKey);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIcon(QIcon(morvaneIconPixmap(icons::kPlus, theme::kLinkText, 14, devicePixelRatioF())));
    theme::applyButtonLook(*m_button, theme::ButtonLook::outlined, kPanelHeaderButtonHeight);
    row->addWidget(m_button);
}

void MorvanePanelHeader::setCount(const QString &count)
{
    m_count->setText(count);
    m_count->setVisible(!count.isEmpty());
}

} // namespace morvane
