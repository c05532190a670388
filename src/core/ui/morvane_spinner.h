// A small turning arc that says "working": it turns only while it is shown.
#pragma once

#include <QColor>
#include <QWidget>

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

} // namespace morvane
