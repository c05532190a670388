// Plain text wrapped over at most a given number of lines, the last one cut with an ellipsis when
// the text goes on; optionally struck through. Its height follows its width.
#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <utility>

namespace morvane {

class MorvaneElidedLabel : public QWidget
{
    Q_OBJECT

public:
    MorvaneElidedLabel(const QString &text, int maxLines, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void setColour(const QColor &colour);
    void setStruckOut(bool struckOut);
    // True when the text does not fit in the lines and was cut.
    bool isElided() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Lines;
    Lines layoutLines(int width) const;

    // The panels lay out many of these again whenever one figure beside them changes: the
    // heights at the last few widths asked (a layout asks at more than one) and the hint stay
    // until the text or the font changes.
    void forgetSizes();

    QString m_text;
    int m_maxLines;
    static constexpr int kKeptHeights = 4;
    mutable std::array<std::pair<int, int>, kKeptHeights> m_heights {};
    mutable int m_nextHeight = 0;
    mutable QSize m_sizeHint;
    QColor m_colour;
    bool m_struckOut = false;
};

} // namespace morvane
