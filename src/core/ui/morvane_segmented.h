// A segmented control: equal segments on a grey track, the chosen one raised on paper. A press
// only reports; the owner changes the selection and hands the segments again.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace morvane {

struct MorvaneSegment
{
    QString label;
    bool selected = false;
    std::function<void()> onPressed;
};

class MorvaneSegmented : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 36;
    static constexpr int kPadding = 3;
    static constexpr int kGap = 2;
    static constexpr int kRadius = 11;

    explicit MorvaneSegmented(QList<MorvaneSegment> segments, QWidget *parent = nullptr);

    void setSegments(QList<MorvaneSegment> segments);
    // The segment buttons, left to right.
    QList<QWidget *> segmentButtons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSegments();

    QList<MorvaneSegment> m_segments;
    QList<QWidget *> m_buttons;
};

} // namespace morvane
