// Pop-up cards anchored at a point of the window (context menus, suggestion cards): the card
// opens beside the point by the placement rule, fades in, and closes on a press elsewhere, on
// Escape or when its content asks.
#pragma once

#include "core/ui/morvane_overlay_layer.h"

#include <QFuture>
#include <QPoint>
#include <QVariant>

#include <functional>

namespace morvane {

inline constexpr int kAnchoredCardFadeMs = 70;

class MorvaneCardLayer : public MorvaneOverlayLayer
{
    Q_OBJECT

public:
    MorvaneCardLayer(QWidget &host, QPoint hostPosition, QWidget *card);

protected:
    QWidget *content() const override { return m_card; }
    void layoutContent() override;

private:
    QWidget *m_card;
    QPoint m_position;
};

// Opens the card made by `builder` at `globalPosition` over the window of `context`, or of the
// root window when there is no context. The future gives the value the card was closed with
// (closeMorvaneCard), or nothing; with neither it completes at once with nothing.
QFuture<QVariant> showMorvaneAnchoredCard(
    QWidget *context, QPoint globalPosition, const std::function<QWidget *()> &builder);

// Closes the card that contains `inside` with `value`; false when it is in no open card.
bool closeMorvaneCard(QWidget *inside, const QVariant &value = {});

} // namespace morvane
