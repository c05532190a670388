// A book on the launcher: a 2:3 cover (a picture, a plain placeholder or drawn lettering), the
// title and up to two lines under it. The recent shelf's cards also offer a context menu and a
// small button that forgets the entry, shown while the pointer is over the card.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QWidget>

class QFont;
class QToolButton;

namespace morvane {

// The lines a card draws `text` in at `width`: broken between words, at most two, the second
// ending with an ellipsis when the rest does not fit.
QStringList cardTextLines(const QString &text, const QFont &font, int width);

class LauncherBookCard : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString key;
        QString title;
        QString subtitle;
        QString detail;
        // A picture cover; when null, the lettering is drawn, or a placeholder without lettering.
        QImage cover;
        QString coverKey;
        QString coverLabel;
        QStringList lettering;
        QString action;
        QString badge;
        QString accessibleName;
        bool enabled = true;
        // Key of the hover button that forgets the entry; empty for a card without one.
        QString forgetKey;
    };

    static constexpr int kCoverWidth = 168;

    explicit LauncherBookCard(Inputs inputs, QWidget *parent = nullptr);

    // Keeps the hover look while the card's menu is open.
    void setMenuOpen(bool open);
    bool showsHoverLook() const { return m_hovered || m_menuOpen; }

    QSize sizeHint() const override;

signals:
    void activated();
    void menuRequested(QPoint globalPosition);
    void forgetRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect coverRect() const;
    void paintCover(QPainter &painter, const QRect &rect) const;
    void updateHoverLook();

    Inputs m_inputs;
    QWidget *m_coverTarget = nullptr;
    QToolButton *m_forget = nullptr;
    bool m_hovered = false;
    bool m_menuOpen = false;
};

} // namespace morvane
