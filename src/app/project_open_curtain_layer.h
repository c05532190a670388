// The open curtain's own surface: the window colour at the curtain's strength, over a still
// picture of the screen it covers. Part way up, every frame of a fade blends the whole screen
// anew; drawn live under it, the workspace was painted in full on each of them. So the screen is
// drawn once into a picture and each frame blends that:
// - coming down, the picture is the screen as the window shows it at that moment;
// - lifting, the screen is drawn into the picture a band at a time, a few bands a turn of the
//   window, before the fade starts: the book's first drawing, the dearest frame of the opening,
//   no longer holds the window for one long turn;
// - input that reaches the screen under it (a key typed while the cover lifts) has it drawn again
//   whole at the next frame; what else changes under it shows once the curtain is gone.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

namespace morvane {

class ProjectOpenCurtainLayer : public QWidget
{
public:
    // `fade` (0 gone … 1 fully up) is the curtain's own; `under` is the screen it covers.
    ProjectOpenCurtainLayer(const double &fade, QWidget *under, QWidget *parent);

    // The curtain starts to come down over the screen as it is on screen now.
    void pictureShownScreen();
    // The curtain is about to lift: draws the screen under it into the picture, a few bands a turn
    // of the window, and calls `ready` once all of it is drawn. Called off by stopDrawing().
    void drawPicture(std::function<void()> ready);
    void stopDrawing();
    bool isDrawing() const { return bool(m_ready); }
    // Follows the curtain's strength: fully up it hides the screen, part way it shows the
    // picture; either way nothing under it is drawn for its frames.
    void follow();
    // The picture is not needed (the curtain is gone, or fully up and stays): its memory goes.
    void dropPicture();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    QPixmap blankPicture() const;
    void drawBands();
    void drawBandsNextTurn();
    void watchInput(bool watch);

    const double &m_fade;
    QWidget *m_under;
    QPixmap m_picture;
    // How far down the picture is drawn, in the layer's pixels.
    int m_drawnTo = 0;
    std::function<void()> m_ready;
    // Which drawing a turn to come belongs to: a later one calls the earlier off.
    int m_drawing = 0;
    bool m_watching = false;
};

} // namespace morvane
