/*
 * Lays out a column of section buttons with count pills and reports presses through
 * sectionSelected. A press does not change the active section here: the owner answers the signal
 * by passing the new id to setInputs(). Changed inputs make rebuild() delete and recreate all the
 * child widgets, so no pointer to a button or badge may be kept across it. The rail itself paints
 * only the shadows of the selected button, which the child widgets then cover.
 */
#include "features/workspace/presentation/workspace_side_rail.h"

#include "core/text/russian_plural.h"
#include "core/ui/morvane_icon_button.h"
#include "core/ui/morvane_theme.h"

#include <QPainter>

namespace morvane {
namespace {

constexpr int kBadgeMinimum = 15;
constexpr int kBadgePadding = 3;

// The count pill over a button's top-right corner.
class PanelBadge : public QWidget
{
public:
    // The pill grows with its text but is never narrower than it is high: a text 5 pixels wide
    // needs 5 + 6 + 3 = 14 and gets 15, one 18 wide gets 27.
    PanelBadge(const QString &text, int count, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
        // The pill overlaps its button, so clicks on it have to fall through to that button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Screen readers hear the exact count even where the pill shows 99+.
        setAccessibleName(QString::number(count)
            + russianPlural(count, QStringLiteral(" ожидает внимания"),
                QStringLiteral(" ожидают внимания"), QStringLiteral(" ожидают внимания")));
        setFont(theme::interfaceFont(8, QFont::ExtraBold));
        const int textWidth = fontMetrics().horizontalAdvance(m_text);
        setFixedSize(std::max(kBadgeMinimum, textWidth + 2 * kBadgePadding + 3), kBadgeMinimum);
    }

    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half of the 1.5 pixel outline falls outside the shape, so the inset of 0.75 keeps it
        // within the widget.
        const QRectF pill = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(QPen(theme::kWindowBackground, 1.5));
        painter.setBrush(theme::kAccent);
        painter.drawRoundedRect(pill, 8, 8);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

// Zero and negative counts give no badge; 99 gives "99", and 100 gives "99+".
std::optional<QString> panelBadgeText(int count)
{
    if (count <= 0)
        return std::nullopt;
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

WorkspaceSideRail::WorkspaceSideRail(QList<WorkspacePanelSection> sections,
    std::optional<QString> activeId, WorkspacePanelEdge edge, QWidget *parent)
    : QWidget(parent)
    , m_sections(std::move(sections))
    , m_activeId(std::move(activeId))
    , m_edge(edge)
{
    setFixedWidth(kWidth);
    rebuild();
}

void WorkspaceSideRail::setInputs(QList<WorkspacePanelSection> sections,
    std::optional<QString> activeId)
{
    // Equal inputs keep the present buttons, and with them their hover and focus.
    if (sections == m_sections && activeId == m_activeId)
        return;
    m_sections = std::move(sections);
    m_activeId = std::move(activeId);
    rebuild();
}

void WorkspaceSideRail::rebuild()
{
    // The list holds both buttons and badges; m_selected points at one of them, so it is cleared
    // together with them.
    qDeleteAll(m_children);
    m_children.clear();
    m_selected = nullptr;
    const bool atRight = m_edge == WorkspacePanelEdge::right;
    const int left = (kWidth - MorvaneIconButton::kSize) / 2;
    int top = kTopGap;
    for (const WorkspacePanelSection &section : std::as_const(m_sections)) {
        MorvaneIconButton::Inputs inputs;
        inputs.key = QStringLiteral("panel-icon-") + section.id;
        inputs.icon = section.icon;
        inputs.label = section.label;
        inputs.selected = m_activeId && *m_activeId == section.id;
        // A disabled section gets no press handler, only the paler icon.
        if (section.enabled) {
            inputs.onPressed = [this, id = section.id] {
                // The press rebuilds this rail, and with it this very closure: hand on a copy.
                const QString chosen = id;
                emit sectionSelected(chosen);
            };
        } else {
            inputs.iconColour = theme::kDisabledRow;
        }
        inputs.buttonAnchor = (atRight ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
        inputs.tooltipAnchor = (atRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        auto *button = new MorvaneIconButton(std::move(inputs), this);
        button->move(left, top);
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        if (button->isSelected())
            m_selected = button;
        m_children.append(button);
        if (const std::optional<QString> text = panelBadgeText(section.badge)) {
            auto *badge = new PanelBadge(*text, section.badge, this);
            badge->setObjectName(QStringLiteral("panel-badge-") + section.id);
            // The badge is aligned by its right edge, so a wider count grows to the left, over the
            // button.
            const int right = left + MorvaneIconButton::kSize + kBadgeOverhang;
            badge->move(right - badge->width(), top - kBadgeOverhang);
            badge->show();
            badge->raise();
            m_children.append(badge);
        }
        top += MorvaneIconButton::kSize + kButtonGap;
    }
    update();
}

// A child cannot paint outside its own rectangle, so the rail draws the shadows around the button.
void WorkspaceSideRail::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    paintMorvaneShadows(painter, QRectF(m_selected->geometry()), MorvaneIconButton::kRadius,
        MorvaneIconButton::selectedShadows());
}

} // namespace morvane
