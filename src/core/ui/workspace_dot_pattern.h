// The dotted background behind the manuscript pages: a dot every 20 px, starting 10 px in.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace morvane {

inline constexpr int kDotSpacing = 20;
inline constexpr double kDotRadius = 0.8;

// Dot colours for the three workspace tones.
namespace dots {
inline const QColor kNeutral{0x8C, 0x87, 0x7F, 85};
inline const QColor kWarm{0x8F, 0x82, 0x70, 56};
inline const QColor kDark{0xFF, 0xFF, 0xFF, 56};
} // namespace dots

class WorkspaceDotPattern : public QWidget
{
    Q_OBJECT

public:
    explicit WorkspaceDotPattern(QColor dotColour = dots::kNeutral, QWidget *parent = nullptr);

    QColor dotColour() const { return m_colour; }
    // Repaints only when the colour changes.
    void setDotColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    QPixmap m_tile;
};

} // namespace morvane
