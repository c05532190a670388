// The square icon button of the rails: a 34 px ghost button with a 15 px glyph and a tooltip
// beside it. A selected button sits on a paper square; its shadow is painted by the parent
// (selectedShadows), since it reaches outside the button.
#pragma once

#include "core/ui/morvane_shadow.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace morvane {

class MorvaneIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kSize = 34;
    static constexpr int kIconSize = 15;
    static constexpr int kRadius = 9;

    struct Inputs
    {
        QString key;
        QString icon;
        QString label;
        // Without an action a press does nothing; the tooltip still shows.
        std::function<void()> onPressed;
        bool selected = false;
        std::optional<QColor> iconColour;
        // The tooltip's point that is attached to the button's point.
        Qt::Alignment tooltipAnchor = Qt::AlignBottom | Qt::AlignHCenter;
        Qt::Alignment buttonAnchor = Qt::AlignTop | Qt::AlignHCenter;
    };

    explicit MorvaneIconButton(Inputs inputs, QWidget *parent = nullptr);

    static QList<MorvaneShadow> selectedShadows();

    bool isSelected() const { return m_inputs.selected; }
    bool hasAction() const { return bool(m_inputs.onPressed); }
    // The glyph's colour: the explicit one, else accent when selected, else ink.
    QColor iconColour() const;

    QSize sizeHint() const override { return { kSize, kSize }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Inputs m_inputs;
};

} // namespace morvane
