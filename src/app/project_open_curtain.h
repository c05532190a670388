// Covers the screen below the title bar while a project is opened or created and shows which
// stage the work has reached. It follows the application's one open progress, so it stays up
// across the change from the launcher to the workspace and hides the workspace while it builds.
#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;

namespace morvane {

class ProjectOpenCurtainLayer;
class ProjectOpenProgress;
class ProjectOpenStageBar;

class ProjectOpenCurtain : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFadeInMilliseconds = 170;
    static constexpr int kFadeOutMilliseconds = 260;

    // Shows `content` (owned) under the curtain; follows `progress` (not owned).
    ProjectOpenCurtain(ProjectOpenProgress *progress, QWidget *content, QWidget *parent = nullptr);

    void setProgress(ProjectOpenProgress *progress);
    QWidget *content() const { return m_content; }
    // 0 hidden … 1 fully shown.
    double fade() const { return m_fade; }
    // The curtain is on its way up or down; lifting, it first has the screen under it drawn.
    bool isFading() const { return m_fadeAnimation.state() == QAbstractAnimation::Running; }
    // Where an opening is begun by a click (the launcher), the curtain keeps what it needs to come
    // down made ahead, so that the click's turn is short; elsewhere that memory goes once the
    // curtain is gone.
    void keepReadyToComeDown(bool ready);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply();
    void fadeTo(double target);
    void setFade(double fade);

    QPointer<ProjectOpenProgress> m_progress;
    QWidget *m_content;
    ProjectOpenCurtainLayer *m_layer;
    QWidget *m_column;
    QGraphicsOpacityEffect *m_columnOpacity;
    QLabel *m_headline;
    QLabel *m_stageLabel;
    QList<ProjectOpenStageBar *> m_bars;
    // A child of the curtain, so that tests can hold it still and move it frame by frame.
    QVariantAnimation m_fadeAnimation { this };
    double m_fade = 0.0;
    // Up from the start (a book opened behind the splash): it is cut away, not faded, when the
    // book is shown.
    bool m_cutOnLift = false;
    bool m_settingUp = false;
};

} // namespace morvane
