/*
 * Paints a fixed-size frameless window: a cover picture behind a title and one status line, both
 * pinned to the lower right. The constructor builds the child labels and subscribes to the status
 * object it is given, so the text is pulled again through showStatus() after each change signal.
 * The picture is drawn in paintEvent(), under the labels, over a plain palette background.
 */
#include "app/morvane_splash_screen.h"

#include "app/morvane_splash_status.h"
#include "core/ui/morvane_fonts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace morvane {
namespace {

const QColor kSplashBackground { 0xFA, 0xF9, 0xF7 };

// The size is in pixels rather than points, so the text keeps its proportion to the fixed pixel
// heights of the labels whatever the screen's DPI.
QFont interFont(int pixelSize, QFont::Weight weight, qreal letterSpacing)
{
    QFont font(kInterfaceFontFamily);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace

MorvaneSplashScreen::MorvaneSplashScreen(MorvaneSplashStatus &status, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_status(status)
    , m_picture(QStringLiteral(":/branding/morvane_splash.png"))
    , m_statusLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("morvane-splash"));
    setWindowTitle(QStringLiteral("Морвейн"));
    setFixedSize(kSplashWidth, kSplashHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kSplashBackground);
    setPalette(palette);
    setAutoFillBackground(true);

    auto *title = new QLabel(QStringLiteral("Морвейн"), this);
    title->setObjectName(QStringLiteral("splash-title"));
    title->setFont(interFont(26, QFont::Bold, -0.7));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    title->setFixedHeight(26);

    m_statusLabel->setObjectName(QStringLiteral("splash-status"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(interFont(11, QFont::Medium, 0.1));
    m_statusLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 90%);"));
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_statusLabel->setFixedHeight(16);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 20, 28);
    column->setSpacing(8);
    // The stretch takes all spare height, which pushes the title and the status line to the bottom
    // margin.
    column->addStretch(1);
    column->addWidget(title, 0, Qt::AlignRight);
    column->addWidget(m_statusLabel);

    connect(&m_status, &MorvaneSplashStatus::changed, this, &MorvaneSplashScreen::showStatus);
    // The signal reports only later changes, so a text set before this window existed has to be
    // read once here.
    showStatus();
}

void MorvaneSplashScreen::centre()
{
    // move() takes the top-left corner, hence the subtraction of half the window. On a free area
    // of 1920 by 1080 at the origin, the centres (959, 539) and (339, 229) give (620, 310).
    // Without a screen the window stays where it is.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MorvaneSplashScreen::paintEvent(QPaintEvent *)
{
    // With no picture loaded, the background filled from the palette is what remains visible.
    if (m_picture.isNull())
        return;
    // Scaled to cover the window, the overflow cut evenly on both sides.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A square picture of 1000 by 1000 becomes 680 by 680 in the 680 by 460 window, so its top
    // lies at (460 - 680) / 2 = -110 and 110 px are lost above and below.
    const QSizeF covered = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - covered.width()) / 2, (height() - covered.height()) / 2,
        covered.width(), covered.height());
    painter.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
}

void MorvaneSplashScreen::showStatus()
{
    // An absent text blanks the label but does not hide it, so the title above does not shift.
    m_statusLabel->setText(m_status.text().value_or(QString()));
}

} // namespace morvane
