/*
 * Implements the alarm with a single-shot timer and an elapsed clock that starts at construction,
 * so alarm times count from there.
 */
#include "core/base/alarm_clock.h"

#include <algorithm>

namespace morvane {

SteadyAlarmClock::SteadyAlarmClock(QObject *parent)
    : AlarmClock(parent)
    , m_timer(this)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AlarmClock::alarm);
}

std::chrono::milliseconds SteadyAlarmClock::now() const
{
    return std::chrono::milliseconds(m_clock.elapsed());
}

void SteadyAlarmClock::setAlarm(std::chrono::milliseconds at)
{
    // Turns the moment into a delay: at 1200 ms, an alarm for 1500 waits 300, and one for 1000
    // waits 0 and fires from the event loop. Starting a running timer replaces its alarm.
    m_timer.start(std::max(at - now(), std::chrono::milliseconds(0)));
}

void SteadyAlarmClock::clearAlarm()
{
    m_timer.stop();
}

} // namespace morvane
