// One bar of the open curtain's stage row: grey until its stage is reached, blue once it is, and
// pulsing while its stage is the one in progress.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace morvane {

class ProjectOpenStageBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 46;
    static constexpr int kHeight = 3;
    static constexpr int kPulseMilliseconds = 900;
    static constexpr int kColourMilliseconds = 220;

    explicit ProjectOpenStageBar(QWidget *parent = nullptr);

    // `animated`: the colour eases to the new one; otherwise it is there at once (a bar not on
    // screen has no change to show).
    void setState(bool done, bool active, bool animated = true);
    bool isDone() const { return m_done; }
    bool isActive() const { return m_active; }
    bool isPulsing() const;
    // The colour the bar settles on (blue when done, grey otherwise), before the pulse.
    QColor targetColour() const;
    // The colour drawn now.
    QColor currentColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_done = false;
    bool m_active = false;
    QColor m_shown;
    QVariantAnimation m_colour;
    QVariantAnimation m_pulse;
};

} // namespace morvane
