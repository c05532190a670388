/*
 * Keeps time in milliseconds counted from its own construction and holds one alarm.
 */
#include "features/project/application/autosave_clock.h"

#include <algorithm>

namespace morvane {

SteadyAutosaveClock::SteadyAutosaveClock(QObject *parent)
    : AutosaveClock(parent)
    , m_timer(this)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AutosaveClock::alarm);
}

std::chrono::milliseconds SteadyAutosaveClock::now() const
{
    return std::chrono::milliseconds(m_clock.elapsed());
}

void SteadyAutosaveClock::setAlarm(std::chrono::milliseconds at)
{
    // `at` is a point on this clock: at 5000, an alarm for 7000 waits 2000, and one for 4000 waits
    // 0.
    m_timer.start(std::max(at - now(), std::chrono::milliseconds(0)));
}

void SteadyAutosaveClock::clearAlarm()
{
    m_timer.stop();
}

} // namespace morvane
