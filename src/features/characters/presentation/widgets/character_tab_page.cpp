/*
 * Sets up a scrolling page around one padded column and makes the small rule, hint and tile
 * widgets that go into it. A refill calls clear(), adds the rows to the column and ends with
 * finish(), whose stretch takes the spare height and so keeps short content at the top.
 */
#include "features/characters/presentation/widgets/character_tab_page.h"

#include "core/ui/morvane_overlay_scroll_bar.h"
#include "core/ui/morvane_theme.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace morvane {

CharacterTabPage::CharacterTabPage(const QString &key, QWidget *parent)
    : QScrollArea(parent)
    , m_column(new QVBoxLayout)
{
    setObjectName(key);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setLayout(m_column);
    m_column->setContentsMargins(26, 2, 26, 30);
    m_column->setSpacing(0);
    setWidget(content);
    // After setWidget, which turns it on: the card's paper shows through.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    MorvaneOverlayScrollBar::attach(*this);
}

void CharacterTabPage::clear()
{
    // Stretches are taken out too; they have no widget, so only their item is deleted. Add each
    // row as one widget: the widgets inside a bare layout are not reached by this loop.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // A row may hold the action that led here: it goes once that press is handled.
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        // takeAt passes ownership of the item to the caller, and deleting the item leaves its
        // widget alone.
        delete item;
    }
}

void CharacterTabPage::finish()
{
    m_column->addStretch(1);
}

QWidget *characterSectionRule()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 6, 0, 6);
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme::kRule.name()));
    column->addWidget(line);
    return box;
}

QLabel *characterHint(const QString &text, double pixelSize)
{
    return theme::styledLabel(
        text, theme::interfaceFont(pixelSize), theme::kHint, theme::LabelWrap::words);
}

QWidget *characterTile(const QString &key)
{
    auto *tile = new QFrame;
    tile->setObjectName(key);
    // Selecting by object name keeps the border off frames and labels inside the tile, which would
    // inherit a bare rule. The key must therefore be usable as a style sheet name, without spaces.
    tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3;"
                                       " border-radius: 9px; }")
                            .arg(key, theme::kPanelSurface.name(), theme::kRule.name()));
    return tile;
}

} // namespace morvane
