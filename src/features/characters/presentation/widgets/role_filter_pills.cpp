/*
 * Shows the role filters as pills in a flow layout, built from table(), and reports a press
 * through one callback. Pressing a pill does not check it: only setSelected changes which one is
 * filled, so the owner calls it when the filter changes. Callers see a role as an optional, while
 * each pill carries it as an integer property with -1 for no role.
 */
#include "features/characters/presentation/widgets/role_filter_pills.h"

#include "core/ui/flow_layout.h"
#include "features/characters/presentation/widgets/character_palette.h"

#include <QAbstractButton>
#include <QPainter>

namespace morvane {
namespace {

// A stadium-shaped pill: filled when selected, lighter under the pointer.
class RolePill : public QAbstractButton
{
public:
    RolePill(const QString &label, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(label);
        setObjectName(QStringLiteral("character-role-pill-") + label);
        setFont(theme::interfaceFont(11, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the pill when the pointer enters or leaves, which the underMouse() test
        // in paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setCheckable(true);
        setAutoExclusive(false);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Leaves 8 pixels at each side of the centred text and 3 above and below.
        const QFontMetrics metrics(font());
        return { metrics.horizontalAdvance(text()) + 16, metrics.height() + 6 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        // Stays transparent for an idle pill, so the parent's background shows; a checked pill
        // keeps its fill under the pointer too.
        QColor fill = Qt::transparent;
        if (isChecked())
            fill = characters::kSelected;
        else if (underMouse())
            fill = characters::kRowHover;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // Half the height as radius turns the short sides into half circles: a pill 20 high gets a
        // radius of 10.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(isChecked() ? theme::kInk : theme::kSecondaryText);
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter, text());
    }
    // The selected pill stays selected when pressed again.
    void nextCheckState() override { }
};

} // namespace

QList<std::pair<QString, std::optional<CharacterRole>>> RoleFilterPills::table()
{
    return {
        { QStringLiteral("Все"), std::nullopt },
        { QStringLiteral("Главные"), CharacterRole::protagonist },
        { QStringLiteral("Антагонисты"), CharacterRole::antagonist },
        { QStringLiteral("Второстепенные"), CharacterRole::supporting },
        { QStringLiteral("Рассказчики"), CharacterRole::narrator },
    };
}

RoleFilterPills::RoleFilterPills(
    std::optional<CharacterRole> selected, OnChanged onChanged, QWidget *parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("character-role-filter"));
    auto *flow = new FlowLayout(3, 3, this);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[label, role] : table()) {
        auto *pill = new RolePill(label, this);
        pill->setProperty("role", role ? int(*role) : -1);
        flow->addWidget(pill);
        // The role is copied into the lambda by an init capture, because before C++20 a structured
        // binding cannot be captured by name. A reference would not do, as the list from table()
        // is gone after the loop.
        connect(pill, &QAbstractButton::clicked, this, [this, role = role] {
            if (m_onChanged)
                m_onChanged(role);
        });
    }
    setSelected(selected);
}

void RoleFilterPills::setSelected(std::optional<CharacterRole> role)
{
    // A role without a pill, such as the custom one, matches no property and leaves every pill
    // unchecked.
    const int wanted = role ? int(*role) : -1;
    for (QAbstractButton *pill : findChildren<QAbstractButton *>())
        pill->setChecked(pill->property("role").toInt() == wanted);
}

} // namespace morvane
