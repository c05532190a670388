#include "app/project_open_curtain.h"

#include "app/project_open_curtain_layer.h"
#include "app/project_open_stage_bar.h"
#include "core/ui/morvane_fonts.h"
#include "core/ui/morvane_logo.h"
#include "core/ui/morvane_theme.h"
#include "features/project/application/project_open_progress.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace morvane {
namespace {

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

    m_layer = new ProjectOpenCurtainLayer(m_fade, m_content, this);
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

    connect(
        &m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            if (!m_settingUp)
                setFade(value.toDouble());
        });

    // Already under way (a book opened behind the splash): up from the window's first frame, with
    // no fade-in, and nothing of the screen under it is pictured.
    if (progress && progress->isRunning()) {
        m_fade = 1.0;
        m_cutOnLift = true;
    }
    setProgress(progress);
    setFade(m_fade);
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
        if (running) {
            m_layer->stopDrawing();
            // Coming down over the screen as the author sees it.
            if (m_fade <= 0.0)
                m_layer->pictureShownScreen();
            fadeTo(target);
        } else if (m_fade >= 1.0 && std::exchange(m_cutOnLift, false)) {
            // Up since the window's first frame (the book opened behind the splash): it goes at
            // once, as the splash went, and the book is there to type in with no fade to wait.
            setFade(0.0);
        } else if (m_fade >= 1.0) {
            // Lifting off the screen it hid: the screen is drawn under it first, a few bands a
            // turn of the window, and the fade starts once all of it is drawn.
            if (!m_layer->isDrawing())
                m_layer->drawPicture([this] { fadeTo(0.0); });
        } else {
            fadeTo(target);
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

void ProjectOpenCurtain::fadeTo(double target)
{
    if (m_fade == target)
        return;
    const int duration = qMax(1,
        qRound(std::abs(target - m_fade)
            * (target > m_fade ? kFadeInMilliseconds : kFadeOutMilliseconds)));
    // A stopped animation given new values announces the value they make at its current time:
    // that is no step of the fade, which starts where the curtain is.
    m_settingUp = true;
    m_fadeAnimation.stop();
    m_fadeAnimation.setStartValue(m_fade);
    m_fadeAnimation.setEndValue(target);
    m_fadeAnimation.setDuration(duration);
    m_settingUp = false;
    m_fadeAnimation.start();
}

void ProjectOpenCurtain::setFade(double fade)
{
    m_fade = fade;
    m_columnOpacity->setOpacity(fade);
    m_layer->follow();
    // Where it was going: gone, or fully up.
    if (fade == m_fadeAnimation.endValue().toDouble())
        m_layer->dropPicture();
    m_layer->setVisible(fade > 0.0);
    // Gone, it has no stage to show: the next opening's curtain comes down with none done, not
    // with the last one's segments full, easing back under the first stage's label.
    if (fade <= 0.0) {
        for (ProjectOpenStageBar *bar : std::as_const(m_bars))
            bar->setState(false, false, false);
    }
    if (fade > 0.0)
        m_layer->raise();
    m_layer->update();
}

void ProjectOpenCurtain::keepReadyToComeDown(bool ready)
{
    m_layer->keepSpare(ready);
}

void ProjectOpenCurtain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_layer->placeOver(rect());
    m_column->adjustSize();
    m_column->move((width() - m_column->width()) / 2, (height() - m_column->height()) / 2);
}

} // namespace morvane
