// The dotted background behind the manuscript pages: a dot every 20 px, starting 10 px in.
#pragma once

#include "core/model/document_appearance.h"

#include <QColor>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

class QPainter;

namespace morvane {

inline constexpr int kDotSpacing = 20;
inline constexpr double kDotRadius = 0.8;

class WorkspaceDotPattern : public QWidget
{
    Q_OBJECT

public:
    explicit WorkspaceDotPattern(
        WorkspaceTone tone = WorkspaceTone::neutral, QWidget *parent = nullptr);

    // Greyish dots on the light tones, faint white ones on the dark tone.
    static QColor dotColour(WorkspaceTone tone);

    WorkspaceTone tone() const { return m_tone; }
    // Repaints only when the dot colour changes.
    void setTone(WorkspaceTone tone);
    // Draws the dots of `region` (this widget's coordinates) with `painter`, whose origin lies at
    // this widget's: for a widget above that draws what lies under it itself.
    void paintDots(QPainter &painter, const QRegion &region);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WorkspaceTone m_tone;
    QColor m_colour;
    QPixmap m_tile;
};

} // namespace morvane
