#include "app/project_open_curtain.h"

#include "app/project_open_stage_bar.h"
#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_logo.h"
#include "core/ui/morvane_theme.h"
#include "features/project/application/project_open_progress.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace morvane {
namespace {

// The curtain's own surface: the window colour at the curtain's opacity. While it is neither
// fully up nor gone, the screen under it shows through, and every frame of the fade blends the
// whole of it anew: drawn live, the workspace under it was painted in full on each of them. So
// the screen is drawn once into a still picture and each frame blends that; it is drawn again
// only when the author's input reached it (a key typed while the cover lifts shows at once),
// and what else changed under it shows when the fade ends.
class CurtainLayer : public QWidget
{
public:
    CurtainLayer(const double &fade, QWidget *under, QWidget *parent)
        : QWidget(parent)
        , m_fade(fade)
        , m_under(under)
    { }

    // Fully up, the curtain hides everything under it; part way, it shows the still picture:
    // either way nothing under it is drawn for its frames.
    void follow()
    {
        const bool still = m_fade > 0.0 && m_fade < 1.0;
        setAttribute(Qt::WA_OpaquePaintEvent, m_fade >= 1.0 || still);
        if (still == m_still)
            return;
        m_still = still;
        m_picture = QPixmap();
        if (still)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (m_still) {
            if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size()))
                takePicture();
            painter.drawPixmap(0, 0, m_picture);
        }
        QColor fill = theme::kWindowBackground;
        fill.setAlphaF(m_fade);
        painter.fillRect(rect(), fill);
    }

    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            if (receiver->isWidgetType()
                && (receiver == m_under
                    || m_under->isAncestorOf(static_cast<QWidget *>(receiver)))) {
                // Taken again at the next frame, once the input has been handled.
                m_picture = QPixmap();
                update();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void takePicture()
    {
        const qreal ratio = devicePixelRatioF();
        m_picture = QPixmap((QSizeF(size()) * ratio).toSize());
        m_picture.setDevicePixelRatio(ratio);
        // What the window shows where the screen draws no background of its own.
        m_picture.fill(window()->palette().color(QPalette::Window));
        m_under->render(
            &m_picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }

    const double &m_fade;
    QWidget *m_under;
    bool m_still = false;
    QPixmap m_picture;
};

QLabel *label(const QString &key, qreal pixelSize, QFont::Weight weight, const QColor &colour,
    QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    QFont font(kInterfaceFontFamily);
    font.setPointSizeF(pixelSize * 72.0 / 96.0);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

ProjectOpenCurtain::ProjectOpenCurtain(
    ProjectOpenProgress *progress, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);

    m_layer = new CurtainLayer(m_fade, m_content, this);
    m_layer->setObjectName(QStringLiteral("project-open-curtain"));
    m_column = new QWidget(m_layer);
    m_columnOpacity = new QGraphicsOpacityEffect(m_column);
    m_column->setGraphicsEffect(m_columnOpacity);

    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new MorvaneLogo(30, false, false, m_column), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    m_headline
        = label(QStringLiteral("project-open-headline"), 13, QFont::Bold, theme::kInk, m_column);
    column->addWidget(m_headline);
    column->addSpacing(16);
    auto *stages = new QWidget(m_column);
    stages->setObjectName(QStringLiteral("project-open-stages"));
    auto *row = new QHBoxLayout(stages);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        auto *bar = new ProjectOpenStageBar(stages);
        bar->setObjectName(QStringLiteral("project-open-stage-%1").arg(i + 1));
        row->addWidget(bar);
        m_bars.append(bar);
    }
    column->addWidget(stages, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    m_stageLabel = label(QStringLiteral("project-open-stage-label"), 11.5, QFont::Normal,
        theme::kSecondaryText, m_column);
    column->addWidget(m_stageLabel);

    connect(&m_fadeAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setFade(value.toDouble()); });

    setProgress(progress);
    if (m_progress && m_progress->isRunning())
        setFade(1.0); // already under way: no fade-in
    else
        setFade(0.0);
}

void ProjectOpenCurtain::setProgress(ProjectOpenProgress *progress)
{
    if (progress == m_progress)
        return;
    if (m_progress)
        disconnect(m_progress, nullptr, this, nullptr);
    m_progress = progress;
    if (m_progress)
        connect(m_progress, &ProjectOpenProgress::changed, this, &ProjectOpenCurtain::apply);
    apply();
}

void ProjectOpenCurtain::apply()
{
    const bool running = m_progress && m_progress->isRunning();
    const double target = running ? 1.0 : 0.0;
    if (m_fadeAnimation.endValue().toDouble() != target
        || m_fadeAnimation.state() != QAbstractAnimation::Running) {
        m_fadeAnimation.stop();
        if (m_fade != target) {
            const double distance = std::abs(target - m_fade);
            m_fadeAnimation.setStartValue(m_fade);
            m_fadeAnimation.setEndValue(target);
            m_fadeAnimation.setDuration(
                qMax(1, qRound(distance * (running ? kFadeInMilliseconds : kFadeOutMilliseconds))));
            m_fadeAnimation.start();
        }
    }
    // Input reaches the screen below only while the curtain is on its way out.
    m_layer->setAttribute(Qt::WA_TransparentForMouseEvents, !running);

    if (m_progress) {
        m_headline->setText(m_progress->headline());
        m_stageLabel->setText(m_progress->labelFor(m_progress->stage()));
        const int current = int(m_progress->stage());
        for (int i = 0; i < m_bars.size(); ++i)
            m_bars.at(i)->setState(i <= current, running && i == current);
        m_column->setAccessibleName(
            m_headline->text() + QStringLiteral(". ") + m_stageLabel->text());
    }
}

void ProjectOpenCurtain::setFade(double fade)
{
    m_fade = fade;
    m_columnOpacity->setOpacity(fade);
    static_cast<CurtainLayer *>(m_layer)->follow();
    m_layer->setVisible(fade > 0.0);
    if (fade > 0.0)
        m_layer->raise();
    m_layer->update();
}

void ProjectOpenCurtain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_layer->setGeometry(rect());
    m_column->adjustSize();
    m_column->move((width() - m_column->width()) / 2, (height() - m_column->height()) / 2);
}

} // namespace morvane
