// The observable progress of opening or creating a project, shared by the launcher, the open
// curtain and the workspace start-up; each stage's duration goes to the project log.
#pragma once

#include "features/project/domain/project_open_intent.h"
#include "features/project/domain/project_open_stage.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace morvane {

class ProjectOpenProgress : public QObject
{
    Q_OBJECT

public:
    // `monotonicMs` is the stopwatch's clock; empty means a steady system clock.
    explicit ProjectOpenProgress(std::function<qint64()> monotonicMs = {},
                                 QObject *parent = nullptr);

    std::optional<ProjectOpenIntent> intent() const { return m_intent; }
    ProjectOpenStage stage() const { return m_stage; }
    bool isRunning() const { return m_intent.has_value(); }

    QString headline() const;
    QString labelFor(ProjectOpenStage stage) const;

    void begin(ProjectOpenIntent intent);
    // Moves forward only; a stage that is not after the current one is ignored.
    void report(ProjectOpenStage stage);
    void finish();

signals:
    void changed();

private:
    qint64 elapsedMs() const;

    std::function<qint64()> m_clock;
    std::optional<ProjectOpenIntent> m_intent;
    ProjectOpenStage m_stage = ProjectOpenStage::file;
    qint64 m_stageStartedMs = 0;
};

} // namespace morvane
