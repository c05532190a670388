/*
 * Tracks one opening at a time as a running flag, an intent, a stage and the time that stage
 * began. The calls come as begin, then report for later stages, then finish; report and finish do
 * nothing unless an opening is running. Each accepted call raises changed(), and leaving a stage
 * logs how long it took.
 */
#include "features/project/application/project_open_progress.h"

#include "core/base/log.h"

#include <QElapsedTimer>

namespace morvane {
namespace {

// The timer starts on the first call, so only differences between readings mean anything.
qint64 steadyNowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

} // namespace

ProjectOpenProgress::ProjectOpenProgress(std::function<qint64()> monotonicMs, QObject *parent)
    : QObject(parent)
    , m_clock(monotonicMs ? std::move(monotonicMs) : std::function<qint64()>(steadyNowMs))
{
}

QString ProjectOpenProgress::headline() const
{
    return m_intent == ProjectOpenIntent::create ? QStringLiteral("Создаём проект")
                                                 : QStringLiteral("Открываем проект");
}

QString ProjectOpenProgress::labelFor(ProjectOpenStage stage) const
{
    switch (stage) {
    case ProjectOpenStage::file:
        return m_intent == ProjectOpenIntent::create ? QStringLiteral("Записываем файл")
                                                     : QStringLiteral("Читаем файл проекта");
    case ProjectOpenStage::chapters:
        return QStringLiteral("Собираем главы");
    case ProjectOpenStage::pages:
        return QStringLiteral("Размечаем страницы");
    }
    return {};
}

void ProjectOpenProgress::begin(ProjectOpenIntent intent)
{
    // There is no check for a running opening: a second begin starts over at the file stage, and
    // the stage it cuts short is not logged.
    m_running = true;
    m_intent = intent;
    m_stage = ProjectOpenStage::file;
    m_stageStartedMs = m_clock();
    qCInfo(lcProject).noquote() << "Открытие проекта: старт";
    emit changed();
}

void ProjectOpenProgress::report(ProjectOpenStage stage)
{
    // Compares enum values, so ProjectOpenStage must list its stages in the order they happen.
    // Stages may be skipped.
    if (!isRunning() || static_cast<int>(stage) <= static_cast<int>(m_stage))
        return;
    qCInfo(lcProject).noquote() << QStringLiteral("Открытие проекта: «%1» заняла %2 мс, дальше «%3»")
                                       .arg(labelFor(m_stage))
                                       .arg(elapsedMs())
                                       .arg(labelFor(stage));
    // Reset only after logging, which still needs the old stage and start. With begin at 1000, a
    // report at 1400 logs 400 ms, and finish at 1650 logs 250 ms.
    m_stageStartedMs = m_clock();
    m_stage = stage;
    emit changed();
}

void ProjectOpenProgress::finish()
{
    if (!isRunning())
        return;
    qCInfo(lcProject).noquote() << QStringLiteral("Открытие проекта: «%1» заняла %2 мс, готово")
                                       .arg(labelFor(m_stage))
                                       .arg(elapsedMs());
    // Intent and stage are kept, so headline() still answers for the opening that ended.
    m_running = false;
    emit changed();
}

qint64 ProjectOpenProgress::elapsedMs() const
{
    return m_clock() - m_stageStartedMs;
}

} // namespace morvane
