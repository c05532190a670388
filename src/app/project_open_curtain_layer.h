// The open curtain's own surface: the window colour at the curtain's strength, over a still
// picture of the screen it covers. Part way up, every frame of a fade blends the whole screen
// anew; drawn live under it, the workspace was painted in full on each of them. So the screen is
// drawn once into a picture and each frame blends that:
// - coming down, the picture is the screen as the window shows it at that moment;
// - lifting, the screen is drawn into the picture a band at a time, a few bands a turn of the
//   window, before the fade starts: the book's first drawing, the dearest frame of the opening,
//   no longer holds the window for one long turn;
// - input that reaches the screen under it (a key typed while the cover lifts) has it drawn again:
//   the band the input landed in at the next frame, the others a few a turn after it; what else
//   changes under it shows once the curtain is gone.
// The picture's memory is made ahead on a worker where it can be (see keepSpare): a window's worth
// of memory the system hands out fresh costs the window thread a page fault for every few
// kilobytes, tens of milliseconds on some machines, in the very turn of the author's click.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace morvane {

class ProjectOpenCurtainLayer : public QWidget
{
public:
    // `fade` (0 gone … 1 fully up) is the curtain's own; `under` is the screen it covers.
    ProjectOpenCurtainLayer(const double &fade, QWidget *under, QWidget *parent);

    // Covers `area` of the curtain, and has a spare picture made for the new size when one is kept.
    void placeOver(const QRect &area);
    // While `keep` holds, a spare picture of the layer's size is kept made (on a worker, ready
    // when the curtain next comes down); without it, the memory goes once the curtain is gone.
    // Fully up, the curtain keeps its picture's memory for the lift either way.
    void keepSpare(bool keep);
    bool hasSpare() const { return !m_spare.isNull(); }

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
    QSize pictureSize() const;
    // A picture of the layer's size, in memory already touched when the spare is there.
    QImage takeBuffer();
    QImage blankPicture();
    void makeSpareAhead();
    void drawBands();
    void drawBandsNextTurn();
    int bandHeight() const;
    // The band where `event`, on its way to `receiver`, acts: a click's point, a key's caret.
    int landing(QWidget *receiver, QEvent *event) const;
    void redrawAfterInput(int band);
    void redrawBand(int band);
    void redrawBandsNextTurn();
    void watchInput(bool watch);

    const double &m_fade;
    QWidget *m_under;
    QImage m_picture;
    // Memory for the next picture, its pages already in the process.
    QImage m_spare;
    bool m_keepSpare = false;
    // Which spare a worker is making: a later ask or a new size calls the earlier off.
    int m_spareAsked = 0;
    // How far down the picture is drawn, in the layer's pixels.
    int m_drawnTo = 0;
    std::function<void()> m_ready;
    // Which drawing a turn to come belongs to: a later one calls the earlier off.
    int m_drawing = 0;
    bool m_watching = false;
    // Input changed the screen under a picture drawn whole: the band to draw at the next frame,
    // then the bands still to draw again and the next of them.
    std::optional<int> m_redrawFirst;
    int m_redrawLeft = 0;
    int m_redrawNext = 0;
    bool m_redrawScheduled = false;
};

} // namespace morvane
