// The veil over the text while the book is busy with an operation that reads or writes the whole
// of it (kept text taken back, a restore, a switch that takes long): the text stays in view,
// dimmed, and a card says what is being done and shows what the author types meanwhile, which
// goes into the text once the book is free. The veil takes the pointer, never the keyboard: keys
// still go where they went, and the screen keeps what they type.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace morvane {

class BookBusyCover : public QWidget
{
    Q_OBJECT

public:
    // Lies over `over`, following its size; hidden until shown.
    explicit BookBusyCover(QWidget &over);

    // Shows the veil with the card headed `heading`; shown already, only the heading changes.
    void showFor(const QString &heading);
    // The words typed since the book became busy; none hides their line.
    void setTyped(const QString &typed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void placeCard();

    QWidget *m_card;
    QLabel *m_heading;
    QLabel *m_typed;
};

} // namespace morvane
