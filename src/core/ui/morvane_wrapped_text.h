// Rich text wrapped at the width it is given, a word longer than a line broken where the line
// ends, optionally on a rounded fill: never wider than the room it is given, however long its
// words. Its height follows its width.
#pragma once

#include <QColor>
#include <QMargins>
#include <QTextDocument>
#include <QWidget>

namespace morvane {

class MorvaneWrappedText : public QWidget
{
    Q_OBJECT

public:
    explicit MorvaneWrappedText(QWidget *parent = nullptr);

    // Markup of the program's own; the book's text goes in escaped (plain_text.h).
    void setHtml(const QString &html);
    const QString &html() const { return m_html; }
    // The text as it is shown, without its markup.
    QString plainText() const { return m_document.toPlainText(); }
    void setColour(const QColor &colour);
    // A rounded fill behind the text, which stands `padding` inside it.
    void setFill(const QColor &fill, int radius, QMargins padding);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Lays the text out `width` wide (the fill's padding taken off), when it is not already.
    void layOutAt(int width) const;

    QString m_html;
    mutable QTextDocument m_document;
    mutable int m_laidOutWidth = -1;
    QColor m_colour;
    QColor m_fill;
    int m_radius = 0;
    QMargins m_padding;
};

} // namespace morvane
