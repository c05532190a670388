// The dotted background behind the manuscript pages: a dot every 20 px, starting 10 px in.
#pragma once

#include "core/model/document_appearance.h"

#include <QColor>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <functional>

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
    // The part of this widget that something above paints opaquely (the manuscript's sheets),
    // in this widget's coordinates: no dots are drawn there.
    void setCoveredRegion(std::function<QRegion()> covered) { m_covered = std::move(covered); }
    QRegion uncovered(const QRegion &region) const { return m_covered ? region - m_covered() : region; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WorkspaceTone m_tone;
    QColor m_colour;
    QPixmap m_tile;
    std::function<QRegion()> m_covered;
};

} // namespace morvane
