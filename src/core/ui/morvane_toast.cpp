#include "core/ui/morvane_toast.h"

#include "core/text/code_points.h"
#include "core/ui/morvane_overlay_host.h"
#include "core/ui/morvane_theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace morvane {
namespace {

constexpr int kMaxWidth = 420;
// Two hundred words a minute, the pace of an ordinary reader on a screen, and the moment it takes
// to see that a notice came.
constexpr int kReadingMsPerWord = 300;
constexpr int kNoticingMs = 1000;
constexpr int kBottomGap = 24;
constexpr int kClearance = 8;
const char *const kKeepOutProperty = "morvaneToastKeepOut";
const QString kToastName = QStringLiteral("morvane-toast");

class Toast : public QLabel
{
public:
    Toast(QWidget &host, const QString &message, int durationMs)
        : QLabel(&host)
        , m_durationMs(durationMs)
    {
        setObjectName(kToastName);
        setText(message);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(theme::interfaceFont(12.5, QFont::Medium));
        setContentsMargins(16, 10, 16, 10);
        setAlignment(Qt::AlignCenter);
        theme::setTextColour(*this, theme::kInk);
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
    }

    // Hidden before it goes: hiding repaints what its shadow covered, while a notice deleted
    // visible gives back only its own box and leaves the shadow standing as an empty card.
    void dismiss()
    {
        hide();
        deleteLater();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Counted from the first time it is drawn: a notice raised while the window is still
        // being built, or while the thread is busy laying the book out, is read for as long as
        // any other.
        if (!m_countingDown && m_durationMs > 0) {
            m_countingDown = true;
            QTimer::singleShot(m_durationMs, this, &Toast::dismiss);
        }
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
    int m_durationMs = 0;
    bool m_countingDown = false;

public:
    void place()
    {
        QWidget *host = parentWidget();
        const int available = qMax(0, host->width() - 2 * kBottomGap);
        // A wrapping label hints at a narrow width; a short notice should stay on one line.
        const QMargins margins = contentsMargins();
        const int natural
            = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2;
        const int width = qMin(qMin(natural, kMaxWidth), available);
        const int height = heightForWidth(width);
        QRect box((host->width() - width) / 2, host->height() - kBottomGap - height, width, height);
        // Lowest first, so that a notice lifted over one keep-out is checked against the next.
        QList<QRect> keepOuts;
        for (QWidget *widget : host->findChildren<QWidget *>()) {
            if (widget->property(kKeepOutProperty).toBool() && widget->isVisibleTo(host))
                keepOuts.append(QRect(widget->mapTo(host, QPoint(0, 0)), widget->size()));
        }
        std::sort(keepOuts.begin(), keepOuts.end(),
            [](const QRect &a, const QRect &b) { return a.bottom() > b.bottom(); });
        for (const QRect &keepOut : std::as_const(keepOuts)) {
            if (box.intersects(keepOut))
                box.moveBottom(keepOut.top() - kClearance);
        }
        setGeometry(box);
    }
};

// Places the notices of `keepOut`'s window again when it appears, goes or moves.
class KeepOutWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (QWidget *host = morvaneOverlayHost(static_cast<QWidget *>(watched))) {
                for (QWidget *child :
                    host->findChildren<QWidget *>(kToastName, Qt::FindDirectChildrenOnly)) {
                    if (auto *toast = dynamic_cast<Toast *>(child))
                        toast->place();
                }
            }
            break;
        default:
            break;
        }
        return false;
    }
};

} // namespace

int morvaneToastReadingMs(const QString &message)
{
    return std::max(kToastDurationMs, kNoticingMs + kReadingMsPerWord * wordCount(message));
}

QWidget *showMorvaneToast(QWidget *context, const QString &message, int durationMs)
{
    if (durationMs == kToastReadingTime)
        durationMs = morvaneToastReadingMs(message);
    QWidget *host = morvaneOverlayHost(context);
    if (!host)
        return nullptr;
    for (QWidget *previous :
        host->findChildren<QWidget *>(kToastName, Qt::FindDirectChildrenOnly)) {
        if (auto *toast = dynamic_cast<Toast *>(previous))
            toast->dismiss();
    }
    return new Toast(*host, message, durationMs);
}

QWidget *showMorvaneProgressToast(QWidget *context, std::function<QString()> text)
{
    auto *toast = static_cast<Toast *>(showMorvaneToast(context, text(), kToastUntilDismissed));
    if (!toast)
        return nullptr;
    // The notice's own timer: it goes with the notice, and asks nothing of work that has ended.
    auto *ticks = new QTimer(toast);
    ticks->setInterval(kToastProgressIntervalMs);
    QObject::connect(ticks, &QTimer::timeout, toast, [toast, text = std::move(text)] {
        const QString now = text();
        if (now != toast->text()) {
            toast->setText(now);
            toast->place();
        }
    });
    ticks->start();
    return toast;
}

void dismissMorvaneToast(QWidget *toast)
{
    if (auto *notice = dynamic_cast<Toast *>(toast))
        notice->dismiss();
}

void keepMorvaneToastsClearOf(QWidget &widget)
{
    if (widget.property(kKeepOutProperty).toBool())
        return;
    widget.setProperty(kKeepOutProperty, true);
    widget.installEventFilter(new KeepOutWatch(&widget));
}

} // namespace morvane
