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

    // None once the opening finished.
    std::optional<ProjectOpenIntent> intent() const
    {
        return m_running ? std::optional(m_intent) : std::nullopt;
    }
    // The stage reached; after the end, the last one the opening was in, so that what fades out
    // (the curtain) still says where it ended.
    ProjectOpenStage stage() const { return m_stage; }
    bool isRunning() const { return m_running; }

    // Of the opening under way, or of the last one.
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
    bool m_running = false;
    ProjectOpenIntent m_intent = ProjectOpenIntent::open;
    ProjectOpenStage m_stage = ProjectOpenStage::file;
    qint64 m_stageStartedMs = 0;
};

} // namespace morvane
