#include "core/ui/morvane_toast.h"

#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace morvane {
namespace {

constexpr int kMaxWidth = 420;
constexpr int kBottomGap = 24;

class Toast : public QLabel
{
public:
    Toast(QWidget &host, const QString &message, int durationMs)
        : QLabel(&host)
    {
        setObjectName(QStringLiteral("morvane-toast"));
        setText(message);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(theme::interfaceFont(12.5, QFont::Medium));
        setContentsMargins(16, 10, 16, 10);
        setAlignment(Qt::AlignCenter);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, theme::kInk);
        setPalette(palette);
        // A notice never stands in the way of the pointer.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 26));
        shadow->setOffset(0, 8);
        shadow->setBlurRadius(22);
        setGraphicsEffect(shadow);
        host.installEventFilter(this);
        place();
        show();
        raise();
        QTimer::singleShot(durationMs, this, &QObject::deleteLater);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::kBorder, 1));
        painter.setBrush(theme::kPaper);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        QLabel::paintEvent(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(watched, event);
    }

private:
    void place()
    {
        const QWidget *host = parentWidget();
        const int available = qMax(0, host->width() - 2 * kBottomGap);
        // A wrapping label hints at a narrow width; a short notice should stay on one line.
        const QMargins margins = contentsMargins();
        const int natural
            = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2;
        const int width = qMin(qMin(natural, kMaxWidth), available);
        const int height = heightForWidth(width);
        setGeometry(
            (host->width() - width) / 2, host->height() - kBottomGap - height, width, height);
    }
};

} // namespace

QWidget *showMorvaneToast(QWidget *context, const QString &message, int durationMs)
{
    QWidget *host = morvaneOverlayHost(context);
    if (!host)
        return nullptr;
    for (QWidget *previous :
        host->findChildren<QWidget *>(QStringLiteral("morvane-toast"), Qt::FindDirectChildrenOnly))
        previous->deleteLater();
    return new Toast(*host, message, durationMs);
}

} // namespace morvane
