/*
 * Shows a card on a layer over the host window and hands its result back as a future.
 * showMorvaneAnchoredCard finds the host, has the card built and puts it on a new layer, which
 * places it, fades in and takes the focus. closeMorvaneCard goes the other way: from a widget
 * inside the card up to its layer, which it closes with the value.
 */
#include "core/ui/morvane_anchored_card.h"

#include "core/ui/morvane_card_placement.h"
#include "core/ui/morvane_overlay_host.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace morvane {

MorvaneCardLayer::MorvaneCardLayer(QWidget &host, QPoint hostPosition, QWidget *card)
    : MorvaneOverlayLayer(host)
    , m_card(card)
    , m_position(hostPosition)
{
    setAccessibleName(QStringLiteral("Всплывающая карточка"));
    m_card->setParent(this);
    layoutContent();

    // The fade is on the layer, so that the card's own shadow fades with it.
    auto *fade = new QGraphicsOpacityEffect(this);
    // Transparent before the layer is shown, so that no full-strength frame comes before the fade.
    fade->setOpacity(0.0);
    setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", this);
    animation->setDuration(kAnchoredCardFadeMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The effect only serves the fade: without it the card paints directly and crisply.
    connect(animation, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);

    show();
    raise();
    focusContent();
}

void MorvaneCardLayer::layoutContent()
{
    if (!m_card)
        return;
    // The card never gets larger than the layer: a hint of 300 by 900 on a layer of 800 by 600
    // becomes 300 by 600, and the placement works with that size.
    const QSize size = m_card->sizeHint().boundedTo(this->size());
    m_card->setGeometry(QRect(placeMorvaneCard(size, m_position, this->size()), size));
}

QFuture<QVariant> showMorvaneAnchoredCard(
    QWidget *context, QPoint globalPosition, const std::function<QWidget *()> &builder)
{
    QWidget *host = morvaneOverlayHost(context ? context : morvaneRootWindow());
    if (!host)
        return QtFuture::makeReadyFuture(QVariant());
    // Built only once there is a host, so no card is left without an owner when there is none.
    QWidget *card = builder();
    if (!card)
        return QtFuture::makeReadyFuture(QVariant());
    auto *layer = new MorvaneCardLayer(*host, host->mapFromGlobal(globalPosition), card);
    layer->closeWithOwner(context);
    return layer->future();
}

bool closeMorvaneCard(QWidget *inside, const QVariant &value)
{
    auto *layer = MorvaneOverlayLayer::enclosing<MorvaneCardLayer>(inside);
    if (!layer)
        return false;
    layer->close(value);
    return true;
}

} // namespace morvane
