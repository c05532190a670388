// The brand: the mark (an open book with a drop of ink above its spine) and the word "Морвейн".
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QPainter;

namespace morvane {

// Paints the mark, designed in a 1024 x 1024 square, scaled to the shorter side of the target
// and centred. The simplified mark, for small sizes, leaves out the drop.
class MorvaneLogoPainter
{
public:
    static void paint(
        QPainter &painter, const QRectF &target, const QColor &colour, bool simplified);
    // The two filled paths of the mark in design coordinates.
    static QPainterPath leftPage();
    static QPainterPath rightPageAndDrop(bool simplified);
};

class MorvaneLogo : public QWidget
{
    Q_OBJECT

public:
    explicit MorvaneLogo(
        double size, bool markOnly = false, bool simplified = false, QWidget *parent = nullptr);

    // Simplified when asked or below 24 px.
    bool isSimplified() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont wordFont() const;
    double gap() const;

    double m_size;
    bool m_markOnly;
    bool m_simplified;
};

} // namespace morvane
