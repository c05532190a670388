/*
 * Draws the tabs as checkable segments on a rounded track, inside a scroll area whose scroll bars
 * are hidden. The selection is kept in m_selected and mirrored in the checked state of the
 * segments. A press only reports its tab through the callback; the owner answers with setSelected,
 * which moves the raised segment.
 */
#include "features/characters/presentation/widgets/character_tab_bar.h"

#include "core/ui/morvane_shadow.h"
#include "core/ui/morvane_theme.h"
#include "features/characters/presentation/widgets/character_palette.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

namespace morvane {
namespace {

// The order of the segments from left to right. A tab added to the enumeration appears only once
// it is listed here and has a label in characterTabLabel.
constexpr CharacterTab kTabs[] { CharacterTab::overview, CharacterTab::mentions,
    CharacterTab::relationships, CharacterTab::facts, CharacterTab::voice };

class TabSegment : public QAbstractButton
{
public:
    TabSegment(const QString &label, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(label);
        // Qt toggles a checkable button on every click; the bar's click handler puts the state
        // back.
        setCheckable(true);
        setFont(theme::interfaceFont(11.5, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // Adds 13 pixels at each side and 6 above and below: a label 60 wide and 14 high gives a
        // segment of 86 by 26.
        const QFontMetrics metrics(font());
        return { metrics.horizontalAdvance(text()) + 26, metrics.height() + 12 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Stops one pixel short of the bottom, so the raised segment does not fill the last row,
        // where its shadow can show.
        const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -1);
        if (isChecked()) {
            paintMorvaneShadows(painter, box, 7, { { QColor(0, 0, 0, 20), { 0, 1 }, 3 } });
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme::kPaper);
            painter.drawRoundedRect(box, 7, 7);
        }
        painter.setPen(isChecked() ? theme::kInk : theme::kSecondaryText);
        painter.drawText(box, Qt::AlignCenter, text());
    }
};

// The grey track behind the segments.
class Track : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(characters::kLightHover);
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
};

} // namespace

QString characterTabLabel(CharacterTab tab)
{
    switch (tab) {
    case CharacterTab::overview:
        return QStringLiteral("Обзор");
    case CharacterTab::mentions:
        return QStringLiteral("Упоминания");
    case CharacterTab::relationships:
        return QStringLiteral("Связи");
    case CharacterTab::facts:
        return QStringLiteral("Факты");
    case CharacterTab::voice:
        return QStringLiteral("Голос");
    }
    // Reached only by a value outside the enumeration. Having no default case lets the compiler
    // warn when a new tab lacks a label.
    return {};
}

CharacterTabBar::CharacterTabBar(
    CharacterTab selected, std::function<void(CharacterTab)> onSelected, QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("character-tab-bar"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    auto *holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    auto *track = new Track;
    auto *row = new QHBoxLayout(track);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (const CharacterTab tab : kTabs) {
        auto *segment = new TabSegment(characterTabLabel(tab), track);
        segment->setObjectName(QStringLiteral("character-tab-") + characterTabLabel(tab));
        // setSelected recognises a segment by this property, which holds the tab as an integer.
        segment->setProperty("tab", int(tab));
        row->addWidget(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, segment, tab, onSelected] {
            // The click has already toggled the segment, so it is set back to match the stored
            // selection. Pressing voice while overview is selected leaves voice unchecked until
            // setSelected(voice) is called, and pressing overview again does not uncheck it.
            segment->setChecked(m_selected == tab);
            if (onSelected)
                onSelected(tab);
        });
    }
    holderRow->addWidget(track);
    holderRow->addStretch(1);
    scroll->setWidget(holder);
    // Has to follow setWidget, which turns the background fill on.
    holder->setAutoFillBackground(false);
    // Read after the segments are in the track, whose height comes from them: segments 26 high
    // give 26 + 2 + 2 = 30.
    scroll->setFixedHeight(track->sizeHint().height());
    outer->addWidget(scroll);
    setSelected(selected);
}

void CharacterTabBar::setSelected(CharacterTab tab)
{
    m_selected = tab;
    // Visits every button below the bar. One without the property would read as 0, the value of
    // overview, so a button of another kind must not be added here untagged.
    for (QAbstractButton *segment : findChildren<QAbstractButton *>())
        segment->setChecked(segment->property("tab").toInt() == int(tab));
}

} // namespace morvane
