// A small turning arc that says "working": it turns only while it is shown.
#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QVariantAnimation;

namespace morvane {

class MorvaneSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit MorvaneSpinner(int size, QColor colour, QWidget *parent = nullptr);

    QSize sizeHint() const override { return { m_size, m_size }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    QColor m_colour;
    QVariantAnimation *m_turn;
    double m_angle = 0;
};

// The same arc turning in a button's icon while the returned animation runs, for a button whose
// own work is under way. The animation belongs to the button.
QVariantAnimation *turningIcon(QAbstractButton *button, QColor colour);

} // namespace morvane
